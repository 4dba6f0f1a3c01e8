/*
 * Checks for an empty path, then a closed cursor, then the length, all before Edit, so a refused
 * path never starts an edit.
 */
#include "forms/pickedpath.h"

#include "cursor/field.h"
#include "cursor/tablecursor.h"
#include "support/textwidth.h"

namespace paper {

PickedPath putPickedPath(Field& field, const QString& path) {
    if (path.isEmpty()) return PickedPath::Cancelled;
    TableCursor* cursor = field.DataSet();
    if (!cursor || !cursor->Active()) return PickedPath::Closed;
    // A Size of 0 or less skips the length check.
    if (field.Size() > 0 && characterCount(path) > field.Size()) return PickedPath::TooLong;
    cursor->Edit();
    field.setAsString(path);
    return PickedPath::Put;
}

}  // namespace paper
