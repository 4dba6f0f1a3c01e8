/*
 * Finds an open window of a wanted class and brings it back, or makes a new one through the window
 * registry and places it in the main window's client area. applicationWindows and
 * mainWindowChildren build the lists that are searched, and findByClass and findByName return the
 * first match, so the order of a list decides which of several windows is chosen. The three public
 * routines call restoreOrShow, makeVisible, bringToFront and giveFocus in different combinations.
 * createWindow needs the main window and fails through requireClientArea before it makes anything.
 */
#include "app/activation.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <stdexcept>

#include "app/childwindow.h"
#include "app/mainwindow.h"
#include "app/mdiarea.h"
#include "app/windowregistry.h"

namespace paper::activation {

// ChildWindows come first, in the order ChildWindow::windows returns them. Other sub-windows of
// the client area follow, then the remaining top-level widgets, and the main window comes last, so
// the main window only matches when nothing else does.
QList<QWidget*> applicationWindows() {
    QList<QWidget*> result;
    for (ChildWindow* window : ChildWindow::windows()) result << window;
    if (fmMain) {
        // Sub-windows of the client area that are not ChildWindows, most recently active first.
        const QList<QMdiSubWindow*> others =
            fmMain->mdiArea()->subWindowList(QMdiArea::ActivationHistoryOrder);
        // The history list ends with the latest activated window, so it is walked backwards.
        for (auto it = others.crbegin(); it != others.crend(); ++it)
            if (!qobject_cast<ChildWindow*>(*it)) result << *it;
    }
    // ChildWindows were all listed above, and the contains check keeps a widget that was already
    // listed as a sub-window from appearing twice.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (!qobject_cast<ChildWindow*>(top) && !result.contains(top)) result << top;
    if (fmMain && !result.contains(fmMain)) result << fmMain;
    return result;
}

// This is the same order, limited to windows in the main window's client area. It leaves out
// top-level widgets, and it is empty when there is no main window.
QList<QWidget*> mainWindowChildren() {
    QList<QWidget*> result;
    if (!fmMain) return result;
    MdiArea* area = fmMain->mdiArea();
    for (ChildWindow* window : ChildWindow::windows())
        if (window->mdiArea() == area) result << window;
    const QList<QMdiSubWindow*> others = area->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = others.crbegin(); it != others.crend(); ++it)
        if (!qobject_cast<ChildWindow*>(*it)) result << *it;
    return result;
}

}  // namespace paper::activation

namespace paper {

namespace {

using paper::activation::applicationWindows;
using paper::activation::mainWindowChildren;

MdiArea* requireClientArea() {
    if (!fmMain) throw std::runtime_error("There is no main window to hold a child window");
    return fmMain->mdiArea();
}

// It compares meta-object pointers, so only the exact class matches. The first hit in list order
// wins.
QWidget* findByClass(const QList<QWidget*>& windows, const QMetaObject& windowClass) {
    for (QWidget* w : windows)
        if (w->metaObject() == &windowClass) return w;  // a derived class does not match
    return nullptr;
}

QWidget* findByName(const QList<QWidget*>& windows, const QString& name) {
    for (QWidget* w : windows)
        if (WindowRegistry::sameName(windowClassName(*w->metaObject()), name)) return w;
    return nullptr;
}

// Makes a window of the class, places it in the client area with its restored geometry,
// shows it and runs its creation handler (whose failures the handler discards).
ChildWindow* createWindow(const WindowClass& windowClass, QObject* owner) {
    // This check comes first so that a missing main window throws before any window exists.
    MdiArea* area = requireClientArea();
    ChildWindow* window = windowClass.create();
    window->setOwner(owner);
    // The window is added to the area before its geometry is set, so the geometry is taken inside
    // the client area.
    area->addSubWindow(window);
    const QRect geometry =
        window->initialGeometry(area->viewport()->size(), fmMain->frameGeometry());
    // The default initialGeometry returns an empty QRect, which leaves the placement to the client
    // area.
    if (geometry.isValid()) window->setGeometry(geometry);
    window->show();  // child windows are visible from creation
    // ChildWindow::create opens the window only on its first call.
    window->create();
    return window;
}

// A minimized window is restored to normal. Any other window is shown with
// WA_ShowWithoutActivating set for the moment, and the attribute's earlier value is put back
// afterwards.
void restoreOrShow(QWidget* w) {
    if (w->isMinimized()) {
        w->showNormal();
    } else {
        // Shown in its current state, without activating it.
        const bool noActivate = w->testAttribute(Qt::WA_ShowWithoutActivating);
        w->setAttribute(Qt::WA_ShowWithoutActivating, true);
        w->show();
        w->setAttribute(Qt::WA_ShowWithoutActivating, noActivate);
    }
}

void makeVisible(QWidget* w) {
    if (!w->isVisible()) w->setVisible(true);
}

// Brings the window to the front, which makes it the active child window.
void bringToFront(QWidget* w) {
    // A sub-window inside an area is activated through that area. Anything else is raised and
    // activated as a window of its own.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w); sub && sub->mdiArea()) {
        sub->raise();
        sub->mdiArea()->setActiveSubWindow(sub);
    } else {
        w->raise();
        w->activateWindow();
    }
}

// The focus is left alone when it is already in w. Otherwise w's own focus widget is used if it is
// a visible, focusable descendant. Failing that, the first visible and enabled descendant in the
// focus chain that takes Tab focus is used, and failing that, w itself. The loop ends when it
// comes back to w.
void giveFocus(QWidget* w) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == w || w->isAncestorOf(focus))) return;
    QWidget* target = w->focusWidget();
    if (!target || target == w || !w->isAncestorOf(target) || !target->isVisible() ||
        target->focusPolicy() == Qt::NoFocus) {
        target = nullptr;
        for (QWidget* next = w->nextInFocusChain(); next && next != w;
             next = next->nextInFocusChain()) {
            if (w->isAncestorOf(next) && next->isVisible() && next->isEnabled() &&
                (next->focusPolicy() & Qt::TabFocus)) {
                target = next;
                break;
            }
        }
    }
    (target ? target : w)->setFocus(Qt::OtherFocusReason);
}

}  // namespace

QWidget* OpenChild(const QMetaObject& windowClass, QObject* owner) {
    // A window that is found gets all four steps and is then maximized. A new window is only
    // maximized, without giveFocus.
    if (QWidget* w = findByClass(applicationWindows(), windowClass)) {
        restoreOrShow(w);
        makeVisible(w);
        bringToFront(w);
        giveFocus(w);
        w->showMaximized();
        return w;
    }
    const WindowClass* entry = WindowRegistry::find(windowClass);
    // ClassNotFound is thrown before any window is made.
    if (!entry) throw ClassNotFound(windowClassName(windowClass));
    ChildWindow* window = createWindow(*entry, owner);
    window->showMaximized();
    return window;
}

void ShowFormByName(const QString& className) {
    if (QWidget* w = findByName(applicationWindows(), className)) {
        restoreOrShow(w);
        makeVisible(w);
        bringToFront(w);
        w->repaint();
        return;  // neither focused nor maximized
    }
    const WindowClass& entry = WindowRegistry::get(className);  // throws when not registered
    // With the application as owner, the window is deleted when the application object is
    // destroyed, unless the user has closed it before.
    ChildWindow* window = createWindow(entry, qApp);
    window->show();
    bringToFront(window);
    window->repaint();
    bringToFront(window);
}

void ShowChildByName(const QString& className, bool maximize) {
    // Only windows in the main window's client area are searched. A window that is found is
    // neither restored nor focused.
    if (QWidget* w = findByName(mainWindowChildren(), className)) {
        bringToFront(w);
        if (maximize) w->showMaximized();
        return;
    }
    const WindowClass& entry = WindowRegistry::get(className);  // throws when not registered
    ChildWindow* window = createWindow(entry, qApp);
    if (maximize) window->showMaximized();
}

}  // namespace paper
