#pragma once

#include <QString>

namespace paper {

class Field;

enum class PickedPath {
    Cancelled,  // no file chosen: nothing changes
    Closed,     // the cursor is closed: nothing changes
    TooLong,    // the path does not fit the field: refused, the row stays as it was
    Put,        // the path is in the field of the row being edited or inserted
};

// Puts a path chosen in a file dialog into a text field of the current row of its cursor,
// starting an edit (or a new row in an empty table) first. The row is not stored. A path is
// never stored cut: one longer than the field's width is refused before anything changes.
PickedPath putPickedPath(Field& field, const QString& path);

}  // namespace paper
