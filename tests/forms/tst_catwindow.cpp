// The category window: its layout, the categories that follow the chosen department, new
// categories stored under their own department, and the department grid that takes no edits.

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
#include "forms/categorywindow.h"
#include "testdb.h"
#include "widgetkit.h"

using namespace paper;
using formtest::Host;
using test::press;
using test::type;

class TestCatWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layout();
    void placedInTheMiddleOfTheClientArea();
    void leftGridHasTheFocusAtFirstActivation();

    void categoriesFollowTheChosenDepartment_data();
    void categoriesFollowTheChosenDepartment();
    void newCategoryTakesTheCurrentDepartment_data();
    void newCategoryTakesTheCurrentDepartment();
    void categoryBeingTypedStaysWithItsDepartment();
    void closingDropsAnUnstoredCategory();
    void departmentGridTakesNoEdits_data();
    void departmentGridTakesNoEdits();

    void cursorsThatCannotOpen_data();
    void cursorsThatCannotOpen();

private:
    Tfmcat* open();
    void clickRow(DbGrid* grid, int row);
    QStringList shown(DbGrid* grid) const;

    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<test::ConfirmRecorder> m_confirm;
    // Children of the last window made by open(), looked up by object name. They are null when no
    // child has that name.
    DbGrid* m_deps = nullptr;
    DbGrid* m_cats = nullptr;
    TableCursor* m_dt1 = nullptr;
    TableCursor* m_dt2 = nullptr;
};

// 總務部 (1): 公文, 財產; 人事部 (2): 規章; 資訊部 (3): none.
void TestCatWindow::init() {
    m_db = std::make_unique<test::TestDb>();
    // The ids come out as 1, 2 and 3 in insert order; the new-category test relies on depid being
    // the row plus one.
    m_db->exec("INSERT INTO dep (depname) VALUES ('總務部'), ('人事部'), ('資訊部')");
    m_db->exec("INSERT INTO cat (depid, catname) VALUES (1, '公文'), (2, '規章'), (1, '財產')");
    m_host = std::make_unique<Host>();
    // Records confirmation questions, answering false unless a test sets answer.
    m_confirm = std::make_unique<test::ConfirmRecorder>(false);
}

// The host goes first, so its windows close while the register still exists.
void TestCatWindow::cleanup() {
    m_host.reset();
    m_confirm.reset();
    m_db.reset();
}

Tfmcat* TestCatWindow::open() {
    Tfmcat* w = m_host->open<Tfmcat>();
    m_deps = w->findChild<DbGrid*>(QStringLiteral("DBGrid1"));
    m_cats = w->findChild<DbGrid*>(QStringLiteral("DBGrid2"));
    m_dt1 = w->findChild<TableCursor*>(QStringLiteral("dt1"));
    m_dt2 = w->findChild<TableCursor*>(QStringLiteral("dt2"));
    return w;
}

// Clicks the middle of the row's first cell. An invalid cell fails only this helper, and the
// caller goes on.
void TestCatWindow::clickRow(DbGrid* grid, int row) {
    const QRect cell = grid->visualRect(grid->model()->index(row, 0));
    QVERIFY(cell.isValid());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

// Column 0 text of every row the model holds, in model order.
QStringList TestCatWindow::shown(DbGrid* grid) const {
    QStringList names;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        names << grid->model()->index(row, 0).data().toString();
    return names;
}

void TestCatWindow::layout() {
    Tfmcat* w = open();
    QCOMPARE(w->objectName(), QStringLiteral("fmcat"));
    QCOMPARE(w->windowTitle(), QStringLiteral("文件類別設定"));
    // The design size; initialGeometry gives windows this same size.
    QCOMPARE(w->size(), QSize(642, 507));

    QWidget* client = w->widget();
    auto* splitter = w->findChild<QWidget*>(QStringLiteral("Splitter1"));
    auto* panel2 = w->findChild<QFrame*>(QStringLiteral("Panel2"));
    auto* panel3 = w->findChild<QFrame*>(QStringLiteral("Panel3"));
    QVERIFY(splitter && panel2 && panel3 && m_deps && m_cats);

    // A 4-pixel strip across the top, the department panel 289 wide below it, the category
    // panel taking the rest; each grid fills its panel.
    QCOMPARE(splitter->geometry(), QRect(0, 0, client->width(), 4));
    QCOMPARE(splitter->cursor().shape(), Qt::SizeVerCursor);
    QCOMPARE(panel2->geometry(), QRect(0, 4, 289, client->height() - 4));
    QCOMPARE(panel3->geometry(), QRect(289, 4, client->width() - 289, client->height() - 4));
    QCOMPARE(m_deps->parentWidget(), panel2);
    QCOMPARE(m_deps->geometry(), panel2->rect());
    QCOMPARE(m_cats->parentWidget(), panel3);
    QCOMPARE(m_cats->geometry(), panel3->rect());

    QVERIFY(m_deps->isReadOnly());
    QVERIFY(!m_cats->isReadOnly());
    QCOMPARE(m_deps->columns().size(), 1);
    QCOMPARE(m_deps->columns().at(0).fieldName, QStringLiteral("depname"));
    // Column widths of 95 and 230 pixels for the department and category columns.
    QCOMPARE(m_deps->horizontalHeader()->sectionSize(0), 95);
    QCOMPARE(m_deps->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("部門"));
    QCOMPARE(m_cats->columns().size(), 1);
    QCOMPARE(m_cats->columns().at(0).fieldName, QStringLiteral("catname"));
    QCOMPARE(m_cats->horizontalHeader()->sectionSize(0), 230);
    QCOMPARE(m_cats->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("文件分類"));

    auto* source1 = w->findChild<DataSource*>(QStringLiteral("DataSource1"));
    auto* source2 = w->findChild<DataSource*>(QStringLiteral("DataSource2"));
    QVERIFY(source1 && source2);
    QCOMPARE(m_deps->dataSource(), source1);
    QCOMPARE(m_cats->dataSource(), source2);
    QCOMPARE(source1->DataSet(), m_dt1);
    QCOMPARE(source2->DataSet(), m_dt2);
    QCOMPARE(m_dt1->TableName(), QStringLiteral("dep"));
    QCOMPARE(m_dt2->TableName(), QStringLiteral("cat"));
    // Master and detail: dt2 is indexed on depid and linked to DataSource1 by depid, so it holds
    // the categories of dt1's current department.
    QCOMPARE(m_dt2->IndexFieldNames(), QStringLiteral("depid"));
    QCOMPARE(m_dt2->MasterSource(), source1);
    QCOMPARE(m_dt2->MasterFields(), QStringLiteral("depid"));

    // Expected fields, given by position in each cursor. The two size checks below make sure no
    // field goes unchecked.
    const struct {
        TableCursor* cursor;
        int index;
        const char* name;
        ColumnKind kind;
        int size;
        const char* label;
        bool readOnly;
    } fields[] = {
        {m_dt1, 0, "dt1depid", ColumnKind::AutoKey, 0, "depid", true},
        {m_dt1, 1, "dt1depname", ColumnKind::Text, 50, "部門", false},
        {m_dt2, 0, "dt2catid", ColumnKind::AutoKey, 0, "catid", true},
        {m_dt2, 1, "dt2depid", ColumnKind::Integer, 0, "depid", false},
        {m_dt2, 2, "dt2catname", ColumnKind::Text, 50, "文件分類", false},
    };
    QCOMPARE(m_dt1->Fields().size(), size_t(2));
    QCOMPARE(m_dt2->Fields().size(), size_t(3));
    for (const auto& f : fields) {
        Field* field = f.cursor->Fields().at(size_t(f.index));
        QCOMPARE(field->objectName(), QString::fromUtf8(f.name));
        QCOMPARE(field->Kind(), f.kind);
        QCOMPARE(field->Size(), f.size);
        QCOMPARE(field->DisplayLabel(), QString::fromUtf8(f.label));
        QCOMPARE(field->ReadOnly(), f.readOnly);
    }

    QCOMPARE(m_cats->font().families().value(0), QStringLiteral("新細明體"));
    QCOMPARE(m_cats->font().pixelSize(), 16);
}

// Centred in the client area: (1000 − 642) / 2 = 179 and (700 − 507) / 2 = 96.5, which becomes 96.
// An area smaller than the window in a direction puts it at 0 there without shrinking it: width
// 600 gives x 0, while height 900 gives (900 − 507) / 2 = 196.
void TestCatWindow::placedInTheMiddleOfTheClientArea() {
    Tfmcat w;
    QCOMPARE(w.initialGeometry(QSize(1000, 700), QRect(300, 200, 1280, 1024)),
             QRect(179, 96, 642, 507));
    QCOMPARE(w.initialGeometry(QSize(641, 506), QRect()), QRect(0, 0, 642, 507));
    QCOMPARE(w.initialGeometry(QSize(600, 900), QRect()), QRect(0, 196, 642, 507));
}

void TestCatWindow::leftGridHasTheFocusAtFirstActivation() {
    open();
    // Polled, since the focus arrives through activation events after open() has returned.
    QTRY_COMPARE(QApplication::focusWidget(), m_deps);
    // Tab moves between rows and never to the other grid.
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_deps);
    QCOMPARE(m_dt1->RecNo(), 1);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), m_deps);
    QCOMPARE(m_dt1->RecNo(), 0);
    // Opened in order: the departments, the first one current, and its categories.
    QVERIFY(m_dt1->Active());
    QVERIFY(m_dt2->Active());
    QCOMPARE(shown(m_deps), (QStringList{"總務部", "人事部", "資訊部"}));
    QCOMPARE(shown(m_cats), (QStringList{"公文", "財產"}));
}

void TestCatWindow::categoriesFollowTheChosenDepartment_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("categories");
    QTest::newRow("人事部") << 1 << QStringList{"規章"};
    QTest::newRow("資訊部, none") << 2 << QStringList();
    QTest::newRow("總務部") << 0 << QStringList{"公文", "財產"};
}

void TestCatWindow::categoriesFollowTheChosenDepartment() {
    QFETCH(int, row);
    QFETCH(QStringList, categories);
    open();
    // Row 2 is 資訊部, the department without categories.
    clickRow(m_deps, 2);  // away first, so that every row is a change
    clickRow(m_deps, row);
    QCOMPARE(m_dt1->RecNo(), row);
    QCOMPARE(shown(m_cats), categories);
}

void TestCatWindow::newCategoryTakesTheCurrentDepartment_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("Down on the last row") << 1 << "down" << QStringList{"規章", "考核"};
    QTest::newRow("Insert key") << 1 << "insert" << QStringList{"規章", "考核"};
    QTest::newRow("typing in an empty list") << 2 << "type" << QStringList{"考核"};
}

void TestCatWindow::newCategoryTakesTheCurrentDepartment() {
    QFETCH(int, row);
    QFETCH(QString, how);
    QFETCH(QStringList, listed);
    open();
    clickRow(m_deps, row);
    const qint64 depid = m_dt1->FieldByName(QStringLiteral("depid"))->AsInteger();
    // Depends on the ids given in init, so row 1 is depid 2.
    QCOMPARE(depid, qint64(row + 1));

    // An empty list has no cell, so the grid only gets the focus and typing starts the new row.
    if (m_cats->model()->rowCount() > 0)
        clickRow(m_cats, 0);
    else
        m_cats->setFocus();  // an empty list has no cell to click
    QTRY_COMPARE(QApplication::focusWidget(), m_cats);
    // For 人事部, which has a single category, Down from row 0 is already on the last row.
    if (how == QLatin1String("down")) press(Qt::Key_Down);
    if (how == QLatin1String("insert")) press(Qt::Key_Insert);
    type(QStringLiteral("考核"));
    QCOMPARE(m_dt2->State(), DataSetState::Insert);
    // The link value is there before anything is stored.
    QCOMPARE(m_dt2->FieldByName(QStringLiteral("depid"))->AsInteger(), int(depid));
    press(Qt::Key_Return);

    // Choosing another department stores the category first.
    clickRow(m_deps, 0);
    QCOMPARE(m_db->value("SELECT depid FROM cat WHERE catname = '考核'").toLongLong(), depid);
    // The 3 categories from init plus the one typed here.
    QCOMPARE(m_db->count("cat"), 4);
    QCOMPARE(shown(m_cats), (QStringList{"公文", "財產"}));
    clickRow(m_deps, row);
    // Both lists are sorted, so only the names are compared and not where the new row appears.
    QStringList names = shown(m_cats);
    names.sort();
    listed.sort();
    QCOMPARE(names, listed);
}

void TestCatWindow::categoryBeingTypedStaysWithItsDepartment() {
    open();
    clickRow(m_cats, 1);  // 財產 of 總務部
    QTRY_COMPARE(QApplication::focusWidget(), m_cats);
    press(Qt::Key_Down);
    type(QStringLiteral("草稿"));
    // The text is still in the cell editor, so it is stored only when the department changes
    // below.
    QVERIFY(m_cats->cellEditor());  // still being typed, not written into the field yet

    clickRow(m_deps, 1);
    // Stored under depid 1, the department that was current while it was typed, not under the 人事部
    // that was just clicked.
    QCOMPARE(m_db->rows("SELECT depid, catname FROM cat WHERE catname = '草稿'"),
             (QVector<QVector<QVariant>>{{qint64(1), QStringLiteral("草稿")}}));
    QCOMPARE(m_dt1->RecNo(), 1);
    QCOMPARE(shown(m_cats), QStringList{"規章"});
}

void TestCatWindow::closingDropsAnUnstoredCategory() {
    Tfmcat* w = open();
    clickRow(m_cats, 0);
    type(QStringLiteral("改名"));
    press(Qt::Key_Return);
    // The renamed cell leaves dt2 in Edit with nothing posted; closing must not post it.
    QCOMPARE(m_dt2->State(), DataSetState::Edit);
    QVERIFY(Host::close(w));
    QCOMPARE(m_db->value("SELECT catname FROM cat WHERE catid = 1").toString(),
             QStringLiteral("公文"));
    QCOMPARE(m_db->count("cat"), 3);
}

void TestCatWindow::departmentGridTakesNoEdits_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("typing") << "type";
    QTest::newRow("F2 and typing") << "f2";
    QTest::newRow("Insert key") << "insert";
    QTest::newRow("Down on the last row") << "down";
    QTest::newRow("Ctrl+Delete") << "delete";
}

void TestCatWindow::departmentGridTakesNoEdits() {
    QFETCH(QString, what);
    Tfmcat* w = open();
    QTRY_COMPARE(QApplication::focusWidget(), m_deps);
    // Confirmations are answered yes, so a delete would go through if one were asked; the check
    // below shows none is asked.
    m_confirm->answer = true;

    if (what == QLatin1String("type")) type(QStringLiteral("改名"));
    if (what == QLatin1String("f2")) {
        press(Qt::Key_F2);
        type(QStringLiteral("改名"));
        press(Qt::Key_Return);
    }
    if (what == QLatin1String("insert")) press(Qt::Key_Insert);
    if (what == QLatin1String("down")) {
        // Ctrl+End goes to the last department, row 2, so that Down would append a row if the grid
        // took edits.
        press(Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(m_dt1->RecNo(), 2);
        press(Qt::Key_Down);
    }
    if (what == QLatin1String("delete")) press(Qt::Key_Delete, Qt::ControlModifier);

    QCOMPARE(m_dt1->State(), DataSetState::Browse);
    QCOMPARE(shown(m_deps), (QStringList{"總務部", "人事部", "資訊部"}));
    QVERIFY(m_confirm->asked.isEmpty());
    // Moving to another row and closing would store any pending change before the table is read
    // back.
    clickRow(m_deps, 1);
    QVERIFY(Host::close(w));
    QCOMPARE(
        m_db->rows("SELECT depname FROM dep ORDER BY depid"),
        (QVector<QVector<QVariant>>{
            {QStringLiteral("總務部")}, {QStringLiteral("人事部")}, {QStringLiteral("資訊部")}}));
}

void TestCatWindow::cursorsThatCannotOpen_data() {
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<QStringList>("departments");
    QTest::newRow("no database file") << false << QStringList();
    QTest::newRow("no category table") << true << QStringList{"總務部", "人事部", "資訊部"};
}

void TestCatWindow::cursorsThatCannotOpen() {
    QFETCH(bool, fileThere);
    QFETCH(QStringList, departments);
    // Dropping cat leaves dt1 able to open and only dt2 failing; without the file both cursors
    // fail. Restarting also replaces m_host, and open() below uses the new one.
    if (fileThere)
        m_db->exec("DROP TABLE cat");
    else
        formtest::restartWithoutRegisterFile(m_db, m_host);
    const int failures = Application::failureCount();

    Tfmcat* w = open();
    // Either case records exactly one failure, and the window is still shown.
    QCOMPARE(Application::failureCount(), failures + 1);
    QVERIFY(w->isVisible());
    QCOMPARE(m_dt1->Active(), fileThere);
    QVERIFY(!m_dt2->Active());
    QCOMPARE(shown(m_deps), departments);
    QCOMPARE(m_cats->model()->rowCount(), 0);

    // Choosing a department and typing in the empty category list break nothing.
    if (!departments.isEmpty()) clickRow(m_deps, 1);
    // The focus is set directly, since the empty category grid has no cell to click.
    m_cats->setFocus();
    type(QStringLiteral("x"));
    QVERIFY(!m_dt2->Active());
    QVERIFY(Host::close(w));
}

PAPER_TEST_MAIN(TestCatWindow)
#include "tst_catwindow.moc"
