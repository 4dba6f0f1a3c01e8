/*
 * Decides for each navigator button whether it may act, from the cursor's open state, its
 * position, its edit state and whether it can be modified.
 */
#include "controls/navigatorrules.h"

#include "cursor/tablecursor.h"

namespace paper {

bool navigatorButtonEnabled(NavigatorButton button, const TableCursor* cursor) {
    if (!cursor || !cursor->Active()) return false;
    const bool editing =
        cursor->State() == DataSetState::Edit || cursor->State() == DataSetState::Insert;
    const bool canModify = cursor->CanModify();
    switch (button) {
        case NavigatorButton::First:
        case NavigatorButton::Prior:
            // Bof means the first row is already current, so First and Prior would do nothing.
            return !cursor->Bof();
        case NavigatorButton::Next:
        case NavigatorButton::Last:
            return !cursor->Eof();
        case NavigatorButton::Insert:
        case NavigatorButton::Refresh:
            return canModify;
        case NavigatorButton::Delete:
            // Bof and Eof together mean the cursor has no rows, so there is nothing to delete.
            return canModify && !(cursor->Bof() && cursor->Eof());
        case NavigatorButton::Edit:
            return canModify && !editing;
        case NavigatorButton::Post:
        case NavigatorButton::Cancel:
            return canModify && editing;
    }
    return false;
}

}  // namespace paper
