// The states of the four child windows in the main window's client area, opened from their
// navigation commands in the orders a user takes: each window takes its own state whatever
// the state of the window in front of it, keeps it when another comes in front, and comes
// back from a restore inside the client area.

#include <QAction>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QtTest>
#include <memory>

#include "app/mdiarea.h"
#include "appmain.h"
#include "programwindows.h"
#include "testdb.h"
#include "widgetkit.h"

using namespace paper;

namespace {

QString text(const QRect& r) {
    return QStringLiteral("(%1, %2, %3 × %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

using test::only;

class TestWindowStates : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void departmentCategoryDepartment();
    void documentsDepartmentTypesCategory();
    void minimizedCategoryComesBackRestored();
    void restoredWindowsLieInsideTheClientArea_data();
    void restoredWindowsLieInsideTheClientArea();
    void frameBelongsToTheActiveWindow();

private:
    void press(const char* action);
    MdiArea* area() const { return m_main->mdiArea(); }
    QRect client() const { return m_main->mdiArea()->viewport()->rect(); }
    QRect restoredGeometry(const ChildWindow* w) const {
        return w->initialGeometry(client().size(), m_main->frameGeometry());
    }
    void checkMaximized(QMdiSubWindow* w, const char* name) const;
    void checkCategoryRestored(Tfmcat* w) const;

    std::unique_ptr<test::TestDb> m_db;
    TfmMain* m_main = nullptr;
};

void TestWindowStates::init() {
    m_db = std::make_unique<test::TestDb>();
    m_db->exec("INSERT INTO dep (depid, depname) VALUES (1, '總務部')");
    m_db->exec("INSERT INTO cat (catid, depid, catname) VALUES (1, 1, '公文')");
    m_main = test::showProgramMainWindow();
    QVERIFY(test::showActive(*m_main));
}

void TestWindowStates::cleanup() {
    delete m_main;
    m_main = nullptr;
    WindowRegistry::clear();
    m_db.reset();
}

// The frame's caption and the buttons in the menu bar are those of the active child window:
// a restored window in front of a maximized one leaves the frame with its own caption and no
// buttons; the maximized one in front again brings its caption and buttons back.
void TestWindowStates::frameBelongsToTheActiveWindow() {
    press("adep");
    auto* dep = only<Tfmdep>(area());
    QVERIFY(dep && dep->isMaximized());
    const QString title = m_main->windowTitle();
    QVERIFY2(title.contains(dep->windowTitle()), qPrintable(title));
    QVERIFY(dep->maximizedButtonsWidget() && dep->maximizedButtonsWidget()->isVisible());

    press("acat");
    auto* cat = only<Tfmcat>(area());
    QVERIFY(cat && !cat->isMaximized());
    QCOMPARE(area()->activeSubWindow(), cat);
    QTRY_COMPARE(m_main->windowTitle(), QStringLiteral("文件管理系統"));
    for (const Qt::Corner corner : {Qt::TopLeftCorner, Qt::TopRightCorner}) {
        const QWidget* buttons = m_main->menuBar()->cornerWidget(corner);
        QVERIFY2(!buttons || !buttons->isVisible(), "buttons of a window that is not active");
    }
    QVERIFY(dep->isMaximized());  // its own state is kept

    area()->setActiveSubWindow(dep);
    QTRY_COMPARE(m_main->windowTitle(),
                 QStringLiteral("文件管理系統 - [%1]").arg(dep->windowTitle()));
    QVERIFY(dep->maximizedButtonsWidget() && dep->maximizedButtonsWidget()->isVisible());
    QVERIFY(cat->isVisible() && !cat->isMaximized());
}

void TestWindowStates::press(const char* action) {
    auto* a = m_main->findChild<QAction*>(QLatin1String(action));
    QVERIFY(a);
    a->trigger();
    QCoreApplication::processEvents();
}

void TestWindowStates::checkMaximized(QMdiSubWindow* w, const char* name) const {
    QVERIFY2(w, name);
    QVERIFY2(w->isVisible(), name);
    QVERIFY2(w->isMaximized(), name);
    QVERIFY2(!w->isMinimized(), name);
    QCOMPARE(w->geometry(), client());
}

void TestWindowStates::checkCategoryRestored(Tfmcat* w) const {
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QVERIFY(!w->isMaximized());
    QVERIFY(!w->isMinimized());
    QCOMPARE(w->geometry(), restoredGeometry(w));
    // With its frame and title bar: the client area is smaller than the window.
    QVERIFY(w->widget()->geometry().top() > 0);
    QVERIFY(w->widget()->height() < w->height());
}

void TestWindowStates::departmentCategoryDepartment() {
    press("adep");
    auto* dep = only<Tfmdep>(area());
    checkMaximized(dep, "department");
    QCOMPARE(m_main->mdiArea()->activeSubWindow(), dep);

    press("acat");
    auto* cat = only<Tfmcat>(area());
    QCOMPARE(m_main->mdiArea()->activeSubWindow(), cat);
    checkCategoryRestored(cat);
    checkMaximized(dep, "department behind the category window");

    press("adep");
    QCOMPARE(only<Tfmdep>(area()), dep);
    QCOMPARE(m_main->mdiArea()->activeSubWindow(), dep);
    checkMaximized(dep, "department again");
    checkCategoryRestored(cat);
}

void TestWindowStates::documentsDepartmentTypesCategory() {
    press("apaper");
    auto* paper = only<Tfmpaper>(area());
    checkMaximized(paper, "documents");

    press("adep");
    auto* dep = only<Tfmdep>(area());
    checkMaximized(dep, "department");
    checkMaximized(paper, "documents behind the department window");

    press("afiletype");
    auto* types = only<Tfmfiletype>(area());
    checkMaximized(types, "types");
    checkMaximized(dep, "department behind the types window");
    checkMaximized(paper, "documents behind the types window");

    press("acat");
    auto* cat = only<Tfmcat>(area());
    QCOMPARE(m_main->mdiArea()->activeSubWindow(), cat);
    checkCategoryRestored(cat);
    checkMaximized(types, "types behind the category window");
    checkMaximized(dep, "department behind the category window");
    checkMaximized(paper, "documents behind the category window");

    // Brought back in the state each had.
    press("apaper");
    QCOMPARE(m_main->mdiArea()->activeSubWindow(), paper);
    checkMaximized(paper, "documents brought back");
    checkCategoryRestored(cat);
}

void TestWindowStates::minimizedCategoryComesBackRestored() {
    press("acat");
    auto* cat = only<Tfmcat>(area());
    checkCategoryRestored(cat);
    cat->showMinimized();
    QVERIFY(cat->isMinimized());

    press("adep");
    auto* dep = only<Tfmdep>(area());
    checkMaximized(dep, "department");
    QVERIFY(cat->isMinimized());

    press("acat");
    QCOMPARE(only<Tfmcat>(area()), cat);
    QCOMPARE(m_main->mdiArea()->activeSubWindow(), cat);
    checkCategoryRestored(cat);
    checkMaximized(dep, "department behind the category window");
}

void TestWindowStates::restoredWindowsLieInsideTheClientArea_data() {
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<QSize>("mainSize");
    QTest::newRow("department") << QByteArray("adep") << QSize();
    QTest::newRow("types") << QByteArray("afiletype") << QSize();
    QTest::newRow("documents") << QByteArray("apaper") << QSize();
    // The types window is placed on the main window's outer rectangle, which may reach past
    // the client area's bottom.
    QTest::newRow("types, low main window") << QByteArray("afiletype") << QSize(1000, 640);
    QTest::newRow("types, large main window") << QByteArray("afiletype") << QSize(1200, 900);
}

void TestWindowStates::restoredWindowsLieInsideTheClientArea() {
    QFETCH(QByteArray, action);
    QFETCH(QSize, mainSize);
    if (mainSize.isValid()) {
        m_main->showNormal();
        m_main->setGeometry(QRect(QPoint(0, 60), mainSize));
        QTRY_COMPARE(m_main->size(), mainSize);
    }
    press("acat");  // a restored window beside it
    press(action.constData());
    auto* w = qobject_cast<ChildWindow*>(m_main->mdiArea()->activeSubWindow());
    QVERIFY(w);
    checkMaximized(w, action.constData());

    w->showNormal();
    QVERIFY(!w->isMaximized());
    const QRect restoredAt = restoredGeometry(w);
    if (restoredAt.isValid() &&
        (restoredAt.width() > client().width() || restoredAt.height() > client().height())) {
        QCOMPARE(w->geometry(), restoredAt);  // larger than the area: its own geometry
        return;
    }
    QVERIFY2(client().contains(w->geometry()),
             qPrintable(QStringLiteral("%1 outside %2").arg(text(w->geometry()), text(client()))));
    // At its restored geometry where that fits; moved in, and cut only where it is larger
    // than the client area, where it does not.
    const QRect restored = restoredGeometry(w);
    if (restored.isValid()) {
        QCOMPARE(w->size(), restored.size());
        if (client().contains(restored)) QCOMPARE(w->geometry(), restored);
    }
}

PAPER_TEST_MAIN(TestWindowStates)
#include "tst_windowstates.moc"
