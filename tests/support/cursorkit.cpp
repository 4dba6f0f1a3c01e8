/*
 * Helpers the cursor tests share: catching a DbError's message from an action, reading a field of
 * the current row only when one exists, and naming a DataSetState.
 */
#include "cursorkit.h"

#include "cursor/field.h"
#include "storage/dberror.h"

namespace paper::test {

QString messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DbError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

QString currentText(const TableCursor& cursor, const char* field) {
    // A negative RecNo counts as no current row, so FieldByName is reached only on an open cursor
    // that has a row.
    return cursor.Active() && cursor.RecNo() >= 0 ? cursor.FieldByName(field)->AsString()
                                                  : QString();
}

QString stateName(DataSetState state) {
    switch (state) {
        case DataSetState::Inactive:
            return QStringLiteral("inactive");
        case DataSetState::Browse:
            return QStringLiteral("browse");
        case DataSetState::Edit:
            return QStringLiteral("edit");
        case DataSetState::Insert:
            return QStringLiteral("insert");
    }
    // Reached only for a value outside the four named states.
    return QString();
}

}  // namespace paper::test
