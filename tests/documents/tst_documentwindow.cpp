/*
 * Drives the document window Tfmpaper through a Qt Test suite that uses a fresh database per test,
 * one temporary folder of fixture files, and hooks that catch error boxes, file dialogs and
 * program starts. init builds and fills the database and shows an MDI area. Each test then calls
 * makeWindow, which adds the window and swaps its launcher's starter for a lambda that records
 * every LaunchCommand and returns m_startSucceeds. cleanup deletes the window and compares the
 * application's failure count and the error-box count with m_failures and m_expectedBoxes, so a
 * test that expects a failure must raise those fields first. main installs the failure handler,
 * catches error boxes, answers save questions with Discard and writes the fixture files before any
 * test runs.
 */
#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/application.h"
#include "app/asksave.h"
#include "app/errorbox.h"
#include "app/filedialog.h"
#include "app/recordcommands.h"
#include "controls/dbedit.h"
#include "controls/dbgrid.h"
#include "controls/dblookupcombobox.h"
#include "controls/dbmemo.h"
#include "cursor/datasource.h"
#include "cursor/tablecursor.h"
#include "cursorkit.h"
#include "documents/documenttree.h"
#include "documents/documentwindow.h"
#include "documents/launcher.h"
#include "documents/treeimages.h"
#include "testdb.h"
#include "widgetkit.h"

using namespace paper;

namespace {

// The folder that stands for "/" in the register's paths: the programs and documents that the
// register names exist below it, so that opening them finds them.
const QTemporaryDir& fixtureRoot() {
    // A function-local static, so one folder serves the whole run: it is made on the first call
    // and, as a QTemporaryDir, removed with its contents when the program exits. The files written
    // by makeFixtureFiles in main and the paths stored by every test's fill all live below it.
    static const QTemporaryDir dir;
    return dir;
}

// Plain concatenation, so the path must begin with "/": for a root R, "/usr/bin/calc" becomes R +
// "/usr/bin/calc". open_data's %R stands for the same R in its expected box texts.
QString at(const QString& path) { return fixtureRoot().path() + path; }

void makeFile(const QString& path, bool executable = false) {
    QFile file(at(path));
    // Creates the missing parent folders first, such as "/srv/my docs" for "a 2.ods"; without them
    // the open below fails and the run aborts.
    QDir().mkpath(QFileInfo(file).absolutePath());
    // qFatal ends the whole run, because the launcher and dialog tests depend on each listed file
    // really existing.
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot make %s", qPrintable(file.fileName()));
    // Programs get a shell first line and documents a short text, so each fixture file is
    // non-empty.
    file.write(executable ? "#!/bin/sh\n" : "text\n");
    file.close();
    // Owner execute bits make the two openers runnable. The "opener not executable" case in
    // open_data points type 1 at b1.txt, which lacks these bits.
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

void makeFixtureFiles() {
    // writer and calc become the openers of types 1 and 2 in fill.
    makeFile(QStringLiteral("/usr/bin/writer"), true);
    makeFile(QStringLiteral("/usr/bin/calc"), true);
    // Names with blanks, shell punctuation and CJK characters check that paths pass through
    // unchanged. No file exists for p3's Windows path or for gone.odt, so the launcher finds
    // neither of them.
    for (const char* document :
         {"/srv/docs/a1.odt", "/srv/my docs/a 2.ods", "/srv/docs/b1.txt", "/srv/docs/p1.txt",
          "/srv/docs/x.odt", "/srv/docs/o.odt", "/srv/docs/p2.txt",
          "/srv/other dir/new; rm -rf ~ $(x).odt", "/srv/報價/設備 報價單 (2024).ods"})
        makeFile(QString::fromUtf8(document));
}

// The register of every test (paths below the fixture's root):
//   總務部 (1): 公文 (1): a1 (type 1), a2 (type 2); 財產 (2): b1 (no type)
//   資訊部 (2): no categories
//   人事部 (3): 規章 (3): p1 (type 3, empty opener), p2 (type 9, no such type), p3 (type 1, a
//   Windows path that no file here has)
// and rows shown nowhere: a document whose depid differs from its category's, and an orphan
// category (department 99) with a document.
void fill(const test::TestDb& db) {
    // The two placeholders bind the absolute openers of types 1 and 2. Type 3 gets an empty
    // exename, which open_data expects to fall back to the default application.
    db.exec(
        "INSERT INTO filetype (filetypeid, filetypename, exename) VALUES "
        "(1, '文書檔', ?), (2, '試算表', ?), (3, '純文字', '')",
        {at("/usr/bin/writer"), at("/usr/bin/calc")});
    // 資訊部 gets no category, so it shows as a department node without children.
    db.exec("INSERT INTO dep (depid, depname) VALUES (1, '總務部'), (2, '資訊部'), (3, '人事部')");
    // Category 4 points at department 99, which has no row, so treeForFixture expects it and its
    // document to be missing from the tree.
    db.exec(
        "INSERT INTO cat (catid, depid, catname) VALUES (1, 1, '公文'), (2, 1, '財產'), "
        "(3, 3, '規章'), (4, 99, '孤兒類別')");
    // The seven placeholders bind, in order, to rows 1–7. Row 5 names department 3 but category 1
    // of department 1, and row 6 belongs to the orphan category; neither appears in the tree. Row
    // 7's type 9 has no filetype row, and row 8 stores a literal path outside the fixture root.
    db.exec(
        "INSERT INTO file (fileid, depid, catid, fileno, filename, filetypeid, filepath) VALUES "
        "(1, 1, 1, 'A-1', 'a1', 1, ?),"
        "(2, 1, 1, 'A-2', 'a2', 2, ?),"
        "(3, 1, 2, 'B-1', 'b1', NULL, ?),"
        "(4, 3, 3, 'P-1', 'p1', 3, ?),"
        "(5, 3, 1, 'X-1', 'mismatch', 1, ?),"
        "(6, 99, 4, 'O-1', 'orphan', 1, ?),"
        "(7, 3, 3, 'P-2', 'p2', 9, ?),"
        "(8, 3, 3, 'P-3', 'p3', 1, 'D:\\docs\\p3.doc')",
        {at("/srv/docs/a1.odt"), at("/srv/my docs/a 2.ods"), at("/srv/docs/b1.txt"),
         at("/srv/docs/p1.txt"), at("/srv/docs/x.odt"), at("/srv/docs/o.odt"),
         at("/srv/docs/p2.txt")});
}

// Renders one node as an indented text line, two spaces per depth, built from its caption, the
// fields of its record and its two image indexes. It dereferences the optional from recordOf, so
// it relies on every node of the tree having a record.
QString describe(const DocumentTree* tree, const QModelIndex& node, int depth) {
    const std::optional<tp> r = tree->recordOf(node);
    // An invalid QVariant prints as "unassigned"; anything else prints as its type name followed
    // by the quoted value. A department id of 1 held as a string therefore reads "QString'1'",
    // which the expected lines of treeForFixture rely on.
    const auto variant = [](const QVariant& v) {
        if (!v.isValid()) return QStringLiteral("unassigned");
        return QStringLiteral("%1'%2'").arg(QString::fromLatin1(v.typeName()), v.toString());
    };
    // The chained arg calls each fill the lowest remaining markers. The first fills %1 and %2, the
    // int level fills %3, the four strings fill %4–%7, and the two ints fill %8 and %9. Node a1 at
    // depth 2 thus gives "    a1 [file 3 file id=QString'1' parentid=QString'1' name=a1] image
    // 2/2".
    return QString(depth * 2, QLatin1Char(' ')) +
           QStringLiteral("%1 [%2 %3 %4 id=%5 parentid=%6 name=%7] image %8/%9")
               .arg(node.data().toString(), r->kind)
               .arg(r->level)
               .arg(r->tablename, variant(r->id), variant(r->parentid), r->name)
               .arg(tree->imageIndex(node))
               .arg(tree->selectedIndex(node));
}

// Pre-order recursion over column 0: each node's line is followed by the lines of its children,
// one depth deeper. This matches the top-down order of the expected list in treeForFixture.
void dump(const DocumentTree* tree, const QModelIndex& parent, int depth, QStringList& lines) {
    for (int row = 0; row < tree->model()->rowCount(parent); ++row) {
        const QModelIndex node = tree->model()->index(row, 0, parent);
        lines << describe(tree, node, depth);
        dump(tree, node, depth + 1, lines);
    }
}

// A case of the Open button: the node clicked, after a change to the register, and what the
// window was asked to start or the box the launcher showed.
struct OpenCase {
    QStringList clicked = {};
    // Skipped when empty; otherwise run with at(value) as its single bound value.
    QString sql = {};           // run before the window opens, with the one value:
    QString value = {};         // a path below the fixture's root
    bool startSucceeds = true;  // what the starter answers
    // Whether the starter must have been called exactly once; false expects no call at all.
    bool starts = false;
    // Chooses which half of the recorded command is checked: kind DefaultApplication with url, or
    // kind Program with program, arguments and workingDirectory.
    bool defaultApplication = false;
    QString program = {};  // below the fixture's root
    QStringList arguments = {};
    // The expected working directory, given with its trailing slash, as the launcher is expected
    // to pass it.
    QString folder = {};  // below the fixture's root
    QString url = {};     // the file below the fixture's root
    // An empty text expects no error box. Otherwise it is the box's exact text, with each %R
    // replaced by the fixture root before the comparison.
    QString box = {};     // %R: the fixture's root
};

}  // namespace

// Registers OpenCase with the meta-type system, so QTest::addColumn<OpenCase> and QFETCH can carry
// a whole case in one column.
Q_DECLARE_METATYPE(OpenCase)

using test::preOrder;
using test::typeText;

// Each private slot is a test function; QtTest runs every slot ending in _data first to build the
// rows of its namesake, and init and cleanup around each test or row.
class TestDocumentWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void components();
    void tabOrder();
    void treeForFixture();
    void treeNodesAreCollapsedAndNothingSelected();
    void cursorsAfterRebuildWithoutNode_data();
    void cursorsAfterRebuildWithoutNode();
    void failedRebuildKeepsNodesAndResumesControls();
    void createWithoutDatabaseFile();
    void rebuildFindsNodeAgain_data();
    void rebuildFindsNodeAgain();
    void rebuildForDeletedRowSelectsNothing();
    void clickPositions_data();
    void clickPositions();
    void clickCategoryAfterDepartmentReopensDocuments();
    void clickSameCategoryKeepsDocument();
    void clickOnEmptySpacePositionsAgain();
    void clickOnEmptyTreeDoesNothing();
    void keyboardSelectionDoesNotPosition();
    void postAfterKeyboardSelectionPositionsForIt();
    void postWithoutSelection();
    void postNewDocumentUnderSelectedCategory();
    void deleteSelects_data();
    void deleteSelects();
    void pendingEditThenClickOnAnotherCategory_data();
    void pendingEditThenClickOnAnotherCategory();
    void pendingEditThenClickOnDepartmentDiscards();
    void failedPostKeepsEditAndTree();
    void browse_data();
    void browse();
    void browseOffersLastChosenFile();
    void browseOnEmptyCategoryStartsNewDocument();
    void browseStartsAtTheCurrentDocument_data();
    void browseStartsAtTheCurrentDocument();
    void browseTakesANewFileName();
    void buttonsKeepTheNewRowOfFrameInsert_data();
    void buttonsKeepTheNewRowOfFrameInsert();
    void open_data();
    void open();
    void openAfterListBrowsedUsesDocumentType();
    void openWithoutCurrentDocumentDoesNothing();
    void openUsesPendingBrowsedPath();
    void lookupBoxKeepsTypeCursorOnDocumentType();
    void newDocumentKeptWhenTheFocusMovesIntoItsPane_data();
    void newDocumentKeptWhenTheFocusMovesIntoItsPane();
    void captionEditChangesOnlyDisplay();
    void closeDiscardsPendingEdit();
    void wholeScenario();

private:
    void makeWindow();
    // Looks the tree up by object name on each call instead of caching it, so every helper sees
    // the window that the current test made.
    DocumentTree* tree() const { return m_window->findChild<DocumentTree*>("tv"); }
    TableCursor* cursor(const char* name) const {
        return m_window->findChild<TableCursor*>(QString::fromLatin1(name));
    }
    // Returns the text of field in the current row of the named cursor, as test::currentText reads
    // it; the tests compare it with "" where no row is expected.
    QString current(const char* cursorName, const char* field) const {
        return test::currentText(*cursor(cursorName), field);
    }
    // Resolves a caption path from the top level down. The tests use an invalid result to show
    // that a node is gone, as rebuildForDeletedRowSelectsNothing does for a2.
    QModelIndex node(const QStringList& captions) const;
    int childCount(const QModelIndex& node) const { return tree()->model()->rowCount(node); }
    QModelIndex child(const QModelIndex& node, int row) const {
        return tree()->model()->index(row, 0, node);
    }
    void click(const QModelIndex& node);
    void clickEmptySpace();
    std::optional<tp> selectedRecord() const { return tree()->recordOf(tree()->selectedNode()); }
    QStringList expandedCaptions() const;

    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<QMdiArea> m_area;
    // A QPointer becomes null once the window is destroyed. closeDiscardsPendingEdit waits for
    // exactly that, and cleanup's delete then deletes null, which does nothing.
    QPointer<Tfmpaper> m_window;
    // Every command the window asked its launcher to start, in order; init clears it before each
    // test.
    QList<LaunchCommand> m_started;
    bool m_startSucceeds = true;
    // The number of error boxes cleanup expects; a test raises it before the window's failure
    // surfaces.
    int m_expectedBoxes = 0;
    // The application's failure count at init. A test that expects a failure checks the count rose
    // by one and stores the new value, so cleanup compares against it.
    int m_failures = 0;
    QString m_extraSql;
};

void TestDocumentWindow::init() {
    // A new database per test, so no test sees the rows another one changed, deleted or added.
    m_db = std::make_unique<test::TestDb>();
    fill(*m_db);
    m_started.clear();
    m_startSucceeds = true;
    m_expectedBoxes = 0;
    // Resets the box counter and queued dialog answer, so each test starts with zero boxes and no
    // preset file name.
    ErrorBoxHook::reset();
    FileDialog::clearNextFileName();
    m_failures = Application::failureCount();
    m_area = std::make_unique<QMdiArea>();
    m_area->resize(1000, 700);
    // Fails init unless the area is shown and active; focus and keyboard tests such as tabOrder
    // need an active window.
    QVERIFY(test::showActive(*m_area));
}

void TestDocumentWindow::makeWindow() {
    // The window is made per test, after any SQL the test ran, because building it reads the
    // register and positions the cursors.
    m_window = test::addChildWindow<Tfmpaper>(m_area.get());
    // Replaces the launcher's starter, so no real program is started: the lambda records the
    // command and returns the answer the test chose through m_startSucceeds.
    m_window->launcher().setStarter([this](const LaunchCommand& c) {
        m_started << c;
        return m_startSucceeds;
    });
}

void TestDocumentWindow::cleanup() {
    // The window goes before the area and the database. Deleting through the QPointer does nothing
    // if the window already closed itself.
    delete m_window;
    m_area.reset();
    m_db.reset();
    // Drops a dialog answer left unused by the test, so it cannot answer a dialog in the next
    // test.
    FileDialog::clearNextFileName();
    // No failure may have reached the application's handler unnoticed, nor a box the user.
    QCOMPARE(Application::failureCount(), m_failures);
    QCOMPARE(ErrorBoxHook::count(), m_expectedBoxes);
}

QModelIndex TestDocumentWindow::node(const QStringList& captions) const {
    // Delegates to test::itemAt on the tree's model.
    return test::itemAt(tree()->model(), captions);
}

void TestDocumentWindow::click(const QModelIndex& node) {
    // The user opens the nodes above first; opening positions nothing.
    test::clickItem(tree(), node);
}

void TestDocumentWindow::clickEmptySpace() {
    QWidget* viewport = tree()->viewport();
    // Centred horizontally, four pixels above the viewport's bottom edge. This lies below all rows
    // as long as the 700-pixel area leaves room under the expanded nodes.
    const QPoint below(viewport->width() / 2, viewport->height() - 4);
    // Fails the test rather than clicking a row by accident, if a row ever reaches down to that
    // point.
    QVERIFY(!tree()->indexAt(below).isValid());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, below);
}

QStringList TestDocumentWindow::expandedCaptions() const {
    QStringList result;
    // Walks every index in pre-order and keeps the captions of the expanded ones, so the result
    // lists open nodes top-down.
    for (const QModelIndex& index : preOrder(tree()->model()))
        if (tree()->isExpanded(index)) result << index.data().toString();
    return result;
}

// ---------------------------------------------------------------- layout

void TestDocumentWindow::components() {
    // Builds the window on the fixture and then checks the declared layout, links and properties
    // one group at a time.
    makeWindow();
    QCOMPARE(m_window->windowTitle(), QStringLiteral("文件管理"));
    // A new window opens maximized inside the MDI area.
    QVERIFY(m_window->isMaximized());

    // Every declared component must exist under its object name; QVERIFY2 prints the name that is
    // missing.
    for (const char* name :
         {"Panel1",  "tv",         "Splitter1",   "ScrollBox1",  "DBGrid1",     "Splitter2",
          "dt311",   "Label1",     "Label2",      "Label3",      "Label4",      "Label5",
          "ed1",     "ed2",        "ed4",         "DBEdit1",     "Button2",     "ed7",
          "Button1", "ImageList1", "DataSource1", "DataSource2", "DataSource3", "DataSource4",
          "dt1",     "dt2",        "dt3",         "dt4",         "OpenDialog1", "ActionList1",
          "acrun"})
        QVERIFY2(m_window->findChild<QObject*>(QString::fromLatin1(name)), name);

    DocumentTree* tv = tree();
    QCOMPARE(tv->indentation(), 19);
    QVERIFY(tv->rootIsDecorated());
    QVERIFY(tv->itemsExpandable());
    QVERIFY(!tv->isSortingEnabled());
    // EditKeyPressed enables caption editing with F2, which captionEditChangesOnlyDisplay uses.
    QVERIFY(tv->editTriggers() & QAbstractItemView::EditKeyPressed);
    QCOMPARE(tv->palette().color(QPalette::Base), QColor(Qt::white));
    QVERIFY(tv->font().families().contains(QStringLiteral("細明體")));
    QCOMPARE(tv->font().pixelSize(), 16);

    auto* panel = m_window->findChild<QWidget*>("Panel1");
    QCOMPARE(panel->width(), 169);
    auto* splitter = m_window->findChild<QSplitter*>("Splitter1");
    QCOMPARE(splitter->handleWidth(), 7);
    auto* splitter2 = m_window->findChild<QSplitter*>("Splitter2");
    QCOMPARE(splitter2->handleWidth(), 7);
    QCOMPARE(splitter2->orientation(), Qt::Vertical);
    // handle(1) is the handle between a splitter's two panes; index 0 is never shown by QSplitter.
    QCOMPARE(splitter2->handle(1)->cursor().shape(), Qt::SplitVCursor);
    for (QSplitter* s : {splitter, splitter2}) {
        // Grabs the handle's picture and samples its centre pixel, so the handle's grey colour is
        // checked as it is drawn.
        const QImage handle = s->handle(1)->grab().toImage();
        QCOMPARE(handle.pixelColor(handle.width() / 2, handle.height() / 2),
                 QColor(0xC0, 0xC0, 0xC0));
    }
    // Dragging Splitter1 resizes the tree's panel.
    QSplitterHandle* handle = splitter->handle(1);
    // The drag starts from the handle's centre and ends 60 pixels to the right, so the panel grows
    // from 169 to 229 pixels.
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(60, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(60, 0));
    QCOMPARE(panel->width(), 229);

    auto* grid = m_window->findChild<DbGrid*>("DBGrid1");
    // The grid shows the documents through DataSource3 with two columns, number and name, under
    // the captions checked below.
    QCOMPARE(grid->height(), 96);
    QCOMPARE(grid->dataSource(), m_window->findChild<DataSource*>("DataSource3"));
    QCOMPARE(grid->columns().size(), 2);
    QCOMPARE(grid->columns().at(0).fieldName, QStringLiteral("fileno"));
    QCOMPARE(grid->columns().at(0).width, 117);
    QCOMPARE(grid->columns().at(1).fieldName, QStringLiteral("filename"));
    QCOMPARE(grid->columns().at(1).width, 97);
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("文件編號"));
    QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("檔案名稱"));

    const QList<std::pair<const char*, QString>> labels = {{"Label1", QStringLiteral("文件編號")},
                                                           {"Label2", QStringLiteral("檔案名稱")},
                                                           {"Label3", QStringLiteral("文件類型")},
                                                           {"Label4", QStringLiteral("檔案路徑")},
                                                           {"Label5", QStringLiteral("備註")}};
    for (const auto& [name, text] : labels) {
        auto* label = m_window->findChild<QLabel*>(name);
        QCOMPARE(label->text(), text);
        // All five labels share one size, 73×16.
        QCOMPARE(label->size(), QSize(73, 16));
    }
    // Geometries are relative to each widget's parent in the detail pane.
    const QList<std::pair<const char*, QRect>> places = {
        {"ed1", QRect(99, 14, 188, 24)},      {"ed2", QRect(99, 46, 188, 24)},
        {"ed4", QRect(99, 77, 188, 24)},      {"DBEdit1", QRect(99, 110, 430, 24)},
        {"Button2", QRect(544, 112, 25, 25)}, {"ed7", QRect(99, 155, 334, 199)},
        {"Button1", QRect(304, 8, 113, 33)}};
    for (const auto& [name, place] : places)
        QCOMPARE(m_window->findChild<QWidget*>(name)->geometry(), place);

    auto* ed1 = m_window->findChild<DbEdit*>("ed1");
    QVERIFY(ed1->field());
    QCOMPARE(ed1->field()->FieldName(), QStringLiteral("fileno"));
    // After the build, ed1 shows P-3 because the walk over the register leaves the document cursor
    // on the last document, p3.
    QCOMPARE(ed1->text(), QStringLiteral("P-3"));
    QCOMPARE(m_window->findChild<DbEdit*>("ed2")->field()->FieldName(), QStringLiteral("filename"));
    QCOMPARE(m_window->findChild<DbEdit*>("DBEdit1")->field()->FieldName(),
             QStringLiteral("filepath"));
    QCOMPARE(m_window->findChild<DbMemo*>("ed7")->field()->FieldName(), QStringLiteral("filememo"));
    auto* ed4 = m_window->findChild<DbLookupComboBox*>("ed4");
    QCOMPARE(ed4->dataField(), QStringLiteral("filetypeid"));
    QCOMPARE(ed4->listSource(), m_window->findChild<DataSource*>("DataSource4"));
    QCOMPARE(ed4->listField(), QStringLiteral("filetypename"));
    QCOMPARE(ed4->keyField(), QStringLiteral("filetypeid"));
    QCOMPARE(ed4->maxVisibleItems(), 7);
    QCOMPARE(m_window->findChild<QPushButton*>("Button1")->text(), QStringLiteral("開啟檔案"));
    QCOMPARE(m_window->findChild<QPushButton*>("Button2")->text(), QStringLiteral("..."));
    auto* acrun = m_window->findChild<QAction*>("acrun");
    QCOMPARE(acrun->text(), QStringLiteral("開啟檔案"));
    QVERIFY(acrun->shortcut().isEmpty());
    QCOMPARE(acrun->parent(), m_window->findChild<QObject*>("ActionList1"));

    // The cursors as declared: links, order and the fields' widths.
    TableCursor* dt3 = cursor("dt3");
    QCOMPARE(dt3->TableName(), QStringLiteral("file"));
    // dt3 follows DataSource2 through depid and catid, so it holds only the documents of the
    // current category; an Append fills both fields from the master row.
    QCOMPARE(dt3->MasterFields(), QStringLiteral("depid;catid"));
    QCOMPARE(dt3->IndexFieldNames(), QStringLiteral("depid;catid"));
    QCOMPARE(dt3->MasterSource(), m_window->findChild<DataSource*>("DataSource2"));
    QCOMPARE(dt3->cursorType(), CursorType::Static);
    // filepath is 255 characters wide, the limit that browse_data tests with 255 and 256
    // characters.
    QCOMPARE(dt3->FieldByName("filepath")->Size(), 255);
    QCOMPARE(dt3->FieldByName("filename")->DisplayWidth(), 100);
    QVERIFY(dt3->FieldByName("fileid")->ReadOnly());
    QStringList dt3Fields;
    for (Field* f : dt3->Fields()) dt3Fields << f->FieldName();
    // Field order is part of the declaration and is compared as a whole list.
    QCOMPARE(dt3Fields, QStringList({"depid", "catid", "fileid", "fileno", "filename", "filememo",
                                     "filetypeid", "createday", "editday", "bmp", "filepath"}));
    QCOMPARE(cursor("dt2")->MasterSource(), m_window->findChild<DataSource*>("DataSource1"));
    QCOMPARE(cursor("dt2")->MasterFields(), QStringLiteral("depid"));
    // dt4 is active once the window's creation has run to its end;
    // failedRebuildKeepsNodesAndResumesControls shows it stays closed when the creation stops
    // early.
    QVERIFY(cursor("dt4")->Active());
    QVERIFY(cursor("dt4")->FieldByName("filetypeid")->ReadOnly());

    // ImageList1: four 16×16 pictures.
    for (int i = 0; i < TreeImages::Count; ++i) {
        const QIcon icon = TreeImages::icon(i);
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.pixmap(QSize(16, 16)).size(), QSize(16, 16));
    }
    // The index just past the last picture gives a null icon.
    QVERIFY(TreeImages::icon(4).isNull());
}

void TestDocumentWindow::tabOrder() {
    makeWindow();
    QStringList order;
    QWidget* start = m_window->findChild<QWidget*>("ed1");
    start->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), start);
    // Records the focused widget before each of seven Tab presses, starting at ed1. The expected
    // order differs from the layout, with ed7 before ed4 and Button1 before DBEdit1.
    for (int i = 0; i < 7; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order, QStringList({"ed1", "ed2", "ed7", "ed4", "Button1", "DBEdit1", "Button2"}));

    // The tree comes before the grid, the grid before the detail pane.
    tree()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), tree());
    QTest::keyClick(tree(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("DBGrid1"));
}

// ---------------------------------------------------------------- the tree

void TestDocumentWindow::treeForFixture() {
    // Dumps the whole tree of the fixture and compares it line by line with the expected text.
    makeWindow();
    QStringList lines;
    dump(tree(), QModelIndex(), 0, lines);
    // Only departments 1–3 appear, each category only under its own department, and documents
    // under their category in fileid order. Types 1 and 2 give images 2 and 1. No type, type 3
    // with an empty opener, and the missing type 9 all give image 0. Departments carry level 1 and
    // an unassigned parentid.
    const QStringList expected = {
        "總務部 [dep 1 dep id=QString'1' parentid=unassigned name=總務部] image 0/0",
        "  公文 [cat 2 cat id=QString'1' parentid=QString'1' name=公文] image 0/0",
        "    a1 [file 3 file id=QString'1' parentid=QString'1' name=a1] image 2/2",
        "    a2 [file 3 file id=QString'2' parentid=QString'1' name=a2] image 1/1",
        "  財產 [cat 2 cat id=QString'2' parentid=QString'1' name=財產] image 0/0",
        "    b1 [file 3 file id=QString'3' parentid=QString'2' name=b1] image 0/0",
        "資訊部 [dep 1 dep id=QString'2' parentid=unassigned name=資訊部] image 0/0",
        "人事部 [dep 1 dep id=QString'3' parentid=unassigned name=人事部] image 0/0",
        "  規章 [cat 2 cat id=QString'3' parentid=QString'3' name=規章] image 0/0",
        "    p1 [file 3 file id=QString'4' parentid=QString'3' name=p1] image 0/0",
        "    p2 [file 3 file id=QString'7' parentid=QString'3' name=p2] image 0/0",
        "    p3 [file 3 file id=QString'8' parentid=QString'3' name=p3] image 2/2",
    };
    QCOMPARE(lines, expected);

    // What a node shows: the caption and the picture of its image.
    const QIcon shown = node({"總務部", "公文", "a1"}).data(Qt::DecorationRole).value<QIcon>();
    QCOMPARE(shown.pixmap(16, 16).toImage(), TreeImages::icon(2).pixmap(16, 16).toImage());
    QVERIFY(shown.pixmap(16, 16).toImage() != TreeImages::icon(0).pixmap(16, 16).toImage());
}

void TestDocumentWindow::treeNodesAreCollapsedAndNothingSelected() {
    // A fresh window has nothing expanded and nothing selected, in the tree's own state and in the
    // selection model.
    makeWindow();
    QCOMPARE(expandedCaptions(), QStringList());
    QVERIFY(!tree()->selectedNode().isValid());
    QVERIFY(tree()->selectionModel()->selectedIndexes().isEmpty());
}

void TestDocumentWindow::cursorsAfterRebuildWithoutNode_data() {
    // Each row gives SQL to run before the window opens, the names the cursors dt1, dt2 and dt3
    // then show, and the number of documents dt3 holds.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("dep");
    QTest::addColumn<QString>("cat");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("documents");

    // The walk over the fixture ends on 人事部, 規章 and its three documents, with p3 current.
    QTest::newRow("fixture") << ""
                             << "人事部"
                             << "規章"
                             << "p3" << 3;
    // A last department without categories leaves dt2 and dt3 with no row, so all their names read
    // empty.
    QTest::newRow("last department without categories")
        << "INSERT INTO dep (depid, depname) VALUES (4, '空部門')"
        << "空部門"
        << ""
        << "" << 0;
    QTest::newRow("last category without documents")
        << "INSERT INTO cat (catid, depid, catname) VALUES (5, 3, '訓練')"
        << "人事部"
        << "訓練"
        << "" << 0;
    // With no departments, every cursor is empty and the tree has no top-level node.
    QTest::newRow("empty register") << "DELETE FROM dep"
                                    << ""
                                    << ""
                                    << "" << 0;
}

void TestDocumentWindow::cursorsAfterRebuildWithoutNode() {
    QFETCH(QString, sql);
    QFETCH(QString, dep);
    QFETCH(QString, cat);
    QFETCH(QString, file);
    QFETCH(int, documents);
    // The SQL runs before makeWindow, so the window's first build already sees the change.
    if (!sql.isEmpty()) m_db->exec(sql);
    makeWindow();

    QCOMPARE(current("dt1", "depname"), dep);
    QCOMPARE(current("dt2", "catname"), cat);
    QCOMPARE(current("dt3", "filename"), file);
    QVERIFY(cursor("dt3")->Active());
    QCOMPARE(cursor("dt3")->RecordCount(), documents);
    // Eof is true while the current row is still the last one: the walk's last Next hit the end of
    // dt1 and dt3 and left them on their final rows.
    QVERIFY(cursor("dt1")->Eof());
    QVERIFY(cursor("dt3")->Eof());
    QVERIFY(!tree()->selectedNode().isValid());
    // The grid and the detail pane show where the walk left the documents.
    QCOMPARE(m_window->findChild<DbEdit*>("ed2")->text(), file);
    QCOMPARE(m_window->findChild<DbGrid*>("DBGrid1")->model()->rowCount(), documents);
    if (sql == "DELETE FROM dep") QCOMPARE(tree()->model()->rowCount(), 0);
}

void TestDocumentWindow::failedRebuildKeepsNodesAndResumesControls() {
    // A type that is not a number cannot be read as one: the walk stops at that document.
    m_db->exec(
        "INSERT INTO file (fileid, depid, catid, filename, filetypeid) "
        "VALUES (9, 1, 2, 'bad', 'abc')");
    makeWindow();
    // Exactly one failure reached the application's handler. The new count becomes the baseline,
    // so cleanup does not count it again.
    QCOMPARE(Application::failureCount(), m_failures + 1);
    m_failures = Application::failureCount();
    m_expectedBoxes = 1;  // the user is told

    QStringList captions;
    for (const QModelIndex& index : preOrder(tree()->model())) captions << index.data().toString();
    // Nodes built before the failing document stay, up to and including 'bad'; 資訊部 and 人事部 are
    // never reached.
    QCOMPARE(captions, QStringList({"總務部", "公文", "a1", "a2", "財產", "b1", "bad"}));
    TableCursor* dt3 = cursor("dt3");
    // Controls are enabled again although the walk threw partway.
    QVERIFY(!dt3->ControlsDisabled());
    // The rest of FormCreate did not run.
    QVERIFY(!cursor("dt4")->Active());
    QVERIFY(!m_window->isMaximized());
    // The controls show where the walk stopped.
    QCOMPARE(current("dt3", "filename"), QStringLiteral("bad"));
    QCOMPARE(m_window->findChild<DbEdit*>("ed2")->text(), QStringLiteral("bad"));
    // The grid holds the two documents of 財產, b1 and bad.
    QCOMPARE(m_window->findChild<DbGrid*>("DBGrid1")->model()->rowCount(), 2);

    // A later rebuild that fails before the walk leaves an empty tree and working controls.
    m_db->exec("ALTER TABLE file RENAME TO file_moved");
    QVERIFY_THROWS_EXCEPTION(std::exception, m_window->LoadTree(QModelIndex()));
    QCOMPARE(tree()->model()->rowCount(), 0);
    QVERIFY(!dt3->Active());
    QVERIFY(!dt3->ControlsDisabled());
    QCOMPARE(m_window->findChild<DbGrid*>("DBGrid1")->model()->rowCount(), 0);
    QCOMPARE(m_window->findChild<DbEdit*>("ed2")->text(), QString());
}

void TestDocumentWindow::createWithoutDatabaseFile() {
    m_db.reset();
    // A database built with false, on which none of the window's cursors can open.
    m_db = std::make_unique<test::TestDb>(false);
    makeWindow();
    QCOMPARE(Application::failureCount(), m_failures + 1);
    m_failures = Application::failureCount();
    // One box for the window, though none of its four cursors can open.
    m_expectedBoxes = 1;
    // Only the start of the box text is fixed; the rest is printed when the check fails.
    QVERIFY2(ErrorBoxHook::lastText().startsWith(QStringLiteral("無法開啟資料庫。")),
             qPrintable(ErrorBoxHook::lastText()));
    QVERIFY(m_window->isVisible());
    QCOMPARE(tree()->model()->rowCount(), 0);
    for (const char* name : {"dt1", "dt2", "dt3", "dt4"}) QVERIFY2(!cursor(name)->Active(), name);
    QVERIFY(!cursor("dt3")->ControlsDisabled());
    // The buttons do nothing without documents.
    QTest::mouseClick(m_window->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    FileDialog::setNextFileName("/srv/x.odt");
    QTest::mouseClick(m_window->findChild<QPushButton*>("Button2"), Qt::LeftButton);
    QCOMPARE(m_started.size(), 0);
    QCOMPARE(Application::failureCount(), m_failures);
}

void TestDocumentWindow::rebuildFindsNodeAgain_data() {
    // Each row names a node to rebuild around and the state expected afterwards: whether dt3 is
    // open, the names the three cursors show, and which nodes stay expanded.
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<bool>("documentsOpen");
    QTest::addColumn<QString>("dep");
    QTest::addColumn<QString>("cat");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expanded");

    // Rebuilding around a department selects it but closes the documents, leaving dt1 and dt2
    // where the walk ended.
    QTest::newRow("department") << QStringList{"總務部"} << false << "人事部"
                                << "規章"
                                << "" << QStringList{};
    QTest::newRow("category") << QStringList{"總務部", "財產"} << true << "總務部"
                              << "財產"
                              << "b1" << QStringList{"總務部"};
    QTest::newRow("document") << QStringList{"總務部", "公文", "a2"} << true << "總務部"
                              << "公文"
                              << "a2" << QStringList{"總務部", "公文"};
    // 人事部 has depid 3 and 規章 has catid 3, so finding the node again must compare its kind as well
    // as its id.
    QTest::newRow("department with the id of a category")
        << QStringList{"人事部"} << false << "人事部"
        << "規章"
        << "" << QStringList{};
}

void TestDocumentWindow::rebuildFindsNodeAgain() {
    QFETCH(QStringList, path);
    QFETCH(bool, documentsOpen);
    QFETCH(QString, dep);
    QFETCH(QString, cat);
    QFETCH(QString, file);
    QFETCH(QStringList, expanded);
    makeWindow();
    // Other nodes opened by the user close with the rebuild.
    tree()->expand(node({"人事部"}));
    tree()->expand(node({"人事部", "規章"}));

    const QModelIndex old = node(path);
    QVERIFY(old.isValid());
    // The record is copied before LoadTree, because the old index belongs to the model that the
    // rebuild resets.
    const tp key = *tree()->recordOf(old);
    m_window->LoadTree(old);

    const std::optional<tp> selected = selectedRecord();
    QVERIFY(selected);
    // Kind, id and parentid together identify the node found again after the rebuild.
    QCOMPARE(selected->kind, key.kind);
    QCOMPARE(selected->id, key.id);
    QCOMPARE(selected->parentid, key.parentid);
    QCOMPARE(tree()->selectedNode().data().toString(), path.last());
    QCOMPARE(expandedCaptions(), expanded);
    QCOMPARE(cursor("dt3")->Active(), documentsOpen);
    QCOMPARE(current("dt1", "depname"), dep);
    QCOMPARE(current("dt2", "catname"), cat);
    QCOMPARE(current("dt3", "filename"), file);
    QCOMPARE(m_window->findChild<DbEdit*>("ed2")->text(), file);
}

void TestDocumentWindow::rebuildForDeletedRowSelectsNothing() {
    makeWindow();
    const QModelIndex a2 = node({"總務部", "公文", "a2"});
    m_db->exec("DELETE FROM file WHERE fileid = 2");
    // The index passed in names a row deleted from the database, so the rebuild finds no node for
    // it.
    m_window->LoadTree(a2);
    QVERIFY(!tree()->selectedNode().isValid());
    QVERIFY(!node({"總務部", "公文", "a2"}).isValid());
    QCOMPARE(childCount(node({"總務部", "公文"})), 1);
    // The cursors stay where the walk left them.
    QCOMPARE(current("dt2", "catname"), QStringLiteral("規章"));
    QCOMPARE(current("dt3", "filename"), QStringLiteral("p3"));
}

// ---------------------------------------------------------------- clicks

void TestDocumentWindow::clickPositions_data() {
    // Each row gives the node to click and the state expected afterwards: dt3's activity, the
    // cursors' names and the name shown in ed2.
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<bool>("documentsOpen");
    QTest::addColumn<QString>("dep");
    QTest::addColumn<QString>("cat");
    QTest::addColumn<QString>("file");

    // A department click closes the documents and leaves dt1 and dt2 on 人事部 and 規章, where the
    // build left them.
    QTest::newRow("department") << QStringList{"總務部"} << false << "人事部"
                                << "規章"
                                << "";
    QTest::newRow("first category") << QStringList{"總務部", "公文"} << true << "總務部"
                                    << "公文"
                                    << "a1";
    QTest::newRow("second category") << QStringList{"總務部", "財產"} << true << "總務部"
                                     << "財產"
                                     << "b1";
    QTest::newRow("document") << QStringList{"總務部", "公文", "a2"} << true << "總務部"
                              << "公文"
                              << "a2";
    // Right after the build, dt2 is already on 規章 and dt3 on p3; clicking p2 still moves dt3 to
    // p2.
    QTest::newRow("document of the current category")
        << QStringList{"人事部", "規章", "p2"} << true << "人事部"
        << "規章"
        << "p2";
}

void TestDocumentWindow::clickPositions() {
    QFETCH(QStringList, path);
    QFETCH(bool, documentsOpen);
    QFETCH(QString, dep);
    QFETCH(QString, cat);
    QFETCH(QString, file);
    makeWindow();
    click(node(path));
    QCOMPARE(tree()->selectedNode(), node(path));
    QCOMPARE(cursor("dt3")->Active(), documentsOpen);
    QCOMPARE(current("dt1", "depname"), dep);
    QCOMPARE(current("dt2", "catname"), cat);
    QCOMPARE(current("dt3", "filename"), file);
    QCOMPARE(m_window->findChild<DbEdit*>("ed2")->text(), file);
    // The grid mirrors dt3: its row count equals RecordCount while dt3 is open and is zero when
    // closed.
    QCOMPARE(m_window->findChild<DbGrid*>("DBGrid1")->model()->rowCount(),
             documentsOpen ? cursor("dt3")->RecordCount() : 0);
}

void TestDocumentWindow::clickCategoryAfterDepartmentReopensDocuments() {
    makeWindow();
    // A department closes dt3, and the next category click opens it again on the first document.
    click(node({"總務部"}));
    QVERIFY(!cursor("dt3")->Active());
    click(node({"總務部", "財產"}));
    QVERIFY(cursor("dt3")->Active());
    QCOMPARE(current("dt3", "filename"), QStringLiteral("b1"));
    click(node({"總務部"}));
    // Reopened on the category's first document although the category did not change.
    click(node({"人事部", "規章"}));
    // After this second department click dt2 is still on 規章, yet the next click reopens dt3 on p1,
    // its first document.
    click(node({"總務部"}));
    click(node({"人事部", "規章"}));
    QCOMPARE(current("dt3", "filename"), QStringLiteral("p1"));
}

void TestDocumentWindow::clickSameCategoryKeepsDocument() {
    makeWindow();
    click(node({"總務部", "公文"}));
    // Moves off the first row by hand; a second click on the same category must not reset it.
    cursor("dt3")->Next();
    QCOMPARE(current("dt3", "filename"), QStringLiteral("a2"));
    click(node({"總務部", "公文"}));
    QCOMPARE(current("dt3", "filename"), QStringLiteral("a2"));
    // A document node always starts again from the category's first row.
    click(node({"總務部", "公文", "a2"}));
    QCOMPARE(current("dt3", "filename"), QStringLiteral("a2"));
    // Back on the first row, a click on a2's node moves dt3 to a2 again.
    cursor("dt3")->First();
    click(node({"總務部", "公文", "a2"}));
    QCOMPARE(current("dt3", "filename"), QStringLiteral("a2"));
}

void TestDocumentWindow::clickOnEmptySpacePositionsAgain() {
    makeWindow();
    click(node({"總務部", "公文", "a1"}));
    // Moves dt3 away from the selected node behind the tree's back.
    cursor("dt3")->Next();
    QCOMPARE(current("dt3", "filename"), QStringLiteral("a2"));
    // A click on empty space leaves the selection on a1 and positions the cursors for it again.
    clickEmptySpace();
    QCOMPARE(tree()->selectedNode(), node({"總務部", "公文", "a1"}));
    QCOMPARE(current("dt3", "filename"), QStringLiteral("a1"));

    // Also with a department: the documents close again.
    click(node({"資訊部"}));
    // dt3 is reopened by hand under the selected department; the empty-space click closes it as
    // the department's positioning does.
    cursor("dt3")->Open();
    clickEmptySpace();
    QVERIFY(!cursor("dt3")->Active());
}

void TestDocumentWindow::clickOnEmptyTreeDoesNothing() {
    m_db->exec("DELETE FROM dep");
    makeWindow();
    QCOMPARE(tree()->model()->rowCount(), 0);
    // With no nodes, the empty click selects nothing and leaves dt3 open as the build left it.
    clickEmptySpace();
    QVERIFY(cursor("dt3")->Active());
    QVERIFY(!tree()->selectedNode().isValid());
}

void TestDocumentWindow::keyboardSelectionDoesNotPosition() {
    makeWindow();
    click(node({"總務部", "公文"}));
    // Collapsing 公文 makes the next Down arrow go to 財產 instead of to a1.
    tree()->collapse(node({"總務部", "公文"}));
    tree()->setFocus();
    QTest::keyClick(tree(), Qt::Key_Down);
    QCOMPARE(tree()->selectedNode(), node({"總務部", "財產"}));
    QTest::keyClick(tree(), Qt::Key_Down);
    QCOMPARE(tree()->selectedNode(), node({"資訊部"}));
    // Arrow keys move the selection only; the cursors stay on 公文 and a1, where the last click put
    // them.
    QCOMPARE(current("dt2", "catname"), QStringLiteral("公文"));
    QCOMPARE(current("dt3", "filename"), QStringLiteral("a1"));
    QVERIFY(cursor("dt3")->Active());
    QCOMPARE(m_window->findChild<DbEdit*>("ed2")->text(), QStringLiteral("a1"));
}

void TestDocumentWindow::postAfterKeyboardSelectionPositionsForIt() {
    makeWindow();
    click(node({"總務部", "公文"}));
    tree()->setFocus();
    // Up selects 總務部 without positioning, so dt3 is still on a1 when it is edited.
    QTest::keyClick(tree(), Qt::Key_Up);
    QCOMPARE(tree()->selectedNode(), node({"總務部"}));
    TableCursor* dt3 = cursor("dt3");
    dt3->Edit();
    dt3->FieldByName("fileno")->setAsString("A-1b");
    dt3->Post();
    QCOMPARE(m_db->value("SELECT fileno FROM file WHERE fileid = 1").toString(),
             QStringLiteral("A-1b"));
    // The posted document is the current one, its node selected.
    QCOMPARE(tree()->selectedNode(), node({"總務部", "公文", "a1"}));
    QCOMPARE(current("dt3", "fileno"), QStringLiteral("A-1b"));
}

// ---------------------------------------------------------------- posts and deletes

void TestDocumentWindow::postWithoutSelection() {
    makeWindow();
    TableCursor* dt3 = cursor("dt3");
    // The frame's commands may work on any row; position on a1 without the tree.
    QVERIFY(cursor("dt1")->Locate("depid", 1));
    QVERIFY(cursor("dt2")->Locate("catid", 1));
    QCOMPARE(current("dt3", "filename"), QStringLiteral("a1"));
    dt3->Edit();
    dt3->FieldByName("filename")->setAsString("a1 改");
    dt3->Post();

    QCOMPARE(m_db->value("SELECT filename FROM file WHERE fileid = 1").toString(),
             QStringLiteral("a1 改"));
    // The rebuild after the post shows the new name as a1's caption.
    QCOMPARE(child(node({"總務部", "公文"}), 0).data().toString(), QStringLiteral("a1 改"));
    // On the posted document, its node selected: 開啟檔案 opens the document just saved.
    QCOMPARE(tree()->selectedNode(), node({"總務部", "公文", "a1 改"}));
    QCOMPARE(current("dt2", "catname"), QStringLiteral("公文"));
    QCOMPARE(current("dt3", "filename"), QStringLiteral("a1 改"));
    QCOMPARE(m_window->findChild<DbEdit*>("ed2")->text(), QStringLiteral("a1 改"));
    m_window->acrunExecute();
    QCOMPARE(m_started.size(), 1);
    // The launcher passes only the file name, a1.odt, as the argument; the stored path was not
    // changed.
    QCOMPARE(m_started.first().arguments, QStringList{"a1.odt"});
}

void TestDocumentWindow::postNewDocumentUnderSelectedCategory() {
    makeWindow();
    // The model tester watches every signal of the tree's model and reports inconsistent rows or
    // resets as test failures while the post rebuilds the tree.
    QAbstractItemModelTester tester(tree()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    click(node({"總務部", "財產"}));
    TableCursor* dt3 = cursor("dt3");
    // Appended under 財產, so the master link fills depid 1 and catid 2, which the row read back
    // shows.
    dt3->Append();
    dt3->FieldByName("fileno")->setAsString("B-2");
    dt3->FieldByName("filename")->setAsString("b2");
    dt3->FieldByName("filetypeid")->setAsInteger(2);
    dt3->Post();

    const auto rows = m_db->rows("SELECT depid, catid, filetypeid FROM file WHERE fileno = 'B-2'");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().at(0).toInt(), 1);
    QCOMPARE(rows.first().at(1).toInt(), 2);
    QCOMPARE(rows.first().at(2).toInt(), 2);
    // The new document is a node under the category, selected and current: 開啟檔案 opens
    // it, not the category's first document.
    const QModelIndex added = node({"總務部", "財產", "b2"});
    QVERIFY(added.isValid());
    QCOMPARE(tree()->selectedNode(), added);
    // Type 2 gives picture 1 for the new node, as it does for a2.
    QCOMPARE(tree()->imageIndex(added), 1);
    QCOMPARE(current("dt2", "catname"), QStringLiteral("財產"));
    QCOMPARE(current("dt3", "fileno"), QStringLiteral("B-2"));
    // dt3 holds b1 and the new b2.
    QCOMPARE(dt3->RecordCount(), 2);
}

void TestDocumentWindow::deleteSelects_data() {
    QTest::addColumn<QStringList>("clicked");
    // Every row shown here uses 0, so the deleted row is the one the click or rebuild made
    // current.
    QTest::addColumn<int>("moveDocuments");  // Next() calls on dt3 before the delete
    QTest::addColumn<int>("deletedId");
    QTest::addColumn<QStringList>("selected");  // empty: nothing selected
    QTest::addColumn<bool>("documentsOpen");
    QTest::addColumn<QString>("file");

    // The rows expect the node just before the selected one, in the tree's top-down order, to be
    // selected and positioned after the delete, and no selection when the first node was selected.
    QTest::newRow("selected document: the one before it")
        << QStringList{"總務部", "公文", "a2"} << 0 << 2 << QStringList{"總務部", "公文", "a1"}
        << true << "a1";
    QTest::newRow("first document: its category") << QStringList{"總務部", "公文", "a1"} << 0 << 1
                                                  << QStringList{"總務部", "公文"} << true << "a2";
    // Clicking 公文 leaves dt3 on a1. Deleting it selects 總務部, and that department selection closes
    // the documents.
    QTest::newRow("first category selected: its department, documents closed")
        << QStringList{"總務部", "公文"} << 0 << 1 << QStringList{"總務部"} << false << "";
    // Clicking 財產 leaves dt3 on b1, fileid 3. The node before 財產 is a2, the last node of 公文.
    QTest::newRow("second category selected: last node of the first")
        << QStringList{"總務部", "財產"} << 0 << 3 << QStringList{"總務部", "公文", "a2"} << true
        << "a2";
    // After the build dt2 is already on 規章, so clicking it keeps dt3 on p3, fileid 8. Deleting p3
    // selects 人事部 and closes the documents.
    QTest::newRow("first category of the last department: the department")
        << QStringList{"人事部", "規章"} << 0 << 8 << QStringList{"人事部"} << false << "";
    // Nothing comes before the first department, so no node is selected and dt3 shows p2, which
    // precedes the deleted p3.
    QTest::newRow("first department selected: nothing")
        << QStringList{"總務部"} << 0 << 8 << QStringList{} << true << "p2";
    QTest::newRow("nothing selected: nothing")
        << QStringList{} << 0 << 8 << QStringList{} << true << "p2";
}

void TestDocumentWindow::deleteSelects() {
    QFETCH(QStringList, clicked);
    QFETCH(int, moveDocuments);
    QFETCH(int, deletedId);
    QFETCH(QStringList, selected);
    QFETCH(bool, documentsOpen);
    QFETCH(QString, file);
    makeWindow();
    TableCursor* dt3 = cursor("dt3");
    if (!clicked.isEmpty()) click(node(clicked));
    // setCurrentIndex selects 總務部 without a click; as keyboardSelectionDoesNotPosition shows,
    // selection alone moves no cursor, so dt3 stays where the rebuild left it.
    if (clicked == QStringList{"總務部"}) {
        // A department closes the documents; put them back as the last rebuild left them.
        m_window->LoadTree(QModelIndex());
        tree()->setCurrentIndex(node({"總務部"}));
    }
    for (int i = 0; i < moveDocuments; ++i) dt3->Next();
    // Guards the row data: the current row must be the one meant for deletion.
    QCOMPARE(dt3->FieldByName("fileid")->AsInteger(), deletedId);

    dt3->Delete();
    // The delete reaches the database before the selection is checked.
    QCOMPARE(m_db->value("SELECT count(*) FROM file WHERE fileid = ?", {deletedId}).toInt(), 0);
    QCOMPARE(tree()->selectedNode(), selected.isEmpty() ? QModelIndex() : node(selected));
    QCOMPARE(dt3->Active(), documentsOpen);
    QCOMPARE(current("dt3", "filename"), file);
    QCOMPARE(m_window->findChild<DbGrid*>("DBGrid1")->model()->rowCount(),
             documentsOpen ? dt3->RecordCount() : 0);
}

// ---------------------------------------------------------------- re-entrancy

void TestDocumentWindow::pendingEditThenClickOnAnotherCategory_data() {
    QTest::addColumn<bool>("newRow");
    QTest::newRow("changed document") << false;
    QTest::newRow("new document") << true;
}

void TestDocumentWindow::pendingEditThenClickOnAnotherCategory() {
    QFETCH(bool, newRow);
    makeWindow();
    click(node({"總務部", "公文"}));
    TableCursor* dt3 = cursor("dt3");
    auto* ed2 = m_window->findChild<DbEdit*>("ed2");
    // For a new row, the edit goes into an appended row under 公文 instead of changing a1.
    if (newRow) dt3->Append();
    // The user types into the name box and, without leaving it first, clicks another category.
    ed2->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), ed2);
    // End puts the caret after the existing text, so an existing row becomes "a1新" and a new row
    // just "新".
    QTest::keyClick(ed2, Qt::Key_End);
    typeText(ed2, QStringLiteral("新"));
    QVERIFY(dt3->State() != DataSetState::Browse);

    // Counts model resets; the click must post the pending row and rebuild exactly once.
    QSignalSpy rebuilds(tree()->model(), &QAbstractItemModel::modelReset);
    click(node({"總務部", "財產"}));

    const QString stored = newRow ? QStringLiteral("新") : QStringLiteral("a1新");
    const auto rows = m_db->rows("SELECT depid, catid FROM file WHERE filename = ?", {stored});
    QCOMPARE(rows.size(), 1);
    // The posted row keeps depid 1 and catid 1 of the category it was edited under, not 財產.
    QCOMPARE(rows.first().at(0).toInt(), 1);  // under its own category
    QCOMPARE(rows.first().at(1).toInt(), 1);
    QCOMPARE(rebuilds.size(), 1);
    QVERIFY(node({"總務部", "公文", stored}).isValid());
    // The clicked node is selected after the rebuild and the cursors are on it.
    QCOMPARE(tree()->selectedNode(), node({"總務部", "財產"}));
    // After the rebuild only 總務部 is expanded; 公文, which holds the posted row, stays closed.
    QCOMPARE(expandedCaptions(), QStringList{"總務部"});
    QCOMPARE(current("dt2", "catname"), QStringLiteral("財產"));
    QCOMPARE(current("dt3", "filename"), QStringLiteral("b1"));
    QCOMPARE(dt3->State(), DataSetState::Browse);
    QCOMPARE(ed2->text(), QStringLiteral("b1"));
}

void TestDocumentWindow::pendingEditThenClickOnDepartmentDiscards() {
    makeWindow();
    click(node({"總務部", "公文"}));
    auto* ed2 = m_window->findChild<DbEdit*>("ed2");
    ed2->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), ed2);
    typeText(ed2, QStringLiteral("x"));
    // A department click closes dt3, and the typed x never reaches the database; main answers save
    // questions with Discard.
    click(node({"人事部"}));
    QVERIFY(!cursor("dt3")->Active());
    QCOMPARE(m_db->value("SELECT filename FROM file WHERE fileid = 1").toString(),
             QStringLiteral("a1"));
    QCOMPARE(tree()->selectedNode(), node({"人事部"}));
}

void TestDocumentWindow::failedPostKeepsEditAndTree() {
    makeWindow();
    click(node({"總務部", "公文"}));
    TableCursor* dt3 = cursor("dt3");
    dt3->Edit();
    dt3->FieldByName("filename")->setAsString("changed");
    // The file refuses every change to documents from now on.
    m_db->exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON file BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const QModelIndex before = node({"人事部", "規章"});
    // The click tries to post the pending change first and fails on the trigger.
    click(before);
    QCOMPARE(Application::failureCount(), m_failures + 1);
    m_failures = Application::failureCount();
    m_expectedBoxes = 1;
    // The box puts the window's message and the database's text, separated by a blank line.
    QCOMPARE(ErrorBoxHook::lastText(), QStringLiteral("無法存檔。\n\nrefused"));
    QCOMPARE(dt3->State(), DataSetState::Edit);
    QCOMPARE(dt3->FieldByName("filename")->AsString(), QStringLiteral("changed"));
    QCOMPARE(current("dt2", "catname"), QStringLiteral("公文"));
    // The same index before and after shows the tree was not rebuilt after the failed post.
    QCOMPARE(node({"人事部", "規章"}), before);  // not rebuilt
    // Drops the refused edit so dt3 is back in Browse before cleanup deletes the window.
    dt3->Cancel();
}

// ---------------------------------------------------------------- browse

void TestDocumentWindow::browse_data() {
    QTest::addColumn<QStringList>("clicked");
    // An empty answer acts as a cancelled dialog.
    QTest::addColumn<QString>("answer");  // empty: cancelled
    QTest::addColumn<bool>("taken");

    const QString path = QStringLiteral("/srv/new folder/報告 1.odt");
    QTest::newRow("chosen") << QStringList{"總務部", "公文", "a2"} << path << true;
    QTest::newRow("cancelled") << QStringList{"總務部", "公文", "a2"} << "" << false;
    // Clicking a department closes dt3; the dialog still runs, but its answer goes nowhere.
    QTest::newRow("documents closed") << QStringList{"總務部"} << path << false;
    // "/" plus 254 characters is 255, the width of filepath, and is taken; one character more is
    // refused.
    QTest::newRow("255 characters")
        << QStringList{"總務部", "公文", "a2"} << "/" + QString(254, QLatin1Char('x')) << true;
    QTest::newRow("256 characters refused")
        << QStringList{"總務部", "公文", "a2"} << "/" + QString(255, QLatin1Char('x')) << false;
}

void TestDocumentWindow::browse() {
    QFETCH(QStringList, clicked);
    QFETCH(QString, answer);
    QFETCH(bool, taken);
    makeWindow();
    click(node(clicked));
    TableCursor* dt3 = cursor("dt3");
    const QString before = current("dt3", "filepath");
    // The dialog must run exactly once per Button2 click, whether or not its answer is taken.
    const int executed = FileDialog::executeCount();

    FileDialog::setNextFileName(answer);
    QTest::mouseClick(m_window->findChild<QPushButton*>("Button2"), Qt::LeftButton);
    QCOMPARE(FileDialog::executeCount(), executed + 1);

    if (taken) {
        QCOMPARE(dt3->State(), DataSetState::Edit);
        QCOMPARE(current("dt3", "filepath"), answer);
        QCOMPARE(m_window->findChild<DbEdit*>("DBEdit1")->text(), answer);
    } else if (dt3->Active()) {
        QCOMPARE(dt3->State(), DataSetState::Browse);
        QCOMPARE(current("dt3", "filepath"), before);
    }
    // Nothing is stored until the row is posted.
    QCOMPARE(m_db->value("SELECT filepath FROM file WHERE fileid = 2").toString(),
             at("/srv/my docs/a 2.ods"));
    if (taken) {
        dt3->Post();
        QCOMPARE(m_db->value("SELECT filepath FROM file WHERE fileid = 2").toString(), answer);
    }
}

void TestDocumentWindow::browseOffersLastChosenFile() {
    // A document without a path: nothing of its own to start at.
    m_db->exec("UPDATE file SET filepath = NULL WHERE fileid = 1");
    makeWindow();
    click(node({"總務部", "公文", "a1"}));
    auto* button = m_window->findChild<QPushButton*>("Button2");
    FileDialog::setNextFileName("/srv/one.odt");
    QTest::mouseClick(button, Qt::LeftButton);
    // The first dialog offers nothing, since a1 has no path and no file was chosen before.
    QCOMPARE(FileDialog::lastOfferedFileName(), QString());
    // Cancel drops the row's edit, yet the dialog keeps "/srv/one.odt" as the file chosen last.
    cursor("dt3")->Cancel();
    // An empty answer cancels this second dialog, so nothing is taken and dt3 stays in Browse.
    FileDialog::setNextFileName("");
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(FileDialog::lastOfferedFileName(), QStringLiteral("/srv/one.odt"));
    QCOMPARE(cursor("dt3")->State(), DataSetState::Browse);
}

void TestDocumentWindow::browseOnEmptyCategoryStartsNewDocument() {
    m_db->exec("INSERT INTO cat (catid, depid, catname) VALUES (5, 2, '網路')");
    makeWindow();
    click(node({"資訊部", "網路"}));
    TableCursor* dt3 = cursor("dt3");
    QVERIFY(dt3->IsEmpty());
    FileDialog::setNextFileName("/srv/net.odt");
    QTest::mouseClick(m_window->findChild<QPushButton*>("Button2"), Qt::LeftButton);
    // With no current document to edit, the chosen path starts a new row, in Insert, under 網路.
    QCOMPARE(dt3->State(), DataSetState::Insert);
    dt3->Post();
    const auto rows =
        m_db->rows("SELECT depid, catid, fileno, filename, filepath FROM file WHERE catid = 5");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().at(0).toInt(), 2);
    QCOMPARE(rows.first().at(1).toInt(), 5);
    // Number and name stay NULL, since only the path was given; depid 2 and catid 5 come from the
    // master link.
    QVERIFY(rows.first().at(2).isNull());
    QVERIFY(rows.first().at(3).isNull());
    QCOMPARE(rows.first().at(4).toString(), QStringLiteral("/srv/net.odt"));
    QCOMPARE(childCount(node({"資訊部", "網路"})), 1);
    // The new document, its name empty, is the selected node under the category.
    QCOMPARE(tree()->selectedNode(), child(node({"資訊部", "網路"}), 0));
}

void TestDocumentWindow::browseStartsAtTheCurrentDocument_data() {
    QTest::addColumn<QStringList>("clicked");
    // An empty value means the dialog offers the file chosen last and its folder.
    QTest::addColumn<QString>("offered");  // below the fixture's root; empty: the file chosen last
    QTest::addColumn<QString>("folder");
    QTest::newRow("document in a folder")
        << QStringList{"總務部", "公文", "a2"} << "/srv/my docs/a 2.ods"
        << "/srv/my docs";
    QTest::newRow("another document") << QStringList{"總務部", "財產", "b1"} << "/srv/docs/b1.txt"
                                      << "/srv/docs";
    // p3's stored path is not under any folder here, so the dialog falls back like the department
    // row.
    QTest::newRow("path of another system") << QStringList{"人事部", "規章", "p3"} << ""
                                            << "";
    QTest::newRow("no document") << QStringList{"總務部"} << ""
                                 << "";
}

void TestDocumentWindow::browseStartsAtTheCurrentDocument() {
    QFETCH(QStringList, clicked);
    QFETCH(QString, offered);
    QFETCH(QString, folder);
    makeWindow();
    auto* button = m_window->findChild<QPushButton*>("Button2");
    // A file chosen before, then dropped: the dialog remembers it.
    click(node({"總務部", "公文", "a1"}));
    // This file does not exist; the dialog still remembers the chosen name after the row's edit is
    // dropped.
    const QString chosenBefore = at("/srv/chosen/before.odt");
    FileDialog::setNextFileName(chosenBefore);
    QTest::mouseClick(button, Qt::LeftButton);
    cursor("dt3")->Cancel();

    click(node(clicked));
    FileDialog::setNextFileName(QString());
    QTest::mouseClick(button, Qt::LeftButton);
    // The offer is the current document's own path and folder when it has a usable one; otherwise
    // the file chosen last and its folder /srv/chosen.
    QCOMPARE(FileDialog::lastOfferedFileName(), offered.isEmpty() ? chosenBefore : at(offered));
    QCOMPARE(FileDialog::lastOfferedFolder(), offered.isEmpty() ? at("/srv/chosen") : at(folder));
    // A cancel keeps what was chosen last.
    click(node({"總務部"}));
    FileDialog::setNextFileName(QString());
    QTest::mouseClick(button, Qt::LeftButton);
    // The cancelled dialogs in between did not replace the remembered choice.
    QCOMPARE(FileDialog::lastOfferedFileName(), chosenBefore);
}

void TestDocumentWindow::browseTakesANewFileName() {
    makeWindow();
    click(node({"總務部", "公文", "a1"}));
    const QString typed = at("/srv/docs/plan 2.odt");
    QVERIFY(!QFileInfo::exists(typed));

    QString folder, offered;
    bool answered = false;
    // test::answerFileDialog opens a real QFileDialog through the first lambda and answers it in
    // the second. It records the starting folder and the offered name, then types a name that does
    // not exist yet.
    test::answerFileDialog(
        [&] { QTest::mouseClick(m_window->findChild<QPushButton*>("Button2"), Qt::LeftButton); },
        [&](QFileDialog& dialog) {
            folder = dialog.directory().absolutePath();
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
            QVERIFY(name && list);
            // The folder is read in the background; typing goes in once it is listed.
            QTRY_VERIFY(list->model()->rowCount(list->rootIndex()) > 0);
            offered = name->text();
            test::enterFileName(dialog, QStringLiteral("plan 2.odt"));
            answered = true;
        });

    QVERIFY(answered);
    QCOMPARE(folder, at("/srv/docs"));
    // The name field starts with a1's file name only, in the folder of its path.
    QCOMPARE(offered, QStringLiteral("a1.odt"));
    TableCursor* dt3 = cursor("dt3");
    QCOMPARE(dt3->State(), DataSetState::Edit);
    // A new file name is taken as given, joined with the folder, though no such file exists.
    QCOMPARE(current("dt3", "filepath"), typed);
    QCOMPARE(m_window->findChild<DbEdit*>("DBEdit1")->text(), typed);
}

void TestDocumentWindow::buttonsKeepTheNewRowOfFrameInsert_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("...") << "Button2";
    QTest::newRow("開啟檔案") << "Button1";
}

void TestDocumentWindow::buttonsKeepTheNewRowOfFrameInsert() {
    QFETCH(QString, button);
    makeWindow();
    click(node({"總務部", "公文"}));
    auto* grid = m_window->findChild<DbGrid*>("DBGrid1");
    // A click on the grid's first cell gives the grid the focus, so the frame's command target
    // resolves to dt3.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 0)).center());
    QTRY_COMPARE(QApplication::focusWidget(), grid);
    // The frame's insert command, on the cursor that the focus gives.
    TableCursor* target = CommandTarget::fromFocused(m_window, QApplication::focusWidget());
    QCOMPARE(target, cursor("dt3"));
    // The frame's Insert command puts dt3 into Insert for a new row.
    RecordCommandRules::run(RecordCommand::Insert, *target);
    TableCursor* dt3 = cursor("dt3");
    QCOMPARE(dt3->State(), DataSetState::Insert);

    const QString chosen = at("/srv/docs/new.odt");
    FileDialog::setNextFileName(chosen);
    QTest::mouseClick(m_window->findChild<QPushButton*>(button), Qt::LeftButton);
    // Neither button takes the focus from the grid nor ends the insert, so the new row survives
    // the click.
    QCOMPARE(QApplication::focusWidget(), grid);
    QCOMPARE(dt3->State(), DataSetState::Insert);
    if (button == QLatin1String("Button2")) {
        // Only Button2 fills the new row's path; the Post stores it as a new document of 公文.
        QCOMPARE(current("dt3", "filepath"), chosen);
        dt3->Post();
        QCOMPARE(m_db->value("SELECT count(*) FROM file WHERE catid = 1 AND filepath = ?", {chosen})
                     .toInt(),
                 1);
    }
    // The documents that were there keep their paths.
    QCOMPARE(m_db->value("SELECT filepath FROM file WHERE fileid = 1").toString(),
             at("/srv/docs/a1.odt"));
    // The chosen path went into the new row only, never onto a1 or a2.
    QCOMPARE(m_db->value("SELECT filepath FROM file WHERE fileid = 2").toString(),
             at("/srv/my docs/a 2.ods"));
}

// ---------------------------------------------------------------- open

void TestDocumentWindow::open_data() {
    QTest::addColumn<OpenCase>("openCase");

    const QString a1 = QStringLiteral("/srv/docs/a1.odt");
    // Points type 1's opener at the path bound from the case's value.
    const QString setOpener =
        QStringLiteral("UPDATE filetype SET exename = ? WHERE filetypeid = 1");
    // clang-format off
    QTest::newRow("type with opener")
        << OpenCase{.clicked = {"總務部", "公文", "a1"}, .starts = true,
                    .program = "/usr/bin/writer", .arguments = {"a1.odt"},
                    .folder = "/srv/docs/"};
    QTest::newRow("blanks in folder and name")
        << OpenCase{.clicked = {"總務部", "公文", "a2"}, .starts = true,
                    .program = "/usr/bin/calc", .arguments = {"a 2.ods"},
                    .folder = "/srv/my docs/"};
    // With no type, an empty opener or a type without a row, the file goes to the desktop's
    // default application as a local file URL.
    QTest::newRow("no type: default application")
        << OpenCase{.clicked = {"總務部", "財產", "b1"}, .starts = true,
                    .defaultApplication = true, .url = "/srv/docs/b1.txt"};
    QTest::newRow("type with empty opener: default application")
        << OpenCase{.clicked = {"人事部", "規章", "p1"}, .starts = true,
                    .defaultApplication = true, .url = "/srv/docs/p1.txt"};
    QTest::newRow("type without a row: default application")
        << OpenCase{.clicked = {"人事部", "規章", "p2"}, .starts = true,
                    .defaultApplication = true, .url = "/srv/docs/p2.txt"};
    QTest::newRow("department: nothing") << OpenCase{.clicked = {"總務部"}};
    // p3's literal Windows path is not under the fixture root, so its box quotes it without %R.
    QTest::newRow("windows path: no such file")
        << OpenCase{.clicked = {"人事部", "規章", "p3"},
                    .box = "找不到檔案「D:\\docs\\p3.doc」。請確認名稱是否正確。"};
    // A missing opener is not an error: the file goes to the default application.
    QTest::newRow("opener missing: default application")
        << OpenCase{.clicked = {"總務部", "公文", "a1"}, .sql = setOpener,
                    .value = "/usr/bin/gone", .starts = true,
                    .defaultApplication = true, .url = "/srv/docs/a1.odt"};
    // An opener that exists but cannot be executed gives a box and starts nothing.
    QTest::newRow("opener not executable")
        << OpenCase{.clicked = {"總務部", "公文", "a1"}, .sql = setOpener,
                    .value = "/srv/docs/b1.txt",
                    .box = "無法執行程式「%R/srv/docs/b1.txt」：它不是可執行的檔案。"};
    QTest::newRow("document file missing")
        << OpenCase{.clicked = {"總務部", "公文", "a1"},
                    .sql = "UPDATE file SET filepath = ? WHERE fileid = 1",
                    .value = "/srv/docs/gone.odt",
                    .box = "找不到檔案「%R/srv/docs/gone.odt」。請確認名稱是否正確。"};
    // The starter is called, answers false, and the box names both the program and the file.
    QTest::newRow("start fails")
        << OpenCase{.clicked = {"總務部", "公文", "a1"}, .startSucceeds = false,
                    .starts = true, .program = "/usr/bin/writer",
                    .arguments = {"a1.odt"}, .folder = "/srv/docs/",
                    .box = "無法啟動程式「%R/usr/bin/writer」來開啟檔案「%R/srv/docs/a1.odt」。"};
    QTest::newRow("no type, the desktop has no application")
        << OpenCase{.clicked = {"總務部", "財產", "b1"}, .startSucceeds = false,
                    .starts = true, .defaultApplication = true, .url = "/srv/docs/b1.txt",
                    .box = "沒有與檔案「%R/srv/docs/b1.txt」關聯的應用程式。"};
    // clang-format on
}

void TestDocumentWindow::open() {
    QFETCH(OpenCase, openCase);
    const OpenCase& c = openCase;
    // SQL is run only when given, with the value made absolute below the fixture root.
    if (!c.sql.isEmpty()) m_db->exec(c.sql, {at(c.value)});
    m_startSucceeds = c.startSucceeds;
    makeWindow();
    click(node(c.clicked));
    TableCursor* dt3 = cursor("dt3");
    // -1 stands for a closed dt3; the row is checked again only while dt3 is open.
    const int row = dt3->Active() ? dt3->RecNo() : -1;
    const QString path = current("dt3", "filepath");
    const QModelIndex selected = tree()->selectedNode();
    QTest::mouseClick(m_window->findChild<QPushButton*>("Button1"), Qt::LeftButton);

    // The launcher says what failed; the window itself shows nothing else and changes nothing.
    const QString box = QString(c.box).replace(QLatin1String("%R"), fixtureRoot().path());
    // Set before comparing, so cleanup expects the same number of boxes.
    m_expectedBoxes = box.isEmpty() ? 0 : 1;
    QCOMPARE(ErrorBoxHook::count(), m_expectedBoxes);
    if (!box.isEmpty()) QCOMPARE(ErrorBoxHook::lastText(), box);
    // Opening must leave an open dt3 in Browse, on the same row and path.
    if (dt3->Active()) {
        QCOMPARE(dt3->State(), DataSetState::Browse);
        QCOMPARE(dt3->RecNo(), row);
        QCOMPARE(current("dt3", "filepath"), path);
    }
    QCOMPARE(tree()->selectedNode(), selected);

    // Exactly one start for the cases that start something, none otherwise.
    QCOMPARE(m_started.size(), c.starts ? 1 : 0);
    if (!c.starts) return;
    const LaunchCommand& started = m_started.first();
    if (c.defaultApplication) {
        QCOMPARE(started.kind, LaunchCommand::Kind::DefaultApplication);
        QCOMPARE(started.url, QUrl::fromLocalFile(at(c.url)));
    } else {
        QCOMPARE(started.kind, LaunchCommand::Kind::Program);
        QCOMPARE(started.program, at(c.program));
        QCOMPARE(started.arguments, c.arguments);
        QCOMPARE(started.workingDirectory, at(c.folder));
    }
}

void TestDocumentWindow::openAfterListBrowsedUsesDocumentType() {
    makeWindow();
    click(node({"總務部", "公文", "a1"}));
    // dt4 left on another type (as a drop-down list browsed and closed without a choice).
    QVERIFY(cursor("dt4")->Locate("filetypeid", 2));
    m_window->acrunExecute();
    QCOMPARE(m_started.size(), 1);
    QCOMPARE(m_started.first().program, at("/usr/bin/writer"));
    QCOMPARE(m_started.first().arguments, QStringList{"a1.odt"});
}

void TestDocumentWindow::openWithoutCurrentDocumentDoesNothing() {
    m_db->exec("INSERT INTO cat (catid, depid, catname) VALUES (5, 2, '網路')");
    makeWindow();
    click(node({"資訊部", "網路"}));
    QVERIFY(cursor("dt3")->Active());
    // The category has no document, so Button1 starts nothing and shows no box; cleanup checks the
    // box count of zero.
    QVERIFY(cursor("dt3")->IsEmpty());
    QTest::mouseClick(m_window->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QCOMPARE(m_started.size(), 0);
}

void TestDocumentWindow::openUsesPendingBrowsedPath() {
    makeWindow();
    click(node({"總務部", "公文", "a1"}));
    // The file exists under the fixture root; its name holds blanks, a semicolon, a tilde and $(
    // ).
    FileDialog::setNextFileName(at("/srv/other dir/new; rm -rf ~ $(x).odt"));
    QTest::mouseClick(m_window->findChild<QPushButton*>("Button2"), Qt::LeftButton);
    // Opening uses the browsed path not yet posted, and the whole name arrives as one unchanged
    // argument.
    QTest::mouseClick(m_window->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QCOMPARE(m_started.size(), 1);
    QCOMPARE(m_started.first().program, at("/usr/bin/writer"));
    QCOMPARE(m_started.first().arguments, QStringList{"new; rm -rf ~ $(x).odt"});
    QCOMPARE(m_started.first().workingDirectory, at("/srv/other dir/"));
    // Opening keeps the pending edit; the row is still in Edit.
    QCOMPARE(cursor("dt3")->State(), DataSetState::Edit);
}

void TestDocumentWindow::lookupBoxKeepsTypeCursorOnDocumentType() {
    makeWindow();
    auto* ed4 = m_window->findChild<DbLookupComboBox*>("ed4");
    TableCursor* dt4 = cursor("dt4");
    // p3 (type 1) is current after opening.
    QCOMPARE(dt4->FieldByName("filetypeid")->AsInteger(), 1);
    QCOMPARE(ed4->currentText(), QStringLiteral("文書檔"));
    click(node({"總務部", "公文", "a2"}));
    QCOMPARE(dt4->FieldByName("filetypeid")->AsInteger(), 2);
    QCOMPARE(ed4->currentText(), QStringLiteral("試算表"));
    click(node({"總務部", "財產", "b1"}));
    // b1 has no type, so the box shows no text.
    QCOMPARE(ed4->currentText(), QString());
}

// ---------------------------------------------------------------- the rest

void TestDocumentWindow::newDocumentKeptWhenTheFocusMovesIntoItsPane_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("typed");
    // Whether the new, untouched row survives the click into the target.
    QTest::addColumn<bool>("kept");
    QTest::newRow("number box") << "ed1"
                                << "A-9" << true;
    QTest::newRow("name box") << "ed2"
                              << "a9" << true;
    QTest::newRow("path box") << "DBEdit1"
                              << "/srv/docs/a9.odt" << true;
    QTest::newRow("remarks memo") << "ed7"
                                  << "備註" << true;
    // The type box gets no typed text; a type is chosen from its list instead.
    QTest::newRow("type box") << "ed4"
                              << "" << true;
    // A click on the tree leaves the pane and drops the new row.
    QTest::newRow("tree") << "tv"
                          << "" << false;
}

// From the grid, a new untouched document row stays when the user clicks into a control of
// the detail pane, which edits that row; a click anywhere else drops it.
void TestDocumentWindow::newDocumentKeptWhenTheFocusMovesIntoItsPane() {
    QFETCH(QString, target);
    QFETCH(QString, typed);
    QFETCH(bool, kept);
    makeWindow();
    click(node({"總務部", "公文"}));
    TableCursor* dt3 = cursor("dt3");
    // 公文 holds a1 and a2 before the insert.
    QCOMPARE(dt3->RecordCount(), 2);
    auto* grid = m_window->findChild<DbGrid*>("DBGrid1");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 0)).center());
    QTRY_COMPARE(QApplication::focusWidget(), grid);
    QCOMPARE(current("dt3", "fileno"), QStringLiteral("A-1"));
    // Insert in the grid starts a new row, which RecordCount then counts as a third.
    QTest::keyClick(grid, Qt::Key_Insert);
    QCOMPARE(dt3->State(), DataSetState::Insert);

    auto* control = m_window->findChild<QWidget*>(target);
    QVERIFY(control);
    // Clicks eight pixels in from the control's top-left corner, inside every target.
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(8, 8));
    auto* typeBox = qobject_cast<DbLookupComboBox*>(control);
    // A click on the combo box opens its list, so the check waits for the list instead of the
    // focus.
    if (typeBox)  // the click opens its list
        QTRY_VERIFY(typeBox->view()->isVisible());
    else
        QTRY_COMPARE(QApplication::focusWidget(), control);
    if (!kept) {
        QVERIFY(dt3->State() != DataSetState::Insert);
        // The dropped row was never stored; the file table still holds the fixture's eight rows.
        QCOMPARE(m_db->count("file"), 8);
        return;
    }
    QCOMPARE(dt3->State(), DataSetState::Insert);
    QCOMPARE(dt3->RecordCount(), 3);
    int chosenType = 0;
    if (typeBox) {  // the first type of the list
        QAbstractItemView* list = typeBox->view();
        QTest::keyClick(list, Qt::Key_Down);
        // The list follows the fixture's type ids 1–3 in order, so row 0 means type 1.
        chosenType = list->currentIndex().row() + 1;  // the fixture's keys follow the list
        QVERIFY(chosenType > 0);
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(QApplication::focusWidget(), control);
    } else {
        typeText(control, typed);
    }
    QCOMPARE(dt3->State(), DataSetState::Insert);
    // The text is written into the field when the focus leaves the control.
    QTest::keyClick(control, Qt::Key_Tab);  // leaving writes the text into the field
    dt3->Post();

    QCOMPARE(m_db->count("file"), 9);
    // fileid greater than 8 selects only the row just stored.
    const auto row = m_db->rows(
        "SELECT depid, catid, fileno, filename, filepath, filememo, "
        "filetypeid FROM file WHERE fileid > 8");
    QCOMPARE(row.size(), 1);
    QCOMPARE(row[0][0].toInt(), 1);
    QCOMPARE(row[0][1].toInt(), 1);
    const QStringList columns = {"ed1", "ed2", "DBEdit1", "ed7"};
    for (int i = 0; i < columns.size(); ++i)
        QCOMPARE(row[0][2 + i].toString(), columns[i] == target ? typed : QString());
    // Without the type box the type stays NULL, which toInt reads as 0.
    QCOMPARE(row[0][6].toInt(), chosenType);
    // The documents that were there are unchanged.
    QCOMPARE(m_db->value("SELECT fileno FROM file WHERE fileid = 1").toString(),
             QStringLiteral("A-1"));
}

void TestDocumentWindow::captionEditChangesOnlyDisplay() {
    makeWindow();
    const QModelIndex a1 = node({"總務部", "公文", "a1"});
    click(a1);
    tree()->setFocus();
    // F2 starts editing the caption; the focus moves to the item editor.
    QTest::keyClick(tree(), Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    QVERIFY(editor && editor != tree());
    // Ctrl+A selects the old caption so the typed text replaces it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    typeText(editor, QStringLiteral("改名"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(a1.data().toString(), QStringLiteral("改名"));
    // Only the shown caption changes; the node's record name, dt3's state and the database keep
    // a1.
    QCOMPARE(tree()->recordOf(a1)->name, QStringLiteral("a1"));
    QCOMPARE(cursor("dt3")->State(), DataSetState::Browse);
    QCOMPARE(m_db->value("SELECT filename FROM file WHERE fileid = 1").toString(),
             QStringLiteral("a1"));
    // A rebuild restores the caption from the database.
    m_window->LoadTree(QModelIndex());
    QCOMPARE(child(node({"總務部", "公文"}), 0).data().toString(), QStringLiteral("a1"));
}

void TestDocumentWindow::closeDiscardsPendingEdit() {
    makeWindow();
    click(node({"總務部", "公文"}));
    cursor("dt3")->Edit();
    cursor("dt3")->FieldByName("filename")->setAsString("never stored");
    // close succeeds with the edit pending; the QPointer turning null shows the window was
    // destroyed.
    QVERIFY(m_window->close());
    QTRY_VERIFY(!m_window);
    // main answers save questions with Discard, and the pending name never reaches the database.
    QCOMPARE(m_db->value("SELECT filename FROM file WHERE fileid = 1").toString(),
             QStringLiteral("a1"));
}

void TestDocumentWindow::wholeScenario() {
    makeWindow();
    // File a new document under 財產: number and name typed, type chosen, file browsed.
    click(node({"總務部", "財產"}));
    auto* ed1 = m_window->findChild<DbEdit*>("ed1");
    ed1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), ed1);
    TableCursor* dt3 = cursor("dt3");
    // Insert with ed1 focused, which test::currentText then reads as an empty number.
    dt3->Insert();  // the frame's insert command, on the cursor of the focused box
    QCOMPARE(dt3->State(), DataSetState::Insert);
    QCOMPARE(ed1->text(), QString());
    typeText(ed1, QStringLiteral("B-9"));
    auto* ed2 = m_window->findChild<DbEdit*>("ed2");
    ed2->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), ed2);
    typeText(ed2, QStringLiteral("設備 報價單"));

    auto* ed4 = m_window->findChild<DbLookupComboBox*>("ed4");
    ed4->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), ed4);
    // Opens the list and chooses row 1, 試算表, whose key is type 2.
    ed4->showPopup();
    QAbstractItemView* list = ed4->view();
    QTRY_VERIFY(list->isVisible());
    const QModelIndex spreadsheet = list->model()->index(1, 0);
    QCOMPARE(spreadsheet.data().toString(), QStringLiteral("試算表"));
    list->setCurrentIndex(spreadsheet);
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY(!list->isVisible());
    // Choosing from the list writes filetypeid to the row at once, before any post.
    QCOMPARE(dt3->FieldByName("filetypeid")->AsInteger(), 2);

    const QString chosen = at("/srv/報價/設備 報價單 (2024).ods");
    FileDialog::setNextFileName(chosen);
    QTest::mouseClick(m_window->findChild<QPushButton*>("Button2"), Qt::LeftButton);
    // Browsing fills DBEdit1 with the chosen path for the new row.
    QCOMPARE(m_window->findChild<DbEdit*>("DBEdit1")->text(), chosen);

    dt3->Post();  // the frame's post command
    const auto rows = m_db->rows(
        "SELECT depid, catid, fileno, filename, filetypeid, filepath "
        "FROM file WHERE fileno = 'B-9'");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().at(0).toInt(), 1);
    QCOMPARE(rows.first().at(1).toInt(), 2);
    QCOMPARE(rows.first().at(3).toString(), QStringLiteral("設備 報價單"));
    QCOMPARE(rows.first().at(4).toInt(), 2);
    QCOMPARE(rows.first().at(5).toString(), chosen);

    // Its node, selected by the post, then "開啟檔案".
    const QModelIndex filed = node({"總務部", "財產", "設備 報價單"});
    QVERIFY(filed.isValid());
    QCOMPARE(tree()->selectedNode(), filed);
    QCOMPARE(tree()->imageIndex(filed), 1);
    // Clicking the node positions dt3 on the new document, so Button1 opens it.
    click(filed);
    QCOMPARE(current("dt3", "fileno"), QStringLiteral("B-9"));
    QTest::mouseClick(m_window->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QCOMPARE(m_started.size(), 1);
    // Type 2 opens with calc, with the file name as argument and its folder as working directory.
    QCOMPARE(m_started.first().program, at("/usr/bin/calc"));
    QCOMPARE(m_started.first().arguments, QStringList{"設備 報價單 (2024).ods"});
    QCOMPARE(m_started.first().workingDirectory, at("/srv/報價/"));
}

int main(int argc, char** argv) {
    Application app(argc, argv);
    // Installs the handler whose count init and cleanup compare.
    Application::installFailureHandler();
    // No box may wait for an answer that no test gives.
    ErrorBoxHook::setCaught(true);
    // Every save question is answered with Discard.
    AskSaveHook::setAnswer(SaveAnswer::Discard);
    // The files are made once, before any test, since fill stores paths that the launcher and
    // dialogs look up.
    makeFixtureFiles();
    TestDocumentWindow test;
    // Tells QtTest where this source lies, so failures point at the right file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_documentwindow.moc"
