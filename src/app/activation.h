#pragma once

#include <QMetaObject>
#include <QString>

class QObject;
class QWidget;

namespace paper {

class ChildWindow;

// The activation routines. Each first looks for an open window of the wanted class
// and brings it back; only when there is none does it make one through the window class
// registry, place it in the main window's client area (its restored geometry from
// ChildWindow::initialGeometry), show it and run its create(). They differ exactly as the
// table below gives:
//
//                       OpenChild              ShowFormByName          ShowChildByName
//   identifies by       class, exactly         class name, case ign.   class name, case ign.
//   searches            all app windows        all app windows         main window's children
//   found, minimized    restored, maximized    restored to normal      stays, unless maximize
//   found, hidden       made visible           made visible            -
//   found               front, focus, maximize front, repaint          front (+ maximize)
//   not found, class    the argument           the registry            the registry
//   not found, owner    the given owner        the application         the application
//   not found, then     maximized              shown, repainted, front maximized if maximize
//
// A name that is not in the registry throws ClassNotFound before anything changes; so does
// OpenChild for a class that is not registered. Without the main window they throw too.

// Returns the window found or created.
QWidget* OpenChild(const QMetaObject& windowClass, QObject* owner);

template <typename T>
T* OpenChild(QObject* owner) {
    return qobject_cast<T*>(OpenChild(T::staticMetaObject, owner));
}

void ShowFormByName(const QString& className);

void ShowChildByName(const QString& className, bool maximize);

namespace activation {

// The application window list, the window that last received the keyboard focus
// first: the child windows, then the other top-level windows.
QList<QWidget*> applicationWindows();
// The main window's child windows in the same order.
QList<QWidget*> mainWindowChildren();

}  // namespace activation

}  // namespace paper
