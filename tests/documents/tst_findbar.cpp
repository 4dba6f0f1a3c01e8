/*
 * Drives the document window's find bar by keys, clicks and sent events against the small register
 * that fill writes. After each move it checks that the tree selection, the cursors dt1 to dt3, the
 * detail edits and the grid agree. init builds a fresh database and MDI area, and each test must
 * then call makeWindow. The find helper opens the bar with Ctrl+F from whatever holds the focus
 * and waits for the count label to fill. cleanup deletes the window and compares the application's
 * failure count with m_failures, so a test that expects a failure raises m_failures first. Drops
 * of files, the magnifier command and tooltips on cut names are covered too.
 */
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>
#include <memory>

#include "app/application.h"
#include "app/asksave.h"
#include "app/commandbars.h"
#include "app/errorbox.h"
#include "app/mdiarea.h"
#include "controls/dbedit.h"
#include "controls/dbgrid.h"
#include "controls/dbmemo.h"
#include "cursor/tablecursor.h"
#include "cursorkit.h"
#include "documents/documenttree.h"
#include "documents/documentwindow.h"
#include "documents/findbar.h"
#include "documents/nametooltip.h"
#include "testdb.h"
#include "widgetkit.h"

using namespace paper;

namespace {

// The register of every test:
//   總務部 (1): 公文 (1): A-1 budget plan, A-2 minutes (remark mentions the budget)
//               財產 (2): B-1 inventory
//   資訊部 (2): 空類別 (4), without documents
//   人事部 (3): 規章 (3): P-1 rules (its path holds "budget"), P-2 abc handbook
// and a document about the budget that the tree shows nowhere (its depid is not its category's).
void fill(const test::TestDb& db) {
    db.exec("INSERT INTO filetype (filetypeid, filetypename, exename) VALUES (1, '文書檔', '')");
    db.exec("INSERT INTO dep (depid, depname) VALUES (1, '總務部'), (2, '資訊部'), (3, '人事部')");
    db.exec(
        "INSERT INTO cat (catid, depid, catname) VALUES (1, 1, '公文'), (2, 1, '財產'), "
        "(3, 3, '規章'), (4, 2, '空類別')");
    // With "budget", A-1 matches by name, A-2 by its remark "Budget", and P-1 by its path. X-1
    // also has it in its name but is never in the tree, so the tests expect three matches, which
    // also shows that case is ignored.
    db.exec(
        "INSERT INTO file (fileid, depid, catid, fileno, filename, filememo, filepath) VALUES "
        "(1, 1, 1, 'A-1', 'budget plan', NULL, '/srv/a1.odt'),"
        "(2, 1, 1, 'A-2', 'minutes', '談 Budget 的會議', '/srv/a2.odt'),"
        "(3, 1, 2, 'B-1', 'inventory', NULL, '/srv/b1.ods'),"
        "(4, 3, 3, 'P-1', 'rules', NULL, '/srv/budget/p1.txt'),"
        "(5, 3, 3, 'P-2', 'abc handbook', NULL, '/srv/p2.txt'),"
        "(6, 3, 1, 'X-1', 'budget elsewhere', NULL, '/srv/x.odt')");
}

}  // namespace

using test::typeText;

class TestFindBar : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void hiddenWhenTheWindowOpens();
    void keysGoThroughMatches();
    void pendingEditSettledBeforeGoing();
    void refusedPostStopsTheMove();
    void noMatch();
    void fullWidthFindsPlain();
    void closingGivesFocusBack_data();
    void closingGivesFocusBack();
    void recomputedAfterPostThatAddsAMatch();
    void openedOnADepartment();
    void matchesInTheTreesOrder_data();
    void matchesInTheTreesOrder();
    void droppedFile_data();
    void droppedFile();
    void magnifierOpensTheBar();
    void longNameShowsAsToolTip();

private:
    void makeWindow();
    // Each accessor looks its widget up by object name on every call, so it follows the window as
    // it is when called.
    DocumentTree* tree() const { return m_window->findChild<DocumentTree*>("tv"); }
    FindBar* bar() const { return m_window->findChild<FindBar*>("FindBar1"); }
    QLineEdit* findEdit() const { return m_window->findChild<QLineEdit*>("findEdit"); }
    // Empty until a search has run, which is the signal find waits for.
    QString count() const { return m_window->findChild<QLabel*>("findCount")->text(); }
    TableCursor* cursor(const char* name) const {
        return m_window->findChild<TableCursor*>(QString::fromLatin1(name));
    }
    QString current(const char* cursorName, const char* field) const {
        return test::currentText(*cursor(cursorName), field);
    }
    QModelIndex node(const QStringList& captions) const;
    void click(const QModelIndex& node);
    // Ctrl+F from the focused widget, then the words typed into the bar; waits for the pause.
    void find(const QString& words);
    // Where the window stands: tree selection, the three cursors and the detail pane.
    void verifyOn(const QStringList& path, const QString& fileno);

    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<MdiArea> m_area;
    // A QPointer turns null if the window is deleted elsewhere, and deleting a null pointer in
    // cleanup does nothing.
    QPointer<Tfmpaper> m_window;
    // The failure count cleanup expects; taken in init so failures from earlier tests are not
    // counted, and raised by a test that provokes one on purpose.
    int m_failures = 0;
};

void TestFindBar::init() {
    m_db = std::make_unique<test::TestDb>();
    // The rows are written before any window exists, so the tree reads them when makeWindow
    // creates it.
    fill(*m_db);
    m_failures = Application::failureCount();
    m_area = std::make_unique<MdiArea>();
    m_area->resize(1000, 700);
    QVERIFY(test::showActive(*m_area));
}

// Kept apart from init so a test can change rows first, as matchesInTheTreesOrder and
// longNameShowsAsToolTip do.
void TestFindBar::makeWindow() {
    m_window = test::addChildWindow<Tfmpaper>(m_area.get());
    m_area->setActiveSubWindow(m_window);
}

void TestFindBar::cleanup() {
    // The window goes before the area and database it lives in and reads from.
    delete m_window;
    m_area.reset();
    m_db.reset();
    // Any failure reported during the test that the test did not add to m_failures makes this
    // comparison fail.
    QCOMPARE(Application::failureCount(), m_failures);
}

QModelIndex TestFindBar::node(const QStringList& captions) const {
    return test::itemAt(tree()->model(), captions);
}

void TestFindBar::click(const QModelIndex& node) { test::clickItem(tree(), node); }

void TestFindBar::find(const QString& words) {
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus);
    // Sent to the focused widget rather than the bar, so the shortcut is tested from wherever the
    // user stands.
    QTest::keyClick(focus, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar()->isVisible());
    // QTRY because the focus change can arrive after the key event returns.
    QTRY_COMPARE(QApplication::focusWidget(), findEdit());
    typeText(findEdit(), words);
    // The search waits for typing to pause.
    QTRY_VERIFY(!count().isEmpty());
}

void TestFindBar::verifyOn(const QStringList& path, const QString& fileno) {
    // The path holds department, category and document name, in that order.
    const QModelIndex expected = node(path);
    QVERIFY(expected.isValid());
    QCOMPARE(tree()->selectedNode(), expected);
    QCOMPARE(current("dt1", "depname"), path.at(0));
    QCOMPARE(current("dt2", "catname"), path.at(1));
    QCOMPARE(current("dt3", "fileno"), fileno);
    QCOMPARE(m_window->findChild<DbEdit*>("ed1")->text(), fileno);
    QCOMPARE(m_window->findChild<DbEdit*>("ed2")->text(), path.at(2));
    QVERIFY(m_window->findChild<DbGrid*>("DBGrid1")->currentIndex().isValid());
    // The grid's current row must equal dt3's record number, so the grid and the cursor point at
    // the same document.
    QCOMPARE(m_window->findChild<DbGrid*>("DBGrid1")->currentIndex().row(), cursor("dt3")->RecNo());
}

// ---------------------------------------------------------------- cases

void TestFindBar::hiddenWhenTheWindowOpens() {
    makeWindow();
    QVERIFY(bar()->isHidden());
    QCOMPARE(findEdit()->placeholderText(), QStringLiteral("尋找文件：編號、名稱、路徑、備註"));
    // Along the bottom edge of the window, under the tree and the detail pane, once shown.
    tree()->setFocus();
    QTest::keyClick(tree(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar()->isVisible());
    // Both rectangles are mapped into window coordinates because the bar and the tree have
    // different parents.
    const QRect barRect(bar()->mapTo(m_window, QPoint()), bar()->size());
    const QRect treeRect(tree()->mapTo(m_window, QPoint()), tree()->size());
    QVERIFY(barRect.top() >= treeRect.bottom());
    // The bar spans the whole content widget, left edge to right edge.
    QCOMPARE(barRect.left(), m_window->widget()->mapTo(m_window, QPoint()).x());
    QCOMPARE(barRect.width(), m_window->widget()->width());
    // One line high, at the very bottom: the tree and the panes keep the rest.
    QCOMPARE(barRect.bottom(),
             m_window->widget()->mapTo(m_window, QPoint()).y() + m_window->widget()->height() - 1);
    // Allows margins around the edit but not a second line.
    QVERIFY(bar()->height() <= 2 * findEdit()->sizeHint().height());
}

void TestFindBar::keysGoThroughMatches() {
    makeWindow();
    tree()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), tree());
    // Typing goes to the first match: nothing was selected.
    find(QStringLiteral("budget"));
    // Three of three: X-1 matches too but is not in the tree.
    QCOMPARE(count(), QStringLiteral("第 1 筆，共 3 筆"));
    verifyOn({"總務部", "公文", "budget plan"}, "A-1");

    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QStringList path;
        const char* fileno;
        const char* count;
    };
    // Return, Enter and F3 go forward; with Shift they go back; each table row gives the expected
    // node, document number and count afterwards.
    const Step steps[] = {
        {Qt::Key_Return, Qt::NoModifier, {"總務部", "公文", "minutes"}, "A-2", "第 2 筆，共 3 筆"},
        {Qt::Key_F3, Qt::NoModifier, {"人事部", "規章", "rules"}, "P-1", "第 3 筆，共 3 筆"},
        // Past the last match: round to the first.
        {Qt::Key_Enter,
         Qt::NoModifier,
         {"總務部", "公文", "budget plan"},
         "A-1",
         "第 1 筆，共 3 筆"},
        // Before the first: round to the last.
        {Qt::Key_Return, Qt::ShiftModifier, {"人事部", "規章", "rules"}, "P-1", "第 3 筆，共 3 筆"},
        {Qt::Key_F3, Qt::ShiftModifier, {"總務部", "公文", "minutes"}, "A-2", "第 2 筆，共 3 筆"},
        {Qt::Key_F3, Qt::NoModifier, {"人事部", "規章", "rules"}, "P-1", "第 3 筆，共 3 筆"},
    };
    for (const Step& step : steps) {
        // Sent to whatever holds the focus, which the check below expects to stay the find edit.
        QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
        verifyOn(step.path, QString::fromLatin1(step.fileno));
        QCOMPARE(count(), QString::fromUtf8(step.count));
        // The focus stays in the bar, ready for the next key.
        QCOMPARE(QApplication::focusWidget(), findEdit());
    }
    // Only the path to the match is open.
    QVERIFY(tree()->isExpanded(node({"人事部"})));
    QVERIFY(tree()->isExpanded(node({"人事部", "規章"})));

    // F3 works wherever the focus is in the window while the bar is open.
    tree()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), tree());
    // The last step left the third match selected, so F3 from the tree wraps to the first, A-1.
    QTest::keyClick(tree(), Qt::Key_F3);
    verifyOn({"總務部", "公文", "budget plan"}, "A-1");
    // The buttons do what the keys do.
    QTest::mouseClick(m_window->findChild<QToolButton*>("findNext"), Qt::LeftButton);
    verifyOn({"總務部", "公文", "minutes"}, "A-2");
    QTest::mouseClick(m_window->findChild<QToolButton*>("findPrevious"), Qt::LeftButton);
    verifyOn({"總務部", "公文", "budget plan"}, "A-1");
}

void TestFindBar::pendingEditSettledBeforeGoing() {
    makeWindow();
    click(node({"總務部", "財產", "inventory"}));
    TableCursor* dt3 = cursor("dt3");
    auto* ed2 = m_window->findChild<DbEdit*>("ed2");
    ed2->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), ed2);
    // End first so the text is appended: "inventory" becomes "inventory 2024".
    QTest::keyClick(ed2, Qt::Key_End);
    typeText(ed2, QStringLiteral(" 2024"));
    // Edit state shows the typing reached the cursor, not just the widget.
    QCOMPARE(dt3->State(), DataSetState::Edit);

    find(QStringLiteral("handbook"));
    // Stored as a click on the node would have stored it, and the tree rebuilt.
    QCOMPARE(m_db->value("SELECT filename FROM file WHERE fileid = 3").toString(),
             QStringLiteral("inventory 2024"));
    // The node now has the new caption, so the tree was rebuilt from the stored rows.
    QVERIFY(node({"總務部", "財產", "inventory 2024"}).isValid());
    QCOMPARE(dt3->State(), DataSetState::Browse);
    verifyOn({"人事部", "規章", "abc handbook"}, "P-2");
    QCOMPARE(count(), QStringLiteral("第 1 筆，共 1 筆"));
}

// The pending edit cannot be stored: the move stops on the row being edited, its node stays
// selected, the edit stays, and the user is told why.
void TestFindBar::refusedPostStopsTheMove() {
    // Every UPDATE of the file table is refused with the text "audit lock", which the error box
    // must then quote.
    m_db->refuse(QStringLiteral("file"), QStringLiteral("UPDATE"), QStringLiteral("audit lock"));
    makeWindow();
    const QModelIndex inventory = node({"總務部", "財產", "inventory"});
    click(inventory);
    TableCursor* dt3 = cursor("dt3");
    auto* ed2 = m_window->findChild<DbEdit*>("ed2");
    ed2->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), ed2);
    QTest::keyClick(ed2, Qt::Key_End);
    typeText(ed2, QStringLiteral(" 2024"));
    // Boxes already counted before, so exactly one new box can be checked.
    const int boxes = ErrorBoxHook::count();

    find(QStringLiteral("handbook"));
    QTRY_COMPARE(ErrorBoxHook::count(), boxes + 1);
    // The refused post also counts as an application failure, so cleanup must expect one more.
    m_failures += 1;
    QVERIFY2(ErrorBoxHook::lastText().startsWith(QStringLiteral("無法存檔。")),
             qPrintable(ErrorBoxHook::lastText()));
    QVERIFY(ErrorBoxHook::lastText().contains(QStringLiteral("audit lock")));
    QCOMPARE(tree()->selectedNode(), inventory);
    QCOMPARE(dt3->State(), DataSetState::Edit);
    QCOMPARE(current("dt2", "catname"), QStringLiteral("財產"));
    QCOMPARE(current("dt3", "fileno"), QStringLiteral("B-1"));
    QCOMPARE(current("dt3", "filename"), QStringLiteral("inventory 2024"));
    // The stored row keeps its old name while the cursor keeps the edit.
    QCOMPARE(m_db->value("SELECT filename FROM file WHERE fileid = 3").toString(),
             QStringLiteral("inventory"));
}

void TestFindBar::noMatch() {
    makeWindow();
    click(node({"總務部", "財產", "inventory"}));
    // "budget" alone matches three documents, yet nothing matches: every word must be found.
    find(QStringLiteral("budget zebra"));
    QCOMPARE(count(), QStringLiteral("找不到"));
    // Next and previous with no match must leave the selection alone.
    QTest::keyClick(findEdit(), Qt::Key_Return);
    QTest::keyClick(findEdit(), Qt::Key_F3, Qt::ShiftModifier);
    // Nothing moved.
    verifyOn({"總務部", "財產", "inventory"}, "B-1");
    QCOMPARE(count(), QStringLiteral("找不到"));
    // Clearing the words clears the count.
    findEdit()->clear();
    QTRY_COMPARE(count(), QString());
}

void TestFindBar::fullWidthFindsPlain() {
    makeWindow();
    tree()->setFocus();
    // Full-width capitals find the half-width lowercase "abc" in P-2's name, so width and case are
    // folded before comparing.
    find(QStringLiteral("ＡＢＣ"));
    verifyOn({"人事部", "規章", "abc handbook"}, "P-2");
    QCOMPARE(count(), QStringLiteral("第 1 筆，共 1 筆"));
}

void TestFindBar::closingGivesFocusBack_data() {
    // Each row pairs the widget focused before Ctrl+F with the way the bar is closed, Esc or the
    // close button.
    QTest::addColumn<QString>("focused");
    QTest::addColumn<bool>("escape");
    QTest::newRow("tree, Esc") << "tv" << true;
    QTest::newRow("remark, Esc") << "ed7" << true;
    QTest::newRow("grid, close button") << "DBGrid1" << false;
    QTest::newRow("path, close button") << "DBEdit1" << false;
}

void TestFindBar::closingGivesFocusBack() {
    QFETCH(QString, focused);
    QFETCH(bool, escape);
    makeWindow();
    auto* widget = m_window->findChild<QWidget*>(focused);
    widget->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), widget);
    find(QStringLiteral("rules"));
    QCOMPARE(QApplication::focusWidget(), findEdit());
    if (escape)
        QTest::keyClick(findEdit(), Qt::Key_Escape);
    else
        QTest::mouseClick(m_window->findChild<QToolButton*>("findClose"), Qt::LeftButton);
    QVERIFY(bar()->isHidden());
    // The focus returns to the widget that held it when the bar opened.
    QTRY_COMPARE(QApplication::focusWidget(), widget);
    // Opened again, the bar keeps the words, selected for typing over.
    QTest::keyClick(widget, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar()->isVisible());
    QCOMPARE(findEdit()->selectedText(), QStringLiteral("rules"));
}

void TestFindBar::recomputedAfterPostThatAddsAMatch() {
    makeWindow();
    tree()->setFocus();
    find(QStringLiteral("budget"));
    QCOMPARE(count(), QStringLiteral("第 1 筆，共 3 筆"));

    click(node({"總務部", "財產", "inventory"}));
    // The selected document is not a match, so the label shows only the total, with no position.
    QCOMPARE(count(), QStringLiteral("共 3 筆"));
    auto* ed7 = m_window->findChild<DbMemo*>("ed7");
    ed7->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), ed7);
    // The remark now holds "Budget", which makes B-1 a match.
    typeText(ed7, QStringLiteral("Budget 2025"));
    cursor("dt3")->Post();

    // The rebuild selected the document again; it is now the third of four matches.
    verifyOn({"總務部", "財產", "inventory"}, "B-1");
    // In tree order the matches are A-1, A-2, B-1 and P-1, so B-1 is third of four.
    QCOMPARE(count(), QStringLiteral("第 3 筆，共 4 筆"));
    findEdit()->setFocus();
    QTest::keyClick(findEdit(), Qt::Key_Return);
    // Next from B-1 goes to P-1, the fourth.
    verifyOn({"人事部", "規章", "rules"}, "P-1");
    QCOMPARE(count(), QStringLiteral("第 4 筆，共 4 筆"));
}

// A department closes the document cursor: the texts are read for the bar all the same.
void TestFindBar::openedOnADepartment() {
    makeWindow();
    click(node({"人事部"}));
    // With a department selected, dt3 is closed; the bar must still read the documents' texts.
    QVERIFY(!cursor("dt3")->Active());
    // The first match after the department.
    find(QStringLiteral("budget"));
    // The search starts after 人事部, whose only match, P-1, is third in tree order.
    QCOMPARE(count(), QStringLiteral("第 3 筆，共 3 筆"));
    verifyOn({"人事部", "規章", "rules"}, "P-1");
    QTest::keyClick(findEdit(), Qt::Key_Return);
    // Next from the last match wraps to A-1.
    verifyOn({"總務部", "公文", "budget plan"}, "A-1");
}

void TestFindBar::matchesInTheTreesOrder_data() {
    // Inserted verbatim into the SQL below, so quotes or a blob literal reach the database as
    // written.
    QTest::addColumn<QString>("fileno");  // as SQL
    QTest::addColumn<qint64>("fileid");
    // A document stored after the others but shown among the first: the matches still go in
    // the tree's order.
    QTest::newRow("stored last, shown third") << "'A-3'" << qint64(7);
    // Keys too far apart for a table from key to node.
    QTest::newRow("key far from the others") << "'A-3'" << qint64(5000000);
    // Bytes where text belongs: the tree is built by reading the cursor row by row.
    QTest::newRow("number stored as bytes") << "X'412D33'" << qint64(7);
}

void TestFindBar::matchesInTheTreesOrder() {
    QFETCH(QString, fileno);
    QFETCH(qint64, fileid);
    // The new document goes into 公文 of 總務部 with "budget" in its name, so it becomes a fourth
    // match.
    m_db->exec(QStringLiteral("INSERT INTO file (fileid, depid, catid, fileno, filename, filepath) "
                              "VALUES (%1, 1, 1, %2, 'late budget', '/srv/a3.odt')")
                   .arg(fileid)
                   .arg(fileno));
    makeWindow();
    tree()->setFocus();
    find(QStringLiteral("budget"));
    QCOMPARE(count(), QStringLiteral("第 1 筆，共 4 筆"));
    verifyOn({"總務部", "公文", "budget plan"}, "A-1");
    const struct {
        QStringList path;
        QString fileno;
    } steps[] = {
        {{"總務部", "公文", "minutes"}, "A-2"},
        {{"總務部", "公文", "late budget"}, "A-3"},
        {{"人事部", "規章", "rules"}, "P-1"},
        {{"總務部", "公文", "budget plan"}, "A-1"},
    };
    // Return walks the matches in tree order: A-2, A-3, P-1, then wraps to A-1.
    for (const auto& step : steps) {
        QTest::keyClick(findEdit(), Qt::Key_Return);
        verifyOn(step.path, step.fileno);
    }
}

void TestFindBar::droppedFile_data() {
    // Each row gives the node clicked, the object name of the widget dropped on, the dropped path
    // and dt3's state expected afterwards.
    QTest::addColumn<QStringList>("clicked");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("state");
    QTest::newRow("document, on the grid") << QStringList{"總務部", "公文", "minutes"} << "DBGrid1"
                                           << "/home/user/新 報告.odt" << int(DataSetState::Edit);
    QTest::newRow("document, on the detail pane")
        << QStringList{"人事部", "規章", "rules"} << "dt311"
        << "/srv/規章 2024.txt" << int(DataSetState::Edit);
    QTest::newRow("document, on the path box")
        << QStringList{"人事部", "規章", "rules"} << "DBEdit1"
        << "/srv/a b.txt" << int(DataSetState::Edit);
    QTest::newRow("empty category starts a new document")
        << QStringList{"資訊部", "空類別"} << "dt311"
        << "/srv/first.odt" << int(DataSetState::Insert);
    // A department has no document to take the path, so even the drag enter is refused and dt3
    // stays inactive.
    QTest::newRow("department: refused") << QStringList{"總務部"} << "dt311"
                                         << "/srv/none.odt" << int(DataSetState::Inactive);
    // "/srv/" plus 260 characters is 265 long; the enter is accepted, but the drop is refused and
    // dt3 stays in Browse with its old path.
    QTest::newRow("path too long: refused")
        << QStringList{"總務部", "公文", "minutes"} << "DBGrid1"
        << QStringLiteral("/srv/") + QString(260, QLatin1Char('x')) << int(DataSetState::Browse);
}

void TestFindBar::droppedFile() {
    QFETCH(QStringList, clicked);
    QFETCH(QString, target);
    QFETCH(QString, path);
    QFETCH(int, state);
    makeWindow();
    click(node(clicked));
    TableCursor* dt3 = cursor("dt3");
    // Kept for the refused drop, which must leave this path in place.
    const QString before = current("dt3", "filepath");

    QWidget* widget = m_window->findChild<QWidget*>(target);
    // Scroll areas receive drag events on their viewport, so the events go there.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) widget = area->viewport();
    const QPoint at = widget->rect().center();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    // Enter is accepted in every row except the department one.
    QCOMPARE(enter.isAccepted(), state != int(DataSetState::Inactive));
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    // Sent even after a refused enter, to show the drop alone changes nothing.
    QApplication::sendEvent(widget, &drop);

    QCOMPARE(int(dt3->State()), state);
    if (state == int(DataSetState::Inactive)) return;
    // Browse means the drop was refused, so the old path must stay.
    const QString expected = state == int(DataSetState::Browse) ? before : path;
    QCOMPARE(current("dt3", "filepath"), expected);
    QCOMPARE(m_window->findChild<DbEdit*>("DBEdit1")->text(), expected);
    if (state == int(DataSetState::Insert)) {
        // A new document takes its department and category from the selected node: 資訊部 is 2 and
        // 空類別 is 4.
        QCOMPARE(current("dt3", "depid"), QStringLiteral("2"));
        QCOMPARE(current("dt3", "catid"), QStringLiteral("4"));
    }
    // Nothing is stored before a post, as with the browse button.
    QCOMPARE(m_db->count("file"), 6);
    QCOMPARE(m_db->value("SELECT filepath FROM file WHERE fileid = 2").toString(),
             QStringLiteral("/srv/a2.odt"));
}

void TestFindBar::magnifierOpensTheBar() {
    makeWindow();
    WindowCommandAction find(WindowCommandAction::Kind::Find, QStringLiteral("FindDocument1"),
                             QString(), -1, m_area.get(), nullptr);
    // Enabled while the document window is the active child.
    QVERIFY(find.evaluate());
    find.trigger();
    QVERIFY(bar()->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), findEdit());

    // Another child window active: disabled.
    auto* other = new ChildWindow;
    other->setWidget(new QLineEdit);
    m_area->addSubWindow(other);
    other->show();
    m_area->setActiveSubWindow(other);
    QVERIFY(!find.evaluate());
    delete other;
    // Back on the document window, the command is enabled again.
    m_area->setActiveSubWindow(m_window);
    QVERIFY(find.evaluate());
}

void TestFindBar::longNameShowsAsToolTip() {
    // Replaces the category name of catid 3 with one too long for the tree's width.
    m_db->exec("UPDATE cat SET catname = ? WHERE catid = 3",
               {QStringLiteral("人事規章與各項辦法之彙編（一百一十三年度修訂版本）")});
    makeWindow();
    Tfmpaper* window = m_window;
    const QModelIndex longOne =
        node({"人事部", "人事規章與各項辦法之彙編（一百一十三年度修訂版本）"});
    const QModelIndex shortOne = node({"總務部"});
    QVERIFY(longOne.isValid());
    // Expanding the parent lays the node out so it has a visual rectangle.
    tree()->expand(longOne.parent());
    // cut reports whether the caption is cut short at the tree's current width.
    QVERIFY(NameToolTip::cut(tree(), longOne));
    QVERIFY(!NameToolTip::cut(tree(), shortOne));

    // Hides any tooltip first and waits, so one left from an earlier call is not read as the new
    // one; if it stays, the marker text makes the comparison fail with a readable message.
    const auto tipAt = [&](const QModelIndex& index) {
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
            return QStringLiteral("(an earlier tooltip stays)");
        const QPoint at = tree()->visualRect(index).center();
        // The view handles tooltip events on its viewport, with the position in viewport
        // coordinates.
        QHelpEvent help(QEvent::ToolTip, at, tree()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree()->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tipAt(longOne), longOne.data().toString());
    QCOMPARE(tipAt(shortOne), QString());
    // Wide enough, the long name shows whole and needs no tooltip.
    auto* splitter = window->findChild<QSplitter*>("Splitter1");
    // Gives the tree side 900 pixels; QTRY because the new layout is applied later.
    splitter->setSizes({900, 100});
    QTRY_VERIFY(!NameToolTip::cut(tree(), longOne));
    QCOMPARE(tipAt(longOne), QString());
}

int main(int argc, char** argv) {
    Application app(argc, argv);
    // Failures are counted from here on, which init and cleanup compare.
    Application::installFailureHandler();
    // Error boxes are caught rather than shown, so tests read them through ErrorBoxHook.
    ErrorBoxHook::setCaught(true);
    // Any save question is answered Discard, so no test blocks on a dialog.
    AskSaveHook::setAnswer(SaveAnswer::Discard);
    TestFindBar test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_findbar.moc"
