/*
 * Tests the data-bound grid against a cursor over a file-type table. Before each test, init builds
 * a fresh database, cursor, data source and shown window, which holds the grid and a second line
 * edit that can take the focus away. A table of key cases drives the grid with press() and then
 * compares the stored rows, the cursor's state, position and row count, the editor's text and the
 * grid's current cell with what each case expects. Other tests cover delete confirmation, column
 * widths, focus loss, a failing write, mouse clicks, the row indicator and the model's row
 * signals, some on cursors of their own. cleanup tears everything down and checks that
 * takeFailures() then returns an empty list.
 */
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QVBoxLayout>

#include "controls/dbgrid.h"
#include "controlstest.h"

using namespace paper;
using namespace paper::test;

// Lets a column list be held in a QVariant, which Qt's meta-type system requires of such a value.
Q_DECLARE_METATYPE(QList<DbGridColumn>)

namespace {

// A case of the key table: the grid's rows and where it starts, the keys pressed, and where the
// register, the cursor and the grid stand afterwards.
struct KeyCase {
    // Three rows by default; the empty-table cases pass an empty list, so open() adds no types and
    // the cursor opens with a count of 0.
    QStringList rows = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    int start = 0;  // the cursor's row before the keys
    // Set on the grid before open(); the read-only cases show that the grid still moves and still
    // stores an edit begun outside it.
    bool readOnly = false;
    bool edited = false;  // the row is put in edit state from outside, its name set to "e"
    QStringList keys;     // named as press() names them
    QStringList stored;   // the type names in the file afterwards
    QString state;        // the cursor's: browse, edit or insert
    // The expected RecNo; empty-table cases that end with no row expect -1, and then checkFollows
    // wants no valid current index and the column goes unchecked.
    int recNo = 0;
    int count = 0;                         // the cursor's rows
    QString name;                          // the current row's filetypename, as the cursor has it
    QString editor = QStringLiteral("-");  // the open editor's text; "-" when it is closed
    int column = 0;                        // the grid's current column, when there is a row
};

// A department cursor and a category cursor that follows it, over departments dep1 to dep3
// with one, two and three categories (cat1.0; cat2.0, cat2.1; cat3.0 to cat3.2).
struct DepartmentsAndCategories {
    // cats has depid as its index and its master field, over depSource, so once opened it holds
    // only the current department's categories; the model tests count 1, 2 and 3 rows as deps
    // moves.
    TableCursor deps, cats;
    DataSource depSource, catSource;

    // Wires both cursors before filling the tables and opens neither; callers open deps and then
    // cats. The loop inserts department dep and then dep categories with depid set to dep, so the
    // third pass gives dep3, cat3.0, cat3.1 and cat3.2.
    explicit DepartmentsAndCategories(const TestDb& db) {
        deps.setObjectName(QStringLiteral("dt1"));
        deps.setConnection(db.connection());
        deps.declareTable(schema::dep());
        cats.setObjectName(QStringLiteral("dt2"));
        cats.setConnection(db.connection());
        cats.declareTable(schema::cat());
        cats.setIndexFieldNames(QStringLiteral("depid"));
        depSource.setDataSet(&deps);
        catSource.setDataSet(&cats);
        // The master link is what makes cats change rows when the current department changes;
        // modelPassesTester counts the rows after each such move.
        cats.setMasterSource(&depSource);
        cats.setMasterFields(QStringLiteral("depid"));
        for (int dep = 1; dep <= 3; ++dep) {
            db.insert(QStringLiteral("INSERT INTO dep (depname) VALUES (?)"),
                      {QStringLiteral("dep%1").arg(dep)});
            for (int cat = 0; cat < dep; ++cat)
                db.insert(QStringLiteral("INSERT INTO cat (depid, catname) VALUES (?, ?)"),
                          {dep, QStringLiteral("cat%1.%2").arg(dep).arg(cat)});
        }
    }
};

}  // namespace

// KeyCase rows travel through QTest's data table as QVariants, which needs this declaration.
Q_DECLARE_METATYPE(KeyCase)

class TestDbGrid : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keys_data();
    void keys();

    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void oneColumnGrid_data();
    void oneColumnGrid();
    void readOnlyCursorTakesNoChange();
    void widthLimitsTyping();
    void widthCountsCharacters_data();
    void widthCountsCharacters();
    void longStoredValueShownWhole();
    void focusLossDropsUntouchedNewRow();
    void focusLossWritesEditorText();
    void focusLossKeepsTypedNewRow();
    void failedWriteKeepsEditorAndRow();
    void clickOnRowMovesCursorAndStores();
    void gridFollowsCursor();
    void indicatorShowsState();
    void columnsTitledByDisplayLabel();
    void modelPassesTester();
    void modelSignalsNameTheRow();
    void takesPartInRecordCommands();

private:
    void open(const QStringList& names, int startRow = 0);
    // Reads the cursor's field, not the grid's cell, so it shows what has been written to the
    // record whether or not it has been stored in the file.
    QString fieldText(const char* name) const {
        return m_cursor->FieldByName(QLatin1String(name))->AsString();
    }
    // Checks that the grid's current row follows the cursor after a step.
    void checkFollows();

    // Each of these is rebuilt in init and released in cleanup, so no test sees another test's
    // rows or widgets.
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<TableCursor> m_cursor;
    std::unique_ptr<DataSource> m_source;
    std::unique_ptr<QWidget> m_window;
    // A child of m_window, so it is destroyed with the window and never deleted on its own.
    DbGrid* m_grid = nullptr;
    // Made on the grid's model before the data source and columns are set, so it checks the model
    // through both changes and through every step of a test.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    // A focus target outside the grid; giving it the focus is how the focus tests make the grid
    // lose focus.
    QLineEdit* m_other = nullptr;
    // The tests set its answer for the reply to a confirmation and read its asked list for the
    // questions put.
    std::unique_ptr<ConfirmRecorder> m_confirm;
};

// Runs before every test function and before each data row of a data-driven test. The
// takeFailures() call at the end throws away anything reported while the window was being set up,
// so each test starts with no pending failure.
void TestDbGrid::init() {
    m_db = std::make_unique<TestDb>();
    m_cursor = makeTypeCursor(*m_db);
    m_source = sourceOf(*m_cursor);
    m_window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_window.get());
    m_grid = new DbGrid(m_window.get());
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_tester = std::make_unique<QAbstractItemModelTester>(
        m_grid->gridModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_grid->setDataSource(m_source.get());
    // Two columns, filetypename 109 wide and exename 150; columnsTitledByDisplayLabel checks these
    // widths, and oneColumnGrid and failedWriteKeepsEditorAndRow replace them.
    m_grid->setColumns({DbGridColumn{QStringLiteral("filetypename"), 109},
                        DbGridColumn{QStringLiteral("exename"), 150}});
    m_other = new QLineEdit(m_window.get());
    layout->addWidget(m_grid);
    layout->addWidget(m_other);
    m_window->resize(400, 400);
    // The recorder starts out answering yes; deleteAsksFirst sets the answer for each row.
    m_confirm = std::make_unique<ConfirmRecorder>(true);
    QVERIFY(showActive(*m_window));
    takeFailures();
}

// Releases the window, and with it the grid, before the data source and cursor it is bound to, and
// the cursor before its database, so no widget outlives the source it points at. The final compare
// catches failures a test produced but did not take.
void TestDbGrid::cleanup() {
    m_confirm.reset();
    m_tester.reset();
    m_window.reset();
    m_source.reset();
    m_cursor.reset();
    m_db.reset();
    QCOMPARE(takeFailures(), QStringList());
}

// Adds the names as rows, opens the cursor, steps startRow rows forward from the first, then gives
// the grid the focus. The focus tests move focus away from the grid, so a grid that never got it
// would fail them for the wrong reason; the QVERIFY stops the test here instead.
void TestDbGrid::open(const QStringList& names, int startRow) {
    addTypes(*m_db, names);
    // The rows must be added before Open, so the cursor loads them.
    m_cursor->Open();
    m_cursor->MoveBy(startRow);
    m_grid->setFocus();
    QVERIFY(m_grid->hasFocus());
}

// With RecNo below 0, as in the empty-table cases that expect -1, there must be no valid current
// index; otherwise the grid's current row must equal RecNo. The column is not checked here.
void TestDbGrid::checkFollows() {
    const int recNo = m_cursor->RecNo();
    if (recNo < 0)
        QVERIFY(!m_grid->currentIndex().isValid());
    else
        QCOMPARE(m_grid->currentIndex().row(), recNo);
}

// ------------------------------------------------------------------ the key table

void TestDbGrid::keys_data() {
    // A single column holds the whole KeyCase, so each row is written with designated initializers
    // and every field it leaves out keeps its default: three rows, start 0, editor "-" and column
    // 0.
    QTest::addColumn<KeyCase>("keyCase");

    const QStringList abc = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    const QStringList none;
    const QString browse = QStringLiteral("browse"), edit = QStringLiteral("edit"),
                  insert = QStringLiteral("insert");
    // keys("x Enter") gives {"x", "Enter"}; names drops empty parts, unlike keys.
    auto keys = [](const char* text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); };
    auto names = [](const char* text) {
        return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };

    // clang-format off
    // typing and the editor, on a browsed row
    QTest::newRow("char opens editor and starts edit")
        << KeyCase{.keys = keys("x"), .stored = abc, .state = edit, .recNo = 0, .count = 3,
                   .name = "a", .editor = "x"};
    // Enter writes the editor's text into the field and closes the editor, but the cursor stays in
    // edit, so the file still holds a b c while the field reads x.
    QTest::newRow("Enter writes field, stores nothing")
        << KeyCase{.keys = keys("x Enter"), .stored = abc, .state = edit, .recNo = 0, .count = 3,
                   .name = "x"};
    // The Down after Enter posts the edit before it moves, so x reaches the file and the cursor
    // browses row 1.
    QTest::newRow("Enter then Down stores")
        << KeyCase{.keys = keys("x Enter Down"), .stored = names("x b c"), .state = browse,
                   .recNo = 1, .count = 3, .name = "b"};
    // Down straight from an open editor both writes the text and posts it.
    QTest::newRow("Down from editor stores")
        << KeyCase{.keys = keys("x Down"), .stored = names("x b c"), .state = browse, .recNo = 1,
                   .count = 3, .name = "b"};
    // Up on row 0 has nowhere to go yet still posts; RecNo stays 0 and the field reads x.
    QTest::newRow("Up on first row stores, stays")
        << KeyCase{.keys = keys("x Up"), .stored = names("x b c"), .state = browse, .recNo = 0,
                   .count = 3, .name = "x"};
    // Esc with the editor open discards the text; the field was never written, so the cursor is
    // back in browse.
    QTest::newRow("Esc drops typed text")
        << KeyCase{.keys = keys("x Esc"), .stored = abc, .state = browse, .recNo = 0, .count = 3,
                   .name = "a"};
    // Once Enter has written the field, Esc cancels the whole row edit and a comes back.
    QTest::newRow("Esc after Enter cancels the row")
        << KeyCase{.keys = keys("x Enter Esc"), .stored = abc, .state = browse, .recNo = 0,
                   .count = 3, .name = "a"};
    // F2 opens the editor on the current text without starting an edit, so the state stays browse.
    QTest::newRow("F2 opens editor on text")
        << KeyCase{.keys = keys("F2"), .stored = abc, .state = browse, .recNo = 0, .count = 3,
                   .name = "a", .editor = "a"};
    // Typing z after F2 leaves z as the only text in the editor; Enter then writes it and starts
    // the edit.
    QTest::newRow("F2, typing replaces, Enter writes")
        << KeyCase{.keys = keys("F2 z Enter"), .stored = abc, .state = edit, .recNo = 0, .count = 3,
                   .name = "z"};
    // The first Enter opens the editor and the second closes it; with nothing changed the cursor
    // never enters edit.
    QTest::newRow("Enter opens, Enter closes unchanged")
        << KeyCase{.keys = keys("Enter Enter"), .stored = abc, .state = browse, .recNo = 0,
                   .count = 3, .name = "a"};
    // Starting on b, Right and then Backspace leave the editor empty, so Enter writes an empty
    // name and the state becomes edit.
    QTest::newRow("Backspace in editor starts edit")
        << KeyCase{.start = 1, .keys = keys("F2 Right Bksp Enter"), .stored = abc, .state = edit,
                   .recNo = 1, .count = 3, .name = ""};
    QTest::newRow("Esc on browsed row")
        << KeyCase{.keys = keys("Esc"), .stored = abc, .state = browse, .recNo = 0, .count = 3,
                   .name = "a"};
    // Ctrl+End from an open editor posts x before it goes to row 2.
    QTest::newRow("Ctrl+End from editor stores")
        << KeyCase{.keys = keys("x ^End"), .stored = names("x b c"), .state = browse, .recNo = 2,
                   .count = 3, .name = "c"};
    // Tab writes x and moves to column 1 of the same row without posting, so the cursor stays in
    // edit.
    QTest::newRow("Tab from editor writes field and moves on")
        << KeyCase{.keys = keys("x Tab"), .stored = abc, .state = edit, .recNo = 0, .count = 3,
                   .name = "x", .column = 1};

    // moving
    QTest::newRow("Down moves")
        << KeyCase{.keys = keys("Down"), .stored = abc, .state = browse, .recNo = 1, .count = 3,
                   .name = "b"};
    QTest::newRow("Up moves")
        << KeyCase{.start = 2, .keys = keys("Up"), .stored = abc, .state = browse, .recNo = 1,
                   .count = 3, .name = "b"};
    // With only three rows, PgDn lands on the last row and PgUp on the first.
    QTest::newRow("PgDn goes a page down")
        << KeyCase{.keys = keys("PgDn"), .stored = abc, .state = browse, .recNo = 2, .count = 3,
                   .name = "c"};
    QTest::newRow("PgUp goes a page up")
        << KeyCase{.start = 2, .keys = keys("PgUp"), .stored = abc, .state = browse, .recNo = 0,
                   .count = 3, .name = "a"};
    QTest::newRow("Ctrl+End goes last")
        << KeyCase{.keys = keys("^End"), .stored = abc, .state = browse, .recNo = 2, .count = 3,
                   .name = "c"};
    QTest::newRow("Ctrl+Home goes first")
        << KeyCase{.start = 2, .keys = keys("^Home"), .stored = abc, .state = browse, .recNo = 0,
                   .count = 3, .name = "a"};
    // With two columns, End and Home move within the row; oneColumnGrid shows what they do with a
    // single column.
    QTest::newRow("End goes to last column")
        << KeyCase{.start = 1, .keys = keys("End"), .stored = abc, .state = browse, .recNo = 1,
                   .count = 3, .name = "b", .column = 1};
    QTest::newRow("Home goes to first column")
        << KeyCase{.start = 1, .keys = keys("End Home"), .stored = abc, .state = browse, .recNo = 1,
                   .count = 3, .name = "b"};
    // Right at the last column stays there: 0 to 1, stay at 1, back to 0, then 1.
    QTest::newRow("Right and Left move by columns")
        << KeyCase{.keys = keys("Right Right Left Right"), .stored = abc, .state = browse,
                   .recNo = 0, .count = 3, .name = "a", .column = 1};
    QTest::newRow("Tab goes to next column")
        << KeyCase{.keys = keys("Tab"), .stored = abc, .state = browse, .recNo = 0, .count = 3,
                   .name = "a", .column = 1};
    // Tab from column 1 wraps to column 0 of the next row.
    QTest::newRow("Tab past last column goes to next row")
        << KeyCase{.keys = keys("Tab Tab"), .stored = abc, .state = browse, .recNo = 1, .count = 3,
                   .name = "b"};
    // BackTab from column 0 of row 1 wraps to column 1 of row 0.
    QTest::newRow("Shift+Tab past first column goes to previous row")
        << KeyCase{.start = 1, .keys = keys("BackTab"), .stored = abc, .state = browse, .recNo = 0,
                   .count = 3, .name = "a", .column = 1};
    QTest::newRow("Shift+Tab on first cell stays")
        << KeyCase{.keys = keys("BackTab"), .stored = abc, .state = browse, .recNo = 0, .count = 3,
                   .name = "a"};
    // From c, the first Tab goes to column 1 and the second appends an empty row: RecNo 3 of 4, in
    // insert.
    QTest::newRow("Tab past last cell appends")
        << KeyCase{.start = 2, .keys = keys("Tab Tab"), .stored = abc, .state = insert, .recNo = 3,
                   .count = 4, .name = ""};

    // appending at the end
    QTest::newRow("Down on last row appends")
        << KeyCase{.start = 2, .keys = keys("Down"), .stored = abc, .state = insert, .recNo = 3,
                   .count = 4, .name = ""};
    // An appended row with nothing typed into it is cancelled when the cursor leaves it, so the
    // count goes back to 3.
    QTest::newRow("Up off untouched appended row drops it")
        << KeyCase{.start = 2, .keys = keys("Down Up"), .stored = abc, .state = browse, .recNo = 2,
                   .count = 3, .name = "c"};
    // A second Down on the untouched new row neither appends again nor moves.
    QTest::newRow("Down on untouched appended row does nothing")
        << KeyCase{.start = 2, .keys = keys("Down Down"), .stored = abc, .state = insert,
                   .recNo = 3, .count = 4, .name = ""};
    QTest::newRow("PgUp off untouched appended row drops it")
        << KeyCase{.start = 2, .keys = keys("Down PgUp"), .stored = abc, .state = browse,
                   .recNo = 0, .count = 3, .name = "a"};
    QTest::newRow("Esc drops appended row")
        << KeyCase{.start = 2, .keys = keys("Down Esc"), .stored = abc, .state = browse, .recNo = 2,
                   .count = 3, .name = "c"};
    // Typing d into the appended row and leaving it posts d; Up then lands on c at RecNo 2, with
    // four rows.
    QTest::newRow("typed appended row stored by Up")
        << KeyCase{.start = 2, .keys = keys("Down d Up"), .stored = names("a b c d"),
                   .state = browse, .recNo = 2, .count = 4, .name = "c"};
    // Down from a typed appended row posts d and appends another row, at RecNo 4 of 5.
    QTest::newRow("typed appended row stored by Down, next one appended")
        << KeyCase{.start = 2, .keys = keys("Down d Down"), .stored = names("a b c d"),
                   .state = insert, .recNo = 4, .count = 5, .name = ""};

    // inserting
    QTest::newRow("Insert key inserts at current row")
        << KeyCase{.start = 1, .keys = keys("Ins"), .stored = abc, .state = insert, .recNo = 1,
                   .count = 4, .name = ""};
    // Dropping the untouched inserted row puts b back at row 1, so Down ends on b rather than on
    // c.
    QTest::newRow("Down off untouched inserted row drops it")
        << KeyCase{.start = 1, .keys = keys("Ins Down"), .stored = abc, .state = browse, .recNo = 1,
                   .count = 3, .name = "b"};
    QTest::newRow("Up off untouched inserted row drops it")
        << KeyCase{.start = 1, .keys = keys("Ins Up"), .stored = abc, .state = browse, .recNo = 0,
                   .count = 3, .name = "a"};
    QTest::newRow("Esc drops inserted row")
        << KeyCase{.start = 1, .keys = keys("Ins Esc"), .stored = abc, .state = browse, .recNo = 1,
                   .count = 3, .name = "b"};
    // After Up the cursor is on a at RecNo 0, and the count of 4 includes the stored n.
    QTest::newRow("typed inserted row stored by Up")
        << KeyCase{.start = 1, .keys = keys("Ins n Up"), .stored = names("a b c n"),
                   .state = browse, .recNo = 0, .count = 4, .name = "a"};
    // Ins while editing posts x first and then inserts at row 0.
    QTest::newRow("Insert while editing stores the edit first")
        << KeyCase{.keys = keys("x Ins"), .stored = names("x b c"), .state = insert, .recNo = 0,
                   .count = 4, .name = ""};
    QTest::newRow("PgDn stores the edit")
        << KeyCase{.keys = keys("x PgDn"), .stored = names("x b c"), .state = browse, .recNo = 2,
                   .count = 3, .name = "c"};
    QTest::newRow("Ctrl+Home off untouched appended row drops it")
        << KeyCase{.start = 2, .keys = keys("Down ^Home"), .stored = abc, .state = browse,
                   .recNo = 0, .count = 3, .name = "a"};
    // Tab inside an untouched inserted row only changes the column; the row stays.
    QTest::newRow("Tab within an inserted row keeps it")
        << KeyCase{.start = 1, .keys = keys("Ins Tab"), .stored = abc, .state = insert, .recNo = 1,
                   .count = 4, .name = "", .column = 1};
    // Leaving the untouched inserted row by a Tab past its last cell drops it, and the cursor
    // lands on b at row 1, column 0.
    QTest::newRow("Tab past last cell of untouched inserted row drops it")
        << KeyCase{.start = 1, .keys = keys("Ins Tab Tab"), .stored = abc, .state = browse,
                   .recNo = 1, .count = 3, .name = "b"};
    // F2 opens an editor on the inserted row; Enter writes n into the field, and the row stays in
    // insert without being stored.
    QTest::newRow("F2 on inserted row, typed text kept in the new row")
        << KeyCase{.start = 1, .keys = keys("Ins F2 n Enter"), .stored = abc, .state = insert,
                   .recNo = 1, .count = 4, .name = "n"};

    // a row put into edit from outside the grid
    QTest::newRow("edited: Esc cancels")
        << KeyCase{.edited = true, .keys = keys("Esc"), .stored = abc, .state = browse, .recNo = 0,
                   .count = 3, .name = "a"};
    QTest::newRow("edited: Down stores")
        << KeyCase{.edited = true, .keys = keys("Down"), .stored = names("e b c"), .state = browse,
                   .recNo = 1, .count = 3, .name = "b"};
    // Tab keeps the outside edit: the state is edit, the name is e and the column is 1.
    QTest::newRow("edited: Tab stays in the row")
        << KeyCase{.edited = true, .keys = keys("Tab"), .stored = abc, .state = edit, .recNo = 0,
                   .count = 3, .name = "e", .column = 1};

    // an empty table
    QTest::newRow("empty: char starts a new row")
        << KeyCase{.rows = none, .keys = keys("q"), .stored = none, .state = insert, .recNo = 0,
                   .count = 1, .name = "", .editor = "q"};
    // Enter writes q and Up posts it, since there is no row above, leaving one stored row.
    QTest::newRow("empty: new row stored by Enter and Up")
        << KeyCase{.rows = none, .keys = keys("q Enter Up"), .stored = names("q"), .state = browse,
                   .recNo = 0, .count = 1, .name = "q"};
    QTest::newRow("empty: Down appends")
        << KeyCase{.rows = none, .keys = keys("Down"), .stored = none, .state = insert, .recNo = 0,
                   .count = 1, .name = ""};
    // Ins then Esc leaves the empty table with no current row, so RecNo is -1.
    QTest::newRow("empty: Insert then Esc")
        << KeyCase{.rows = none, .keys = keys("Ins Esc"), .stored = none, .state = browse,
                   .recNo = -1, .count = 0, .name = ""};
    // With no row, F2 opens nothing and the editor check still reads "-".
    QTest::newRow("empty: F2 opens nothing")
        << KeyCase{.rows = none, .keys = keys("F2"), .stored = none, .state = browse, .recNo = -1,
                   .count = 0, .name = ""};
    // Neither Up nor BackTab adds a row to an empty table.
    QTest::newRow("empty: Up and Tab stay")
        << KeyCase{.rows = none, .keys = keys("Up BackTab"), .stored = none, .state = browse,
                   .recNo = -1, .count = 0, .name = ""};

    // a read-only grid moves but changes nothing
    QTest::newRow("read-only: typing")
        << KeyCase{.readOnly = true, .keys = keys("x"), .stored = abc, .state = browse, .recNo = 0,
                   .count = 3, .name = "a"};
    QTest::newRow("read-only: Insert key")
        << KeyCase{.start = 1, .readOnly = true, .keys = keys("Ins"), .stored = abc,
                   .state = browse, .recNo = 1, .count = 3, .name = "b"};
    // Down on the last row of a read-only grid does not append.
    QTest::newRow("read-only: Down on last row")
        << KeyCase{.start = 2, .readOnly = true, .keys = keys("Down"), .stored = abc,
                   .state = browse, .recNo = 2, .count = 3, .name = "c"};
    QTest::newRow("read-only: Down moves")
        << KeyCase{.readOnly = true, .keys = keys("Down"), .stored = abc, .state = browse,
                   .recNo = 1, .count = 3, .name = "b"};
    QTest::newRow("read-only: Tab past last cell moves, no append")
        << KeyCase{.start = 2, .readOnly = true, .keys = keys("Tab Tab"), .stored = abc,
                   .state = browse, .recNo = 2, .count = 3, .name = "c", .column = 1};
    // F2 still opens the editor on a, but z and Backspace leave its text as a.
    QTest::newRow("read-only: editor takes no keys")
        << KeyCase{.readOnly = true, .keys = keys("F2 z Bksp"), .stored = abc, .state = browse,
                   .recNo = 0, .count = 3, .name = "a", .editor = "a"};
    QTest::newRow("read-only: Enter writes nothing")
        << KeyCase{.readOnly = true, .keys = keys("F2 z Enter"), .stored = abc, .state = browse,
                   .recNo = 0, .count = 3, .name = "a"};
    // Esc on a read-only grid leaves an outside edit in place: the state is edit and the name is
    // e.
    QTest::newRow("read-only: Esc does not cancel")
        << KeyCase{.readOnly = true, .edited = true, .keys = keys("Esc"), .stored = abc,
                   .state = edit, .recNo = 0, .count = 3, .name = "e"};
    // Moving posts the outside edit even on a read-only grid, so e is stored.
    QTest::newRow("read-only: moving still stores an outside edit")
        << KeyCase{.readOnly = true, .edited = true, .keys = keys("Down"), .stored = names("e b c"),
                   .state = browse, .recNo = 1, .count = 3, .name = "b"};
    // clang-format on
}

void TestDbGrid::keys() {
    QFETCH(KeyCase, keyCase);
    const KeyCase& c = keyCase;

    // Set before open(), so every key in the case meets a grid that already has its final setting.
    m_grid->setReadOnly(c.readOnly);
    open(c.rows, c.start);
    // Puts the cursor into edit from outside the grid and writes e, so the grid meets an edit it
    // did not start.
    if (c.edited) {
        m_cursor->Edit();
        m_cursor->FieldByName(QStringLiteral("filetypename"))->setAsString(QStringLiteral("e"));
    }
    pressAll(c.keys, m_grid);

    QCOMPARE(storedTypes(*m_db), c.stored);
    QCOMPARE(stateName(m_cursor->State()), c.state);
    QCOMPARE(m_cursor->RecNo(), c.recNo);
    QCOMPARE(m_cursor->RecordCount(), c.count);
    QCOMPARE(fieldText("filetypename"), c.name);
    // A missing editor maps to "-", the KeyCase default, so each case that names no editor checks
    // that none is open.
    QCOMPARE(m_grid->cellEditor() ? m_grid->cellEditor()->text() : QStringLiteral("-"), c.editor);
    checkFollows();
    // The column is only compared when there is a current row; the empty-table cases that end at
    // RecNo -1 skip it.
    if (m_cursor->RecNo() >= 0) QCOMPARE(m_grid->currentIndex().column(), c.column);
    // The model's row count must match the cursor's, including a new row that is not yet stored.
    QCOMPARE(m_grid->gridModel()->rowCount(), m_cursor->RecordCount());
    // Whatever the keys did, the focus stayed in the grid.
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus == m_grid || m_grid->isAncestorOf(focus));
    // None of the table's keys may ask for a confirmation.
    QVERIFY(m_confirm->asked.isEmpty());
}

// ------------------------------------------------------------------ delete

void TestDbGrid::deleteAsksFirst_data() {
    // setup lists the keys pressed on row b before Ctrl+Del, and answer is the reply given to the
    // confirmation.
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("recNo");
    QTest::addColumn<QString>("state");

    const QStringList abc = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // OK deletes b, and the cursor lands on c, which is now row 1.
    QTest::newRow("OK deletes the current row")
        << QStringList() << true << QStringList{"a", "c"} << 1 << "browse";
    QTest::newRow("Cancel keeps it") << QStringList() << false << abc << 1 << "browse";
    // With x typed, the text is dropped and b deleted; x is never stored.
    QTest::newRow("OK in edit state drops the change and deletes")
        << QStringList{"x"} << true << QStringList{"a", "c"} << 1 << "browse";
    // After Enter has written x, Cancel leaves the edit in place, and the file still holds a b c.
    QTest::newRow("Cancel in edit state keeps editing")
        << QStringList{"x", "Enter"} << false << abc << 1 << "edit";
    // OK on an inserted row removes only that unstored row; a b c remain and the cursor is back on
    // b at row 1.
    QTest::newRow("OK on an inserted row drops it only")
        << QStringList{"Ins"} << true << abc << 1 << "browse";
}

// Sets the answer after the setup keys and before Ctrl+Del, so the recorder's reply to that one
// question is the one the row asks for.
void TestDbGrid::deleteAsksFirst() {
    QFETCH(QStringList, setup);
    QFETCH(bool, answer);
    open({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 1);
    pressAll(setup, m_grid);
    m_confirm->answer = answer;
    press(QStringLiteral("^Del"), m_grid);
    // Exactly one question, with this text, is asked in each row, the inserted-row case included.
    QCOMPARE(m_confirm->asked, QStringList{QStringLiteral("Delete record?")});
    QTEST(storedTypes(*m_db), "stored");
    QTEST(m_cursor->RecNo(), "recNo");
    QTEST(stateName(m_cursor->State()), "state");
    checkFollows();
}

void TestDbGrid::readOnlyCursorTakesNoChange() {
    // A file that cannot be written: the grid changes nothing and asks nothing.
    m_db->module()->con1()->setEngineForTesting(std::make_unique<ReadOnlyEngine>());
    // The engine is swapped before open(), so the cursor opens unable to modify.
    open({QStringLiteral("a"), QStringLiteral("b")}, 1);
    QVERIFY(!m_cursor->CanModify());
    // Typing, Ins, Ctrl+Del and Down change nothing; Down does not move because row 1 is the last
    // and no row may be appended.
    pressAll({QStringLiteral("x"), QStringLiteral("Ins"), QStringLiteral("^Del"),
              QStringLiteral("Down")},
             m_grid);
    QVERIFY(m_confirm->asked.isEmpty());
    QCOMPARE(stateName(m_cursor->State()), QStringLiteral("browse"));
    QCOMPARE(m_cursor->RecordCount(), 2);
    QCOMPARE(m_cursor->RecNo(), 1);
    // None of the refused changes is reported as a failure either.
    QCOMPARE(takeFailures(), QStringList());
}

// ------------------------------------------------------------------ one column

void TestDbGrid::oneColumnGrid_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("recNo");
    QTest::addColumn<QString>("state");

    // With a single column, Tab and BackTab move by whole rows.
    QTest::newRow("Tab moves to next row") << 0 << QStringList{"Tab"} << 1 << "browse";
    QTest::newRow("Shift+Tab moves to previous row")
        << 2 << QStringList{"BackTab"} << 1 << "browse";
    // Tab on the last row appends, as Down does, and BackTab off that untouched row drops it.
    QTest::newRow("Tab on last row appends") << 2 << QStringList{"Tab"} << 3 << "insert";
    QTest::newRow("Shift+Tab off appended row drops it")
        << 2 << QStringList{"Tab", "BackTab"} << 2 << "browse";
    // End and Home move to the last and first row.
    QTest::newRow("End goes last") << 0 << QStringList{"End"} << 2 << "browse";
    QTest::newRow("Home goes first") << 2 << QStringList{"Home"} << 0 << "browse";
}

void TestDbGrid::oneColumnGrid() {
    QFETCH(int, start);
    QFETCH(QStringList, keys);
    // Replaces init's two columns before open(), so the grid has one column throughout.
    m_grid->setColumns({DbGridColumn{QStringLiteral("filetypename"), 109}});
    open({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, start);
    pressAll(keys, m_grid);
    QTEST(m_cursor->RecNo(), "recNo");
    QTEST(stateName(m_cursor->State()), "state");
    // The focus must be on the grid itself, not on an editor.
    QCOMPARE(QApplication::focusWidget(), m_grid);
    checkFollows();
}

// ------------------------------------------------------------------ width

void TestDbGrid::widthLimitsTyping() {
    // Typing 60 characters leaves 50 in the editor, and Enter writes those 50 into the field.
    open({QStringLiteral("a")});
    press(QString(60, QLatin1Char('w')), m_grid);
    QVERIFY(m_grid->cellEditor());
    QCOMPARE(m_grid->cellEditor()->text(), QString(50, QLatin1Char('w')));
    press(QStringLiteral("Enter"), m_grid);
    QCOMPARE(fieldText("filetypename"), QString(50, QLatin1Char('w')));

    // The path column is declared wider.
    press(QStringLiteral("Tab"), m_grid);
    // After Tab to the second column, 120 typed characters leave 100 in its editor.
    press(QString(120, QLatin1Char('p')), m_grid);
    QCOMPARE(m_grid->cellEditor()->text().size(), 100);
}

// The rows come from a shared helper and give the columns typed, paste and kept.
void TestDbGrid::widthCountsCharacters_data() { addCharacterWidthRows(); }

// Starts from "old" with all of its text selected, so the typed or pasted text replaces it; both
// the editor and the first stored type must equal kept.
void TestDbGrid::widthCountsCharacters() {
    QFETCH(QString, typed);
    QFETCH(bool, paste);
    open({QStringLiteral("old")});
    press(QStringLiteral("F2"), m_grid);
    QVERIFY(m_grid->cellEditor());
    m_grid->cellEditor()->selectAll();
    if (paste) {
        QApplication::clipboard()->setText(typed);
        press(QStringLiteral("^V"), m_grid);
    } else {
        type(typed, m_grid);
    }
    QTEST(m_grid->cellEditor()->text(), "kept");
    press(QStringLiteral("Enter"), m_grid);
    // Posts the row, so the stored value shows what a write keeps.
    m_cursor->Post();
    QTEST(storedTypes(*m_db).value(0), "kept");
}

// A stored 60-character name is longer than the 50 that typing allows in widthLimitsTyping, yet
// the model and the editor show all of it.
void TestDbGrid::longStoredValueShownWhole() {
    const QString longName(60, QLatin1Char('L'));
    open({longName});
    QCOMPARE(m_grid->gridModel()->index(0, 0).data().toString(), longName);
    press(QStringLiteral("F2"), m_grid);
    QCOMPARE(m_grid->cellEditor()->text(), longName);
    // A longer stored value takes no more characters.
    press(QStringLiteral("End"), m_grid);
    press(QStringLiteral("x"), m_grid);
    QCOMPARE(m_grid->cellEditor()->text(), longName);
}

// ------------------------------------------------------------------ focus

void TestDbGrid::focusLossDropsUntouchedNewRow() {
    // Down from b appends; moving the focus to m_other cancels the untouched row and returns the
    // cursor to b.
    open({QStringLiteral("a"), QStringLiteral("b")}, 1);
    press(QStringLiteral("Down"), m_grid);
    QCOMPARE(stateName(m_cursor->State()), QStringLiteral("insert"));
    m_other->setFocus();
    QCOMPARE(stateName(m_cursor->State()), QStringLiteral("browse"));
    QCOMPARE(m_cursor->RecordCount(), 2);
    QCOMPARE(m_cursor->RecNo(), 1);
    checkFollows();
}

// Losing the focus writes the editor's text into the field and closes the editor but does not
// post: the file keeps a b until Post.
void TestDbGrid::focusLossWritesEditorText() {
    open({QStringLiteral("a"), QStringLiteral("b")});
    press(QStringLiteral("x"), m_grid);
    QVERIFY(m_grid->cellEditor());
    m_other->setFocus();
    QVERIFY(!m_grid->cellEditor());
    QCOMPARE(stateName(m_cursor->State()), QStringLiteral("edit"));
    QCOMPARE(fieldText("filetypename"), QStringLiteral("x"));
    QCOMPARE(storedTypes(*m_db), (QStringList{"a", "b"}));
    m_cursor->Post();
    QCOMPARE(storedTypes(*m_db), (QStringList{"x", "b"}));
}

// A typed new row survives the focus loss unposted: the state is still insert, the field is q, and
// the table has no rows.
void TestDbGrid::focusLossKeepsTypedNewRow() {
    open({});
    press(QStringLiteral("q"), m_grid);
    m_other->setFocus();
    QCOMPARE(stateName(m_cursor->State()), QStringLiteral("insert"));
    QCOMPARE(fieldText("filetypename"), QStringLiteral("q"));
    QCOMPARE(m_db->count(QStringLiteral("filetype")), 0);
}

// Rebinds the grid to a local cursor over cat whose only column is depid. Each attempt to leave
// the editor (Enter, Down, focus loss) must report one failure, keep the editor open with x, keep
// the cursor on row 0 and keep the focus in the editor. Only Esc ends the edit.
void TestDbGrid::failedWriteKeepsEditorAndRow() {
    // A category grid showing the integer department key: "x" cannot be written.
    TableCursor cats;
    cats.setObjectName(QStringLiteral("dt2"));
    cats.setConnection(m_db->connection());
    cats.declareTable(schema::cat());
    m_db->exec(QStringLiteral("INSERT INTO cat (depid, catname) VALUES (1, 'one'), (1, 'two')"));
    DataSource source;
    source.setDataSet(&cats);
    // The grid leaves init's source for the local one; the unbinding at the end has to happen
    // before source and cats go out of scope.
    m_grid->setDataSource(&source);
    m_grid->setColumns({DbGridColumn{QStringLiteral("depid"), 60}});
    cats.Open();
    m_grid->setFocus();

    press(QStringLiteral("x"), m_grid);
    press(QStringLiteral("Enter"), m_grid);
    // takeFailures() takes the failures it returns, so each later count covers only the step just
    // made.
    QCOMPARE(takeFailures().size(), 1);
    QVERIFY(m_grid->cellEditor());
    QCOMPARE(m_grid->cellEditor()->text(), QStringLiteral("x"));

    press(QStringLiteral("Down"), m_grid);
    // Down tries the write again, fails again and stays on row 0.
    QCOMPARE(takeFailures().size(), 1);
    QCOMPARE(cats.RecNo(), 0);
    QCOMPARE(m_grid->currentIndex().row(), 0);

    m_other->setFocus();
    QCOMPARE(takeFailures().size(), 1);
    // The focus stays in the cell editor, not on m_other.
    QCOMPARE(QApplication::focusWidget(), m_grid->cellEditor());

    press(QStringLiteral("Esc"), m_grid);
    QCOMPARE(stateName(cats.State()), QStringLiteral("browse"));
    // Unbinds the grid before the local source and cursor are destroyed at the end of the
    // function.
    m_grid->setDataSource(nullptr);
}

// ------------------------------------------------------------------ mouse and following

void TestDbGrid::clickOnRowMovesCursorAndStores() {
    // With x typed on row 0, a click on row 2, column 1 posts x, moves the cursor, sets the
    // current cell and closes the editor.
    open({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    press(QStringLiteral("x"), m_grid);
    const QRect cell = m_grid->visualRect(m_grid->gridModel()->index(2, 1));
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(m_cursor->RecNo(), 2);
    QCOMPARE(m_grid->currentIndex(), m_grid->gridModel()->index(2, 1));
    QCOMPARE(storedTypes(*m_db), (QStringList{"x", "b", "c"}));
    QVERIFY(!m_grid->cellEditor());

    // An untouched appended row goes when another row is clicked.
    press(QStringLiteral("Down"), m_grid);
    QCOMPARE(m_cursor->RecordCount(), 4);
    const QRect first = m_grid->visualRect(m_grid->gridModel()->index(0, 0));
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(m_cursor->RecordCount(), 3);
    QCOMPARE(m_cursor->RecNo(), 0);
    checkFollows();

    // A double click opens the editor on row 0's stored text, x.
    QTest::mouseDClick(m_grid->viewport(), Qt::LeftButton, {}, first.center());
    QVERIFY(m_grid->cellEditor());
    QCOMPARE(m_grid->cellEditor()->text(), QStringLiteral("x"));
}

// Moves the cursor directly rather than through the grid and checks that the grid's current row
// follows each move, the insert and the cancel. Close empties the model and clears the current
// index, and reopening puts it back on row 0.
void TestDbGrid::gridFollowsCursor() {
    open({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    m_cursor->Last();
    checkFollows();
    m_cursor->Prior();
    checkFollows();
    m_cursor->Insert();
    checkFollows();
    QCOMPARE(m_grid->gridModel()->rowCount(), 4);
    m_cursor->Cancel();
    checkFollows();
    m_cursor->Close();
    QVERIFY(!m_grid->currentIndex().isValid());
    QCOMPARE(m_grid->gridModel()->rowCount(), 0);
    m_cursor->Open();
    QCOMPARE(m_grid->currentIndex().row(), 0);
}

// The vertical header works as the row indicator: the current browsed row carries a mark and the
// others are empty. After x is typed on row 1 it shows I; after Esc and Ins the inserted row 1
// shows *, while b, now row 2, shows nothing.
void TestDbGrid::indicatorShowsState() {
    open({QStringLiteral("a"), QStringLiteral("b")});
    QAbstractItemModel* model = m_grid->gridModel();
    auto mark = [model](int row) { return model->headerData(row, Qt::Vertical).toString(); };
    QCOMPARE(mark(0), QStringLiteral("\u25B6"));
    QCOMPARE(mark(1), QString());
    press(QStringLiteral("Down"), m_grid);
    QCOMPARE(mark(0), QString());
    QCOMPARE(mark(1), QStringLiteral("\u25B6"));
    press(QStringLiteral("x"), m_grid);
    QCOMPARE(mark(1), QStringLiteral("I"));
    press(QStringLiteral("Esc"), m_grid);
    press(QStringLiteral("Ins"), m_grid);
    QCOMPARE(mark(1), QStringLiteral("*"));
    QCOMPARE(mark(2), QString());
}

// The headers are compared with fixed label texts, the widths with those set in init; both headers
// are visible and one cell at a time is selected.
void TestDbGrid::columnsTitledByDisplayLabel() {
    open({QStringLiteral("a")});
    QAbstractItemModel* model = m_grid->gridModel();
    QCOMPARE(model->columnCount(), 2);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("檔案類別"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("開啟程式名稱"));
    QCOMPARE(m_grid->columnWidth(0), 109);
    QCOMPARE(m_grid->columnWidth(1), 150);
    QVERIFY(m_grid->verticalHeader()->isVisible());
    QVERIFY(m_grid->horizontalHeader()->isVisible());
    QCOMPARE(m_grid->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(m_grid->selectionBehavior(), QAbstractItemView::SelectItems);
}

// Two DbGridModels with no view, each watched by a tester that reports an inconsistent signal or
// answer as a test failure. The master and detail cursors go through moves, insert, cancel,
// append, post, delete, refresh, disabled controls and close, and the row counts are checked along
// the way.
void TestDbGrid::modelPassesTester() {
    // A department grid and a category grid that follows it.
    DepartmentsAndCategories r(*m_db);

    DbGridModel depModel, catModel;
    QAbstractItemModelTester depTester(&depModel,
                                       QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester catTester(&catModel,
                                       QAbstractItemModelTester::FailureReportingMode::QtTest);
    depModel.setDataSource(&r.depSource);
    catModel.setDataSource(&r.catSource);
    catModel.setColumns({DbGridColumn{QStringLiteral("catname"), 80}});

    r.deps.Open();
    r.cats.Open();
    // dep1 has one category, dep2 two and dep3 three.
    QCOMPARE(catModel.rowCount(), 1);
    r.deps.Next();
    QCOMPARE(catModel.rowCount(), 2);
    r.deps.Last();
    QCOMPARE(catModel.rowCount(), 3);
    QCOMPARE(catModel.index(2, 0).data().toString(), QStringLiteral("cat3.2"));

    // Inserting after Next puts an empty row at 1, which pushes cat3.1 to row 2.
    r.cats.Next();
    r.cats.Insert();
    QCOMPARE(catModel.rowCount(), 4);
    QCOMPARE(catModel.index(1, 0).data().toString(), QString());
    QCOMPARE(catModel.index(2, 0).data().toString(), QStringLiteral("cat3.1"));
    // After Cancel, Append adds row 3, and the field set on it shows in the model before Post.
    r.cats.Cancel();
    r.cats.Append();
    r.cats.FieldByName(QStringLiteral("catname"))->setAsString(QStringLiteral("new"));
    QCOMPARE(catModel.index(3, 0).data().toString(), QStringLiteral("new"));
    r.cats.Post();
    r.cats.First();
    // Deleting cat3.0 leaves three rows, with cat3.1 first, then cat3.2 and new.
    r.cats.Delete();
    QCOMPARE(catModel.rowCount(), 3);
    QCOMPARE(catModel.index(0, 0).data().toString(), QStringLiteral("cat3.1"));
    r.deps.First();
    QCOMPARE(catModel.rowCount(), 1);
    // While a department is being inserted, the detail cursor holds no categories, so its model
    // has zero rows.
    r.deps.Insert();
    QCOMPARE(depModel.rowCount(), 4);
    QCOMPARE(catModel.rowCount(), 0);
    r.deps.Cancel();
    r.cats.Refresh();
    // deps moves while its controls are disabled; once they are enabled again, the detail model
    // shows dep3's three rows.
    r.deps.DisableControls();
    r.deps.Last();
    r.deps.EnableControls();
    QCOMPARE(catModel.rowCount(), 3);
    r.cats.Close();
    QCOMPARE(catModel.rowCount(), 0);
    r.deps.Close();
    QCOMPARE(depModel.rowCount(), 0);
}

// The model passes on what the cursor tells, row by row: an insert, its cancel, a post, a
// delete; a master move and a Refresh replace the rows, also when they change the number of
// rows by one.
void TestDbGrid::modelSignalsNameTheRow() {
    DepartmentsAndCategories r(*m_db);
    DbGridModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setDataSource(&r.catSource);
    model.setColumns({DbGridColumn{QStringLiteral("catname"), 80}});
    r.deps.Open();
    r.cats.Open();
    r.deps.Last();

    QStringList seen;
    // rows(what) returns a slot that logs what with the first and last row, so each entry reads
    // like "insert? 1-1".
    auto rows = [&seen](const char* what) {
        return [what, &seen](const QModelIndex&, int first, int last) {
            seen << QStringLiteral("%1 %2-%3").arg(QLatin1String(what)).arg(first).arg(last);
        };
    };
    connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, this, rows("insert?"));
    connect(&model, &QAbstractItemModel::rowsInserted, this, rows("inserted"));
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this, rows("remove?"));
    connect(&model, &QAbstractItemModel::rowsRemoved, this, rows("removed"));
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, [&] { seen << "reset?"; });
    connect(&model, &QAbstractItemModel::modelReset, this, [&] { seen << "reset"; });
    QSet<int> changedRows;
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex& from, const QModelIndex& to) {
                for (int row = from.row(); row <= to.row(); ++row) changedRows << row;
            });
    // Clears both logs, runs fn and returns the row-signal log; changedRows stays readable after
    // the step.
    auto step = [&](const std::function<void()>& fn) {
        seen.clear();
        changedRows.clear();
        fn();
        return seen;
    };

    // The comma operator runs Next and then Insert in one step, so on dep3 the new row opens at
    // row 1.
    QCOMPARE(step([&] { r.cats.Next(), r.cats.Insert(); }),
             QStringList({"insert? 1-1", "inserted 1-1"}));
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(step([&] { r.cats.Cancel(); }), QStringList({"remove? 1-1", "removed 1-1"}));
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("cat3.1"));
    // Append's signals are not checked; the step only clears the logs first.
    step([&] { r.cats.Append(); });
    // Setting the field and posting adds and removes no row; the change must arrive as dataChanged
    // covering row 3.
    QCOMPARE(step([&] {
                 r.cats.FieldByName(QStringLiteral("catname"))->setAsString(QStringLiteral("new"));
                 r.cats.Post();
             }),
             QStringList());
    QVERIFY(changedRows.contains(3));
    QCOMPARE(model.index(3, 0).data().toString(), QStringLiteral("new"));
    r.cats.First();
    QCOMPARE(step([&] { r.cats.Delete(); }), QStringList({"remove? 0-0", "removed 0-0"}));
    QCOMPARE(model.rowCount(), 3);

    // From 3 rows to 2, and back: never taken for a deleted row.
    QCOMPARE(step([&] { r.deps.Prior(); }), QStringList({"reset?", "reset"}));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("cat2.0"));
    QCOMPARE(step([&] { r.deps.Next(); }), QStringList({"reset?", "reset"}));
    QCOMPARE(model.rowCount(), 3);

    // A Refresh that loses a row stored elsewhere.
    m_db->exec(QStringLiteral("DELETE FROM cat WHERE catname = 'cat3.2'"));
    // With cat3.2 deleted from the database behind the cursor, Refresh resets the model to two
    // rows, cat3.1 and new.
    QCOMPARE(step([&] { r.cats.Refresh(); }), QStringList({"reset?", "reset"}));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("new"));
    // Close and then Open each give one reset pair.
    QCOMPARE(step([&] { r.cats.Close(), r.cats.Open(); }),
             QStringList({"reset?", "reset", "reset?", "reset"}));
    QCOMPARE(model.rowCount(), 2);
}

// The grid is reached as a DataBoundControl by a cross-cast from QWidget; with the cell editor
// focused, the focus widget itself must cast as well and report the same source.
void TestDbGrid::takesPartInRecordCommands() {
    open({QStringLiteral("a")});
    auto* bound = dynamic_cast<DataBoundControl*>(static_cast<QWidget*>(m_grid));
    QVERIFY(bound);
    QCOMPARE(bound->dataSource(), m_source.get());
    // While the cell editor has the focus, the grid's cursor is still found from it.
    press(QStringLiteral("F2"), m_grid);
    auto* fromEditor = dynamic_cast<DataBoundControl*>(QApplication::focusWidget());
    QVERIFY(fromEditor);
    QCOMPARE(fromEditor->dataSource(), m_source.get());
}

CONTROLS_TEST_MAIN(TestDbGrid)
#include "tst_dbgrid.moc"
