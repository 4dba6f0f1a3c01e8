// A whole round through the main window: each reference data window opened from its
// navigation action, edited, closed and opened again, showing what was stored.

#include <QAction>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "app/commandbars.h"
#include "app/filedialog.h"
#include "app/mdiarea.h"
#include "appmain.h"
#include "controls/dbedit.h"
#include "controls/dbgrid.h"
#include "cursor/tablecursor.h"
#include "formhost.h"
#include "forms/formlook.h"
#include "programwindows.h"
#include "testdb.h"
#include "widgetkit.h"

using namespace paper;
using test::press;
using test::type;
using test::windowsOf;

class TestFormsRound : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void departments();
    void categories();
    void fileTypes();
    void programEndDropsUnstoredRows();

private:
    // Finds the main window's QAction by its object name and triggers it, which opens the matching
    // window or brings back the open one.
    void run(const char* action);
    MdiArea* area() const { return m_main->mdiArea(); }
    // Reads column 0 of every model row, in model order.
    QStringList shown(DbGrid* grid) const;

    // Owned through unique_ptr so cleanup can free the recorder and the database in a set order
    // after the main window is gone.
    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<test::ConfirmRecorder> m_confirm;
    TfmMain* m_main = nullptr;
};

void TestFormsRound::init() {
    FileDialog::resetHook();
    m_db = std::make_unique<test::TestDb>();
    m_confirm = std::make_unique<test::ConfirmRecorder>(false);
    // The database exists before the main window is shown, so windows opened in a test read the
    // rows the test inserted.
    m_main = test::showProgramMainWindow();
    QVERIFY(test::showActive(*m_main));
}

void TestFormsRound::cleanup() {
    // Deleting the main window takes its child windows with it; the next check relies on that,
    // with none left registered.
    delete m_main;
    m_main = nullptr;
    QVERIFY(ChildWindow::windows().isEmpty());
    // Clears the registry so the next test does not reuse a window from this one.
    WindowRegistry::clear();
    // Released in reverse order of creation, the database last.
    m_confirm.reset();
    m_db.reset();
    FileDialog::resetHook();
}

void TestFormsRound::run(const char* action) {
    auto* a = m_main->findChild<QAction*>(QLatin1String(action));
    QVERIFY(a);
    a->trigger();
}

QStringList TestFormsRound::shown(DbGrid* grid) const {
    QStringList names;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        names << grid->model()->index(row, 0).data().toString();
    return names;
}

void TestFormsRound::departments() {
    m_db->exec("INSERT INTO dep (depname) VALUES ('總務部')");
    run("adep");
    QCOMPARE(windowsOf<Tfmdep>(area()).size(), 1);
    Tfmdep* w = windowsOf<Tfmdep>(area()).at(0);
    QVERIFY(w->isMaximized());
    QCOMPARE(m_main->mdiArea()->activeSubWindow(), w);
    auto* grid = w->findChild<DbGrid*>(QStringLiteral("DBGrid1"));
    // The focus moves after the window opens, so the check is retried until it arrives or times
    // out.
    QTRY_COMPARE(QApplication::focusWidget(), grid);
    QCOMPARE(shown(grid), QStringList{"總務部"});

    // The frame's insert command, then the name typed in the grid and stored by a move.
    m_main->actionManager()->command(QStringLiteral("DataSetInsert1"))->execute();
    type(QStringLiteral("研發部"));
    press(Qt::Key_Return);
    // Moving off the new row with Up is what stores it; the count confirms the insert reached the
    // database.
    press(Qt::Key_Up);
    QCOMPARE(m_db->value("SELECT count(*) FROM dep WHERE depname = '研發部'").toInt(), 1);

    // The command again brings back the same window.
    run("adep");
    QCOMPARE(windowsOf<Tfmdep>(area()), QList<Tfmdep*>{w});

    QPointer<Tfmdep> guard(w);
    m_main->actionManager()->command(QStringLiteral("WindowClose1"))->execute();
    // The window is destroyed after the command returns, so the guard is polled until it becomes
    // null.
    QTRY_VERIFY(guard.isNull());
    QVERIFY(windowsOf<Tfmdep>(area()).isEmpty());

    run("adep");
    QCOMPARE(windowsOf<Tfmdep>(area()).size(), 1);
    grid = windowsOf<Tfmdep>(area()).at(0)->findChild<DbGrid*>(QStringLiteral("DBGrid1"));
    QStringList names = shown(grid);
    // Sorted first, since the grid's row order is not part of what is checked.
    names.sort();
    QCOMPARE(names, (QStringList{"研發部", "總務部"}));
}

void TestFormsRound::categories() {
    m_db->exec("INSERT INTO dep (depname) VALUES ('總務部'), ('人事部')");
    m_db->exec("INSERT INTO cat (depid, catname) VALUES (1, '公文')");
    run("acat");
    QCOMPARE(windowsOf<Tfmcat>(area()).size(), 1);
    Tfmcat* w = windowsOf<Tfmcat>(area()).at(0);
    QVERIFY(!w->isMaximized());
    const QSize client = m_main->mdiArea()->viewport()->size();
    // A non-maximized window stands at centredRect of its fixed 642 by 507 size within the MDI
    // viewport, taken from the origin.
    QCOMPARE(w->geometry(), paper::centredRect(QSize(642, 507), QRect(QPoint(0, 0), client)));

    auto* deps = w->findChild<DbGrid*>(QStringLiteral("DBGrid1"));
    auto* cats = w->findChild<DbGrid*>(QStringLiteral("DBGrid2"));
    QTRY_COMPARE(QApplication::focusWidget(), deps);
    // Clicking the second department row makes the categories grid follow it; that department has
    // no categories yet, so the grid is empty.
    QTest::mouseClick(deps->viewport(), Qt::LeftButton, {},
                      deps->visualRect(deps->model()->index(1, 0)).center());
    QCOMPARE(shown(cats), QStringList());
    cats->setFocus();
    type(QStringLiteral("規章"));
    press(Qt::Key_Return);
    m_main->actionManager()->command(QStringLiteral("DataSetPost1"))->execute();
    // The new category is stored under the department selected in the upper grid, whose depid is 2
    // here.
    QCOMPARE(m_db->value("SELECT depid FROM cat WHERE catname = '規章'").toInt(), 2);

    QPointer<Tfmcat> guard(w);
    w->close();
    QTRY_VERIFY(guard.isNull());
    run("acat");
    w = windowsOf<Tfmcat>(area()).at(0);
    deps = w->findChild<DbGrid*>(QStringLiteral("DBGrid1"));
    cats = w->findChild<DbGrid*>(QStringLiteral("DBGrid2"));
    // After reopening, the first department is current, so its category shows until the second row
    // is clicked.
    QCOMPARE(shown(cats), QStringList{"公文"});
    QTest::mouseClick(deps->viewport(), Qt::LeftButton, {},
                      deps->visualRect(deps->model()->index(1, 0)).center());
    QCOMPARE(shown(cats), QStringList{"規章"});
}

void TestFormsRound::fileTypes() {
    run("afiletype");
    QCOMPARE(windowsOf<Tfmfiletype>(area()).size(), 1);
    Tfmfiletype* w = windowsOf<Tfmfiletype>(area()).at(0);
    QVERIFY(w->isMaximized());
    auto* name = w->findChild<DbEdit*>(QStringLiteral("DBEdit1"));
    auto* path = w->findChild<DbEdit*>(QStringLiteral("DBEdit2"));

    QTest::mouseClick(name, Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), name);
    type(QStringLiteral("Word"));
    // Queued before the click so that the dialog Button1 opens accepts this path at once.
    FileDialog::setNextFileName(QStringLiteral("/opt/office/word.exe"));
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
    QCOMPARE(path->text(), QStringLiteral("/opt/office/word.exe"));
    m_main->actionManager()->command(QStringLiteral("DataSetPost1"))->execute();
    // After posting, the table holds exactly the one row, with the typed name and the picked path.
    QCOMPARE(m_db->rows("SELECT filetypename, exename FROM filetype"),
             (QVector<QVector<QVariant>>{
                 {QStringLiteral("Word"), QStringLiteral("/opt/office/word.exe")}}));

    // Restored, it stands centred on the main window's outer rectangle.
    const QRect mainFrame = m_main->frameGeometry();
    w->showNormal();
    // Unlike the categories window, this one is centred on the main window's outer frame with its
    // 779 by 574 size.
    QCOMPARE(w->geometry(), paper::centredRect(QSize(779, 574), mainFrame));

    QPointer<Tfmfiletype> guard(w);
    w->close();
    QTRY_VERIFY(guard.isNull());
    run("afiletype");
    w = windowsOf<Tfmfiletype>(area()).at(0);
    QCOMPARE(w->findChild<DbEdit*>(QStringLiteral("DBEdit1"))->text(), QStringLiteral("Word"));
    QCOMPARE(w->findChild<DbEdit*>(QStringLiteral("DBEdit2"))->text(),
             QStringLiteral("/opt/office/word.exe"));
}

void TestFormsRound::programEndDropsUnstoredRows() {
    m_db->exec("INSERT INTO dep (depname) VALUES ('總務部')");
    m_db->exec("INSERT INTO filetype (filetypename, exename) VALUES ('Word', '/opt/word.exe')");
    run("adep");
    // Waits until a grid has focus so the typed text goes into the department grid.
    QTRY_VERIFY(qobject_cast<DbGrid*>(QApplication::focusWidget()));
    type(QStringLiteral("行政部"));
    // Return ends the typing without moving off the row, so the row is not stored.
    press(Qt::Key_Return);
    run("afiletype");
    Tfmfiletype* types = windowsOf<Tfmfiletype>(area()).at(0);
    FileDialog::setNextFileName(QStringLiteral("/opt/new.exe"));
    QTest::mouseClick(types->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
    // The pick leaves the file type row in Edit, and nothing posts it.
    QCOMPARE(types->findChild<TableCursor*>(QStringLiteral("dt1"))->State(), DataSetState::Edit);

    delete m_main;  // as at the end of the program: no close handlers run
    m_main = nullptr;
    // Both tables still hold only what was inserted before the test, so rows left in Insert or
    // Edit are dropped.
    QCOMPARE(m_db->value("SELECT depname FROM dep").toString(), QStringLiteral("總務部"));
    QCOMPARE(m_db->value("SELECT exename FROM filetype").toString(),
             QStringLiteral("/opt/word.exe"));
}

PAPER_TEST_MAIN(TestFormsRound)
#include "tst_formsround.moc"
