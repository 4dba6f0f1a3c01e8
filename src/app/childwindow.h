#pragma once

#include <QList>
#include <QMdiSubWindow>
#include <QPointer>

namespace paper {

// Base of the program's child windows (department, category, opener program, document
// windows). A child window is an MDI sub-window of the main window; its content is a widget of
// its own set with setWidget(). The activation routines make it through the window class
// registry, add it to the main window's client area, call create() and show it.
class ChildWindow : public QMdiSubWindow {
    Q_OBJECT
public:
    enum class CloseAction { None, Hide, Free, Minimize };

    explicit ChildWindow(QWidget* parent = nullptr);
    ~ChildWindow() override;

    // Runs FormCreate. A failure in it goes to the application-wide failure handler and the
    // window stays usable with whatever FormCreate had done.
    void create();

    // The window's restored position and size inside the main window's client area, taken
    // before it is first shown. The default keeps what the client area chooses. clientSize is
    // the size of the client area; mainFrame the main window's outer rectangle (its
    // frameGeometry(), in screen coordinates).
    virtual QRect initialGeometry(const QSize& clientSize, const QRect& mainFrame) const;

    // The owner that the activation routine gave (the main window for OpenChild, the
    // application object for the routines by name). An owned window is destroyed with its
    // owner at the latest.
    QObject* owner() const { return m_owner; }
    void setOwner(QObject* owner);

    // Every child window that exists, the one that last received the keyboard focus first
    // (the child windows of the application window list). A window is appended
    // when it is made and moves to the front when it is activated.
    static QList<ChildWindow*> windows();

    // Runs FormCreate again in every window whose FormCreate failed (a register that has
    // become readable).
    static void openFailedAgain();
    bool openFailed() const { return m_openFailed; }

    // Asked before the window closes, by its own close and by the program's: when a row holds
    // unsaved changes, "要存檔嗎？". True when the window may close: nothing unsaved, 不存檔
    // (the changes go with the window), or 存檔 and every post stored. 取消, or a post that
    // was refused (its failure shown), keep the window open with its changes.
    bool mayClose();

    // The frame's find command: whether the window has a find bar, and opening it.
    virtual bool canFind() const { return false; }
    virtual void showFind() {}

protected:
    // Opens the window's cursors and fills it; runs once, right after the window is placed.
    virtual void FormCreate() {}
    // Decides what closing does; the default destroys the window.
    virtual void FormClose(CloseAction& action) { action = CloseAction::Free; }

    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void moveToFront();
    // FormCreate; a failure goes to the failure handler and the window's change bar, whose
    // 更新 tries again.
    void open();
    // After a restore: the window lies inside the client area.
    void keepInsideClientArea();

    QPointer<QObject> m_owner;
    QMetaObject::Connection m_ownerConnection;
    bool m_created = false;
    bool m_openFailed = false;
};

}  // namespace paper
