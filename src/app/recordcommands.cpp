#include "app/recordcommands.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include "controls/databound.h"
#include "cursor/datasource.h"

namespace paper {

namespace {

// The child window (an MDI sub-window of the main window) that holds the widget, if any.
QMdiSubWindow* childWindowOf(QWidget* widget, QWidget* mainWindow) {
    for (QWidget* w = widget; w && w != mainWindow; w = w->parentWidget()) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return sub;
        if (w->isWindow()) return nullptr;
    }
    return nullptr;
}

QMdiSubWindow* currentChildWindow(QWidget* mainWindow) {
    if (!mainWindow) return nullptr;
    const auto areas = mainWindow->findChildren<QMdiArea*>();
    for (QMdiArea* area : areas)
        if (area->window() == mainWindow)
            if (QMdiSubWindow* current = area->currentSubWindow()) return current;
    return nullptr;
}

// A control counts as visible when it is not hidden itself. Within a child window that is
// minimized the client hides its content; its controls keep their own visibility.
bool shows(QWidget* child) {
    if (!child->isHidden()) return true;
    // Never shown yet, or hidden by its window being minimized: only an explicit hide counts.
    if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide)) return true;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(child->parentWidget()))
        return sub->widget() == child && sub->isMinimized();
    return false;
}

TableCursor* searchChildren(QWidget* container) {
    for (QObject* object : container->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow()) continue;
        if (qobject_cast<QMdiSubWindow*>(child)) continue;  // another window
        if (!shows(child)) continue;
        if (TableCursor* cursor = CommandTarget::boundCursor(child)) return cursor;
        if (TableCursor* cursor = searchChildren(child)) return cursor;
    }
    return nullptr;
}

}  // namespace

CommandTarget::Focus CommandTarget::focusOf(QWidget* mainWindow) {
    Focus result;
    QWidget* focused = QApplication::focusWidget();
    if (focused && mainWindow && (focused == mainWindow || mainWindow->isAncestorOf(focused))) {
        QMdiSubWindow* child = childWindowOf(focused, mainWindow);
        result.window = child ? static_cast<QWidget*>(child) : mainWindow;
        result.focused = focused;
        return result;
    }
    // The keyboard focus is elsewhere (another top-level window, or none while the program is
    // not active): the active child window keeps its focused control.
    if (QMdiSubWindow* current = currentChildWindow(mainWindow)) {
        result.window = current;
        result.focused = current->focusWidget();
    } else {
        result.window = mainWindow;
        result.focused = mainWindow ? mainWindow->focusWidget() : nullptr;
    }
    return result;
}

TableCursor* CommandTarget::boundCursor(QWidget* control) {
    auto* bound = dynamic_cast<DataBoundControl*>(control);
    if (!bound) return nullptr;
    DataSource* source = bound->dataSource();
    return source ? source->DataSet() : nullptr;
}

TableCursor* CommandTarget::fromFocused(QWidget* window, QWidget* focused) {
    // The focused control, or the bound control it is part of (a grid's editor, a lookup
    // box's line edit).
    for (QWidget* w = focused; w && w != window; w = w->parentWidget()) {
        if (w->isWindow() || qobject_cast<QMdiSubWindow*>(w)) break;
        if (dynamic_cast<DataBoundControl*>(w)) return boundCursor(w);
    }
    return nullptr;
}

TableCursor* CommandTarget::search(QWidget* window) {
    return window ? searchChildren(window) : nullptr;
}

TableCursor* CommandTarget::find(QWidget* mainWindow, QWidget* window, QWidget* focused) {
    if (!window) window = mainWindow;
    if (!window) return nullptr;
    if (focused && (window == focused || window->isAncestorOf(focused)))
        if (TableCursor* cursor = fromFocused(window, focused)) return cursor;
    if (TableCursor* cursor = search(window)) return cursor;
    if (window != mainWindow) return search(mainWindow);
    return nullptr;
}

TableCursor* CommandTarget::find(QWidget* mainWindow) {
    const Focus focus = focusOf(mainWindow);
    return find(mainWindow, focus.window, focus.focused);
}

}  // namespace paper
