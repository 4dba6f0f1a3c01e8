// The department window: its layout, and departments typed, renamed and deleted in its grid,
// checked in the database file.

#include <QFrame>
#include <QHeaderView>
#include <QtTest>
#include <memory>

#include "app/application.h"
#include "appmain.h"
#include "controls/dbgrid.h"
#include "cursor/datasource.h"
#include "cursor/tablecursor.h"
#include "formhost.h"
#include "forms/departmentwindow.h"
#include "testdb.h"
#include "widgetkit.h"

using namespace paper;
using formtest::Host;
using test::press;
using test::type;

class TestDepWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layout();
    void placedInTheMiddleOfTheClientArea_data();
    void placedInTheMiddleOfTheClientArea();
    void gridHasTheFocusAtFirstActivation();
    void listsEveryDepartment();

    void typing_data();
    void typing();
    void nameTakesAtMostFiftyCharacters();
    void ctrlDeleteAsksFirst_data();
    void ctrlDeleteAsksFirst();

    void missingDatabaseGivesAnEmptyUsableWindow();

private:
    Tfmdep* open() { return m_host->open<Tfmdep>(); }
    QStringList storedNames() const;

    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<test::ConfirmRecorder> m_confirm;
};

void TestDepWindow::init() {
    m_db = std::make_unique<test::TestDb>();
    m_host = std::make_unique<Host>();
    m_confirm = std::make_unique<test::ConfirmRecorder>(false);
}

void TestDepWindow::cleanup() {
    m_host.reset();  // destroys the windows before their database goes
    m_confirm.reset();
    m_db.reset();
}

QStringList TestDepWindow::storedNames() const {
    QStringList names;
    for (const auto& row : m_db->rows("SELECT depname FROM dep ORDER BY depid"))
        names << row.at(0).toString();
    return names;
}

void TestDepWindow::layout() {
    Tfmdep* w = open();
    QCOMPARE(w->objectName(), QStringLiteral("fmdep"));
    QCOMPARE(w->windowTitle(), QStringLiteral("部門資料設定"));
    QCOMPARE(w->size(), QSize(589, 507));

    auto* panel = w->findChild<QFrame*>(QStringLiteral("Panel2"));
    auto* grid = w->findChild<DbGrid*>(QStringLiteral("DBGrid1"));
    QVERIFY(panel && grid);
    QCOMPARE(panel->frameShape(), QFrame::NoFrame);
    // The panel fills the client area and the grid fills the panel.
    QCOMPARE(panel->size(), w->widget()->size());
    QCOMPARE(grid->parentWidget(), panel);
    QCOMPARE(grid->geometry(), panel->rect());

    QCOMPARE(grid->columns().size(), 1);
    QCOMPARE(grid->columns().at(0).fieldName, QStringLiteral("depname"));
    QCOMPARE(grid->horizontalHeader()->sectionSize(0), 269);
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("部門"));
    QVERIFY(!grid->isReadOnly());

    auto* source = w->findChild<DataSource*>(QStringLiteral("DataSource1"));
    auto* dt1 = w->findChild<TableCursor*>(QStringLiteral("dt1"));
    QVERIFY(source && dt1);
    QCOMPARE(grid->dataSource(), source);
    QCOMPARE(source->DataSet(), dt1);
    QCOMPARE(dt1->TableName(), QStringLiteral("dep"));
    QVERIFY(dt1->IndexFieldNames().isEmpty());
    QVERIFY(!dt1->MasterSource());
    QCOMPARE(dt1->Fields().size(), size_t(2));
    Field* depid = dt1->Fields().at(0);
    Field* depname = dt1->Fields().at(1);
    QCOMPARE(depid->objectName(), QStringLiteral("dt1depid"));
    QCOMPARE(depid->Kind(), ColumnKind::AutoKey);
    QVERIFY(depid->ReadOnly());
    QCOMPARE(depname->objectName(), QStringLiteral("dt1depname"));
    QCOMPARE(depname->Kind(), ColumnKind::Text);
    QCOMPARE(depname->Size(), 50);
    QCOMPARE(depname->DisplayLabel(), QStringLiteral("部門"));

    const QFont font = grid->font();
    QCOMPARE(font.families().value(0), QStringLiteral("新細明體"));
    QVERIFY(font.families().contains(QStringLiteral("AR PL UMing TW")));
    QCOMPARE(font.pixelSize(), 16);
    QCOMPARE(grid->horizontalHeader()->font().families().value(0), QStringLiteral("新細明體"));
}

void TestDepWindow::placedInTheMiddleOfTheClientArea_data() {
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("large") << QSize(1000, 700) << QPoint(205, 96);
    QTest::newRow("exact") << QSize(589, 507) << QPoint(0, 0);
    QTest::newRow("smaller") << QSize(500, 400) << QPoint(0, 0);
    QTest::newRow("wide but low") << QSize(1189, 300) << QPoint(300, 0);
}

void TestDepWindow::placedInTheMiddleOfTheClientArea() {
    QFETCH(QSize, client);
    QFETCH(QPoint, topLeft);
    Tfmdep w;
    // The main window's own position plays no part.
    QCOMPARE(w.initialGeometry(client, QRect(300, 200, 1280, 1024)),
             QRect(topLeft, QSize(589, 507)));
}

void TestDepWindow::gridHasTheFocusAtFirstActivation() {
    Tfmdep* w = open();
    auto* grid = w->findChild<DbGrid*>(QStringLiteral("DBGrid1"));
    QTRY_COMPARE(QApplication::focusWidget(), grid);
    QCOMPARE(m_host->area().activeSubWindow(), w);
}

void TestDepWindow::listsEveryDepartment() {
    m_db->exec("INSERT INTO dep (depname) VALUES ('總務部'), ('人事部'), ('資訊部')");
    Tfmdep* w = open();
    auto* grid = w->findChild<DbGrid*>(QStringLiteral("DBGrid1"));
    auto* dt1 = w->findChild<TableCursor*>(QStringLiteral("dt1"));
    QVERIFY(dt1->Active());
    QCOMPARE(grid->model()->rowCount(), 3);
    QCOMPARE(grid->model()->index(2, 0).data().toString(), QStringLiteral("資訊部"));
    QCOMPARE(dt1->RecNo(), 0);
    QCOMPARE(grid->currentIndex().row(), 0);
}

void TestDepWindow::typing_data() {
    QTest::addColumn<QStringList>("initial");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("finish");
    QTest::addColumn<QStringList>("stored");

    const QStringList two{QStringLiteral("總務部"), QStringLiteral("人事部")};
    const QString newName = QStringLiteral("研發部");
    const QString rename = QStringLiteral("行政部");

    QTest::newRow("empty table, Enter, Down")
        << QStringList() << newName << "enter down" << QStringList{newName};
    QTest::newRow("empty table, Down from the editor")
        << QStringList() << newName << "down" << QStringList{newName};
    QTest::newRow("empty table, Esc") << QStringList() << newName << "escape" << QStringList();
    QTest::newRow("empty table, close from the editor")
        << QStringList() << newName << "close" << QStringList();
    QTest::newRow("empty table, Enter, close")
        << QStringList() << newName << "enter close" << QStringList();
    QTest::newRow("rename, Enter, Down")
        << two << rename << "enter down" << QStringList{rename, two.at(1)};
    QTest::newRow("rename, Enter, close") << two << rename << "enter close" << two;
    QTest::newRow("rename, Esc") << two << rename << "escape" << two;
}

void TestDepWindow::typing() {
    QFETCH(QStringList, initial);
    QFETCH(QString, typed);
    QFETCH(QString, finish);
    QFETCH(QStringList, stored);

    for (const QString& name : initial) m_db->exec("INSERT INTO dep (depname) VALUES (?)", {name});
    QPointer<Tfmdep> w = open();
    auto* grid = w->findChild<DbGrid*>(QStringLiteral("DBGrid1"));
    auto* dt1 = w->findChild<TableCursor*>(QStringLiteral("dt1"));
    QTRY_COMPARE(QApplication::focusWidget(), grid);

    type(typed);
    QCOMPARE(dt1->State(), initial.isEmpty() ? DataSetState::Insert : DataSetState::Edit);
    QVERIFY(grid->cellEditor());
    QCOMPARE(grid->cellEditor()->text(), typed);
    QCOMPARE(storedNames(), initial);  // nothing stored while typing

    for (const QString& step : finish.split(QLatin1Char(' '))) {
        if (step == QLatin1String("enter"))
            press(Qt::Key_Return);
        else if (step == QLatin1String("down"))
            press(Qt::Key_Down);
        else if (step == QLatin1String("escape"))
            press(Qt::Key_Escape);
        else if (step == QLatin1String("close"))
            QVERIFY(Host::close(w));
    }
    QCOMPARE(storedNames(), stored);

    if (w) {
        if (initial.isEmpty() && !stored.isEmpty()) {
            // The database gave the new department its key, which the cursor holds too.
            dt1->First();
            QCOMPARE(dt1->FieldByName(QStringLiteral("depid"))->AsString(),
                     m_db->value("SELECT depid FROM dep").toString());
            QCOMPARE(grid->model()->index(0, 0).data().toString(), typed);
        }
        // Closing now stores nothing more and removes nothing.
        QVERIFY(Host::close(w));
        QCOMPARE(storedNames(), stored);
    }
}

void TestDepWindow::nameTakesAtMostFiftyCharacters() {
    open();
    const QString sixty = QString(60, QLatin1Char('x'));
    type(sixty);
    press(Qt::Key_Return);
    press(Qt::Key_Down);
    QCOMPARE(storedNames(), QStringList{QString(50, QLatin1Char('x'))});
}

void TestDepWindow::ctrlDeleteAsksFirst_data() {
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("categoryOf");  // the department whose category there is
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("OK deletes") << true << 2 << QStringList{QStringLiteral("人事部")};
    QTest::newRow("Cancel keeps") << false << 2
                                  << QStringList{QStringLiteral("總務部"),
                                                 QStringLiteral("人事部")};
    QTest::newRow("OK on a department with categories is refused")
        << true << 1 << QStringList{QStringLiteral("總務部"), QStringLiteral("人事部")};
}

void TestDepWindow::ctrlDeleteAsksFirst() {
    QFETCH(bool, ok);
    QFETCH(int, categoryOf);
    QFETCH(QStringList, stored);
    m_db->exec("INSERT INTO dep (depname) VALUES ('總務部'), ('人事部')");
    m_db->exec("INSERT INTO cat (depid, catname) VALUES (?, '公文')", {categoryOf});
    const int failures = Application::failureCount();
    Tfmdep* w = open();
    auto* grid = w->findChild<DbGrid*>(QStringLiteral("DBGrid1"));
    QTRY_COMPARE(QApplication::focusWidget(), grid);

    m_confirm->answer = ok;
    press(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(m_confirm->asked, QStringList{QStringLiteral("Delete record?")});
    QCOMPARE(storedNames(), stored);
    QCOMPARE(grid->model()->rowCount(), stored.size());
    QCOMPARE(grid->model()->index(0, 0).data().toString(), stored.at(0));
    // Only the department row goes; one that a category names stays, and the user is told.
    QCOMPARE(m_db->count("cat"), 1);
    const bool refused = ok && categoryOf == 1;
    QCOMPARE(Application::failureCount(), failures + (refused ? 1 : 0));
    if (refused)
        QCOMPARE(Application::lastFailureMessage(),
                 QStringLiteral("無法刪除這個部門：它還有 1 個文件類別。"));
}

void TestDepWindow::missingDatabaseGivesAnEmptyUsableWindow() {
    formtest::restartWithoutRegisterFile(m_db, m_host);
    const int failures = Application::failureCount();

    QPointer<Tfmdep> w = open();
    QCOMPARE(Application::failureCount(), failures + 1);
    QVERIFY(w->isVisible());
    auto* grid = w->findChild<DbGrid*>(QStringLiteral("DBGrid1"));
    auto* dt1 = w->findChild<TableCursor*>(QStringLiteral("dt1"));
    QVERIFY(!dt1->Active());
    QCOMPARE(grid->model()->rowCount(), 0);

    // The user may still type and press keys: nothing happens, nothing breaks.
    QTRY_COMPARE(QApplication::focusWidget(), grid);
    type(QStringLiteral("研發"));
    press(Qt::Key_Down);
    press(Qt::Key_Insert);
    press(Qt::Key_Delete, Qt::ControlModifier);
    QVERIFY(!dt1->Active());
    QCOMPARE(grid->model()->rowCount(), 0);
    QVERIFY(m_confirm->asked.isEmpty());
    QVERIFY(Host::close(w));
    QVERIFY(!QFileInfo::exists(m_db->path()));
}

PAPER_TEST_MAIN(TestDepWindow)
#include "tst_depwindow.moc"
