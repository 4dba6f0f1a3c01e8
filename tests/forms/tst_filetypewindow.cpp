// The opener program window: its layout, and the browse button that puts a chosen program's
// path into the current row, checked in the database file.

#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "app/application.h"
#include "app/filedialog.h"
#include "appmain.h"
#include "controls/dbedit.h"
#include "controls/dbgrid.h"
#include "controls/dbnavigator.h"
#include "cursor/datasource.h"
#include "cursor/tablecursor.h"
#include "formhost.h"
#include "forms/filetypewindow.h"
#include "testdb.h"
#include "widgetkit.h"

using namespace paper;
using formtest::Host;
using test::press;
using test::type;

// Registers DataSetState as a metatype so that QTest::addColumn and QFETCH can carry it as a
// column in the data tables of pick and cancelledPickChangesNothing.
Q_DECLARE_METATYPE(paper::DataSetState)

namespace {

// Stored program of the 'Word' row that several tests seed. Comparing the database against it
// shows that a pick reached only the cursor and not the table.
const QString WordPath = QStringLiteral("/opt/office/word.exe");

// A path of the given length ending in ".exe".
QString pathOf(int length) {
    // The tail is 9 characters, so the result is "/" plus (length - 10) 'd's plus the tail, which
    // is exactly length characters. For example, pathOf(255) gives "/" + 245 × 'd' + "/prog.exe" =
    // 255. The data tables call it only with 255, 256 and 300.
    const QString tail = QStringLiteral("/prog.exe");
    return QStringLiteral("/") + QString(length - 1 - tail.size(), QLatin1Char('d')) + tail;
}

}  // namespace

// Each private slot runs between init and cleanup, so every test gets a fresh database, form host
// and confirmation recorder. A slot ending in _data supplies the rows for the test of the same
// name.
class TestFileTypeWindow : public QObject {
    Q_OBJECT

private slots:
    // Resets the dialog hook before the database and host are made. Tests expect executeCount() to
    // be 1 after one click, so the scripted file name and the run count must start anew in each
    // test.
    void init();
    // Releases the host before the database, so the window and its cursor go before the table they
    // read. The hook is reset again so no scripted name outlives the test.
    void cleanup();

    void layout();
    void placedOnTheMainWindowsOuterRectangle_data();
    void placedOnTheMainWindowsOuterRectangle();
    void gridHasTheFocusAtFirstActivation();
    void tabOrder();

    void pick_data();
    void pick();
    void cancelledPickChangesNothing_data();
    void cancelledPickChangesNothing();
    void clicksBesideTheControlsKeepTheNewRow();
    void altEPressesTheButton();
    void newRowFilledFromItsOwnBox_data();
    void newRowFilledFromItsOwnBox();
    void gridAndNameBoxEditTheSameField();
    void navigatorDeleteAsksFirst_data();
    void navigatorDeleteAsksFirst();
    void escapeInThePathBoxKeepsThePick();
    void closingDropsAPickedPath();
    void dialogStartsAtTheTypesProgram();
    void pickerListsProgramsAndTakesThePathAsChosen();
    void missingDatabase();

private:
    // Opens the window through the host and caches its children by the object names the form gives
    // them. Every later pointer use depends on these lookups; findChild yields null for a missing
    // name, and layout checks them all.
    Tfmfiletype* open();
    // Left-clicks the browse button. The dialog then returns whatever FileDialog::setNextFileName
    // scripted just before, with an empty name standing for a cancelled dialog.
    void clickButton();

    // Owned per test and reset in cleanup. m_window and the widget pointers below it are borrowed
    // from the host's window and are only set by open().
    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<test::ConfirmRecorder> m_confirm;
    Tfmfiletype* m_window = nullptr;
    DbGrid* m_grid = nullptr;
    DbEdit* m_name = nullptr;
    DbEdit* m_path = nullptr;
    QPushButton* m_button = nullptr;
    TableCursor* m_dt1 = nullptr;
};

void TestFileTypeWindow::init() {
    FileDialog::resetHook();
    m_db = std::make_unique<test::TestDb>();
    m_host = std::make_unique<Host>();
    // The recorder starts out answering "no". navigatorDeleteAsksFirst sets its answer before each
    // click.
    m_confirm = std::make_unique<test::ConfirmRecorder>(false);
}

void TestFileTypeWindow::cleanup() {
    FileDialog::resetHook();
    m_host.reset();
    m_confirm.reset();
    m_db.reset();
}

Tfmfiletype* TestFileTypeWindow::open() {
    m_window = m_host->open<Tfmfiletype>();
    m_grid = m_window->findChild<DbGrid*>(QStringLiteral("DBGrid1"));
    m_name = m_window->findChild<DbEdit*>(QStringLiteral("DBEdit1"));
    m_path = m_window->findChild<DbEdit*>(QStringLiteral("DBEdit2"));
    m_button = m_window->findChild<QPushButton*>(QStringLiteral("Button1"));
    m_dt1 = m_window->findChild<TableCursor*>(QStringLiteral("dt1"));
    return m_window;
}

void TestFileTypeWindow::clickButton() { QTest::mouseClick(m_button, Qt::LeftButton); }

// Checks the whole form as built: panel nesting and geometry, the grid's one column, the positions
// of the controls, the shared data source and bindings, the four table fields, and the file
// dialog's settings.
void TestFileTypeWindow::layout() {
    Tfmfiletype* w = open();
    QCOMPARE(w->objectName(), QStringLiteral("fmfiletype"));
    QCOMPARE(w->windowTitle(), QStringLiteral("文件開啟程式設定"));
    QCOMPARE(w->size(), QSize(779, 574));

    auto* panel2 = w->findChild<QFrame*>(QStringLiteral("Panel2"));
    auto* panel3 = w->findChild<QFrame*>(QStringLiteral("Panel3"));
    auto* navigator = w->findChild<DbNavigator*>(QStringLiteral("DBNavigator1"));
    auto* label = w->findChild<QLabel*>(QStringLiteral("Label1"));
    QVERIFY(panel2 && panel3 && navigator && label && m_grid && m_name && m_path && m_button);

    // Panel2 fills the client widget exactly. The grid takes its left 201 pixels at full height,
    // and Panel3 starts at x = 201 and takes the rest of the width.
    QCOMPARE(panel2->geometry(), w->widget()->rect());
    QCOMPARE(panel2->frameShape(), QFrame::NoFrame);
    QCOMPARE(m_grid->parentWidget(), panel2);
    QCOMPARE(m_grid->geometry(), QRect(0, 0, 201, panel2->height()));
    QCOMPARE(panel3->parentWidget(), panel2);
    QCOMPARE(panel3->geometry(), QRect(201, 0, panel2->width() - 201, panel2->height()));
    QCOMPARE(panel3->frameShape(), QFrame::Panel);
    QCOMPARE(panel3->frameShadow(), QFrame::Raised);
    QCOMPARE(panel3->lineWidth(), 1);

    QCOMPARE(m_grid->columns().size(), 1);
    QCOMPARE(m_grid->columns().at(0).fieldName, QStringLiteral("filetypename"));
    QCOMPARE(m_grid->horizontalHeader()->sectionSize(0), 109);
    QCOMPARE(m_grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("檔案類別"));

    // Expected geometries, all relative to Panel3, the parent checked in the loop below.
    const struct {
        QWidget* widget;
        QRect geometry;
    } placed[] = {
        {navigator, {16, 8, 300, 41}}, {label, {21, 79, 114, 19}},   {m_name, {21, 102, 263, 27}},
        {m_button, {21, 140, 96, 30}}, {m_path, {21, 169, 485, 27}},
    };
    for (const auto& p : placed) {
        QCOMPARE(p.widget->parentWidget(), panel3);
        QCOMPARE(p.widget->geometry(), p.geometry);
    }
    QCOMPARE(label->text(), QStringLiteral("開啟程式名稱"));
    QCOMPARE(label->buddy(), m_name);
    // The "&e" makes Alt+E the button's shortcut, which altEPressesTheButton exercises.
    QCOMPARE(m_button->text(), QStringLiteral("執行檔(&e)"));
    // Because the navigator takes no focus, clicking its + button leaves the focus in the grid, as
    // newRowFilledFromItsOwnBox checks.
    QCOMPARE(navigator->focusPolicy(), Qt::NoFocus);

    // One DataSource over dt1 feeds the grid, both boxes and the navigator. An edit made through
    // any of them therefore shows in the others (see gridAndNameBoxEditTheSameField).
    auto* source = w->findChild<DataSource*>(QStringLiteral("DataSource1"));
    QCOMPARE(source->DataSet(), m_dt1);
    QCOMPARE(m_grid->dataSource(), source);
    QCOMPARE(m_name->dataSource(), source);
    QCOMPARE(m_path->dataSource(), source);
    QCOMPARE(navigator->dataSource(), source);
    QCOMPARE(m_name->dataField(), QStringLiteral("filetypename"));
    QCOMPARE(m_path->dataField(), QStringLiteral("exename"));

    // A plain table with no index order and no master link. Rows come in table order, so
    // filetypeid 1 is the first row the window shows.
    QCOMPARE(m_dt1->TableName(), QStringLiteral("filetype"));
    QVERIFY(m_dt1->IndexFieldNames().isEmpty());
    QVERIFY(!m_dt1->MasterSource());
    // Expected fields, in order. Size is 0 for the non-text kinds. exename's 255 is the limit that
    // the 256- and 300-character rows of pick go past.
    const struct {
        const char* name;
        ColumnKind kind;
        int size;
        const char* label;
        bool readOnly;
    } fields[] = {
        {"dt1filetypeid", ColumnKind::AutoKey, 0, "filetypeid", true},
        {"dt1filetypename", ColumnKind::Text, 50, "檔案類別", false},
        {"dt1exename", ColumnKind::Text, 255, "開啟程式名稱", false},
        {"dt1ico", ColumnKind::Binary, 0, "ico", false},
    };
    // The counts are compared first so that Fields().at(i) in the loop stays within range.
    QCOMPARE(m_dt1->Fields().size(), std::size(fields));
    for (size_t i = 0; i < std::size(fields); ++i) {
        Field* field = m_dt1->Fields().at(i);
        QCOMPARE(field->objectName(), QString::fromUtf8(fields[i].name));
        QCOMPARE(field->Kind(), fields[i].kind);
        QCOMPARE(field->Size(), fields[i].size);
        QCOMPARE(field->DisplayLabel(), QString::fromUtf8(fields[i].label));
        QCOMPARE(field->ReadOnly(), fields[i].readOnly);
    }

    // Programs as this system has them: files that may be executed, whatever their names.
    auto* dialog = w->findChild<FileDialog*>(QStringLiteral("OpenDialog1"));
    QVERIFY(dialog);
    // With no default extension, a name typed without one is stored as typed, as
    // pickerListsProgramsAndTakesThePathAsChosen shows with "new-viewer".
    QCOMPARE(dialog->DefaultExt(), QString());
    QCOMPARE(dialog->nameFilters(),
             (QStringList{QStringLiteral("exe (*)"), QStringLiteral("All files (*)")}));
    QVERIFY(dialog->ExecutablesFirst());
    // /usr/bin is the folder the dialog opens in whenever the current row holds no program (see
    // dialogStartsAtTheTypesProgram).
    QCOMPARE(dialog->InitialDir(), QStringLiteral("/usr/bin"));
    QVERIFY(dialog->FileName().isEmpty());

    QCOMPARE(m_path->font().families().value(0), QStringLiteral("新細明體"));
    QCOMPARE(m_path->font().pixelSize(), 16);
}

// Each row maps the main window's outer rectangle to the expected top-left of the 779×574 window.
// The numbers fit centring with truncating division and a floor of 0: 0 + (1280−779)/2 = 250 and
// (1024−574)/2 = 225. Moving the frame by (100, 50) gives (350, 275). For a 700×500 frame: 100 +
// (−79)/2 = 61 and 50 + (−74)/2 = 13. At the origin these would be −39 and −37, raised to 0.
void TestFileTypeWindow::placedOnTheMainWindowsOuterRectangle_data() {
    QTest::addColumn<QRect>("mainFrame");
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("at the origin") << QRect(0, 0, 1280, 1024) << QPoint(250, 225);
    QTest::newRow("moved") << QRect(100, 50, 1280, 1024) << QPoint(350, 275);
    QTest::newRow("smaller than the window") << QRect(100, 50, 700, 500) << QPoint(61, 13);
    QTest::newRow("raised to 0") << QRect(0, 0, 700, 500) << QPoint(0, 0);
}

void TestFileTypeWindow::placedOnTheMainWindowsOuterRectangle() {
    QFETCH(QRect, mainFrame);
    QFETCH(QPoint, topLeft);
    // Built directly, without the host. initialGeometry is computed from its arguments alone, so
    // no window needs to be shown.
    Tfmfiletype w;
    // The client area's size plays no part.
    QCOMPARE(w.initialGeometry(QSize(300, 200), mainFrame), QRect(topLeft, QSize(779, 574)));
}

void TestFileTypeWindow::gridHasTheFocusAtFirstActivation() {
    open();
    // QTRY_COMPARE waits, because the focus arrives only after the window has been activated.
    QTRY_COMPARE(QApplication::focusWidget(), m_grid);
}

// Name box, then path box, then button, and Shift+Tab goes back. The grid and the navigator are
// outside this checked stretch.
void TestFileTypeWindow::tabOrder() {
    open();
    m_name->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), m_name);
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_path);
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_button);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), m_path);
}

// The columns are: how the test starts (a selected 'Word' row, a new row begun with Insert, or an
// empty table); the path the dialog returns; whether the field takes it; the dataset state
// afterwards; and the expected type name. A path over 255 characters is refused. From browsing
// this leaves Browse with the old path, in an insert it stays Insert, and on an empty table it
// stays Browse with no new row. A path that is taken on an empty table yields Insert.
void TestFileTypeWindow::pick_data() {
    QTest::addColumn<QString>("start");  // browse, insert, empty
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<paper::DataSetState>("state");
    QTest::addColumn<QString>("name");

    const QString picked = QStringLiteral("/usr/local/bin/viewer.exe");
    QTest::newRow("browse") << "browse" << picked << true << DataSetState::Edit << "Word";
    QTest::newRow("insert") << "insert" << picked << true << DataSetState::Insert << "";
    QTest::newRow("empty table") << "empty" << picked << true << DataSetState::Insert << "";
    QTest::newRow("browse, blanks and quotes")
        << "browse"
        << "/opt/my \"office\"/w.exe" << true << DataSetState::Edit << "Word";
    QTest::newRow("browse, 255 characters")
        << "browse" << pathOf(255) << true << DataSetState::Edit << "Word";
    QTest::newRow("browse, 256 characters")
        << "browse" << pathOf(256) << false << DataSetState::Browse << "Word";
    QTest::newRow("insert, 256 characters")
        << "insert" << pathOf(256) << false << DataSetState::Insert << "";
    QTest::newRow("empty table, 300 characters")
        << "empty" << pathOf(300) << false << DataSetState::Browse << "";
}

// Seeds two rows unless the table starts empty, optionally begins an insert, scripts the dialog
// and clicks. It then checks the state, the field and both boxes, and the failure count, and
// checks that the table still holds the old data until the row is posted.
void TestFileTypeWindow::pick() {
    QFETCH(QString, start);
    QFETCH(QString, path);
    QFETCH(bool, taken);
    QFETCH(paper::DataSetState, state);
    QFETCH(QString, name);

    const bool empty = start == QLatin1String("empty");
    if (!empty) {
        m_db->exec(
            "INSERT INTO filetype (filetypename, exename) VALUES ('Word', ?), ('Excel', "
            "'/opt/office/excel.exe')",
            {WordPath});
    }
    open();
    QTRY_COMPARE(QApplication::focusWidget(), m_grid);
    if (start == QLatin1String("insert")) {
        press(Qt::Key_Insert);
        QCOMPARE(m_dt1->State(), DataSetState::Insert);
    }
    // The program before the pick, which is what must still show when the path is refused. It is
    // empty for a new row.
    const QString before = m_dt1->FieldByName(QStringLiteral("exename"))->AsString();
    // Baseline, so that exactly one reported failure can be told apart from earlier ones.
    const int failures = Application::failureCount();

    FileDialog::setNextFileName(path);
    clickButton();
    QCOMPARE(FileDialog::executeCount(), 1);
    // The click leaves the focus in the grid.
    QCOMPARE(QApplication::focusWidget(), m_grid);

    QCOMPARE(m_dt1->State(), state);
    // A taken path replaces the field and the box; a refused one leaves the earlier value in both.
    const QString shown = taken ? path : before;
    QCOMPARE(m_dt1->FieldByName(QStringLiteral("exename"))->AsString(), shown);
    QCOMPARE(m_path->text(), shown);
    QCOMPARE(m_dt1->FieldByName(QStringLiteral("filetypename"))->AsString(), name);
    QCOMPARE(m_name->text(), name);
    // A refused path is reported to the failure handler, not stored cut.
    QCOMPARE(Application::failureCount(), failures + (taken ? 0 : 1));

    // Nothing is stored by the pick.
    QCOMPARE(m_db->count("filetype"), empty ? 0 : 2);
    // Row 1 in the table still holds WordPath: the pick changed only the cursor's current row.
    if (!empty)
        QCOMPARE(m_db->value("SELECT exename FROM filetype WHERE filetypeid = 1").toString(),
                 WordPath);

    // Posts only when a row is being edited or inserted. A refused pick from browsing leaves
    // nothing to post.
    if (m_dt1->State() != DataSetState::Browse) m_dt1->Post();
    if (taken) {
        QCOMPARE(m_db->value("SELECT count(*) FROM filetype WHERE exename = ?", {path}).toInt(), 1);
        // The picture column stays empty.
        QVERIFY(m_db->value("SELECT ico FROM filetype WHERE exename = ?", {path}).isNull());
    } else {
        // For a refused path, no row longer than 255 characters ever reaches the table, whether
        // posted or not.
        QCOMPARE(m_db->value("SELECT count(*) FROM filetype WHERE length(exename) > 255").toInt(),
                 0);
    }
    // The second row keeps its name, so the pick touched the current row and no other.
    if (!empty)
        QCOMPARE(m_db->value("SELECT filetypename FROM filetype WHERE filetypeid = 2").toString(),
                 QStringLiteral("Excel"));
}

// The three states the dataset can be in when the dialog is cancelled. The test expects each to
// come back unchanged.
void TestFileTypeWindow::cancelledPickChangesNothing_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<paper::DataSetState>("state");
    QTest::newRow("browse") << "browse" << DataSetState::Browse;
    QTest::newRow("edit") << "edit" << DataSetState::Edit;
    QTest::newRow("insert") << "insert" << DataSetState::Insert;
}

// An empty scripted name stands for a cancelled dialog. The dialog still runs once, but state,
// Modified flag, boxes, field and table must all be as before. Typing "2" after the name is what
// puts the row into Edit for the "edit" case.
void TestFileTypeWindow::cancelledPickChangesNothing() {
    QFETCH(QString, start);
    QFETCH(paper::DataSetState, state);
    m_db->exec("INSERT INTO filetype (filetypename, exename) VALUES ('Word', ?)", {WordPath});
    open();
    if (start == QLatin1String("edit")) {
        m_name->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), m_name);
        press(Qt::Key_End);
        type(QStringLiteral("2"));
    }
    if (start == QLatin1String("insert")) {
        QTRY_COMPARE(QApplication::focusWidget(), m_grid);
        press(Qt::Key_Insert);
    }
    QCOMPARE(m_dt1->State(), state);
    const QString name = m_name->text();
    const QString path = m_path->text();
    // Snapshot of the Modified flag, which the cancelled pick must not alter.
    const bool modified = m_dt1->Modified();

    FileDialog::setNextFileName(QString());
    clickButton();
    QCOMPARE(FileDialog::executeCount(), 1);
    QCOMPARE(m_dt1->State(), state);
    QCOMPARE(m_dt1->Modified(), modified);
    QCOMPARE(m_name->text(), name);
    QCOMPARE(m_path->text(), path);
    // A new row has no program yet; otherwise the field still holds the seeded path.
    QCOMPARE(m_dt1->FieldByName(QStringLiteral("exename"))->AsString(),
             start == QLatin1String("insert") ? QString() : WordPath);
    // The table still has exactly the one seeded row, unchanged.
    QCOMPARE(m_db->rows("SELECT filetypename, exename FROM filetype"),
             (QVector<QVector<QVariant>>{{QStringLiteral("Word"), WordPath}}));
}

// Clicks on empty panel space (400, 400 inside Panel3) and on the label must neither take the
// focus from the grid nor end the pending insert.
void TestFileTypeWindow::clicksBesideTheControlsKeepTheNewRow() {
    m_db->exec("INSERT INTO filetype (filetypename, exename) VALUES ('Word', ?)", {WordPath});
    Tfmfiletype* w = open();
    QTRY_COMPARE(QApplication::focusWidget(), m_grid);
    press(Qt::Key_Insert);
    auto* panel3 = w->findChild<QWidget*>(QStringLiteral("Panel3"));
    QTest::mouseClick(panel3, Qt::LeftButton, {}, QPoint(400, 400));
    QTest::mouseClick(w->findChild<QWidget*>(QStringLiteral("Label1")), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), m_grid);
    QCOMPARE(m_dt1->State(), DataSetState::Insert);
}

// A new row begun either by the navigator's + button or by the Insert key, then filled through the
// name box or the path box.
void TestFileTypeWindow::newRowFilledFromItsOwnBox_data() {
    QTest::addColumn<bool>("byNavigator");
    QTest::addColumn<QString>("box");
    QTest::newRow("navigator +, name box") << true << "DBEdit1";
    QTest::newRow("navigator +, path box") << true << "DBEdit2";
    QTest::newRow("Insert key, name box") << false << "DBEdit1";
}

// A click from the grid into a box of the same row is not walking away from the new row:
// what the user types there fills it, and no existing type is renamed.
void TestFileTypeWindow::newRowFilledFromItsOwnBox() {
    QFETCH(bool, byNavigator);
    QFETCH(QString, box);
    m_db->exec("INSERT INTO filetype (filetypename, exename) VALUES ('Word', ?), ('Excel', ?)",
               {WordPath, QStringLiteral("/opt/office/excel.exe")});
    Tfmfiletype* w = open();
    QTRY_COMPARE(QApplication::focusWidget(), m_grid);
    if (byNavigator) {
        auto* navigator = w->findChild<DbNavigator*>(QStringLiteral("DBNavigator1"));
        // The navigator takes no focus, so the grid keeps it, as checked two lines below.
        QTest::mouseClick(navigator->button(RecordCommand::Insert), Qt::LeftButton);
    } else {
        press(Qt::Key_Insert);
    }
    QCOMPARE(m_dt1->State(), DataSetState::Insert);
    QCOMPARE(QApplication::focusWidget(), m_grid);

    auto* edit = w->findChild<DbEdit*>(box);
    QTest::mouseClick(edit, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), edit);
    QCOMPARE(m_dt1->State(), DataSetState::Insert);
    // Two seeded rows plus the pending new one: moving into the box neither posted nor dropped the
    // new row.
    QCOMPARE(m_dt1->RecordCount(), 3);
    type(QStringLiteral("PDF"));
    QCOMPARE(m_dt1->State(), DataSetState::Insert);
    m_dt1->Post();

    // "PDF" lands only in the column behind the box that was typed into. The second query shows
    // that Word and Excel kept both their names and their programs.
    const QString column = box == QLatin1String("DBEdit1") ? "filetypename" : "exename";
    QCOMPARE(m_db->count("filetype"), 3);
    QCOMPARE(m_db->value("SELECT count(*) FROM filetype WHERE " + column + " = 'PDF'").toInt(), 1);
    QCOMPARE(m_db->value("SELECT count(*) FROM filetype WHERE filetypename IN ('Word', 'Excel') "
                         "AND exename LIKE '/opt/office/%'")
                 .toInt(),
             2);
}

// Alt+E pressed while the grid has the focus reaches the button through its "&e" mnemonic and runs
// the dialog. QTRY_COMPARE waits for that run.
void TestFileTypeWindow::altEPressesTheButton() {
    m_db->exec("INSERT INTO filetype (filetypename, exename) VALUES ('Word', ?)", {WordPath});
    open();
    QTRY_COMPARE(QApplication::focusWidget(), m_grid);
    FileDialog::setNextFileName(QStringLiteral("/opt/new.exe"));
    press(Qt::Key_E, Qt::AltModifier);
    QTRY_COMPARE(FileDialog::executeCount(), 1);
    QCOMPARE(m_path->text(), QStringLiteral("/opt/new.exe"));
}

// The grid's only column and the name box are bound to the same field. Typing in the grid and
// pressing Return shows in the box, and editing the box and pressing Tab shows in the grid.
void TestFileTypeWindow::gridAndNameBoxEditTheSameField() {
    m_db->exec(
        "INSERT INTO filetype (filetypename, exename) VALUES ('Word', ?), ('Excel', "
        "'/opt/excel.exe')",
        {WordPath});
    open();
    QTRY_COMPARE(QApplication::focusWidget(), m_grid);
    type(QStringLiteral("文書"));
    press(Qt::Key_Return);
    QCOMPARE(m_name->text(), QStringLiteral("文書"));

    QTest::mouseClick(m_name, Qt::LeftButton);
    press(Qt::Key_End);
    type(QStringLiteral("檔"));
    press(Qt::Key_Tab);  // leaving the box writes the field
    QCOMPARE(m_grid->model()->index(0, 0).data().toString(), QStringLiteral("文書檔"));
    QCOMPARE(m_dt1->State(), DataSetState::Edit);
    // Moving to the next row is what stores the pending edit in the table, as the query after it
    // confirms.
    m_dt1->Next();
    QCOMPARE(m_db->value("SELECT filetypename FROM filetype WHERE filetypeid = 1").toString(),
             QStringLiteral("文書檔"));
}

// With two rows, OK deletes one and Cancel keeps both. The expected count covers both the table
// and the grid.
void TestFileTypeWindow::navigatorDeleteAsksFirst_data() {
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("left");
    QTest::newRow("OK") << true << 1;
    QTest::newRow("Cancel") << false << 2;
}

// The recorder's answer is set before the click, and the recorder keeps the question it was asked
// so the exact text can be compared.
void TestFileTypeWindow::navigatorDeleteAsksFirst() {
    QFETCH(bool, ok);
    QFETCH(int, left);
    m_db->exec(
        "INSERT INTO filetype (filetypename, exename) VALUES ('Word', ?), ('Excel', "
        "'/opt/excel.exe')",
        {WordPath});
    Tfmfiletype* w = open();
    auto* navigator = w->findChild<DbNavigator*>(QStringLiteral("DBNavigator1"));
    m_confirm->answer = ok;
    QTest::mouseClick(navigator->button(RecordCommand::Delete), Qt::LeftButton);
    QCOMPARE(m_confirm->asked, QStringList{QStringLiteral("Delete record?")});
    QCOMPARE(m_db->count("filetype"), left);
    QCOMPARE(m_grid->model()->rowCount(), left);
}

// After a pick the row is in Edit with the new path. Esc in the path box returns the box to the
// field's current value, which is the picked path, not the stored one.
void TestFileTypeWindow::escapeInThePathBoxKeepsThePick() {
    m_db->exec("INSERT INTO filetype (filetypename, exename) VALUES ('Word', ?)", {WordPath});
    open();
    FileDialog::setNextFileName(QStringLiteral("/opt/new.exe"));
    clickButton();
    QTest::mouseClick(m_path, Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), m_path);
    press(Qt::Key_Escape);
    QCOMPARE(m_path->text(), QStringLiteral("/opt/new.exe"));
    QCOMPARE(m_dt1->FieldByName(QStringLiteral("exename"))->AsString(),
             QStringLiteral("/opt/new.exe"));
    QCOMPARE(m_dt1->State(), DataSetState::Edit);

    // Typing, then Esc, goes back to the picked path, not to the stored one.
    type(QStringLiteral("x"));
    press(Qt::Key_Escape);
    QCOMPARE(m_path->text(), QStringLiteral("/opt/new.exe"));
}

// Closing the window while a picked path is only pending does not store it: the table keeps
// WordPath. Host::close returning true means the close went ahead.
void TestFileTypeWindow::closingDropsAPickedPath() {
    m_db->exec("INSERT INTO filetype (filetypename, exename) VALUES ('Word', ?)", {WordPath});
    Tfmfiletype* w = open();
    FileDialog::setNextFileName(QStringLiteral("/opt/new.exe"));
    clickButton();
    QCOMPARE(m_dt1->State(), DataSetState::Edit);
    QVERIFY(Host::close(w));
    QCOMPARE(m_db->value("SELECT exename FROM filetype").toString(), WordPath);
}

// Starts on an empty table. With no row the dialog offers no name and opens in /usr/bin. The
// picked "/opt/office/word" goes into a new row, so the next, cancelled run offers that file and
// its folder. The row is then posted.
void TestFileTypeWindow::dialogStartsAtTheTypesProgram() {
    Tfmfiletype* w = open();
    // No type, no program: the folder of programs.
    FileDialog::setNextFileName(QStringLiteral("/opt/office/word"));
    clickButton();
    QCOMPARE(FileDialog::lastOfferedFileName(), QString());
    QCOMPARE(FileDialog::lastOfferedFolder(), QStringLiteral("/usr/bin"));
    // The new row holds the program now: the dialog starts at it.
    FileDialog::setNextFileName(QString());
    clickButton();
    QCOMPARE(FileDialog::lastOfferedFileName(), QStringLiteral("/opt/office/word"));
    QCOMPARE(FileDialog::lastOfferedFolder(), QStringLiteral("/opt/office"));
    m_dt1->Post();

    // A type without a program starts in the folder of programs again.
    QTRY_COMPARE(QApplication::focusWidget(), m_grid);
    // A second new row has no program, so the dialog falls back to /usr/bin, and the cancel leaves
    // the insert pending.
    press(Qt::Key_Insert);
    FileDialog::setNextFileName(QString());
    clickButton();
    QCOMPARE(FileDialog::lastOfferedFileName(), QString());
    QCOMPARE(FileDialog::lastOfferedFolder(), QStringLiteral("/usr/bin"));
    QCOMPARE(m_dt1->State(), DataSetState::Insert);

    // A new window starts at the program of its first type, the one stored above.
    QVERIFY(Host::close(w));
    open();
    FileDialog::setNextFileName(QString());
    clickButton();
    // The run count is not reset by closing and reopening the window: one run here plus three
    // before makes 4. The reopened window's first row is the one posted above.
    QCOMPARE(FileDialog::executeCount(), 4);
    QCOMPARE(FileDialog::lastOfferedFileName(), QStringLiteral("/opt/office/word"));
    QCOMPARE(FileDialog::lastOfferedFolder(), QStringLiteral("/opt/office"));
}

// Builds a real folder with an executable "viewer", a plain "notes.txt", a non-executable
// "tool.exe" and a subfolder "more". It then drives the real dialog, opened at the current row's
// program.
void TestFileTypeWindow::pickerListsProgramsAndTakesThePathAsChosen() {
    QTemporaryDir root;
    // Writes a one-byte file and, when asked, adds execute permission for the owner and user so
    // that the program filter lists it.
    const auto make = [&](const QString& name, bool executable) {
        QFile file(root.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        if (executable)
            QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner |
                                        QFileDevice::ExeUser));
    };
    make(QStringLiteral("viewer"), true);
    make(QStringLiteral("notes.txt"), false);
    make(QStringLiteral("tool.exe"), false);
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("more")));
    const QString viewer = root.filePath(QStringLiteral("viewer"));
    m_db->exec("INSERT INTO filetype (filetypename, exename) VALUES ('View', ?)", {viewer});
    open();
    QTRY_COMPARE(QApplication::focusWidget(), m_grid);

    QString folder, fileName;
    QStringList filters, programs, everything;
    bool answered = false;
    // The dialog runs its own loop: it is read and answered from inside it, with keys.
    test::answerFileDialog(
        [&] { clickButton(); },
        [&](QFileDialog& dialog) {
            folder = dialog.directory().absolutePath();
            filters = dialog.nameFilters();
            // A dialog is answered, not put away: no minimize or maximize button.
            QVERIFY(!(dialog.windowFlags() & Qt::WindowMinimizeButtonHint));
            QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
            QVERIFY(dialog.windowFlags() & Qt::WindowCloseButtonHint);
            auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
            auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(list && types && name);
            fileName = name->text();
            // Names under the list's root index, sorted so that the order the model fills in plays
            // no part.
            const auto listed = [list] {
                QStringList names;
                const QModelIndex at = list->rootIndex();
                for (int row = 0; row < list->model()->rowCount(at); ++row)
                    names << list->model()->index(row, 0, at).data().toString();
                names.sort();
                return names;
            };
            // The listing fills in after the dialog opens, so it is polled. The first filter lists
            // folders and executables only, so "tool.exe" is left out despite its name.
            QTRY_COMPARE(listed(), (QStringList{"more", "viewer"}));
            programs = listed();
            // "All files", the second entry, lists every file.
            types->setFocus();
            // Down selects the second filter, "All files", and every entry then shows.
            QTest::keyClick(types, Qt::Key_Down);
            QTRY_COMPARE(listed(), (QStringList{"more", "notes.txt", "tool.exe", "viewer"}));
            everything = listed();
            // A name typed without an extension is taken as it is.
            test::enterFileName(dialog, QStringLiteral("new-viewer"));
            answered = true;
        });

    // Guards against the callback never having run, which would leave the values below at their
    // defaults.
    QVERIFY(answered);
    QCOMPARE(folder, root.path());
    QCOMPARE(fileName, QStringLiteral("viewer"));
    QCOMPARE(filters, (QStringList{"exe (*)", "All files (*)"}));
    QCOMPARE(programs, (QStringList{"more", "viewer"}));
    QCOMPARE(everything, (QStringList{"more", "notes.txt", "tool.exe", "viewer"}));
    QCOMPARE(m_dt1->State(), DataSetState::Edit);
    // The path keeps the name exactly as typed, with no extension added, and it stays pending in
    // Edit until posted.
    QCOMPARE(m_path->text(), root.filePath(QStringLiteral("new-viewer")));
    m_dt1->Post();
    QCOMPARE(m_db->value("SELECT exename FROM filetype").toString(),
             root.filePath(QStringLiteral("new-viewer")));
}

// After the restart the table cannot be opened. Opening the window reports exactly one failure,
// yet the window still shows, with an inactive cursor, empty controls and every navigator button
// disabled.
void TestFileTypeWindow::missingDatabase() {
    formtest::restartWithoutRegisterFile(m_db, m_host);
    const int failures = Application::failureCount();

    Tfmfiletype* w = open();
    QCOMPARE(Application::failureCount(), failures + 1);
    QVERIFY(w->isVisible());
    QVERIFY(!m_dt1->Active());
    QCOMPARE(m_grid->model()->rowCount(), 0);
    QVERIFY(m_name->text().isEmpty());
    QVERIFY(m_path->text().isEmpty());
    auto* navigator = w->findChild<DbNavigator*>(QStringLiteral("DBNavigator1"));
    // Each command in kRecordCommands is checked, so no navigator button is left enabled.
    for (RecordCommand b : kRecordCommands) QVERIFY(!navigator->button(b)->isEnabled());

    // The button still shows the dialog, but the chosen file changes nothing, silently.
    FileDialog::setNextFileName(QStringLiteral("/opt/new.exe"));
    clickButton();
    QCOMPARE(FileDialog::executeCount(), 1);
    QVERIFY(!m_dt1->Active());
    QVERIFY(m_path->text().isEmpty());
    // The failure count is unchanged: the pick on an inactive cursor is dropped without a further
    // report.
    QCOMPARE(Application::failureCount(), failures + 1);
    QVERIFY(Host::close(w));
}

PAPER_TEST_MAIN(TestFileTypeWindow)
#include "tst_filetypewindow.moc"
