#include <QMdiArea>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "app/application.h"
#include "app/changebar.h"
#include "app/errorbox.h"
#include "controls/dbedit.h"
#include "cursor/tablecursor.h"
#include "documents/documenttree.h"
#include "documents/documentwindow.h"
#include "forms/departmentwindow.h"
#include "register/changewatch.h"
#include "register/registercopy.h"
#include "testdb.h"
#include "widgetkit.h"

using namespace paper;

// The bar of a real window, on a register with the change feed, while another connection (a
// second desktop) writes: it appears with what changed, 更新 reads again, and nothing is read by
// itself under an edit in progress.
class TestChangeBar : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data() { test::addEngineRows(); }
    void init();
    void cleanup();

    void documentWindowTellsWhatChangedElsewhereAndReadsAgain();
    void pendingEditIsLeftAloneUntilRefreshPostsIt();
    void departmentWindowCountsDeletes();
    void saveReadsOnlyTheChangedDocuments();

private:
    void makeWindow();
    DocumentTree* tree() const { return m_window->findChild<DocumentTree*>("tv"); }
    QModelIndex node(const QStringList& captions) const {
        return test::itemAt(tree()->model(), captions);
    }
    ChangeBar* bar(QWidget* window) const { return window->findChild<ChangeBar*>("changeBar"); }
    // Long enough for the window's watch to have looked twice.
    static void letTheWatchLook() { QTest::qWait(2 * ChangeHub::kIntervalMs + 300); }

    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<QMdiArea> m_area;
    QPointer<Tfmpaper> m_window;
    int m_failures = 0;
};

void TestChangeBar::init() {
    test::useEngineOfThisRow();
    m_db = std::make_unique<test::TestDb>();
    m_db->exec("INSERT INTO dep (depid, depname) VALUES (1, '總務部'), (2, '資訊部')");
    m_db->exec("INSERT INTO cat (catid, depid, catname) VALUES (1, 1, '公文'), (2, 1, '財產')");
    m_db->exec(
        "INSERT INTO file (fileid, depid, catid, fileno, filename) VALUES "
        "(1, 1, 1, 'A-1', 'a1'), (2, 1, 1, 'A-2', 'a2'), (3, 1, 2, 'B-1', 'b1')");
    registercopy::upgrade(m_db->location());
    ErrorBoxHook::reset();
    m_failures = Application::failureCount();
    m_area = std::make_unique<QMdiArea>();
    m_area->resize(1000, 700);
    QVERIFY(test::showActive(*m_area));
}

void TestChangeBar::cleanup() {
    delete m_window;
    m_area.reset();
    m_db.reset();
    QCOMPARE(Application::failureCount(), m_failures);
    QCOMPARE(ErrorBoxHook::count(), 0);
}

void TestChangeBar::makeWindow() {
    m_window = test::addChildWindow<Tfmpaper>(m_area.get());
    QVERIFY(bar(m_window));
    QVERIFY(!bar(m_window)->isVisible());
}

void TestChangeBar::documentWindowTellsWhatChangedElsewhereAndReadsAgain() {
    makeWindow();
    ChangeBar* changes = bar(m_window);
    auto* ed2 = m_window->findChild<DbEdit*>("ed2");

    // The window's own edit, posted by a click on another node, is not news.
    test::clickItem(tree(), node({"總務部", "公文", "a1"}));
    ed2->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), ed2);
    QTest::keyClick(ed2, Qt::Key_End);
    test::typeText(ed2, QStringLiteral("x"));
    test::clickItem(tree(), node({"總務部", "財產"}));
    QCOMPARE(m_db->value("SELECT filename FROM file WHERE fileid = 1").toString(),
             QStringLiteral("a1x"));
    letTheWatchLook();
    QVERIFY2(!changes->isVisible(), qPrintable(changes->text()));

    // Another desktop adds a document and renames one.
    m_db->exec(
        "INSERT INTO file (fileid, depid, catid, fileno, filename) VALUES "
        "(4, 1, 1, 'A-3', 'a3')");
    m_db->exec("UPDATE file SET filename = 'a2 改' WHERE fileid = 2");
    QTRY_VERIFY_WITH_TIMEOUT(changes->isVisible(), 3000);
    QCOMPARE(changes->text(), QStringLiteral("資料已在別處變更：新增 1 筆、修改 1 筆。"));
    // Told, not read.
    QVERIFY(!node({"總務部", "公文", "a3"}).isValid());
    QVERIFY(node({"總務部", "公文", "a2"}).isValid());

    QTest::mouseClick(changes->button(), Qt::LeftButton);
    QVERIFY(!changes->isVisible());
    QVERIFY(node({"總務部", "公文", "a3"}).isValid());
    QVERIFY(node({"總務部", "公文", "a2 改"}).isValid());
    QVERIFY(!node({"總務部", "公文", "a2"}).isValid());
    // The node the user was on is still the selected one.
    QCOMPARE(tree()->selectedNode(), node({"總務部", "財產"}));

    // Counted again from the read: nothing new, no bar; the next change shows it again.
    letTheWatchLook();
    QVERIFY(!changes->isVisible());
    m_db->exec("DELETE FROM file WHERE fileid = 3");
    QTRY_VERIFY_WITH_TIMEOUT(changes->isVisible(), 3000);
    QCOMPARE(changes->text(), QStringLiteral("資料已在別處變更：刪除 1 筆。"));
}

void TestChangeBar::pendingEditIsLeftAloneUntilRefreshPostsIt() {
    makeWindow();
    ChangeBar* changes = bar(m_window);
    auto* ed2 = m_window->findChild<DbEdit*>("ed2");
    TableCursor* dt3 = m_window->findChild<TableCursor*>("dt3");
    test::clickItem(tree(), node({"總務部", "公文", "a1"}));
    ed2->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), ed2);
    QTest::keyClick(ed2, Qt::Key_End);
    test::typeText(ed2, QStringLiteral("新"));
    QCOMPARE(dt3->State(), DataSetState::Edit);

    m_db->exec(
        "INSERT INTO file (fileid, depid, catid, fileno, filename) VALUES "
        "(4, 1, 1, 'A-3', 'a3')");
    m_db->exec("DELETE FROM file WHERE fileid = 2");
    QTRY_VERIFY_WITH_TIMEOUT(changes->isVisible(), 3000);
    QCOMPARE(changes->text(), QStringLiteral("資料已在別處變更：新增 1 筆、刪除 1 筆。"));
    letTheWatchLook();
    // The edit is as the user left it: nothing was read under it.
    QCOMPARE(dt3->State(), DataSetState::Edit);
    QCOMPARE(ed2->text(), QStringLiteral("a1新"));
    QCOMPARE(QApplication::focusWidget(), ed2);
    QVERIFY(node({"總務部", "公文", "a2"}).isValid());
    QVERIFY(!node({"總務部", "公文", "a3"}).isValid());

    // 更新 keeps what was typed (posted first, as every refresh does) and reads the rest.
    QTest::mouseClick(changes->button(), Qt::LeftButton);
    QVERIFY(!changes->isVisible());
    QCOMPARE(m_db->value("SELECT filename FROM file WHERE fileid = 1").toString(),
             QStringLiteral("a1新"));
    QVERIFY(node({"總務部", "公文", "a1新"}).isValid());
    QVERIFY(node({"總務部", "公文", "a3"}).isValid());
    QVERIFY(!node({"總務部", "公文", "a2"}).isValid());
    QCOMPARE(dt3->State(), DataSetState::Browse);
    letTheWatchLook();
    QVERIFY2(!changes->isVisible(), qPrintable(changes->text()));
}

void TestChangeBar::departmentWindowCountsDeletes() {
    QPointer<Tfmdep> window = test::addChildWindow<Tfmdep>(m_area.get());
    ChangeBar* changes = bar(window);
    QVERIFY(changes);
    auto* dt1 = window->findChild<TableCursor*>("dt1");
    QVERIFY(dt1);
    QCOMPARE(dt1->RecordCount(), 2);
    QVERIFY(!changes->isVisible());

    m_db->exec("INSERT INTO dep (depid, depname) VALUES (3, '人事部'), (4, '會計部')");
    m_db->exec("DELETE FROM dep WHERE depid = 2");
    QTRY_VERIFY_WITH_TIMEOUT(changes->isVisible(), 3000);
    QCOMPARE(changes->text(), QStringLiteral("資料已在別處變更：新增 2 筆、刪除 1 筆。"));
    QCOMPARE(dt1->RecordCount(), 2);
    QTest::mouseClick(changes->button(), Qt::LeftButton);
    QVERIFY(!changes->isVisible());
    QCOMPARE(dt1->RecordCount(), 3);
    delete window;
}

// Every caption of the tree, depth first, indented by level.
static QStringList captions(const QAbstractItemModel* model, const QModelIndex& parent = {},
                            int level = 0) {
    QStringList lines;
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex item = model->index(r, 0, parent);
        lines << QString(level, QLatin1Char(' ')) + item.data().toString();
        lines << captions(model, item, level + 1);
    }
    return lines;
}

void TestChangeBar::saveReadsOnlyTheChangedDocuments() {
    makeWindow();
    auto* ed2 = m_window->findChild<DbEdit*>("ed2");
    TableCursor* dt3 = m_window->findChild<TableCursor*>("dt3");
    // Another desktop adds a document and renames one before this one saves.
    m_db->exec(
        "INSERT INTO file (fileid, depid, catid, fileno, filename) VALUES "
        "(5, 1, 2, 'B-2', 'b2')");
    m_db->exec("UPDATE file SET filename = 'b1 改' WHERE fileid = 3");

    test::clickItem(tree(), node({"總務部", "公文", "a1"}));
    ed2->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), ed2);
    QTest::keyClick(ed2, Qt::Key_End);
    test::typeText(ed2, QStringLiteral("y"));
    test::clickItem(tree(), node({"總務部", "財產"}));
    QCOMPARE(m_db->value("SELECT filename FROM file WHERE fileid = 1").toString(),
             QStringLiteral("a1y"));
    // The rebuild after the save read the three changed rows, not the table, and shows what
    // a window that reads everything shows.
    QVERIFY(dt3->keptRowsAtOpen());
    QCOMPARE(dt3->rowsReadAgainAtOpen(), 3);
    QVERIFY(node({"總務部", "財產", "b2"}).isValid());
    QVERIFY(node({"總務部", "財產", "b1 改"}).isValid());
    QVERIFY(node({"總務部", "公文", "a1y"}).isValid());
    QPointer<Tfmpaper> fresh = test::addChildWindow<Tfmpaper>(m_area.get());
    auto* freshTree = fresh->findChild<DocumentTree*>("tv");
    QCOMPARE(captions(tree()->model()).size(), 8);
    QCOMPARE(captions(tree()->model()), captions(freshTree->model()));
    delete fresh;
}

QTEST_MAIN(TestChangeBar)
#include "tst_changebar.moc"
