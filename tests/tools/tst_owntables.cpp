/*
 * Tests the tables that an upgrade adds to a register and the features they drive: the paperdb
 * upgrade command, the change feed read through changeMark and changesSince, the per-column
 * history written with each change, and ChangeWatch's announcements. Each test runs once per
 * engine row. Most make a TestDb, upgrade it, then open one or more engines on its location, so
 * that several connections share one register. Results are read back through the engines or by
 * direct SQL on the TestDb. The late-commit test runs on PostgreSQL only.
 */
#include <QtTest>

#include "cursor/tablecursor.h"
#include "paperdbrun.h"
#include "register/changewatch.h"
#include "register/datamodule.h"
#include "register/registercopy.h"
#include "storage/dberror.h"
#include "storage/owntables.h"
#include "storage/postgres/pgengine.h"
#include "storage/schema.h"
#include "testdb.h"

using namespace paper;

namespace {

// Every document gets department and category key 1 and the same path; only fileno and filename
// vary.
const QStringList kDocColumns = {"depid", "catid", "fileno", "filename", "filepath"};

qint64 addDocument(Engine& engine, const QString& no) {
    return engine.insert("file", kDocColumns, {1, 1, no, QStringLiteral("名稱 ") + no, "/tmp/x"});
}

QStringList historyOf(const test::TestDb& db, qint64 key) {
    QStringList lines;
    for (const auto& r : db.rows("SELECT op, col, before_value, after_value FROM paper_history "
                                 "WHERE tbl = 'file' AND key = ? ORDER BY id",
                                 {key}))
        lines << QStringLiteral("%1 %2 %3>%4")
                     .arg(r.at(0).toString(), r.at(1).toString(), r.at(2).toString(),
                          r.at(3).toString());
    return lines;
}

}  // namespace

// The register's own tables: one upgrade that adds them, the change feed, the history.
class TestOwnTables : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data() { test::addEngineRows(); }
    void init() { test::useEngineOfThisRow(); }

    void olderRegisterWorksWithoutAndUpgradeAddsOnce() {
        test::TestDb db;
        {
            // Before the upgrade there is no feed, the mark is empty and changesSince is unknown,
            // yet insert, checked update and remove all work. The engine is destroyed at the end
            // of this scope, before the tool runs.
            std::unique_ptr<Engine> engine = registercopy::open(db.location());
            QVERIFY(!engine->hasChangeFeed());
            QVERIFY(engine->changeMark().isEmpty());
            QVERIFY(!engine->changesSince("file", "anything").known);
            const qint64 key = addDocument(*engine, "A-1");
            QVERIFY(engine->update("file", "fileid", key, {"fileno"}, {"A-2"}, {"A-1"}));
            engine->remove("file", "fileid", key);
        }
        QCOMPARE(db.count("file"), 0);

        const test::ToolRun first = test::runPaperdb({"upgrade", db.location()});
        QCOMPARE(first.code, 0);
        for (const char* part :
             {"added table paper_feed", "added table paper_change", "added table paper_history"})
            QVERIFY2(first.out.contains(part), qPrintable(first.out));
        QVERIFY2(first.out.contains(QRegularExpression("added trigger.* on file|triggers on file")),
                 qPrintable(first.out));
        if (db.backend() == test::Backend::Postgres)
            QVERIFY2(first.out.contains("role paper_user"), qPrintable(first.out));

        // A second upgrade finds everything in place: it exits with code 0, says "nothing added"
        // and prints no "added " line.
        const test::ToolRun second = test::runPaperdb({"upgrade", db.location()});
        QCOMPARE(second.code, 0);
        QVERIFY2(second.out.contains("nothing added"), qPrintable(second.out));
        QVERIFY(!second.out.contains("added "));

        std::unique_ptr<Engine> engine = registercopy::open(db.location());
        QVERIFY(engine->hasChangeFeed());
        const qint64 key = addDocument(*engine, "B-1");
        QCOMPARE(historyOf(db, key).filter("fileno"), QStringList({"I fileno >B-1"}));
    }

    void upgradeRefusesWhatItDoesNotKnowAndChangesNothing() {
        test::TestDb db;
        // A paper_history table of an unknown shape makes the upgrade refuse with code 1. The
        // absence of paper_feed, checked in each engine's catalogue, shows that nothing was
        // created.
        db.exec("CREATE TABLE paper_history (note text)");
        const test::ToolRun r = test::runPaperdb({"upgrade", db.location()});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("paper_history"), qPrintable(r.err));
        QVERIFY2(r.err.contains("nothing was changed"), qPrintable(r.err));
        QVERIFY(db.rows(db.backend() == test::Backend::Postgres
                            ? "SELECT 1 FROM pg_tables WHERE tablename = 'paper_feed'"
                            : "SELECT 1 FROM sqlite_master WHERE name = 'paper_feed'")
                    .isEmpty());

        // This TestDb has no schema, and the upgrade refuses it with code 1. On PostgreSQL it
        // holds one unrelated dep table.
        test::TestDb notRegister(false);
        if (db.backend() == test::Backend::Postgres) notRegister.exec("CREATE TABLE dep (x int)");
        const test::ToolRun bad = test::runPaperdb({"upgrade", notRegister.location()});
        QCOMPARE(bad.code, 1);
    }

    void feedTellsEachTablesNetChangesOnce() {
        test::TestDb db;
        registercopy::upgrade(db.location());
        std::unique_ptr<Engine> engine = registercopy::open(db.location());
        const qint64 kept = addDocument(*engine, "K");
        const qint64 gone = addDocument(*engine, "G");
        const QByteArray start = engine->changeMark();
        QVERIFY(!start.isEmpty());

        // After the start mark: N is added; F is added and removed; K is updated twice; G is
        // removed; a dep row goes in. The keys come back as added, fleeting, kept, gone, but the
        // counts are net: F counts in no total and K's two updates count once.
        const qint64 added = addDocument(*engine, "N");
        const qint64 fleeting = addDocument(*engine, "F");
        engine->remove("file", "fileid", fleeting);
        QVERIFY(engine->update("file", "fileid", kept, {"filename"}, {"新名"}, {"名稱 K"}));
        QVERIFY(engine->update("file", "fileid", kept, {"fileno"}, {"K2"}, {"K"}));
        engine->remove("file", "fileid", gone);
        engine->insert("dep", {"depname"}, {"其他表"});

        const TableChanges c = engine->changesSince("file", start);
        QVERIFY(c.known);
        QCOMPARE(c.keys, QVector<qint64>({added, fleeting, kept, gone}));
        QCOMPARE(c.added, 1);
        QCOMPARE(c.changed, 1);
        QCOMPARE(c.deleted, 1);

        // c.mark continues after everything already reported, so asking again gives a known, empty
        // answer.
        const TableChanges none = engine->changesSince("file", c.mark);
        QVERIFY(none.known);
        QVERIFY(none.isEmpty());
        QCOMPARE(engine->changesSince("dep", start).added, 1);

        // A second connection sees the same, and a mark of another register is not answered.
        std::unique_ptr<Engine> other = registercopy::open(db.location());
        // The feed lives in the register, so a second connection gets the same keys.
        QCOMPARE(other->changesSince("file", start).keys, c.keys);
        test::TestDb elsewhere;
        registercopy::upgrade(elsewhere.location());
        std::unique_ptr<Engine> third = registercopy::open(elsewhere.location());
        // A mark from another register, or one that cannot be read, gets an unknown answer.
        QVERIFY(!third->changesSince("file", start).known);
        QVERIFY(!engine->changesSince("file", "garbage").known);
        // The feed records the four tables only: of any other it cannot say "nothing changed".
        QVERIFY(!engine->changesSince(owntables::kHistory, start).known);
    }

    void historyRecordsChangedColumnsWhoAndNothingForARefusal() {
        test::TestDb db;
        registercopy::upgrade(db.location());
        std::unique_ptr<Engine> engine = registercopy::open(db.location());
        const qint64 key = addDocument(*engine, "H-1");
        QCOMPARE(historyOf(db, key).filter(QRegularExpression("^I (fileno|filename) ")),
                 QStringList({"I fileno >H-1", "I filename >名稱 H-1"}));

        // Each column changed by a checked update records one U line holding the old and new
        // values.
        QVERIFY(engine->update("file", "fileid", key, {"fileno", "filepath"}, {"H-2", "/new"},
                               {"H-1", "/tmp/x"}));
        const int before = historyOf(db, key).size();
        // Refused: the row no longer holds what was read. Nothing is recorded.
        QVERIFY(!engine->update("file", "fileid", key, {"filename"}, {"x"}, {"stale"}));
        QCOMPARE(historyOf(db, key).size(), before);
        QCOMPARE(historyOf(db, key).filter("U "),
                 QStringList({"U fileno H-1>H-2", "U filepath /tmp/x>/new"}));

        // A delete records a D line for each column, the key column included, with the old value
        // before and nothing after.
        engine->remove("file", "fileid", key);
        const QStringList deleted = historyOf(db, key).filter(QRegularExpression("^D "));
        QVERIFY(deleted.contains("D fileno H-2>"));
        QVERIFY(deleted.contains("D filepath /new>"));
        QVERIFY(deleted.contains("D filename 名稱 H-1>"));
        QVERIFY(deleted.contains(QStringLiteral("D fileid %1>").arg(key)));

        // Every row for this key names the same desktop user. The database role is checked to be
        // non-empty on PostgreSQL only.
        const auto who = db.rows(
            "SELECT DISTINCT desktop_user, db_role FROM paper_history WHERE key = ?", {key});
        QCOMPARE(who.size(), 1);
        QCOMPARE(who.first().at(0).toString(), owntables::desktopUserName());
        if (db.backend() == test::Backend::Postgres)
            QVERIFY(!who.first().at(1).toString().isEmpty());
        // Written with the change: UTC now, to the second.
        QDateTime at = QDateTime::fromString(
            db.value("SELECT max(at) FROM paper_history").toString().left(19), Qt::ISODate);
        at.setTimeSpec(Qt::UTC);
        QVERIFY(qAbs(at.secsTo(QDateTime::currentDateTimeUtc())) < 120);
    }

    // Another desktop (a second connection) and another window (a cursor of another owner on
    // the same connection) are announced within two seconds; the window's own writes are not.
    void watchAnnouncesChangesMadeElsewhereOnly() {
        test::TestDb db;
        registercopy::upgrade(db.location());
        Connection* mine = db.module()->con1();
        QObject window, otherWindow;
        // The department goes in by direct SQL before the watch exists, and the reset clears
        // anything pending, so only later changes count.
        db.exec("INSERT INTO dep (depname) VALUES ('舊的')");
        ChangeWatch watch(mine, {"dep"}, &window);
        mine->engine();
        watch.reset();

        auto* own = new TableCursor(&window);
        own->setConnection(mine);
        own->declareTable(schema::dep());
        own->Open();
        own->Append();
        own->FieldByName("depname")->setValue(QStringLiteral("自己的"));
        own->Post();
        // The post comes from a cursor owned by window, the watch's own owner. After two poll
        // intervals plus 200 ms nothing must be pending.
        QTest::qWait(ChangeHub::kIntervalMs * 2 + 200);
        QVERIFY2(!watch.pending(), qPrintable(watch.summary()));

        std::unique_ptr<Engine> desk = registercopy::open(db.location());
        // A separate engine stands for another desktop; within 2 s its insert shows as one
        // addition.
        desk->insert("dep", {"depname"}, {QStringLiteral("別的桌面")});
        QTRY_VERIFY_WITH_TIMEOUT(watch.pending(), 2000);
        QCOMPARE(watch.summary(), QStringLiteral("資料已在別處變更：新增 1 筆。"));

        // A cursor owned by otherWindow writes on the same connection, yet it counts as a change
        // made elsewhere, adding one change to the summary.
        auto* theirs = new TableCursor(&otherWindow);
        theirs->setConnection(mine);
        theirs->declareTable(schema::dep());
        theirs->Open();
        QCOMPARE(theirs->FieldByName("depname")->AsString(), QStringLiteral("舊的"));
        theirs->Edit();
        theirs->FieldByName("depname")->setValue(QStringLiteral("改名"));
        theirs->Post();
        QTRY_COMPARE_WITH_TIMEOUT(watch.summary(),
                                  QStringLiteral("資料已在別處變更：新增 1 筆、修改 1 筆。"), 2000);

        // After a reset nothing is pending, and nothing comes back after another poll interval.
        watch.reset();
        QVERIFY(!watch.pending());
        QTest::qWait(ChangeHub::kIntervalMs + 200);
        QVERIFY(!watch.pending());
    }

    // Transactions commit out of the order in which they began: a reader never misses the
    // change of one that was open when it took its mark.
    void feedMissesNoChangeOfALateCommit() {
        if (test::TestDb::defaultBackend() != test::Backend::Postgres)
            QSKIP("one writer at a time on a file: commits come in order");
        test::TestDb db;
        registercopy::upgrade(db.location());
        // Three separate connections: the reader takes marks, and early and late write.
        PgEngine reader, early, late;
        reader.open(db.location());
        early.open(db.location());
        late.open(db.location());
        const QByteArray start = reader.changeMark();

        // early holds an open transaction while late's insert goes through. The reader's first
        // look therefore sees only the second key.
        early.begin();
        const qint64 first = early.insert("dep", {"depname"}, {"先開始"});
        const qint64 second = late.insert("dep", {"depname"}, {"後開始先結束"});
        const TableChanges seen = reader.changesSince("dep", start);
        QVERIFY(seen.known);
        QCOMPARE(seen.keys, QVector<qint64>({second}));

        early.commit();
        // Asked from seen.mark, the feed still gives early's insert, committed later, so that mark
        // did not pass over the transaction that was open when it was taken.
        const TableChanges then = reader.changesSince("dep", seen.mark);
        QCOMPARE(then.keys, QVector<qint64>({first}));
        QCOMPARE(then.added, 1);
        QVERIFY(reader.changesSince("dep", then.mark).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOwnTables)
#include "tst_owntables.moc"
