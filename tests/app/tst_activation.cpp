// The window class registry and the three activation routines, with every
// difference of their table: exact class against name with case ignored, all windows against
// the main window's children, and what each does to a window it finds.

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include "app/activation.h"
#include "app/errorbox.h"
#include "app/mainwindow.h"
#include "app/mdiarea.h"
#include "app/windowregistry.h"
#include "appmain.h"
#include "testwindows.h"
#include "widgetkit.h"

using paper::test::only;

// Each slot runs between init and cleanup, so every test sees a fresh main window, an empty log
// and the five test classes registered; the helpers below look only at the main window's client
// area.
class TestActivation : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void registryIgnoresAsciiCase();
    void registryUnknownNameThrows();

    void showFormByNameCreatesWhenNotFound();
    void showFormByNameKeepsOwnGeometry();
    void showFormByNameTwiceLeavesOneWindow();
    void showFormByNameRestoresMinimizedToNormal();
    void showFormByNameShowsHidden();
    void showFormByNameBringsBackBehindInItsState();
    void showFormByNameIgnoresCase();
    void showFormByNameSearchesAllWindows();
    void showFormByNameTakesFrontMostMatch();
    void showFormByNameUnregisteredChangesNothing();

    void openChildCreatesMaximizedWithOwner();
    void openChildRestoresMinimizedThenMaximizes();
    void openChildShowsHiddenMaximized();
    void openChildBringsBackFocusedAndMaximized();
    void openChildNeedsExactClass();
    void openChildUnregisteredChangesNothing();

    void showChildByNameCreates_data();
    void showChildByNameCreates();
    void showChildByNameLeavesMinimizedUnlessMaximize();
    void showChildByNameMaximizesWhenAsked();
    void showChildByNameBringsBackBehindWithoutOtherSteps();
    void showChildByNameSearchesOnlyMainWindowChildren();
    void showChildByNameIgnoresCase();
    void showChildByNameUnregisteredChangesNothing();

    void statesHoldWhateverIsInFront();

    void unregisteredNameReachesFailureHandler();
    void failingCreationHandlerIsDiscarded();
    void closingRunsFormCloseAndDestroys();
    void closedWindowIsMadeAgain();
    void closedWindowIsNotFoundBeforeItIsDestroyed();

private:
    // Windows made in another QMdiArea are not in this list, so windows() and current() ignore
    // them.
    MdiArea* area() const { return m_main->mdiArea(); }
    QList<QMdiSubWindow*> windows() const { return area()->subWindowList(); }
    QMdiSubWindow* current() const { return area()->currentSubWindow(); }

    TfmMain* m_main = nullptr;
};

// Registers the classes before making TfmMain, so that any routine a test runs can find them by
// name or by meta-object; fmMain is then expected to point at the new main window.
void TestActivation::init() {
    testwin::log().clear();
    AskConfirmHook::reset();
    registerWindowClass<TfmAlpha>();
    registerWindowClass<TfmBeta>();
    registerWindowClass<TfmGamma>();
    registerWindowClass<TfmPlaced>();
    registerWindowClass<TfmFailing>();
    m_main = new TfmMain;
    m_main->resize(1000, 700);
    // A QVERIFY in init stops the test before its own steps if the main window cannot be shown
    // active.
    QVERIFY(test::showActive(*m_main));
    QCOMPARE(fmMain, m_main);
}

// Deleting the main window must clear fmMain and leave no ChildWindow alive, since ShowFormByName
// searches all windows and would find a leftover in the next test.
void TestActivation::cleanup() {
    delete m_main;
    m_main = nullptr;
    QCOMPARE(fmMain, nullptr);
    QVERIFY(ChildWindow::windows().isEmpty());
    // Cleared last so that init's registrations start from nothing and a class removed by a test
    // is back for the next one.
    WindowRegistry::clear();
}

// ---- registry ----

void TestActivation::registryIgnoresAsciiCase() {
    // Each spelling differs from the registered name only in ASCII letter case and must find the
    // same entry.
    for (const char* name : {"TfmAlpha", "tfmalpha", "TFMALPHA", "tFmAlPhA"}) {
        const WindowClass* entry = WindowRegistry::find(QString::fromLatin1(name));
        QVERIFY2(entry, name);
        QCOMPARE(entry->metaObject, &TfmAlpha::staticMetaObject);
    }
    // A lookup by meta-object gives the name in the case it was registered in.
    QCOMPARE(WindowRegistry::find(TfmBeta::staticMetaObject)->name(), QStringLiteral("TfmBeta"));
    // A prefix of a registered name is no match: names are compared whole.
    QVERIFY(!WindowRegistry::find(QStringLiteral("TfmAlph")));
    // Only ASCII letters fold: a full-width letter is another name.
    QVERIFY(!WindowRegistry::find(QStringLiteral("TfmAlphＡ")));
    // sameName compares any two names, registered or not, with the same folding.
    QVERIFY(WindowRegistry::sameName(QStringLiteral("Tfmdep"), QStringLiteral("tfmdep")));
}

void TestActivation::registryUnknownNameThrows() {
    try {
        // Unlike find, get throws for an unknown name; the message and className carry the name as
        // asked, in its own case.
        WindowRegistry::get(QStringLiteral("tfmnobody"));
        QFAIL("no failure");
    } catch (const ClassNotFound& failure) {
        QCOMPARE(QString::fromUtf8(failure.what()), QStringLiteral("Class tfmnobody not found"));
        QCOMPARE(failure.className(), QStringLiteral("tfmnobody"));
    }
}

// ---- ShowFormByName ----

void TestActivation::showFormByNameCreatesWhenNotFound() {
    // No TfmAlpha exists yet, so one is made; lower case is enough to find the class.
    ShowFormByName(QStringLiteral("tfmalpha"));
    QCOMPARE(windows().size(), 1);
    // only<TfmAlpha> is expected to give the single TfmAlpha in the area, so a null result fails
    // the test.
    auto* w = only<TfmAlpha>(area());
    QVERIFY(w);
    QCOMPARE(w->formCreates, 1);
    QVERIFY(w->isVisible());
    QVERIFY(!w->isMaximized());
    QVERIFY(!w->isMinimized());
    QCOMPARE(current(), w);
    // A window made by ShowFormByName is owned by the application object, not by the main window.
    QCOMPARE(w->owner(), qApp);
    QCOMPARE(w->mdiArea(), m_main->mdiArea());
    // Only creation is logged: the window is neither closed nor destroyed during the routine.
    QCOMPARE(testwin::log(), QStringList{QStringLiteral("TfmAlpha:create")});
}

void TestActivation::showFormByNameKeepsOwnGeometry() {
    ShowFormByName(QStringLiteral("TfmPlaced"));
    auto* w = only<TfmPlaced>(area());
    QVERIFY(w);
    // initialGeometry receives the viewport size and the main window's frame, and its result is
    // used as it stands, neither maximized nor moved.
    const QSize client = m_main->mdiArea()->viewport()->size();
    QCOMPARE(TfmPlaced::lastClientSize, client);
    QCOMPARE(TfmPlaced::lastMainFrame, m_main->frameGeometry());
    // For a 900 by 600 viewport this is (300, 200, 300, 200): the window centred in the client
    // area.
    QCOMPARE(w->geometry(),
             QRect((client.width() - 300) / 2, (client.height() - 200) / 2, 300, 200));
    QVERIFY(!w->isMaximized());
}

void TestActivation::showFormByNameTwiceLeavesOneWindow() {
    ShowFormByName(QStringLiteral("tfmalpha"));
    ShowFormByName(QStringLiteral("tfmalpha"));
    QCOMPARE(windows().size(), 1);
    // The second call finds the first window, so FormCreate ran once.
    QCOMPARE(only<TfmAlpha>(area())->formCreates, 1);
}

void TestActivation::showFormByNameRestoresMinimizedToNormal() {
    ShowFormByName(QStringLiteral("tfmalpha"));
    auto* alpha = only<TfmAlpha>(area());
    const QRect normal = alpha->geometry();
    // Minimized before beta is shown, so beta becomes current while alpha stays minimized.
    alpha->showMinimized();
    ShowFormByName(QStringLiteral("tfmbeta"));
    QCOMPARE(current(), only<TfmBeta>(area()));
    QVERIFY(alpha->isMinimized());

    // Found minimized, the window is restored to normal, not maximized, at the geometry it had
    // before.
    ShowFormByName(QStringLiteral("tfmalpha"));
    QVERIFY(!alpha->isMinimized());
    QVERIFY(!alpha->isMaximized());
    QCOMPARE(alpha->geometry(), normal);
    QCOMPARE(current(), alpha);
    QCOMPARE(windows().size(), 2);
}

void TestActivation::showFormByNameShowsHidden() {
    ShowFormByName(QStringLiteral("tfmalpha"));
    auto* alpha = only<TfmAlpha>(area());
    ShowFormByName(QStringLiteral("tfmbeta"));
    // Hidden after beta is current, so the search must find a window that is not visible and show
    // it again.
    alpha->hide();
    QVERIFY(!alpha->isVisible());
    ShowFormByName(QStringLiteral("TfmAlpha"));
    QVERIFY(alpha->isVisible());
    QCOMPARE(current(), alpha);
    QVERIFY(!alpha->isMaximized());
}

void TestActivation::showFormByNameBringsBackBehindInItsState() {
    ShowFormByName(QStringLiteral("tfmalpha"));
    auto* alpha = only<TfmAlpha>(area());
    // A geometry set by hand, to check that bringing the window forward neither moves nor resizes
    // it.
    alpha->setGeometry(5, 6, 250, 150);
    ShowFormByName(QStringLiteral("tfmbeta"));
    auto* beta = only<TfmBeta>(area());
    QCOMPARE(current(), beta);

    ShowFormByName(QStringLiteral("tfmalpha"));
    QCOMPARE(current(), alpha);
    QCOMPARE(alpha->geometry(), QRect(5, 6, 250, 150));
    QVERIFY(!alpha->isMaximized());
    // subWindowList in stacking order lists the front-most window last.
    const QList<QMdiSubWindow*> stack = m_main->mdiArea()->subWindowList(QMdiArea::StackingOrder);
    QCOMPARE(stack.last(), alpha);  // in front
    // ChildWindow::windows() lists the most recently activated window first.
    QCOMPARE(ChildWindow::windows().first(), alpha);
}

void TestActivation::showFormByNameIgnoresCase() {
    ShowFormByName(QStringLiteral("TFMALPHA"));  // registry lookup ignores case
    QVERIFY(only<TfmAlpha>(area()));
    ShowFormByName(QStringLiteral("tfmAlpha"));  // and so does the window search
    QCOMPARE(windows().size(), 1);
}

void TestActivation::showFormByNameSearchesAllWindows() {
    // A TfmAlpha outside the main window's client area is still an application window.
    QMdiArea other;
    auto* outside = new TfmAlpha;
    other.addSubWindow(outside);
    other.resize(400, 300);
    other.show();
    // Minimized so that the test can see the routine restored it where it is.
    outside->showMinimized();

    ShowFormByName(QStringLiteral("tfmalpha"));
    QCOMPARE(windows().size(), 0);  // nothing made in the main window
    // The outside window was found and restored in its own area rather than a new one made.
    QVERIFY(!outside->isMinimized());
    QVERIFY(outside->isVisible());
}

void TestActivation::showFormByNameTakesFrontMostMatch() {
    // Two windows of one class (made outside the routines): the one that was active last wins.
    auto* first = new TfmAlpha;
    auto* second = new TfmAlpha;
    for (TfmAlpha* w : {first, second}) {
        m_main->mdiArea()->addSubWindow(w);
        w->show();
    }
    first->showMinimized();
    second->showMinimized();
    ShowFormByName(QStringLiteral("tfmbeta"));
    // Activating second, then first, then beta leaves ChildWindow::windows() ordered beta, first,
    // second, as the indexOf checks confirm.
    m_main->mdiArea()->setActiveSubWindow(second);
    m_main->mdiArea()->setActiveSubWindow(first);
    m_main->mdiArea()->setActiveSubWindow(only<TfmBeta>(area()));
    QVERIFY(first->isMinimized());
    QVERIFY(second->isMinimized());
    QCOMPARE(ChildWindow::windows().indexOf(only<TfmBeta>(area())), 0);
    QCOMPARE(ChildWindow::windows().indexOf(first), 1);
    QCOMPARE(ChildWindow::windows().indexOf(second), 2);

    // The front-most TfmAlpha in that order is first, so only it is restored and made current;
    // second stays minimized.
    ShowFormByName(QStringLiteral("tfmalpha"));
    QVERIFY(!first->isMinimized());
    QVERIFY(second->isMinimized());
    QCOMPARE(current(), first);
}

void TestActivation::showFormByNameUnregisteredChangesNothing() {
    ShowFormByName(QStringLiteral("tfmalpha"));
    auto* alpha = only<TfmAlpha>(area());
    const QRect geometry = alpha->geometry();
    bool thrown = false;
    try {
        // The throw must leave the existing window, its geometry and the current window as they
        // were.
        ShowFormByName(QStringLiteral("tfmnobody"));
    } catch (const ClassNotFound&) {
        thrown = true;
    }
    QVERIFY(thrown);
    QCOMPARE(windows().size(), 1);
    QCOMPARE(current(), alpha);
    QCOMPARE(alpha->geometry(), geometry);
}

// ---- OpenChild ----

void TestActivation::openChildCreatesMaximizedWithOwner() {
    // Made from the meta-object with the main window as owner, shown maximized and current at
    // once.
    QWidget* w = OpenChild(TfmAlpha::staticMetaObject, m_main);
    auto* alpha = qobject_cast<TfmAlpha*>(w);
    QVERIFY(alpha);
    QCOMPARE(only<TfmAlpha>(area()), alpha);
    QVERIFY(alpha->isMaximized());
    QVERIFY(alpha->isVisible());
    // Unlike ShowFormByName, the owner is the widget passed in.
    QCOMPARE(alpha->owner(), m_main);
    QCOMPARE(alpha->formCreates, 1);
    QCOMPARE(current(), alpha);

    // The restored geometry is the one the window chose.
    QWidget* placed = OpenChild(TfmPlaced::staticMetaObject, m_main);
    QVERIFY(placed->isMaximized());
    const QSize client = m_main->mdiArea()->viewport()->size();
    placed->showNormal();
    QCOMPARE(placed->geometry(),
             QRect((client.width() - 300) / 2, (client.height() - 200) / 2, 300, 200));
}

void TestActivation::openChildRestoresMinimizedThenMaximizes() {
    // The template form returns the typed window, so it can be compared with what the next call
    // returns.
    auto* alpha = OpenChild<TfmAlpha>(m_main);
    alpha->showMinimized();
    ShowFormByName(QStringLiteral("tfmbeta"));
    QVERIFY(alpha->isMinimized());

    // Found minimized, the window is restored and maximized and made current; it is not made
    // again, so FormCreate still ran once.
    QCOMPARE(OpenChild<TfmAlpha>(m_main), alpha);
    QVERIFY(!alpha->isMinimized());
    QVERIFY(alpha->isMaximized());
    QCOMPARE(current(), alpha);
    QCOMPARE(windows().size(), 2);
    QCOMPARE(alpha->formCreates, 1);
}

void TestActivation::openChildShowsHiddenMaximized() {
    auto* alpha = OpenChild<TfmAlpha>(m_main);
    ShowFormByName(QStringLiteral("tfmbeta"));
    // Hidden while beta is current, so OpenChild must show the window as well as maximize it.
    alpha->hide();
    QCOMPARE(OpenChild<TfmAlpha>(m_main), alpha);
    QVERIFY(alpha->isVisible());
    QVERIFY(alpha->isMaximized());
    QCOMPARE(current(), alpha);
}

void TestActivation::openChildBringsBackFocusedAndMaximized() {
    ShowFormByName(QStringLiteral("tfmalpha"));
    auto* alpha = only<TfmAlpha>(area());
    alpha->setGeometry(0, 0, 300, 200);
    ShowFormByName(QStringLiteral("tfmbeta"));
    auto* beta = only<TfmBeta>(area());
    // The focus is put in beta first, so that the checks below show OpenChild moved it into alpha.
    beta->edit->setFocus();
    // Focus changes arrive through events, so the check is retried until they are processed.
    QTRY_VERIFY(beta->isAncestorOf(QApplication::focusWidget()));

    QCOMPARE(OpenChild(TfmAlpha::staticMetaObject, m_main), alpha);
    QCOMPARE(current(), alpha);
    QVERIFY(alpha->isMaximized());
    QTRY_VERIFY(alpha->isAncestorOf(QApplication::focusWidget()));
    // The focus lands on alpha's line edit, not merely on its frame.
    QCOMPARE(QApplication::focusWidget(), alpha->edit);
    // Its restored geometry is still the one it had.
    alpha->showNormal();
    // Maximizing kept the normal geometry set before, so showNormal gives it back unchanged.
    QCOMPARE(alpha->geometry(), QRect(0, 0, 300, 200));
}

void TestActivation::openChildNeedsExactClass() {
    auto* gamma = OpenChild<TfmGamma>(m_main);
    QVERIFY(gamma);
    QVERIFY(qobject_cast<TfmAlpha*>(gamma));  // a TfmAlpha by inheritance
    // TfmGamma is open and is a TfmAlpha by inheritance, yet OpenChild makes a new window, because
    // only the exact meta-object matches.
    QWidget* alpha = OpenChild(TfmAlpha::staticMetaObject, m_main);
    QVERIFY(alpha != gamma);
    QCOMPARE(alpha->metaObject(), &TfmAlpha::staticMetaObject);
    QCOMPARE(windows().size(), 2);
    // By name a window of the class itself is found, not the derived one.
    ShowFormByName(QStringLiteral("tfmgamma"));
    QCOMPARE(current(), gamma);
    QCOMPARE(windows().size(), 2);
}

void TestActivation::openChildUnregisteredChangesNothing() {
    ShowFormByName(QStringLiteral("tfmalpha"));
    // With TfmBeta removed its meta-object is unknown, so OpenChild throws with the class name as
    // registered.
    WindowRegistry::remove(QStringLiteral("TfmBeta"));
    bool thrown = false;
    try {
        OpenChild(TfmBeta::staticMetaObject, m_main);
    } catch (const ClassNotFound& failure) {
        thrown = true;
        QCOMPARE(failure.className(), QStringLiteral("TfmBeta"));
    }
    QVERIFY(thrown);
    QCOMPARE(windows().size(), 1);
    QCOMPARE(current(), only<TfmAlpha>(area()));
}

// ---- ShowChildByName ----

void TestActivation::showChildByNameCreates_data() {
    QTest::addColumn<bool>("maximize");
    QTest::newRow("maximize") << true;
    QTest::newRow("keep size") << false;
}

void TestActivation::showChildByNameCreates() {
    QFETCH(bool, maximize);
    // TfmPlaced is not open, so it is made, maximized only when the row asks for it.
    ShowChildByName(QStringLiteral("tfmplaced"), maximize);
    auto* w = only<TfmPlaced>(area());
    QVERIFY(w);
    QCOMPARE(w->isMaximized(), maximize);
    QVERIFY(w->isVisible());
    QCOMPARE(w->owner(), qApp);
    QCOMPARE(w->formCreates, 1);
    QCOMPARE(current(), w);
    w->showNormal();
    // The normal size is TfmPlaced's own 300 by 200 in both rows.
    QCOMPARE(w->size(), QSize(300, 200));
}

void TestActivation::showChildByNameLeavesMinimizedUnlessMaximize() {
    ShowChildByName(QStringLiteral("tfmalpha"), false);
    auto* alpha = only<TfmAlpha>(area());
    alpha->showMinimized();
    ShowChildByName(QStringLiteral("tfmbeta"), false);
    ShowChildByName(QStringLiteral("tfmalpha"), false);
    // With maximize false a found window is made current but left minimized, unlike
    // ShowFormByName, which restores it.
    QVERIFY(alpha->isMinimized());
    QCOMPARE(current(), alpha);
    QCOMPARE(windows().size(), 2);
}

void TestActivation::showChildByNameMaximizesWhenAsked() {
    ShowChildByName(QStringLiteral("tfmalpha"), true);
    auto* alpha = only<TfmAlpha>(area());
    alpha->showMinimized();
    ShowChildByName(QStringLiteral("tfmbeta"), false);
    // With maximize true a minimized window is restored and maximized.
    ShowChildByName(QStringLiteral("tfmalpha"), true);
    QVERIFY(!alpha->isMinimized());
    QVERIFY(alpha->isMaximized());
    QCOMPARE(current(), alpha);
    // Twice leaves one window, maximized both times.
    ShowChildByName(QStringLiteral("tfmalpha"), true);
    QVERIFY(alpha->isMaximized());
    QCOMPARE(windows().size(), 2);
}

void TestActivation::showChildByNameBringsBackBehindWithoutOtherSteps() {
    ShowChildByName(QStringLiteral("tfmalpha"), false);
    auto* alpha = only<TfmAlpha>(area());
    alpha->setGeometry(7, 8, 260, 170);
    ShowChildByName(QStringLiteral("tfmbeta"), false);
    auto* beta = only<TfmBeta>(area());
    QCOMPARE(current(), beta);
    ShowChildByName(QStringLiteral("tfmalpha"), false);
    QCOMPARE(current(), alpha);
    // Geometry, state and the creation count are unchanged: the window is only brought to the
    // front.
    QCOMPARE(alpha->geometry(), QRect(7, 8, 260, 170));
    QVERIFY(!alpha->isMaximized());
    QCOMPARE(alpha->formCreates, 1);
}

void TestActivation::showChildByNameSearchesOnlyMainWindowChildren() {
    QMdiArea other;
    auto* outside = new TfmAlpha;
    other.addSubWindow(outside);
    other.show();
    ShowChildByName(QStringLiteral("tfmalpha"), false);
    // The window outside the main window is not one of its children: a new one is made.
    auto* inside = only<TfmAlpha>(area());
    // A window outside the main window's area does not stop a new one being made inside it.
    QVERIFY(inside);
    QVERIFY(inside != outside);
    QCOMPARE(inside->mdiArea(), m_main->mdiArea());
    delete outside;
}

void TestActivation::showChildByNameIgnoresCase() {
    ShowChildByName(QStringLiteral("TFMBETA"), false);
    QVERIFY(only<TfmBeta>(area()));
    ShowChildByName(QStringLiteral("tfmbeta"), false);
    // The second call, in another case, finds the first window instead of making a second.
    QCOMPARE(windows().size(), 1);
}

void TestActivation::showChildByNameUnregisteredChangesNothing() {
    ShowChildByName(QStringLiteral("tfmalpha"), true);
    bool thrown = false;
    try {
        ShowChildByName(QStringLiteral("tfmnobody"), true);
    } catch (const ClassNotFound&) {
        thrown = true;
    }
    QVERIFY(thrown);
    QCOMPARE(windows().size(), 1);
    // The failed call leaves the found window in its maximized state.
    QVERIFY(only<TfmAlpha>(area())->isMaximized());
}

// ---- states side by side ----

// A window that comes in front of a maximized one takes the state of its own routine, and the
// maximized one stays maximized behind it.
void TestActivation::statesHoldWhateverIsInFront() {
    ShowChildByName(QStringLiteral("tfmalpha"), true);
    auto* alpha = only<TfmAlpha>(area());
    QVERIFY(alpha->isMaximized());

    // TfmPlaced opens in normal state at its own geometry although the current window is
    // maximized.
    ShowFormByName(QStringLiteral("tfmplaced"));
    auto* placed = only<TfmPlaced>(area());
    QCOMPARE(current(), placed);
    QVERIFY(!placed->isMaximized());
    const QSize client = m_main->mdiArea()->viewport()->size();
    QCOMPARE(placed->geometry(),
             QRect((client.width() - 300) / 2, (client.height() - 200) / 2, 300, 200));
    // The maximized window behind it keeps its state.
    QVERIFY(alpha->isMaximized());

    // Bringing alpha back maximized does not maximize placed in turn.
    ShowChildByName(QStringLiteral("tfmalpha"), true);
    QCOMPARE(current(), alpha);
    QVERIFY(alpha->isMaximized());
    QVERIFY(!placed->isMaximized());

    // Brought back while the maximized one is active: still in its own state.
    ShowFormByName(QStringLiteral("tfmplaced"));
    QCOMPARE(current(), placed);
    QVERIFY(!placed->isMaximized());
    QVERIFY(alpha->isMaximized());
}

// ---- failures, closing ----

void TestActivation::unregisteredNameReachesFailureHandler() {
    // From inside an event handler, as the navigation commands run: the failure leaves the
    // handler and reaches Application::notify, which shows it.
    const int before = Application::failureCount();
    const int boxes = ErrorBoxHook::count();
    bool reached = false;
    // The lambda runs from the event loop, so the throw passes through event delivery as a
    // navigation command's would.
    QTimer::singleShot(0, m_main, [&] {
        reached = true;
        ShowFormByName(QStringLiteral("tfmnobody"));
        // Reached only if ShowFormByName returns without throwing.
        QFAIL("not stopped by the failure");
    });
    // Waits, processing events, until the timer has fired.
    QTRY_VERIFY(reached);
    // The failure is counted exactly once, and no window was made for the unknown name.
    QTRY_COMPARE(Application::failureCount(), before + 1);
    QCOMPARE(Application::lastFailureMessage(), QStringLiteral("Class tfmnobody not found"));
    QCOMPARE(windows().size(), 0);
    // The application's windows are still there after the failure was handled.
    QVERIFY(QApplication::topLevelWidgets().size() >= 1);
    QTRY_COMPARE(ErrorBoxHook::count(), boxes + 1);  // shown in the error box
    // The box text is a fixed heading, a blank line, then the exception's message.
    QCOMPARE(ErrorBoxHook::lastText(), QStringLiteral("發生錯誤。\n\nClass tfmnobody not found"));
}

void TestActivation::failingCreationHandlerIsDiscarded() {
    const int before = Application::failureCount();
    // FormCreate logs, then throws; OpenChild still returns the window.
    auto* w = OpenChild<TfmFailing>(m_main);
    QVERIFY(w);
    // Checked without waiting: the failure is recorded by the time OpenChild returns, and the
    // routine goes on.
    QCOMPARE(Application::failureCount(), before + 1);
    QCOMPARE(Application::lastFailureMessage(), QStringLiteral("cannot open the tables"));
    // The window is still shown and the routine went on with its steps.
    QVERIFY(w->isVisible());
    QVERIFY(w->isMaximized());
    QCOMPARE(current(), w);
}

void TestActivation::closingRunsFormCloseAndDestroys() {
    ShowFormByName(QStringLiteral("tfmalpha"));
    QPointer<TfmAlpha> alpha = only<TfmAlpha>(area());
    // close returns true because the default closeAction is Free, and FormClose ran once.
    QVERIFY(alpha->close());
    QCOMPARE(alpha->formCloses, 1);
    // The window is deleted after close returns, so the guarded pointer is polled until it clears.
    QTRY_VERIFY(alpha.isNull());
    // The log holds the order: creation, the close handler, then the destructor.
    QCOMPARE(testwin::log(),
             (QStringList{"TfmAlpha:create", "TfmAlpha:close", "TfmAlpha:destroy"}));
    QVERIFY(windows().isEmpty());
}

void TestActivation::closedWindowIsMadeAgain() {
    ShowChildByName(QStringLiteral("tfmalpha"), true);
    QPointer<TfmAlpha> first = only<TfmAlpha>(area());
    // Once the closed window is destroyed, the name finds nothing and a new window is made, with
    // its own FormCreate count of one.
    first->close();
    QTRY_VERIFY(first.isNull());
    ShowChildByName(QStringLiteral("tfmalpha"), true);
    auto* second = only<TfmAlpha>(area());
    QVERIFY(second);
    QCOMPARE(second->formCreates, 1);
    QVERIFY(second->isMaximized());
}

void TestActivation::closedWindowIsNotFoundBeforeItIsDestroyed() {
    ShowFormByName(QStringLiteral("tfmalpha"));
    QPointer<TfmAlpha> closed = only<TfmAlpha>(area());
    // Between close and the deferred deletion the window still exists, and the search must pass
    // over it.
    closed->close();
    QVERIFY(!closed.isNull());  // destroyed only once the current message is handled
    ShowFormByName(QStringLiteral("tfmalpha"));
    TfmAlpha* fresh = nullptr;
    // Picks the new TfmAlpha by skipping the closed one, which still exists at this point.
    for (QMdiSubWindow* w : windows())
        if (w != closed && qobject_cast<TfmAlpha*>(w)) fresh = static_cast<TfmAlpha*>(w);
    QVERIFY(fresh);
    QVERIFY(fresh->isVisible());
    QVERIFY(!closed->isVisible());
    // After the deletion runs, the new window is the only TfmAlpha left in the area.
    QTRY_VERIFY(closed.isNull());
    QCOMPARE(only<TfmAlpha>(area()), fresh);
}

PAPER_TEST_MAIN(TestActivation)
#include "tst_activation.moc"

using namespace paper;
