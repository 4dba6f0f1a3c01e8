/*
 * Classifies a focus loss as only leaving the window, and finds a widget's data source by climbing
 * its parents to the nearest data-bound control.
 */
#include "controls/focuschange.h"

#include <QFocusEvent>
#include <QMdiSubWindow>

#include "controls/databound.h"

namespace paper {

bool focusOnlyLeftWindow(const QFocusEvent* event) {
    return event->reason() == Qt::ActiveWindowFocusReason ||
           event->reason() == Qt::PopupFocusReason;
}

DataSource* boundSourceOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (const auto* bound = dynamic_cast<const DataBoundControl*>(w))
            return bound->dataSource();
        // The climb stops at a window or an MDI subwindow, so a source from outside the widget's
        // own window is never returned.
        if (w->isWindow() || qobject_cast<const QMdiSubWindow*>(w)) break;
    }
    return nullptr;
}

}  // namespace paper
