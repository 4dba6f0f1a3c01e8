#pragma once

// What the tests of the cursors and of their controls share: the message of the failure that an
// action throws, and a cursor's state named as the tests' tables name it.

#include <QString>
#include <functional>

#include "cursor/tablecursor.h"

namespace paper::test {

// The message of the DbError that the action throws; "<no error>" when it throws none.
QString messageOf(const std::function<void()>& action);

// The text of the field on the cursor's current row; empty when the cursor is closed or has no
// row.
QString currentText(const TableCursor& cursor, const char* field);

// "inactive", "browse", "edit" or "insert".
QString stateName(DataSetState state);

}  // namespace paper::test
