#pragma once

#include <array>

namespace paper {

class TableCursor;

// The record navigator's buttons, in the order they stand.
enum class NavigatorButton {
    First,
    Prior,
    Next,
    Last,
    Insert,
    Delete,
    Edit,
    Post,
    Cancel,
    Refresh
};

inline constexpr std::array<NavigatorButton, 10> kNavigatorButtons = {
    NavigatorButton::First,  NavigatorButton::Prior,   NavigatorButton::Next, NavigatorButton::Last,
    NavigatorButton::Insert, NavigatorButton::Delete,  NavigatorButton::Edit, NavigatorButton::Post,
    NavigatorButton::Cancel, NavigatorButton::Refresh,
};

// Whether a button can act on the cursor (null: no cursor). Every button is off while the
// cursor is closed.
bool navigatorButtonEnabled(NavigatorButton button, const TableCursor* cursor);

}  // namespace paper
