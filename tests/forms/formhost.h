#pragma once

// A client area to hold the reference data windows in a test, placed as the activation
// routines place them.

#include <QApplication>
#include <QMdiArea>
#include <QPointer>
#include <QtTest>
#include <memory>
#include <optional>

#include "app/childwindow.h"
#include "testdb.h"
#include "widgetkit.h"

using namespace paper;

namespace formtest {

// A main window's client area of a fixed size, shown and active.
class Host {
public:
    static constexpr QSize ClientSize{1000, 700};
    static inline const QRect MainFrame{40, 30, 1100, 800};

    Host() {
        m_area.setViewMode(QMdiArea::SubWindowView);
        m_area.setFrameShape(QFrame::NoFrame);
        m_area.resize(ClientSize);
        if (!paper::test::showActive(m_area)) qWarning("client area not active");
    }

    QMdiArea& area() { return m_area; }

    // Makes a window of the class, places it with its restored geometry, shows it, runs its
    // creation handler and activates it.
    template <typename T>
    T* open() {
        auto* window = new T;
        m_area.addSubWindow(window);
        const QRect geometry = window->initialGeometry(m_area.viewport()->size(), MainFrame);
        if (geometry.isValid()) window->setGeometry(geometry);
        window->show();
        window->create();
        m_area.setActiveSubWindow(window);
        return window;
    }

    // Closes the window as its close box does and waits until it is destroyed.
    static bool close(ChildWindow* window) {
        QPointer<ChildWindow> guard(window);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return guard.isNull();
    }

private:
    QMdiArea m_area;
};

// Makes the register and the client area again, the register without its file. The old ones go
// first: each register restores the dm1 it found.
inline void restartWithoutRegisterFile(std::unique_ptr<paper::test::TestDb>& db,
                                       std::unique_ptr<Host>& host) {
    host.reset();
    db.reset();
    db = std::make_unique<paper::test::TestDb>(false);
    host = std::make_unique<Host>();
}

}  // namespace formtest
