/*
 * Drives the document window's history button and the recycle bin window by clicks, once on each
 * engine that initTestCase_data lists. init builds a fresh register with one department and two
 * categories, upgrades it, then adds three documents; olderRegisterOpensWithoutHistory alone skips
 * the upgrade. Changes said to come from another desktop are made through a second Engine that
 * registercopy::open opens on the same location. Error boxes are caught and counted from zero in
 * each test, so tests check exact counts.
 */
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <memory>

#include "app/application.h"
#include "app/changebar.h"
#include "app/errorbox.h"
#include "controls/dbedit.h"
#include "documents/documenttree.h"
#include "documents/documentwindow.h"
#include "documents/historywindow.h"
#include "forms/recyclewindow.h"
#include "register/changewatch.h"
#include "register/datamodule.h"
#include "register/history.h"
#include "register/registercopy.h"
#include "storage/owntables.h"
#include "testdb.h"
#include "widgetkit.h"

using namespace paper;

namespace {

// The documents' rows in the order of their keys (a server answers in any order).
QVector<Row> documents(Engine& engine, const QVector<qint64>& keys) {
    // Reads four columns of the given documents; recycleBinRestoresAndRefuses compares the whole
    // result before the deletes and after the restores.
    QVector<Row> rows =
        engine.readRows("file", {"fileno", "filename", "filepath", "catid"}, "fileid", keys);
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.at(0).toLongLong() < b.at(0).toLongLong();
    });
    return rows;
}

// The texts of a list's rows, cells joined by " | ".
QStringList linesOf(const QTableWidget* list) {
    QStringList lines;
    for (int r = 0; r < list->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << (list->item(r, c) ? list->item(r, c)->text() : QString());
        lines << cells.join(QStringLiteral(" | "));
    }
    return lines;
}

void clickRow(QTableWidget* list, int row) {
    // Clicks the centre of the row's third cell, which must have an item.
    const QRect cell = list->visualItemRect(list->item(row, 2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
}

}  // namespace

// The document window's 歷史記錄 and the recycle bin, driven by clicks, on both engines.
class TestHistoryWindows : public QObject {
    Q_OBJECT
private slots:
    // Global data rows, so every test function runs once for each engine.
    void initTestCase_data() { test::addEngineRows(); }
    void init();
    void cleanup();

    void documentHistoryNewestFirstWithLabels();
    void recycleBinRestoresAndRefuses();
    void olderRegisterOpensWithoutHistory();

private:
    DocumentTree* tree() const { return m_window->findChild<DocumentTree*>("tv"); }
    QModelIndex node(const QStringList& captions) const {
        return test::itemAt(tree()->model(), captions);
    }

    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<QMdiArea> m_area;
    QPointer<Tfmpaper> m_window;
};

void TestHistoryWindows::init() {
    // The engine is chosen before the database is made, so the database uses it.
    test::useEngineOfThisRow();
    m_db = std::make_unique<test::TestDb>();
    m_db->exec("INSERT INTO dep (depid, depname) VALUES (1, '總務部')");
    m_db->exec("INSERT INTO cat (catid, depid, catname) VALUES (1, 1, '公文'), (2, 1, '財產')");
    // Skipped for the older-register test, which expects History::kNoHistory wherever history is
    // shown.
    if (QByteArray(QTest::currentTestFunction()) != "olderRegisterOpensWithoutHistory")
        registercopy::upgrade(m_db->location());
    // Inserted after the upgrade, so the history test finds these inserts.
    m_db->exec(
        "INSERT INTO file (fileid, depid, catid, fileno, filename, filepath) VALUES "
        "(1, 1, 1, 'A-1', 'a1', '/tmp/a1'), (2, 1, 1, 'A-2', 'a2', NULL), "
        "(3, 1, 2, 'B-1', 'b1', '/tmp/b1')");
    ErrorBoxHook::setCaught(true);
    // Counts start from zero, since the tests compare with exact totals.
    ErrorBoxHook::reset();
    m_area = std::make_unique<QMdiArea>();
    m_area->resize(1000, 700);
    QVERIFY(test::showActive(*m_area));
    m_window = test::addChildWindow<Tfmpaper>(m_area.get());
}

void TestHistoryWindows::cleanup() {
    delete m_window;
    m_area.reset();
    m_db.reset();
}

void TestHistoryWindows::documentHistoryNewestFirstWithLabels() {
    auto* ed2 = m_window->findChild<DbEdit*>("ed2");
    auto* history = m_window->findChild<QPushButton*>("btHistory");
    QVERIFY(history);
    QCOMPARE(history->text(), QStringLiteral("歷史記錄"));

    // The user renames a1; another desktop then changes two columns of it.
    test::clickItem(tree(), node({"總務部", "公文", "a1"}));
    ed2->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), ed2);
    QTest::keyClick(ed2, Qt::Key_End);
    // End then "x" makes the name "a1x"; clicking another node next stores it.
    test::typeText(ed2, QStringLiteral("x"));
    test::clickItem(tree(), node({"總務部", "財產"}));
    std::unique_ptr<Engine> desk = registercopy::open(m_db->location());
    // Changes two columns of document 1 through the second engine.
    QVERIFY(desk->update("file", "fileid", 1, {"fileno", "filepath"}, {"A-1b", "/srv/a1"}));

    test::clickItem(tree(), node({"總務部", "公文", "a1x"}));
    QTest::mouseClick(history, Qt::LeftButton);
    HistoryWindow* shown = m_window->historyWindow();
    QVERIFY(shown);
    QTRY_VERIFY(shown->isVisible());
    QVERIFY2(shown->windowTitle().contains(QStringLiteral("a1x")),
             qPrintable(shown->windowTitle()));
    const QStringList lines = linesOf(shown->list());
    // The two columns of the last change first (in the order the database wrote them), then
    // the rename, then the insert's columns.
    QVERIFY2(lines.size() > 3, qPrintable(lines.join('\n')));
    const QString user = owntables::desktopUserName();
    // Dropping the first two cells, time and user, leaves column, old value and new value.
    QStringList lastTwo = {lines.at(0).section(" | ", 2), lines.at(1).section(" | ", 2)};
    // Sorted because the two columns come in the order the database wrote them.
    lastTwo.sort();
    QCOMPARE(lastTwo, QStringList({QStringLiteral("文件編號 | A-1 → | A-1b"),
                                   QStringLiteral("檔案路徑 | /tmp/a1 → | /srv/a1")}));
    QCOMPARE(lines.at(2).section(" | ", 2), QStringLiteral("檔案名稱 | a1 → | a1x"));
    QVERIFY2(lines.at(2).section(" | ", 1, 1).startsWith(user), qPrintable(lines.at(2)));
    const QDateTime when =
        QDateTime::fromString(lines.at(2).section(" | ", 0, 0), "yyyy-MM-dd HH:mm:ss");
    // The rename was just made, so its time must be within two minutes of now.
    QVERIFY(qAbs(when.secsTo(QDateTime::currentDateTime())) < 120);
    QVERIFY(lines.last().contains(QStringLiteral("（新增）")));

    // The next document asked for takes the same window.
    test::clickItem(tree(), node({"總務部", "公文", "a2"}));
    QTest::mouseClick(history, Qt::LeftButton);
    // The same history window is reused for the next document.
    QCOMPARE(m_window->historyWindow(), shown);
    QVERIFY(linesOf(shown->list()).filter("a1").isEmpty());
    // The insert shows an empty old value before the arrow.
    QVERIFY(
        !linesOf(shown->list()).filter(QStringLiteral("文件編號（新增） |  → | A-2")).isEmpty());
}

void TestHistoryWindows::recycleBinRestoresAndRefuses() {
    std::unique_ptr<Engine> desk = registercopy::open(m_db->location());
    // Taken before the deletes, to compare with the restored rows at the end.
    const QVector<Row> before = documents(*desk, {1, 3});
    // Someone deletes a1; b1 goes with its category; an old delete lies beyond the days.
    desk->remove("file", "fileid", 1);
    desk->remove("file", "fileid", 3);
    desk->remove("cat", "catid", 2);
    desk->remove("file", "fileid", 2);
    // Dates document 2's delete 8 days back, beyond the 7 days set below, so the bin lists 3 rows,
    // not 4.
    m_db->exec("UPDATE paper_history SET at = ? WHERE key = 2 AND tbl = 'file'",
               {History::storedTime(QDateTime::currentDateTimeUtc().addDays(-8))});
    DesktopSettings settings = dm1->desktop();
    settings.addFromText("[history]\ndays = 7\n");
    dm1->setDesktop(settings);

    auto* bin = test::addChildWindow<Tfmrecycle>(m_area.get());
    auto* list = bin->findChild<QTableWidget*>("lvDeleted");
    auto* restore = bin->findChild<QPushButton*>("btRestore");
    QVERIFY(list && restore);
    QCOMPARE(bin->findChild<QLabel*>("lbDays")->text(),
             QStringLiteral("最近 7 天內刪除的資料：3 筆"));
    QStringList lines = linesOf(list);
    QCOMPARE(lines.size(), 3);
    // Newest first: the category, then b1, then a1.
    QVERIFY2(lines.at(0).startsWith(QStringLiteral("文件類別 | 2 | 財產 | ")),
             qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("文件 | 3 | B-1 b1 | ")),
             qPrintable(lines.at(1)));
    QVERIFY2(lines.at(2).startsWith(QStringLiteral("文件 | 1 | A-1 a1 | ")),
             qPrintable(lines.at(2)));
    QVERIFY(lines.at(2).section(" | ", 4).startsWith(owntables::desktopUserName()));
    // Restore stays disabled until a row is selected.
    QVERIFY(!restore->isEnabled());

    // b1's category is gone: refused, in one box, and nothing changes.
    clickRow(list, 1);
    QVERIFY(restore->isEnabled());
    QTest::mouseClick(restore, Qt::LeftButton);
    QTRY_COMPARE(ErrorBoxHook::count(), 1);
    QVERIFY2(ErrorBoxHook::lastText().contains(
                 QStringLiteral("無法還原：這筆文件所屬的文件類別已不存在，請先還原該文件類別。")),
             qPrintable(ErrorBoxHook::lastText()));
    // Every document row is still deleted.
    QCOMPARE(m_db->count("file"), 0);
    QCOMPARE(linesOf(list).size(), 3);

    // The deletes were announced in the document window; read, the bar goes.
    ChangeBar* changes = m_window->findChild<ChangeBar*>("changeBar");
    QTRY_VERIFY_WITH_TIMEOUT(changes->isVisible(), 3000);
    QTest::mouseClick(changes->button(), Qt::LeftButton);
    QVERIFY(!changes->isVisible());
    QVERIFY(!node({"總務部", "財產", "b1"}).isValid());

    // The category first, then the document: both back with their keys and values, and the
    // document window is told as of a change made elsewhere.
    clickRow(list, 0);
    QTest::mouseClick(restore, Qt::LeftButton);
    QCOMPARE(linesOf(list).size(), 2);
    clickRow(list, 0);
    QTest::mouseClick(restore, Qt::LeftButton);
    clickRow(list, 0);
    QTest::mouseClick(restore, Qt::LeftButton);
    // Still one box, so both documents were restored without error.
    QCOMPARE(ErrorBoxHook::count(), 1);
    QVERIFY(linesOf(list).isEmpty());
    QCOMPARE(documents(*desk, {1, 3}), before);
    QTRY_VERIFY_WITH_TIMEOUT(changes->isVisible(), 3000);
    // Three: the category and two documents.
    QCOMPARE(changes->text(), QStringLiteral("資料已在別處變更：新增 3 筆。"));
    QTest::mouseClick(changes->button(), Qt::LeftButton);
    QVERIFY(node({"總務部", "財產", "b1"}).isValid());

    // A key taken meanwhile is refused by name.
    desk->remove("file", "fileid", 1);
    bin->LoadList();
    m_db->exec("INSERT INTO file (fileid, depid, catid, fileno) VALUES (1, 1, 1, 'Z')");
    clickRow(list, 0);
    QTest::mouseClick(restore, Qt::LeftButton);
    QTRY_COMPARE(ErrorBoxHook::count(), 2);
    QVERIFY2(ErrorBoxHook::lastText().contains(
                 QStringLiteral("無法還原：這筆文件的編號 1 已被另一筆資料使用。")),
             qPrintable(ErrorBoxHook::lastText()));
}

void TestHistoryWindows::olderRegisterOpensWithoutHistory() {
    test::clickItem(tree(), node({"總務部", "公文", "a1"}));
    // Without the upgrade, the window still opens but shows the no-history text.
    QTest::mouseClick(m_window->findChild<QPushButton*>("btHistory"), Qt::LeftButton);
    QVERIFY(m_window->historyWindow());
    QCOMPARE(m_window->historyWindow()->findChild<QLabel*>("lbEmpty")->text(), History::kNoHistory);
    auto* bin = test::addChildWindow<Tfmrecycle>(m_area.get());
    QCOMPARE(bin->findChild<QLabel*>("lbDays")->text(), History::kNoHistory);
    QCOMPARE(bin->findChild<QTableWidget*>("lvDeleted")->rowCount(), 0);
    // A register without history raises no error box.
    QCOMPARE(ErrorBoxHook::count(), 0);
}

QTEST_MAIN(TestHistoryWindows)
#include "tst_historywindows.moc"
