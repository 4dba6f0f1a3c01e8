// The main window: its components and their settings, the navigation actions, the
// window menu, the painted background, the exit question on every close request, the failure
// handler, and the confirmation box.

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include "app/activation.h"
#include "app/commandbars.h"
#include "app/errorbox.h"
#include "app/mainwindow.h"
#include "app/mdiarea.h"
#include "app/navigationbar.h"
#include "app/windowkit.h"
#include "app/windowregistry.h"
#include "appmain.h"
#include "cursor/datasource.h"
#include "cursor/tablecursor.h"
#include "testdb.h"
#include "testwindows.h"
#include "widgetkit.h"

// Stand-ins for the four child window classes, under their real names.
class Tfmdep : public TestWindow {
    Q_OBJECT
public:
    // Each window passes its class name as a string to TestWindow, and the window menu lists
    // windows by that text, as in "&1 Tfmcat".
    explicit Tfmdep(QWidget* parent = nullptr) : TestWindow(QStringLiteral("Tfmdep"), parent) {}
};
class Tfmcat : public TestWindow {
    Q_OBJECT
public:
    explicit Tfmcat(QWidget* parent = nullptr) : TestWindow(QStringLiteral("Tfmcat"), parent) {}
};
class Tfmpaper : public TestWindow {
    Q_OBJECT
public:
    explicit Tfmpaper(QWidget* parent = nullptr) : TestWindow(QStringLiteral("Tfmpaper"), parent) {}
};
class Tfmfiletype : public TestWindow {
    Q_OBJECT
public:
    explicit Tfmfiletype(QWidget* parent = nullptr)
        : TestWindow(QStringLiteral("Tfmfiletype"), parent) {}
};

// A department window that holds a department cursor, to see what the exit question leaves.
class TfmEditing : public TestWindow {
    Q_OBJECT
public:
    // dt1 is built over the dep schema with this window passed as its parent.
    explicit TfmEditing(QWidget* parent = nullptr)
        : TestWindow(QStringLiteral("TfmEditing"), parent),
          dt1(paper::makeCursor(QStringLiteral("dt1"), paper::schema::dep(), this)) {}
    paper::TableCursor* dt1;

protected:
    // The cursor opens after the base FormCreate, so it is already active by the time
    // ShowFormByName returns.
    void FormCreate() override {
        TestWindow::FormCreate();
        dt1->Open();
    }
};

using paper::test::only;

// init gives every test a freshly shown main window and cleanup deletes it. The private helpers
// reach its MDI area and its actions by object name.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsAsGiven();
    void layoutTable();
    void navigationBarPlacement();
    void splitterChangesPanelWidthOnly();
    void statusBarStaysEmpty();
    void menus();
    void actions();
    void fonts();

    void adepShowsOneMaximizedDepartmentWindow();
    void acatRestoresMinimizedToNormal();
    void apaperBringsBackBehindInItsState();
    void afiletypeOpensExactClassOwnedByMainWindow();
    void navigationCommandWithoutClassIsDiscarded();

    void windowMenuTilesAndListsWindows();
    void windowMenuEntryActivates();

    void backgroundCentredOnTeal();
    void backgroundCentredAgainAfterResize_data();
    void backgroundCentredAgainAfterResize();

    void exitQuestionFromMenuCancelKeepsEverything();
    void exitQuestionFromCloseEventCancelKeepsEverything_data();
    void exitQuestionFromCloseEventCancelKeepsEverything();
    void exitQuestionOkEndsWithoutChildCloseHandlers();
    void exitDropsRowsInEdit();
    void sessionEndAsksTheSameQuestion();
    void secondCloseWhileAskingIsRefused();

    void failureHandlerInstalledByFormCreate();

    void askConfirmBox_data();
    void askConfirmBox();
    void askConfirmKeys_data();
    void askConfirmKeys();
    void askConfirmWrapsAtHalfTheScreen();

    void screenshot();

private:
    MdiArea* area() const { return m_main->mdiArea(); }
    QList<QMdiSubWindow*> windows() const { return area()->subWindowList(); }
    QMdiSubWindow* current() const { return area()->currentSubWindow(); }
    // Searches the whole object tree under the main window and returns null for an unknown name,
    // so callers that trigger the result assume the name exists.
    QAction* action(const char* name) const {
        return m_main->findChild<QAction*>(QLatin1String(name));
    }

    // Owned by the test. Tests that delete the main window themselves set this to null, which
    // makes the delete in cleanup do nothing.
    TfmMain* m_main = nullptr;
};

// The window classes are registered by name before the main window is built, so the navigation
// actions and ShowFormByName can find them. The log and the confirmation hook are reset so that
// counts start from zero.
void TestMainWindow::init() {
    testwin::log().clear();
    AskConfirmHook::reset();
    registerWindowClass<Tfmpaper>();
    registerWindowClass<Tfmfiletype>();
    registerWindowClass<Tfmdep>();
    registerWindowClass<Tfmcat>();
    registerWindowClass<TfmEditing>();
    m_main = new TfmMain;
    m_main->showAtStart();
    QVERIFY(test::showActive(*m_main));
}

// Deleting the main window must also remove every child window. Clearing the registry undoes any
// remove a test made, such as the Tfmcat removal in navigationCommandWithoutClassIsDiscarded.
void TestMainWindow::cleanup() {
    // A test that said OK has no question left; answer any other that comes.
    delete m_main;
    m_main = nullptr;
    QVERIFY(ChildWindow::windows().isEmpty());
    WindowRegistry::clear();
    AskConfirmHook::reset();
}

void TestMainWindow::startsAsGiven() {
    // fmMain is the program-wide pointer, and it must name the window that was just constructed.
    QCOMPARE(fmMain, m_main);
    QCOMPARE(m_main->windowTitle(), QStringLiteral("文件管理系統"));
    QVERIFY(m_main->isMaximized());
    QVERIFY(windows().isEmpty());
    QCOMPARE(m_main->navigationBar()->openPageIndex(), 0);
    QCOMPARE(m_main->navigationBar()->openPage()->caption(), QStringLiteral("基本資料"));
    QVERIFY(!m_main->windowIcon().isNull());
    // The restored geometry: left 152, top 109, 808 by 580.
    QCOMPARE(m_main->normalGeometry(), QRect(152, 109, 808, 580));
}

void TestMainWindow::layoutTable() {
    auto* bar2 = m_main->findChild<ActionToolBar*>(QStringLiteral("ActionToolBar2"));
    auto* bar1 = m_main->findChild<ActionToolBar*>(QStringLiteral("ActionToolBar1"));
    auto* panel = m_main->findChild<QFrame*>(QStringLiteral("Panel1"));
    auto* splitter = m_main->findChild<QSplitter*>(QStringLiteral("Splitter1"));
    auto* status = m_main->findChild<QStatusBar*>(QStringLiteral("StatusBar"));
    auto* area = m_main->findChild<MdiArea*>();
    QVERIFY(bar2 && bar1 && panel && splitter && status && area);
    QVERIFY(m_main->findChild<MdiBackground*>(QStringLiteral("rmMDIBackground1")));

    // The rectangle is mapped into the top-level window, not onto the screen, so that all the
    // parts can be compared in one coordinate system.
    const auto globalRect = [](QWidget* w) {
        return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    };
    const QRect r2 = globalRect(bar2), r1 = globalRect(bar1), rp = globalRect(panel);
    const QRect rs = globalRect(status), ra = globalRect(area);
    // Command bar 2 on top, command bar 1 below it, both full width and 26 high.
    QCOMPARE(r2.height(), 26);
    QCOMPARE(r1.height(), 26);
    // QRect::bottom is top + height − 1, so touching widgets differ by one. With bar 2 at top 0
    // and 26 high, its bottom is 25 and bar 1 starts at 26.
    QCOMPARE(r1.top(), r2.bottom() + 1);
    QCOMPARE(r2.width(), m_main->centralWidget()->width());
    QCOMPARE(r1.width(), m_main->centralWidget()->width());
    QCOMPARE(bar2->margin(), 50);
    QCOMPARE(bar1->margin(), 250);
    // Left panel between the bars and the status bar, 129 wide; the splitter 8 wide after it.
    QCOMPARE(rp.left(), 0);
    QCOMPARE(rp.top(), r1.bottom() + 1);
    QCOMPARE(rp.width(), 129);
    QCOMPARE(rs.top(), rp.bottom() + 1);
    QCOMPARE(splitter->handleWidth(), 8);
    // The area starts after the panel and the 8-pixel handle. A panel spanning 0..128 puts the
    // area's left edge at 137.
    QCOMPARE(ra.left(), rp.right() + 1 + 8);
    QCOMPARE(ra.top(), rp.top());
    QCOMPARE(ra.bottom(), rp.bottom());
    QCOMPARE(ra.right(), m_main->centralWidget()->width() - 1);
    // The splitter is silver.
    const QImage handle = splitter->handle(1)->grab().toImage();
    QCOMPARE(handle.width(), 8);
    // The pixel is sampled in the middle of the handle, away from any edge shading.
    QCOMPARE(QColor(handle.pixel(4, handle.height() / 2)), QColor(192, 192, 192));
    // Status bar at the bottom edge, 32 high.
    QCOMPARE(rs.height(), 32);
    QCOMPARE(m_main->statusBar(), status);
}

void TestMainWindow::navigationBarPlacement() {
    auto* bar = m_main->findChild<NavigationBar*>(QStringLiteral("rmOutlookControl1"));
    QVERIFY(bar);
    QCOMPARE(bar->parentWidget()->objectName(), QStringLiteral("Panel1"));
    // Placed inside Panel1 with a 1-pixel inset on each side: 129 − 2 = 127 wide.
    QCOMPARE(bar->geometry(), QRect(1, 1, 127, 288));
    QCOMPARE(bar->pages().size(), 2);
    QCOMPARE(bar->page(0)->objectName(), QStringLiteral("rmOutlookPage1"));
    QCOMPARE(bar->page(1)->objectName(), QStringLiteral("rmOutlookPage2"));
    QCOMPARE(bar->page(1)->caption(), QStringLiteral("作業程序"));
    NavigationButtonList* list1 = bar->page(0)->buttonList();
    NavigationButtonList* list2 = bar->page(1)->buttonList();
    QCOMPARE(list1->objectName(), QStringLiteral("rmOutLookButtonList1"));
    QCOMPARE(list2->objectName(), QStringLiteral("rmOutLookButtonList2"));
    QCOMPARE(list1->geometry(), QRect(0, 18, 127, 215));
    QCOMPARE(list1->count(), 3);
    QCOMPARE(list1->caption(0), QStringLiteral("部門"));
    QCOMPARE(list1->action(0), action("adep"));
    QCOMPARE(list1->caption(1), QStringLiteral("檔案類型"));
    QCOMPARE(list1->action(1), action("afiletype"));
    QCOMPARE(list1->caption(2), QStringLiteral("文件類別"));
    QCOMPARE(list1->action(2), action("acat"));
    QCOMPARE(list2->count(), 1);
    QCOMPARE(list2->caption(0), QStringLiteral("文件管理"));
    QCOMPARE(list2->action(0), action("apaper"));
    // Page 2 open: its list fills the page below the header.
    bar->setOpenPage(1);
    // Both page headers are 18 high, so with page 2 open its list gets 288 − 36 = 252 pixels.
    QCOMPARE(list2->geometry(), QRect(0, 18, 127, 288 - 18 - 18));
}

void TestMainWindow::splitterChangesPanelWidthOnly() {
    auto* splitter = m_main->findChild<QSplitter*>(QStringLiteral("Splitter1"));
    auto* panel = m_main->findChild<QFrame*>(QStringLiteral("Panel1"));
    QSplitterHandle* handle = splitter->handle(1);
    QCOMPARE(panel->width(), 129);
    // The grip is the centre of the 8-pixel handle. Dragging it 60 pixels right makes the panel
    // 129 + 60 = 189 wide.
    const QPoint grip(4, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(60, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(60, 0));
    QTRY_COMPARE(panel->width(), 189);
    // The navigation bar keeps its fixed 127 × 288 geometry whatever width the panel takes.
    QCOMPARE(m_main->navigationBar()->geometry(), QRect(1, 1, 127, 288));
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip - QPoint(100, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(100, 0));
    // From 189, dragging 100 pixels left gives 89, which is narrower than the navigation bar it
    // holds.
    QTRY_COMPARE(panel->width(), 89);
    QCOMPARE(m_main->navigationBar()->size(), QSize(127, 288));
}

void TestMainWindow::statusBarStaysEmpty() {
    auto* status = m_main->findChild<QStatusBar*>(QStringLiteral("StatusBar"));
    // The status panels are found by their object-name prefix. Exactly three are expected, widest
    // first.
    const QList<QLabel*> panels = status->findChildren<QLabel*>(QRegularExpression("^StatusPanel"));
    QCOMPARE(panels.size(), 3);
    QCOMPARE(panels.at(0)->width(), 80);
    QCOMPARE(panels.at(1)->width(), 50);
    QCOMPARE(panels.at(2)->width(), 50);
    // Opening windows and hovering over a menu entry are the events that could write hints into
    // the status bar. After them every panel and the message must still be empty.
    action("adep")->trigger();
    action("acat")->trigger();
    QMenu* w1 = m_main->findChild<QMenu*>(QStringLiteral("w1"));
    w1->popup(QPoint(10, 10));
    QTest::mouseMove(w1, w1->actionGeometry(w1->actions().first()).center());
    w1->hide();
    for (QLabel* panel : panels) QVERIFY(panel->text().isEmpty());
    QVERIFY(status->currentMessage().isEmpty());
}

void TestMainWindow::menus() {
    auto* menuBar = m_main->findChild<QMenuBar*>(QStringLiteral("muMain"));
    QVERIFY(menuBar);
    QCOMPARE(m_main->menuBar(), menuBar);
    QMenu* n1 = m_main->findChild<QMenu*>(QStringLiteral("N1"));
    QMenu* w1 = m_main->findChild<QMenu*>(QStringLiteral("w1"));
    QVERIFY(n1 && w1);
    QCOMPARE(menuBar->actions().size(), 2);
    QCOMPARE(menuBar->actions().at(0), n1->menuAction());
    QCOMPARE(menuBar->actions().at(1), w1->menuAction());
    QCOMPARE(n1->title(), QStringLiteral("系統"));
    QCOMPARE(w1->title(), QStringLiteral("視窗(&w)"));
    QAction* n2 = action("N2");
    QVERIFY(n2);
    QAction* n3 = action("N3");
    QVERIFY(n3);
    // The recycle bin entry comes before the exit entry in the menu.
    QCOMPARE(n1->actions(), (QList<QAction*>{n3, n2}));
    QCOMPARE(n3->text(), QStringLiteral("資源回收筒"));
    QCOMPARE(n2->text(), QStringLiteral("離開系統"));
    QVERIFY(!n2->icon().isNull());
    QCOMPARE(w1->actions().size(), 2);
    QCOMPARE(w1->actions().at(0)->objectName(), QStringLiteral("ileHorizontally1"));
    QCOMPARE(w1->actions().at(0)->text(), QStringLiteral("水平排列"));
    QCOMPARE(w1->actions().at(1)->objectName(), QStringLiteral("ileVertically1"));
    QCOMPARE(w1->actions().at(1)->text(), QStringLiteral("垂直排列"));
}

void TestMainWindow::actions() {
    auto* list = m_main->findChild<QObject*>(QStringLiteral("ActionList1"));
    QVERIFY(list);
    // Every action in ActionList1 is checked for its caption, an empty shortcut, its enabled state
    // and an icon.
    const QList<std::pair<const char*, QString>> expected = {
        {"afiletype", QStringLiteral("檔案類型")},
        {"adep", QStringLiteral("部門")},
        {"acat", QStringLiteral("文件類別")},
        {"apaper", QStringLiteral("文件管理")},
        {"acexit", QStringLiteral("離開系統")}};
    for (const auto& [name, caption] : expected) {
        auto* a = list->findChild<QAction*>(QLatin1String(name));
        QVERIFY2(a, name);
        QCOMPARE(a->text(), caption);
        QVERIFY(a->shortcut().isEmpty());
        QVERIFY(a->isEnabled());
        QVERIFY(!a->icon().isNull());
    }
    QVERIFY(m_main->findChild<ActionManager*>(QStringLiteral("ActionManager1")));
}

void TestMainWindow::fonts() {
    // The first family is the preferred face and the second the fallback. The test ends by
    // checking that the fallback is the face actually resolved.
    QCOMPARE(m_main->font().families().value(0), QStringLiteral("細明體"));
    QCOMPARE(m_main->font().families().value(1), QStringLiteral("AR PL UMing TW"));
    QCOMPARE(m_main->font().pixelSize(), 16);
    QCOMPARE(m_main->navigationBar()->font().pixelSize(), 13);
    QCOMPARE(
        m_main->findChild<ActionToolBar*>(QStringLiteral("ActionToolBar2"))->font().pixelSize(),
        13);
    QCOMPARE(
        m_main->findChild<ActionToolBar*>(QStringLiteral("ActionToolBar1"))->font().pixelSize(),
        16);
    // The fallback is the installed Ming face.
    QVERIFY(QFontInfo(m_main->font()).family().startsWith(QStringLiteral("AR PL UMing")));
}

// ---- navigation actions ----

void TestMainWindow::adepShowsOneMaximizedDepartmentWindow() {
    action("adep")->trigger();
    auto* dep = only<Tfmdep>(area());
    QVERIFY(dep);
    QVERIFY(dep->isMaximized());
    // The window is restored to normal and another window is opened, so the next adep must
    // maximize the same window again and bring it to the front. formCreates stays at 1, which
    // proves no second window was built.
    dep->showNormal();
    action("acat")->trigger();
    action("adep")->trigger();
    QCOMPARE(only<Tfmdep>(area()), dep);
    QVERIFY(dep->isMaximized());
    QCOMPARE(current(), dep);
    QCOMPARE(dep->formCreates, 1);
}

void TestMainWindow::acatRestoresMinimizedToNormal() {
    action("acat")->trigger();
    auto* cat = only<Tfmcat>(area());
    QVERIFY(cat);
    QVERIFY(!cat->isMaximized());
    // Unlike adep, acat opens at normal size, and bringing back a minimized window restores it to
    // normal rather than maximizing it.
    cat->showMinimized();
    action("apaper")->trigger();
    action("acat")->trigger();
    QVERIFY(!cat->isMinimized());
    QVERIFY(!cat->isMaximized());
    QCOMPARE(current(), cat);
}

void TestMainWindow::apaperBringsBackBehindInItsState() {
    action("apaper")->trigger();
    auto* paperWindow = only<Tfmpaper>(area());
    // The geometry set here must survive being brought back. There must also be no duplicate
    // window, hence exactly two windows.
    paperWindow->setGeometry(20, 30, 400, 300);
    action("acat")->trigger();
    QCOMPARE(current(), only<Tfmcat>(area()));
    action("apaper")->trigger();
    QCOMPARE(current(), paperWindow);
    QCOMPARE(paperWindow->geometry(), QRect(20, 30, 400, 300));
    QCOMPARE(windows().size(), 2);
}

void TestMainWindow::afiletypeOpensExactClassOwnedByMainWindow() {
    action("afiletype")->trigger();
    auto* w = only<Tfmfiletype>(area());
    QVERIFY(w);
    QCOMPARE(w->owner(), m_main);
    QVERIFY(w->isMaximized());
    w->showNormal();
    action("acat")->trigger();
    action("afiletype")->trigger();
    QCOMPARE(only<Tfmfiletype>(area()), w);
    QVERIFY(w->isMaximized());
    QCOMPARE(current(), w);

    // A class given by the program (setFileTypeWindowClass) is opened by exact class.
    m_main->setFileTypeWindowClass(&Tfmdep::staticMetaObject);
    action("afiletype")->trigger();
    QVERIFY(only<Tfmdep>(area()));
    QCOMPARE(only<Tfmdep>(area())->owner(), m_main);
}

void TestMainWindow::navigationCommandWithoutClassIsDiscarded() {
    // Without a registered class the action fails instead of opening anything. The failure count
    // rises at once, but the error box comes later through the event loop, hence QTRY. The message
    // shows the class name in lower case.
    WindowRegistry::remove(QStringLiteral("Tfmcat"));
    const int before = Application::failureCount();
    const int boxes = ErrorBoxHook::count();
    action("acat")->trigger();
    QCOMPARE(Application::failureCount(), before + 1);
    QCOMPARE(Application::lastFailureMessage(), QStringLiteral("Class tfmcat not found"));
    QVERIFY(windows().isEmpty());
    QTRY_COMPARE(ErrorBoxHook::count(), boxes + 1);
    QCOMPARE(ErrorBoxHook::lastText(), QStringLiteral("發生錯誤。\n\nClass tfmcat not found"));
}

// ---- window menu ----

void TestMainWindow::windowMenuTilesAndListsWindows() {
    QMenu* w1 = m_main->findChild<QMenu*>(QStringLiteral("w1"));
    QAction* tileH = action("ileHorizontally1");
    QAction* tileV = action("ileVertically1");
    // Emitting aboutToShow rebuilds the menu as if it were being opened. With no windows, both
    // tile entries are disabled and there are no window entries or separator.
    emit w1->aboutToShow();
    QVERIFY(!tileH->isEnabled());
    QVERIFY(!tileV->isEnabled());
    QCOMPARE(w1->actions().size(), 2);

    action("acat")->trigger();
    action("apaper")->trigger();
    emit w1->aboutToShow();
    QVERIFY(tileH->isEnabled());
    QVERIFY(tileV->isEnabled());
    const QList<QAction*> entries = w1->actions();
    // Two tile entries, a separator, then one numbered entry per window in opening order. Only the
    // current window, the last one opened, is checked.
    QCOMPARE(entries.size(), 5);
    QVERIFY(entries.at(2)->isSeparator());
    QCOMPARE(entries.at(3)->text(), QStringLiteral("&1 Tfmcat"));
    QCOMPARE(entries.at(4)->text(), QStringLiteral("&2 Tfmpaper"));
    QVERIFY(!entries.at(3)->isChecked());
    QVERIFY(entries.at(4)->isChecked());

    // Tile one above another: full width, stacked.
    tileH->trigger();
    // Tiling fills the viewport, so the two windows' sizes add up exactly to its height or width.
    const QRect client = area()->viewport()->rect();
    const QRect a = only<Tfmcat>(area())->geometry(), b = only<Tfmpaper>(area())->geometry();
    QCOMPARE(a.width(), client.width());
    QCOMPARE(b.width(), client.width());
    QCOMPARE(a.height() + b.height(), client.height());
    QVERIFY(a.top() != b.top());
    // Side by side: full height, next to each other.
    tileV->trigger();
    const QRect c = only<Tfmcat>(area())->geometry(), d = only<Tfmpaper>(area())->geometry();
    QCOMPARE(c.height(), client.height());
    QCOMPARE(d.height(), client.height());
    QCOMPARE(c.width() + d.width(), client.width());

    // The list follows the windows: one closed, one entry.
    only<Tfmcat>(area())->close();
    // close takes effect through the event loop, so the window count is awaited before the menu is
    // rebuilt and renumbered.
    QTRY_COMPARE(windows().size(), 1);
    emit w1->aboutToShow();
    QCOMPARE(w1->actions().size(), 4);
    QCOMPARE(w1->actions().at(3)->text(), QStringLiteral("&1 Tfmpaper"));
}

void TestMainWindow::windowMenuEntryActivates() {
    QMenu* w1 = m_main->findChild<QMenu*>(QStringLiteral("w1"));
    action("acat")->trigger();
    only<Tfmcat>(area())->showMinimized();
    action("apaper")->trigger();
    emit w1->aboutToShow();
    // Entry 3 is the first window, Tfmcat. Triggering it must activate the window and also bring
    // it back from minimized.
    w1->actions().at(3)->trigger();
    QCOMPARE(current(), only<Tfmcat>(area()));
    QVERIFY(!only<Tfmcat>(area())->isMinimized());
}

// ---- background ----

void TestMainWindow::backgroundCentredOnTeal() {
    MdiArea* area = m_main->mdiArea();
    const QImage shot = area->viewport()->grab().toImage();
    const QColor teal(0, 128, 128);
    // The corners show the teal fill around the picture.
    QCOMPARE(QColor(shot.pixel(1, 1)), teal);
    QCOMPARE(QColor(shot.pixel(shot.width() - 2, shot.height() - 2)), teal);
    const QPoint at = area->background()->pictureTopLeft(area->viewport()->size());
    // The 240 × 180 picture is centred by integer halves. A 900 × 600 viewport gives (330, 210).
    QCOMPARE(at, QPoint(area->viewport()->width() / 2 - 120, area->viewport()->height() / 2 - 90));
    const QImage picture = area->background()->picture().toImage();
    QCOMPARE(picture.size(), QSize(240, 180));
    // The pixels just outside the picture's corners are teal, so the picture is drawn with no
    // border or offset. Four points inside it are then compared with the picture itself.
    QCOMPARE(QColor(shot.pixel(at - QPoint(1, 1))), teal);
    QCOMPARE(QColor(shot.pixel(at + QPoint(239, 179) + QPoint(1, 1))), teal);
    for (const QPoint p : {QPoint(0, 0), QPoint(120, 90), QPoint(239, 179), QPoint(60, 100)})
        QCOMPARE(QColor(shot.pixel(at + p)), QColor(picture.pixel(p)));
}

void TestMainWindow::backgroundCentredAgainAfterResize_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("even") << QSize(900, 600);
    // Odd sizes exercise the integer division. A width of 801 halves to 400 before the 120 is
    // taken off.
    QTest::newRow("odd") << QSize(801, 571);
    QTest::newRow("small") << QSize(500, 420);
}

void TestMainWindow::backgroundCentredAgainAfterResize() {
    QFETCH(QSize, size);
    m_main->showNormal();
    m_main->resize(size);
    QTRY_COMPARE(m_main->size(), size);
    MdiArea* area = m_main->mdiArea();
    const QSize client = area->viewport()->size();
    const QPoint at = area->background()->pictureTopLeft(client);
    QCOMPARE(at, QPoint(client.width() / 2 - 120, client.height() / 2 - 90));
    const QImage shot = area->viewport()->grab().toImage();
    const QImage picture = area->background()->picture().toImage();
    const QPoint middle(120, 90);
    // In the small size the picture's middle may fall outside the viewport, so that pixel is only
    // compared when it lies within the client.
    if (QRect(QPoint(0, 0), client).contains(at + middle))
        QCOMPARE(QColor(shot.pixel(at + middle)), QColor(picture.pixel(middle)));
    QCOMPARE(QColor(shot.pixel(1, 1)), QColor(0, 128, 128));
}

// ---- the exit question ----

void TestMainWindow::exitQuestionFromMenuCancelKeepsEverything() {
    action("adep")->trigger();
    action("acat")->trigger();
    // The hook supplies the answer, so no box opens. The question must still be asked exactly
    // once, and the child windows' FormClose must not run on cancel.
    AskConfirmHook::setNextAnswer(false);
    action("N2")->trigger();
    QCOMPARE(AskConfirmHook::questionCount(), 1);
    QCOMPARE(AskConfirmHook::lastQuestion(), QStringLiteral("離開文件管理系統？"));
    QVERIFY(m_main->isVisible());
    QCOMPARE(windows().size(), 2);
    QCOMPARE(only<Tfmdep>(area())->formCloses, 0);
    QCOMPARE(only<Tfmcat>(area())->formCloses, 0);

    // The action itself asks the same.
    AskConfirmHook::setNextAnswer(false);
    // The exit action asks the same question independently of the menu entry, which raises the
    // question count to 2.
    action("acexit")->trigger();
    QCOMPARE(AskConfirmHook::questionCount(), 2);
    QVERIFY(m_main->isVisible());
    QCOMPARE(windows().size(), 2);
}

void TestMainWindow::exitQuestionFromCloseEventCancelKeepsEverything_data() {
    QTest::addColumn<int>("route");
    QTest::newRow("close()") << 0;
    QTest::newRow("close box (window system)") << 1;
    QTest::newRow("close event") << 2;
}

// Route 0 calls close, route 1 closes the native window as the window system's close box does, and
// route 2 sends a bare QCloseEvent. Each route must ask once and refuse.
void TestMainWindow::exitQuestionFromCloseEventCancelKeepsEverything() {
    QFETCH(int, route);
    action("apaper")->trigger();
    auto* paperWindow = only<Tfmpaper>(area());
    // The unsaved text in the child window must survive a cancelled exit untouched.
    paperWindow->edit->setText(QStringLiteral("unsaved input"));
    AskConfirmHook::setNextAnswer(false);
    switch (route) {
        case 0:
            QVERIFY(!m_main->close());
            break;
        case 1:
            m_main->windowHandle()->close();
            break;
        case 2: {
            QCloseEvent event;
            QApplication::sendEvent(m_main, &event);
            // Refusing shows up as an ignored event.
            QVERIFY(!event.isAccepted());
            break;
        }
    }
    QCOMPARE(AskConfirmHook::questionCount(), 1);
    QCOMPARE(AskConfirmHook::lastQuestion(), QStringLiteral("離開文件管理系統？"));
    QVERIFY(m_main->isVisible());
    QCOMPARE(only<Tfmpaper>(area()), paperWindow);
    QVERIFY(paperWindow->isVisible());
    QCOMPARE(paperWindow->formCloses, 0);
    QCOMPARE(paperWindow->edit->text(), QStringLiteral("unsaved input"));
}

// On OK the main window hides without running any child window's FormClose, and the log proves it.
void TestMainWindow::exitQuestionOkEndsWithoutChildCloseHandlers() {
    action("adep")->trigger();
    action("apaper")->trigger();
    AskConfirmHook::setNextAnswer(true);
    QVERIFY(m_main->close());
    QCOMPARE(AskConfirmHook::questionCount(), 1);
    QVERIFY(!m_main->isVisible());
    QVERIFY(!testwin::log().contains(QStringLiteral("Tfmdep:close")));
    // The program then destroys every window: the child windows without FormClose.
    delete m_main;
    m_main = nullptr;
    QVERIFY(testwin::log().contains(QStringLiteral("Tfmdep:destroy")));
    QVERIFY(testwin::log().contains(QStringLiteral("Tfmpaper:destroy")));
    QVERIFY(!testwin::log().contains(QStringLiteral("Tfmdep:close")));
    QVERIFY(!testwin::log().contains(QStringLiteral("Tfmpaper:close")));
}

void TestMainWindow::exitDropsRowsInEdit() {
    paper::test::TestDb db;
    db.exec(QStringLiteral("INSERT INTO dep (depname) VALUES ('總務部')"));
    ShowFormByName(QStringLiteral("TfmEditing"));
    auto* w = only<TfmEditing>(area());
    QVERIFY(w->dt1->Active());
    w->dt1->Edit();
    w->dt1->FieldByName(QStringLiteral("depname"))->setAsString(QStringLiteral("改過"));

    AskConfirmHook::setNextAnswer(false);
    // Cancelling the exit keeps the cursor in Edit with the changed value.
    QVERIFY(!m_main->close());
    QCOMPARE(w->dt1->State(), paper::DataSetState::Edit);
    QCOMPARE(w->dt1->FieldByName(QStringLiteral("depname"))->AsString(), QStringLiteral("改過"));

    AskConfirmHook::setNextAnswer(true);
    // After OK, destroying the windows discards the pending edit unposted, so the table still
    // holds its original single row.
    QVERIFY(m_main->close());
    delete m_main;
    m_main = nullptr;
    QCOMPARE(db.value(QStringLiteral("SELECT depname FROM dep")).toString(),
             QStringLiteral("總務部"));
    QCOMPARE(db.count(QStringLiteral("dep")), 1);
}

void TestMainWindow::sessionEndAsksTheSameQuestion() {
    action("acat")->trigger();
    AskConfirmHook::setNextAnswer(false);
    // Session end asks the same question, and on a refusal it leaves the open windows and their
    // FormClose untouched.
    QVERIFY(!m_main->sessionEndQuery());
    QCOMPARE(AskConfirmHook::lastQuestion(), QStringLiteral("離開文件管理系統？"));
    QCOMPARE(windows().size(), 1);
    QCOMPARE(only<Tfmcat>(area())->formCloses, 0);
    AskConfirmHook::setNextAnswer(true);
    QVERIFY(m_main->sessionEndQuery());
    QCOMPARE(AskConfirmHook::questionCount(), 2);
}

void TestMainWindow::secondCloseWhileAskingIsRefused() {
    bool sessionMayEnd = true;
    int questions = 0;
    // The single shot runs inside the question box's own loop. There, a second close must not ask
    // again, and the session-end query must be refused. Rejecting the box answers Cancel, so the
    // outer close returns false.
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(box);
        questions = AskConfirmHook::questionCount();
        m_main->close();                            // while the box is open: no second box
        sessionMayEnd = m_main->sessionEndQuery();  // refused while the question is open
        box->reject();
    });
    QVERIFY(!m_main->close());
    QVERIFY(!sessionMayEnd);
    QCOMPARE(questions, 1);
    QCOMPARE(AskConfirmHook::questionCount(), 1);
    QVERIFY(m_main->isVisible());
}

void TestMainWindow::failureHandlerInstalledByFormCreate() {
    QVERIFY(Application::failureHandlerInstalled());
    // A failure thrown out of an event handler is shown in the error box; the program goes on.
    const int before = Application::failureCount();
    const int boxes = ErrorBoxHook::count();
    // A failure thrown from a timer slot reaches the installed handler. Its count updates first
    // and the box is shown later, hence QTRY.
    QTimer::singleShot(0, m_main, [] { throw std::runtime_error("refused by the database"); });
    QTRY_COMPARE(Application::failureCount(), before + 1);
    QCOMPARE(Application::lastFailureMessage(), QStringLiteral("refused by the database"));
    QTRY_COMPARE(ErrorBoxHook::count(), boxes + 1);
    QCOMPARE(ErrorBoxHook::lastText(), QStringLiteral("發生錯誤。\n\nrefused by the database"));
    // A thrown value that is not a standard exception still counts as a failure, but it gets a
    // generic text and no message of its own.
    QTimer::singleShot(0, m_main, [] { throw 42; });
    QTRY_COMPARE(Application::failureCount(), before + 2);
    QTRY_COMPARE(ErrorBoxHook::count(), boxes + 2);
    QCOMPARE(ErrorBoxHook::lastText(), QStringLiteral("發生不明的錯誤。"));
    QVERIFY(m_main->isVisible());
}

// ---- the confirmation box ----

void TestMainWindow::askConfirmBox_data() {
    // Rows 0–4 answer by OK button, Enter, Cancel button, Esc and native close. Only the first two
    // give true.
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("expected");
    QTest::newRow("OK button") << 0 << true;
    QTest::newRow("Enter") << 1 << true;
    QTest::newRow("Cancel button") << 2 << false;
    QTest::newRow("Esc") << 3 << false;
    QTest::newRow("close button") << 4 << false;
}

void TestMainWindow::askConfirmBox() {
    QFETCH(int, how);
    QFETCH(bool, expected);
    bool checked = false;
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Confirm"));
        auto* text = box->findChild<QLabel*>(QStringLiteral("AskConfirmText"));
        QCOMPARE(text->text(), QStringLiteral("離開文件管理系統？"));
        auto* ok = box->findChild<QPushButton*>(QStringLiteral("OK"));
        auto* cancel = box->findChild<QPushButton*>(QStringLiteral("Cancel"));
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        QVERIFY(ok->isDefault());
        // Centred on the screen.
        const QRect screen = box->screen()->availableGeometry();
        QVERIFY(qAbs(box->frameGeometry().center().x() - screen.center().x()) <= 2);
        QVERIFY(qAbs(box->frameGeometry().center().y() - screen.center().y()) <= 2);
        checked = true;
        switch (how) {
            case 0:
                ok->click();
                break;
            case 1:
                QTest::keyClick(box, Qt::Key_Return);
                break;
            case 2:
                cancel->click();
                break;
            case 3:
                QTest::keyClick(box, Qt::Key_Escape);
                break;
            case 4:
                box->windowHandle()->close();
                break;
        }
    });
    const bool answer = AskConfirm(QStringLiteral("離開文件管理系統？"));
    QVERIFY(checked);
    QCOMPARE(answer, expected);
    QCOMPARE(AskConfirmHook::lastQuestion(), QStringLiteral("離開文件管理系統？"));
}

void TestMainWindow::askConfirmKeys_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<bool>("expected");
    QTest::newRow("Enter") << QList<int>{Qt::Key_Return} << true;
    QTest::newRow("keypad Enter") << QList<int>{Qt::Key_Enter} << true;
    QTest::newRow("Esc") << QList<int>{Qt::Key_Escape} << false;
    QTest::newRow("Tab to Cancel, Enter") << QList<int>{Qt::Key_Tab, Qt::Key_Return} << false;
    QTest::newRow("Tab to Cancel, Tab back to OK, Enter")
        << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return} << true;
    QTest::newRow("Tab to Cancel, Esc") << QList<int>{Qt::Key_Tab, Qt::Key_Escape} << false;
}

// Each key goes where a keyboard sends it: to the widget that has the focus in the box.
void TestMainWindow::askConfirmKeys() {
    QFETCH(QList<int>, keys);
    QFETCH(bool, expected);
    QStringList focusedAtEnter;
    bool pressed = false;
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(box);
        // Focus is awaited inside the box. It must start on OK, the default button.
        QTRY_VERIFY(QApplication::focusWidget() && box->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("OK"));
        for (int key : keys) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                focusedAtEnter << focused->objectName();
            // Each key goes to the focused widget rather than to the box, so Tab moves focus as a
            // real keyboard does.
            QTest::keyClick(focused, Qt::Key(key));
        }
        pressed = true;
    });
    const bool answer = AskConfirm(QStringLiteral("Delete record?"));
    QVERIFY(pressed);
    QCOMPARE(answer, expected);
    // With two buttons, Tab alternates the focus. An odd number of Tabs leaves Cancel focused, and
    // two Tabs bring it back to OK.
    if (keys.contains(Qt::Key_Tab) && !focusedAtEnter.isEmpty())
        QCOMPARE(focusedAtEnter.last(),
                 keys.count(Qt::Key_Tab) % 2 ? QStringLiteral("Cancel") : QStringLiteral("OK"));
}

void TestMainWindow::askConfirmWrapsAtHalfTheScreen() {
    // Ten characters repeated 40 times, 400 in all, which is too long for one line.
    const QString longText = QString(QStringLiteral("一段很長的問題文字，")).repeated(40);
    int labelWidth = 0;
    int screenWidth = 0;
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(box);
        labelWidth = box->findChild<QLabel*>(QStringLiteral("AskConfirmText"))->width();
        screenWidth = box->screen()->availableGeometry().width();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QVERIFY(!AskConfirm(longText));
    QVERIFY(labelWidth > 0);
    // The label must wrap instead of growing past half the available screen width.
    QVERIFY2(labelWidth <= screenWidth / 2,
             qPrintable(QStringLiteral("%1 > %2 / 2").arg(labelWidth).arg(screenWidth)));
}

// ---- a picture for people ----

void TestMainWindow::screenshot() {
    const QString path = qEnvironmentVariable("PAPER_SCREENSHOT");
    // Runs only when PAPER_SCREENSHOT names an output file.
    if (path.isEmpty()) QSKIP("set PAPER_SCREENSHOT to a file name to take one");
    m_main->showNormal();
    m_main->resize(1024, 700);
    QTRY_COMPARE(m_main->size(), QSize(1024, 700));
    // PAPER_SCREENSHOT_WINDOWS opens two child windows for the picture.
    if (qEnvironmentVariableIsSet("PAPER_SCREENSHOT_WINDOWS")) {
        action("acat")->trigger();
        action("apaper")->trigger();
    }
    // Idle once, so that the command bars show their state.
    QEventLoop loop;
    // A 50 ms local loop lets pending updates run before the grab.
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    QVERIFY(m_main->grab().save(path));
}

PAPER_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

using namespace paper;
