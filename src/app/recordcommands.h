#pragma once

#include "controls/recordcommand.h"

class QWidget;

namespace paper {

// Finding the target cursor of a record command.
class CommandTarget {
public:
    // The window that holds the keyboard focus and its focused control: the active child
    // window when the focus is in one, otherwise the main window.
    struct Focus {
        QWidget* window = nullptr;
        QWidget* focused = nullptr;
    };
    static Focus focusOf(QWidget* mainWindow);

    // The cursor of a control that takes part (implements DataBoundControl) when its data
    // source has one; null otherwise.
    static TableCursor* boundCursor(QWidget* control);
    // What the user works in: the focused control of the window, or the bound control that
    // holds it (a grid's cell editor).
    static TableCursor* fromFocused(QWidget* window, QWidget* focused);
    // When the focus is in no bound control: the first bound control in the window's order,
    // depth first through the window's controls in child order, skipping a container
    // that is not showing with everything in it and a control that is not visible; child
    // windows inside the window are other windows and are not searched.
    static TableCursor* search(QWidget* window);
    // The target for the given window and focused control: fromFocused, else search of the
    // window, else search of the main window (which holds no bound control).
    static TableCursor* find(QWidget* mainWindow, QWidget* window, QWidget* focused);
    // The same, from the application's keyboard focus.
    static TableCursor* find(QWidget* mainWindow);
};

}  // namespace paper
