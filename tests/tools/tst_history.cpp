/*
 * Tests the register's history as it is read back through History and through the paperdb tool,
 * once per engine row. The Register fixture makes a fresh TestDb and, unless asked not to,
 * upgrades it so that it keeps history. It then opens an engine and inserts one department, one
 * category and one file type, which every document refers to. Each test changes documents through
 * the engine, then compares History's entries, the deleted-row list, restore refusals and the
 * tool's output and exit codes. Direct SQL through the TestDb plants obstacles and ages history
 * rows without going through the engine.
 */
#include <QtTest>

#include "paperdbrun.h"
#include "register/history.h"
#include "register/registercopy.h"
#include "storage/dberror.h"
#include "storage/owntables.h"
#include "testdb.h"

using namespace paper;

namespace {

// The order is fixed: documentRow returns the values in this order, so index 2 is fileno.
const QStringList kDocColumns = {"depid",      "catid",     "fileno", "filename", "filepath",
                                 "filetypeid", "createday", "bmp",    "filememo"};

struct Register {
    test::TestDb db;
    std::unique_ptr<Engine> engine;
    qint64 dep = 0, cat = 0, type = 0;

    explicit Register(bool withHistory = true) {
        // The upgrade runs before the engine is opened. An engine opened on a register that has
        // not been upgraded shows no change feed (see TestOwnTables).
        if (withHistory) registercopy::upgrade(db.location());
        engine = registercopy::open(db.location());
        dep = engine->insert("dep", {"depname"}, {QStringLiteral("總務部")});
        cat = engine->insert("cat", {"depid", "catname"}, {dep, QStringLiteral("公文")});
        type = engine->insert("filetype", {"filetypename", "exename"},
                              {QStringLiteral("文書檔"), "/usr/bin/true"});
    }
    qint64 addDocument(const QString& no) {
        // The values are chosen to be awkward for history and printing: a leap-day time, a binary
        // value built with an explicit length of 6 so that its embedded zero byte is kept, and a
        // memo containing a line break.
        return engine->insert("file", kDocColumns,
                              {dep, cat, no, QStringLiteral("名稱 ") + no, "/tmp/" + no, type,
                               QDateTime(QDate(2024, 2, 29), QTime(13, 45, 7)),
                               QByteArray("\x00\x01\xff BM", 6), QStringLiteral("備註\n第二行")});
    }
    QVector<QVariant> documentRow(qint64 key) {
        // Rows are read by fileid. mid(1) drops the leading key, leaving the nine kDocColumns
        // values; an unknown key gives an empty vector.
        const QVector<Row> rows = engine->readRows("file", kDocColumns, "fileid", {key});
        // Each row starts with the key.
        return rows.isEmpty() ? QVector<QVariant>() : rows.first().mid(1);
    }
    DeletedRow deleted(const QString& table, qint64 key) {
        // Searches the rows deleted in the last day and returns the first match. Otherwise it
        // returns a default DeletedRow, whose key the restore test expects to be 0.
        for (const DeletedRow& d :
             History(*engine).deletedSince(QDateTime::currentDateTimeUtc().addDays(-1)))
            if (d.table == table && d.key == key) return d;
        return {};
    }
};

// Returns the shown text of a DbError thrown by restore, or an empty string when the restore
// succeeds. Any other exception passes through.
QString refusalOf(History& history, const DeletedRow& row) {
    try {
        history.restore(row);
    } catch (const DbError& e) {
        return e.shown();
    }
    return {};
}

}  // namespace

// The register's history read back: one row's changes, the recycle bin and its restore,
// paperdb history and prune.
class TestHistory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data() { test::addEngineRows(); }
    void init() { test::useEngineOfThisRow(); }

    void oneDocumentsChangesNewestFirstAndPrinted() {
        Register r;
        const qint64 key = r.addDocument("H-1");
        const qint64 other = r.addDocument("X-1");
        // The last list holds the values expected in the row, and the update succeeds only when
        // the row still holds them.
        QVERIFY(r.engine->update("file", "fileid", key, {"fileno", "filepath"}, {"H-2", "/new"},
                                 {"H-1", "/tmp/H-1"}));
        // A refused post leaves nothing.
        QVERIFY(!r.engine->update("file", "fileid", key, {"filename"}, {"x"}, {"stale"}));
        r.engine->remove("file", "fileid", key);

        History history(*r.engine);
        // Only this key's entries are read; the other document's must not appear.
        const QVector<HistoryEntry> entries = history.ofRow("file", key);
        QStringList lines;
        for (const HistoryEntry& e : entries) {
            QCOMPARE(e.key, key);
            QCOMPARE(e.desktopUser, owntables::desktopUserName());
            QVERIFY(qAbs(e.at.secsTo(QDateTime::currentDateTimeUtc())) < 120);
            // Only updates become lines, so lines.size() == 2 proves that only fileno and filepath
            // were recorded as changed.
            if (e.op == 'U')
                lines << QStringLiteral("%1 %2>%3")
                             .arg(History::columnLabel("file", e.column),
                                  History::displayValue("file", e.column, e.before),
                                  History::displayValue("file", e.column, e.after));
        }
        // Ids fall strictly, so the entries are newest first: the delete comes first and the
        // insert last.
        for (qsizetype i = 1; i < entries.size(); ++i) QVERIFY(entries[i - 1].id > entries[i].id);
        QCOMPARE(entries.first().op, 'D');
        QCOMPARE(entries.last().op, 'I');
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.contains(QStringLiteral("文件編號 H-1>H-2")));
        QVERIFY(lines.contains(QStringLiteral("檔案路徑 /tmp/H-1>/new")));
        // In newest-first order the first bmp entry belongs to the delete, and its before value
        // holds the 6 bytes. displayValue shows their length instead of the bytes.
        const auto binary = std::find_if(entries.cbegin(), entries.cend(),
                                         [](const HistoryEntry& e) { return e.column == "bmp"; });
        QVERIFY(binary != entries.cend());
        QCOMPARE(History::displayValue("file", "bmp", binary->before),
                 QStringLiteral("（二進位資料，6 位元組）"));

        const test::ToolRun printed =
            test::runPaperdb({"history", r.db.location(), "--document", QString::number(key)});
        QCOMPARE(printed.code, 0);
        // The tool prints one line per entry, oldest first: the first line is the add and the last
        // the delete.
        const QStringList out = printed.out.split('\n', Qt::SkipEmptyParts);
        QVERIFY2(out.size() == entries.size(), qPrintable(printed.out));
        QVERIFY2(
            out.filter(QRegularExpression("file \\d+ changed fileno: H-1 -> H-2$")).size() == 1,
            qPrintable(printed.out));
        QVERIFY(out.first().contains(" added "));
        QVERIFY(out.last().contains(" deleted "));
        QVERIFY(!printed.out.contains("X-1"));

        const test::ToolRun csv = test::runPaperdb({"history", r.db.location(), "--csv"});
        QCOMPARE(csv.code, 0);
        // Records end in CRLF. The memo's bare line feed stays inside a quoted field, so splitting
        // on CRLF keeps that record whole.
        const QStringList records = csv.out.split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(records.first(), "at,desktop_user,db_role,table,key,op,column,before,after");
        QVERIFY2(csv.out.contains("\"備註\n第二行\""), qPrintable(csv.out));
        // The full CSV is not limited to one document: the other document's insert shows an empty
        // before and X-1 after.
        QVERIFY(csv.out.contains(QStringLiteral(",file,%1,I,fileno,,X-1").arg(other)));

        const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
        const test::ToolRun none =
            test::runPaperdb({"history", r.db.location(), "--since", tomorrow});
        QCOMPARE(none.code, 0);
        QCOMPARE(none.out, "no changes recorded\n");
        // A date that cannot be parsed, or a non-numeric document key, makes the tool exit with
        // code 2.
        QCOMPARE(test::runPaperdb({"history", r.db.location(), "--since", "gestern"}).code, 2);
        QCOMPARE(test::runPaperdb({"history", r.db.location(), "--document", "x"}).code, 2);
    }

    void restore_data() {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("refusal");
        // An empty obstacle means a plain restore. In the key-taken message, %1 is filled with the
        // deleted key.
        QTest::newRow("back as it was") << ""
                                        << "";
        QTest::newRow("category gone")
            << "category"
            << "無法還原：這筆文件所屬的文件類別已不存在，請先還原該文件類別。";
        QTest::newRow("department gone")
            << "department"
            << "無法還原：這筆文件所屬的部門已不存在，請先還原該部門。";
        QTest::newRow("key taken") << "key"
                                   << "無法還原：這筆文件的編號 %1 已被另一筆資料使用。";
    }

    void restore() {
        QFETCH(QString, obstacle);
        QFETCH(QString, refusal);
        Register r;
        const qint64 key = r.addDocument("R-1");
        // A second document keeps the category and department in use. That is why the obstacle
        // cases clear the file table before removing them.
        r.addDocument("R-0");
        const QVector<QVariant> original = r.documentRow(key);
        r.engine->remove("file", "fileid", key);
        QVERIFY(r.documentRow(key).isEmpty());

        const DeletedRow row = r.deleted("file", key);
        QCOMPARE(row.key, key);
        QCOMPARE(row.title(), QStringLiteral("R-1 名稱 R-1"));
        QCOMPARE(row.desktopUser, owntables::desktopUserName());
        QVERIFY(qAbs(row.at.secsTo(QDateTime::currentDateTimeUtc())) < 120);

        History history(*r.engine);
        if (obstacle == "key") {
            // Another row under the same key, as a copy with its own keys could bring.
            r.db.exec("INSERT INTO file (fileid, depid, catid, fileno) VALUES (?, ?, ?, 'Z')",
                      {key, r.dep, r.cat});
            QCOMPARE(refusalOf(history, row), refusal.arg(key));
            return;
        }
        if (obstacle == "category" || obstacle == "department") {
            // The other document goes too, so that its category and department may go.
            r.db.exec("DELETE FROM file");
            r.engine->remove("cat", "catid", r.cat);
            if (obstacle == "department") {
                r.engine->remove("dep", "depid", r.dep);
                // A category cannot be restored while its department is gone either.
                const DeletedRow cat = r.deleted("cat", r.cat);
                QCOMPARE(
                    refusalOf(history, cat),
                    QStringLiteral("無法還原：這筆文件類別所屬的部門已不存在，請先還原該部門。"));
            }
            QCOMPARE(refusalOf(history, row), refusal);
            // A refused restore leaves no row behind.
            QVERIFY(r.documentRow(key).isEmpty());
            // Restored in order, parents first, every row comes back.
            if (obstacle == "department") history.restore(r.deleted("dep", r.dep));
            history.restore(r.deleted("cat", r.cat));
        }
        // Once the parents are back, the row returns exactly as it was, it leaves the deleted list
        // (the default key 0), and its newest history entry is an insert.
        history.restore(row);
        QCOMPARE(r.documentRow(key), original);
        QCOMPARE(r.deleted("file", key).key, 0);
        // The restore is in the history as an insert.
        QCOMPARE(history.ofRow("file", key).first().op, 'I');
    }

    void pruneRemovesOldHistoryAndTheFeedBehindEveryReader() {
        Register r;
        const qint64 old = r.addDocument("O-1");
        const qint64 recent = r.addDocument("N-1");
        r.engine->remove("file", "fileid", old);
        // The mark is taken before the update, so the update lies after it in the feed.
        const QByteArray mark = r.engine->changeMark();
        r.engine->update("file", "fileid", recent, {"fileno"}, {"N-2"});
        // The old document's rows, and the department's, age by a year.
        const QString yearAgo = History::storedTime(QDateTime::currentDateTimeUtc().addYears(-1));
        // Every history row except the recent document's is aged to a year ago. storedTime gives
        // the stored format, which the count by at = ? below depends on.
        r.db.exec("UPDATE paper_history SET at = ? WHERE NOT (tbl = 'file' AND key = ?)",
                  {yearAgo, recent});
        const int oldRows =
            r.db.value("SELECT count(*) FROM paper_history WHERE at = ?", {yearAgo}).toInt();
        const int all = r.db.count("paper_history");
        QVERIFY(oldRows > 10);

        const QString monthAgo = QDate::currentDate().addMonths(-1).toString(Qt::ISODate);
        const test::ToolRun pruned =
            test::runPaperdb({"prune", r.db.location(), "--before", monthAgo});
        QCOMPARE(pruned.code, 0);
        // Pruning before a month ago removes exactly the aged rows. It reports one deleted row
        // that can no longer be restored: the old document.
        QVERIFY2(pruned.out.startsWith(QStringLiteral("removed %1 history rows").arg(oldRows)),
                 qPrintable(pruned.out));
        QVERIFY2(pruned.out.contains("(1 deleted rows can no longer be restored)"),
                 qPrintable(pruned.out));
        QCOMPARE(r.db.count("paper_history"), all - oldRows);
        QCOMPARE(r.db.count("paper_change"), 0);
        QVERIFY(History(*r.engine)
                    .deletedSince(QDateTime::currentDateTimeUtc().addYears(-2))
                    .isEmpty());
        // Everything left in the history belongs to the recent document.
        QCOMPARE(History(*r.engine).ofRow("file", recent).size(), all - oldRows);

        // A mark from before the prune asks for what is gone: read whole; a new one is answered.
        QVERIFY(!r.engine->changesSince("file", mark).known);
        const QByteArray now = r.engine->changeMark();
        r.engine->update("file", "fileid", recent, {"fileno"}, {"N-3"});
        const TableChanges after = r.engine->changesSince("file", now);
        QVERIFY(after.known);
        QCOMPARE(after.keys, QVector<qint64>({recent}));

        const test::ToolRun again =
            test::runPaperdb({"prune", r.db.location(), "--before", monthAgo});
        QCOMPARE(again.code, 0);
        QVERIFY2(again.out.startsWith("removed 0 history rows"), qPrintable(again.out));
        // A second prune removes nothing; prune without --before exits with code 2.
        QCOMPARE(test::runPaperdb({"prune", r.db.location()}).code, 2);
    }

    void olderRegisterWorksAsBeforeAndIsToldOfNoHistory() {
        // Without the upgrade the engine still writes, but History is not available: ofRow throws
        // kNoHistory and both tool commands exit with code 1.
        Register r(false);
        const qint64 key = r.addDocument("A-1");
        QVERIFY(r.engine->update("file", "fileid", key, {"fileno"}, {"A-2"}));
        History history(*r.engine);
        QVERIFY(!history.available());
        try {
            history.ofRow("file", key);
            QFAIL("read a history that is not there");
        } catch (const DbError& e) {
            QCOMPARE(e.shown(), History::kNoHistory);
        }
        for (const QStringList& args :
             {QStringList{"history", r.db.location()},
              QStringList{"prune", r.db.location(), "--before", "2020-01-01"}}) {
            const test::ToolRun run = test::runPaperdb(args);
            QCOMPARE(run.code, 1);
            QVERIFY2(run.err.contains("keeps no history"), qPrintable(run.err));
        }
        // Index 2 is fileno, which shows that the update took effect on the older register.
        QCOMPARE(r.documentRow(key).at(2).toString(), "A-2");
    }
};

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
