#include "app/childwindow.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <algorithm>

#include "app/application.h"
#include "app/asksave.h"
#include "app/changebar.h"
#include "app/failuretext.h"
#include "cursor/tablecursor.h"
#include "register/changewatch.h"

namespace paper {

namespace {

QList<ChildWindow*>& windowList() {
    static QList<ChildWindow*> list;
    return list;
}

}  // namespace

ChildWindow::ChildWindow(QWidget* parent) : QMdiSubWindow(parent) {
    // A click on a panel or a label leaves the focus where it is, as it would in a dialog:
    // the window taking it for a moment would make a grid drop its untouched new row.
    setFocusPolicy(Qt::NoFocus);
    windowList().append(this);
    connect(this, &QMdiSubWindow::aboutToActivate, this, &ChildWindow::moveToFront);
    connect(this, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates before, Qt::WindowStates now) {
                const Qt::WindowStates sized = Qt::WindowMaximized | Qt::WindowMinimized;
                if ((before & sized) && !(now & sized)) keepInsideClientArea();
            });
}

ChildWindow::~ChildWindow() {
    // Destroyed without its close handler: at program end, or after closing with Free.
    windowList().removeAll(this);
}

void ChildWindow::create() {
    if (m_created) return;
    m_created = true;
    open();
}

void ChildWindow::open() {
    QString failure;
    try {
        // Changes count from before the read, so that none made during it goes unannounced.
        if (auto* bar = findChild<ChangeBar*>()) bar->watch()->reset();
        FormCreate();
        m_openFailed = false;
        if (auto* bar = findChild<ChangeBar*>()) bar->clearFailure();
        return;
    } catch (const std::exception& e) {
        failure = failureText(e);
        Application::handleFailure(e);
    } catch (...) {
        failure = unknownFailureText();
        Application::handleUnknownFailure();
    }
    // The window stays, empty: it says why and how to try again.
    m_openFailed = true;
    if (auto* bar = findChild<ChangeBar*>())
        bar->showFailure(failure.simplified(), [window = QPointer<ChildWindow>(this)] {
            if (window) window->open();
        });
}

void ChildWindow::openFailedAgain() {
    for (const QPointer<ChildWindow>& window :
         QList<QPointer<ChildWindow>>(windowList().cbegin(), windowList().cend()))
        if (window && window->m_openFailed) window->open();
}

QRect ChildWindow::initialGeometry(const QSize& clientSize, const QRect& mainFrame) const {
    Q_UNUSED(clientSize);
    Q_UNUSED(mainFrame);
    return {};
}

void ChildWindow::setOwner(QObject* owner) {
    if (m_ownerConnection) disconnect(m_ownerConnection);
    m_owner = owner;
    // Destroyed with its owner, unless the user has closed it before.
    if (owner && owner != parent())
        m_ownerConnection = connect(owner, &QObject::destroyed, this, [this] { delete this; });
}

QList<ChildWindow*> ChildWindow::windows() { return windowList(); }

void ChildWindow::keepInsideClientArea() {
    // A restored geometry taken from the main window's outer rectangle, or from a client area
    // that has shrunk since, may reach past the client area: moved in where it fits, so that
    // the user can reach the title bar and every edge.
    const QMdiArea* area = mdiArea();
    if (!area) return;
    const QRect client = area->viewport()->rect();
    const QRect now = geometry();
    // A window larger than the client area keeps its own geometry.
    if (client.isEmpty() || client.contains(now) || now.width() > client.width() ||
        now.height() > client.height())
        return;
    const QSize size = now.size();
    const int left = std::clamp(now.left(), 0, client.width() - size.width());
    const int top = std::clamp(now.top(), 0, client.height() - size.height());
    setGeometry(QRect(QPoint(left, top), size));
}

void ChildWindow::moveToFront() {
    QList<ChildWindow*>& list = windowList();
    const qsizetype at = list.indexOf(this);
    if (at > 0) list.move(at, 0);
}

bool ChildWindow::event(QEvent* event) {
    // A child window that is a window of its own (outside a client area) is activated as one.
    if (event->type() == QEvent::WindowActivate && isWindow()) moveToFront();
    return QMdiSubWindow::event(event);
}

bool ChildWindow::mayClose() {
    QList<TableCursor*> unsaved;
    bool failed = true;
    Application::guarded([&] {
        for (TableCursor* cursor : findChildren<TableCursor*>()) {
            const DataSetState state = cursor->State();
            if (state != DataSetState::Edit && state != DataSetState::Insert) continue;
            cursor->UpdateRecord();
            if (cursor->Modified()) unsaved << cursor;
        }
        failed = false;
    });
    if (failed) return false;
    if (unsaved.isEmpty()) return true;
    // The question is about this window: it is in front while asked.
    if (QMdiArea* area = mdiArea()) area->setActiveSubWindow(this);
    switch (AskSave(this)) {
        case SaveAnswer::Cancel:
            return false;
        case SaveAnswer::Discard:
            return true;
        case SaveAnswer::Save:
            break;
    }
    failed = true;
    Application::guarded([&] {
        // A master's post stores its details first: a cursor that an earlier post settled
        // has nothing left to store.
        for (TableCursor* cursor : std::as_const(unsaved))
            if (cursor->State() == DataSetState::Edit || cursor->State() == DataSetState::Insert)
                cursor->Post();
        failed = false;
    });
    return !failed;
}

void ChildWindow::closeEvent(QCloseEvent* event) {
    if (!mayClose()) {
        event->ignore();
        return;
    }
    CloseAction action = CloseAction::Free;
    bool failed = true;
    Application::guarded([&] {
        FormClose(action);
        failed = false;
    });
    if (failed) {  // a close handler that fails keeps the window open
        event->ignore();
        return;
    }
    switch (action) {
        case CloseAction::None:
            event->ignore();
            return;
        case CloseAction::Minimize:
            event->ignore();
            showMinimized();
            return;
        case CloseAction::Hide:
            QMdiSubWindow::closeEvent(event);
            return;
        case CloseAction::Free:
            QMdiSubWindow::closeEvent(event);
            if (event->isAccepted()) {
                // Gone for the activation routines at once; destroyed once the current
                // message has been handled.
                windowList().removeAll(this);
                deleteLater();
            }
            return;
    }
}

}  // namespace paper
