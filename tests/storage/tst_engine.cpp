/*
 * Tests the SQLite storage engine and the RowStore that holds the rows it reads. Opening must
 * refuse anything that is not a database without touching it, and must report a file locked by
 * another program as in use. Column descriptions and text values are checked end to end through
 * insert, update and remove. RowStore is tested on its own: values at size edges, growth into
 * mapped memory, settling, and reuse of its memory when read into again. Each test gets a fresh
 * database from test::TestDb and reads results back both through the engine and through TestDb's
 * own queries.
 */
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include "cursorkit.h"
#include "storage/dberror.h"
#include "storage/sqlite/sqliteengine.h"
#include "testdb.h"

using namespace paper;

// Returns the SHA-256 of the file's bytes, so a test can show that open left them unchanged; a
// missing or unreadable file gives an empty array, so the missing-file case compares empty with
// empty.
static QByteArray digestOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

class TestEngine : public QObject {
    Q_OBJECT
private slots:
    // Each row names what lies at paper.mdb before the open: nothing, a directory, readable text,
    // or 4096 copies of one byte with no database header.
    void openRefusesWhatIsNotADatabase_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing file") << "missing";
        QTest::newRow("folder") << "folder";
        QTest::newRow("text file") << "text";
        QTest::newRow("empty-looking garbage") << "garbage";
    }
    void openRefusesWhatIsNotADatabase() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("paper.mdb"));
        if (kind == "folder") QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("paper.mdb")));
        if (kind == "text" || kind == "garbage") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kind == "text" ? QByteArray("these are not the rows you are looking for\n")
                                   : QByteArray(4096, '\x5a'));
        }
        // Taken before the open, so the checks after it prove that open neither rewrote the file
        // nor created it or any side file beside it.
        const QByteArray before = digestOf(path);
        const QStringList entriesBefore = QDir(dir.path()).entryList(QDir::AllEntries);

        SqliteEngine engine;
        try {
            engine.open(path);
            QFAIL("open should fail");
        } catch (const DbError& e) {
            QVERIFY(!e.message().isEmpty());
            // Only the two cases that are real files with content reach the header check; the
            // missing and directory cases just need some message.
            if (kind == "text" || kind == "garbage")
                QVERIFY2(e.message().contains(QLatin1String("is not a database file")),
                         qPrintable(e.message()));
        }
        QVERIFY(!engine.isOpen());
        // A missing file must still be missing afterwards, so open never creates a database.
        QCOMPARE(QFile::exists(path), kind != "missing");
        QCOMPARE(digestOf(path), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries), entriesBefore);
    }

    // A file that another program keeps locked past the busy timeout is in use, not damaged.
    void lockedFileSaysItIsInUse() {
        test::TestDb db;
        // A second connection opened straight through the SQLite C library, independent of
        // SqliteEngine, stands in for another program.
        sqlite3* other = nullptr;
        QCOMPARE(
            sqlite3_open_v2(db.path().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
        // BEGIN EXCLUSIVE holds a lock that stops the engine from opening the file at all.
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        SqliteEngine engine;
        // A 100 ms busy timeout makes the engine give up quickly and report the lock instead of
        // waiting long.
        engine.setBusyTimeout(100);
        const QString message = test::messageOf([&] { engine.open(db.path()); });
        // The lock is released before the message is compared, so the open that follows can
        // succeed.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(
            message,
            QStringLiteral("'%1' is in use: another program has locked the file.").arg(db.path()));
        QVERIFY(!engine.isOpen());
        engine.open(db.path());  // once the other program lets go
        QVERIFY(engine.isOpen());
    }

    void describesKinds() {
        test::TestDb db;
        SqliteEngine engine;
        engine.open(db.path());
        QVERIFY(engine.canWrite());
        const QVector<ColumnInfo> cols = engine.describe(QStringLiteral("file"));
        QStringList seen;
        for (const ColumnInfo& c : cols)
            seen << QStringLiteral("%1:%2:%3").arg(c.name, columnKindName(c.kind)).arg(c.width);
        QCOMPARE(seen,
                 QStringList({"depid:Integer:0", "catid:Integer:0", "fileid:AutoInc:0",
                              "fileno:WideString:50", "filename:WideString:100", "filememo:Memo:0",
                              "filetypeid:Integer:0", "createday:DateTime:0", "editday:DateTime:0",
                              "bmp:Blob:0", "filepath:WideString:255"}));
        // An unknown table throws instead of giving an empty description.
        QVERIFY_THROWS_EXCEPTION(DbError, engine.describe(QStringLiteral("nosuchtable")));
    }

    void valuesRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("chinese") << QStringLiteral("文件管理系統");
        // These characters take surrogate pairs in QString and four bytes each in UTF-8.
        QTest::newRow("outside the BMP") << QStringLiteral("𠀋𡈽𩸽 and 😀");
        QTest::newRow("quotes") << QStringLiteral("O'Brien \"quoted\"");
        QTest::newRow("sql") << QStringLiteral("x'); DROP TABLE dep; --");
        QTest::newRow("percent and backslash") << QStringLiteral("100% C:\\tmp\\%1");
        QTest::newRow("empty") << QString("");
    }
    void valuesRoundTrip() {
        QFETCH(QString, text);
        test::TestDb db;
        SqliteEngine engine;
        engine.open(db.path());
        const qint64 id = engine.insert(QStringLiteral("dep"), {QStringLiteral("depname")}, {text});
        const RowStore rows = engine.readAll(QStringLiteral("dep"),
                                             {QStringLiteral("depid"), QStringLiteral("depname")});
        QCOMPARE(rows.rowCount(), 1);
        QCOMPARE(rows.integer(0, 0), id);
        QCOMPARE(rows.value(0, 1).toString(), text);
        // An empty string must come back as an empty, non-null value, not as NULL.
        QCOMPARE(rows.value(0, 1).isNull(), false);
        engine.update(QStringLiteral("dep"), QStringLiteral("depid"), id,
                      {QStringLiteral("depname")}, {text + text});
        QCOMPARE(
            db.value(QStringLiteral("SELECT depname FROM dep WHERE depid = ?"), {id}).toString(),
            text + text);
        QCOMPARE(db.count(QStringLiteral("dep")), 1);  // the table is still there
        engine.remove(QStringLiteral("dep"), QStringLiteral("depid"), id);
        QCOMPARE(db.count(QStringLiteral("dep")), 0);
    }

    // Values at the edges of how the store keeps them: empty, integers that do and do not fit
    // in four bytes, texts whose length needs one, two or three bytes, binary values.
    void rowStoreKeepsValues_data() {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("empty") << QVariant();
        QTest::newRow("zero") << QVariant(qint64(0));
        QTest::newRow("largest int32") << QVariant(qint64(2147483647));
        QTest::newRow("smallest int32") << QVariant(qint64(-2147483647 - 1));
        QTest::newRow("above int32") << QVariant(qint64(2147483648LL));
        QTest::newRow("below int32") << QVariant(qint64(-2147483649LL));
        QTest::newRow("real") << QVariant(2.5);
        QTest::newRow("empty text") << QVariant(QString(""));
        QTest::newRow("text 127 bytes") << QVariant(QString(127, QChar('a')));
        QTest::newRow("text 128 bytes") << QVariant(QString(128, QChar('a')));
        // 6667 copies of a character that UTF-8 writes in three bytes, about 20000 bytes.
        QTest::newRow("text 20000 bytes") << QVariant(QString(10000, QChar(0x6587)).left(6667));
        QTest::newRow("binary") << QVariant(QByteArray("\0\1\2\xff", 4));
    }
    void rowStoreKeepsValues() {
        QFETCH(QVariant, value);
        // Four columns per row.
        RowStore rows(4);
        // Neighbours on both sides show that the value takes exactly its own room.
        for (int i = 0; i < 3; ++i)
            rows.appendRow({QVariant(qint64(i)), value, QString("after %1").arg(i), value});
        // The middle row gets its values in other columns, so a value of one size replaces a value
        // of another size in the same place.
        rows.setRow(1, {QVariant(), QString("changed"), value, QVariant(qint64(-7))});
        QCOMPARE(rows.rowCount(), 3);
        for (int i : {0, 2}) {
            QCOMPARE(rows.integer(i, 0), qint64(i));
            QCOMPARE(rows.value(i, 1), value);
            // isNull is true only for an invalid QVariant; the empty string is not null.
            QCOMPARE(rows.isNull(i, 1), !value.isValid());
            QCOMPARE(rows.value(i, 2).toString(), QString("after %1").arg(i));
            QCOMPARE(rows.value(i, 3), value);
        }
        QCOMPARE(rows.row(1), Row({QVariant(), QString("changed"), value, QVariant(qint64(-7))}));
        const int columns[] = {1, 3};
        RowStore::Cell cells[2];
        // cells reads the chosen columns of one row in a single call: column 1 comes out as raw
        // UTF-8 bytes, column 3 as an integer.
        rows.cells(1, columns, 2, cells);
        QCOMPARE(QString::fromUtf8(RowStore::bytes(cells[0])), QString("changed"));
        QCOMPARE(cells[1].integer, qint64(-7));
    }

    // A store that grows from a few bytes to many megabytes moves from the heap to mapped
    // memory and is remapped several times on the way: every value must come through.
    void rowStoreGrowsPastTheHeap() {
        // Each text holds the row and round numbers, repeated six times, so a value left over from
        // the first round would not match.
        const auto text = [](int row, int round) {
            return QString("第 %1 列 %2 ").arg(row).arg(round).repeated(6);
        };
        RowStore rows(2);
        const int count = 30000;
        for (int round = 0; round < 2; ++round) {
            // clear(2) empties the store between rounds and keeps two columns.
            rows.clear(2);
            for (int i = 0; i < count; ++i)
                rows.appendRow({QVariant(qint64(i) * 7), text(i, round)});
            // Capacity above four times kMappedFrom shows the store has left the heap for mapped
            // memory.
            QVERIFY(rows.capacityBytes() > qsizetype(largememory::kMappedFrom) * 4);
            // The samples check the first and last rows, the middle, and both sides of index 4096.
            for (int i : {0, 1, 4095, 4096, count / 2, count - 1}) {
                QCOMPARE(rows.integer(i, 0), qint64(i) * 7);
                QCOMPARE(rows.value(i, 1).toString(), text(i, round));
            }
        }
        {
            // Moving leaves the source empty with zero rows, while the target keeps every row of
            // the last round.
            RowStore moved = std::move(rows);
            QCOMPARE(rows.rowCount(), 0);
            QCOMPARE(moved.rowCount(), count);
            QCOMPARE(moved.value(count - 1, 1).toString(), text(count - 1, 1));
        }
        // A new store may get the memory the last one gave back, with its old bytes.
        RowStore next(2);
        for (int i = 0; i < count; ++i)
            next.appendRow({i % 3 ? QVariant(qint64(-i)) : QVariant(), text(i, 2)});
        for (int i : {0, 1, 2, count / 2, count - 1}) {
            QCOMPARE(next.isNull(i, 0), i % 3 == 0);
            QCOMPARE(next.value(i, 1).toString(), text(i, 2));
        }
    }

    // A store filling fresh memory has its pages made ready ahead of the writing; settling gives
    // back those past its rows. No row may be lost to either, nor to rows added after.
    void rowStoreSettles() {
        // About 360 UTF-8 bytes of filler per row, so the store reaches megabytes in tens of
        // thousands of rows.
        const QString filler(120, QChar(0x6587));
        const auto text = [&](int row) { return QString::number(row) + filler; };
        RowStore rows(2);
        // Sized at once, as a read sizes it, and larger than any block an earlier test gave
        // back: fresh memory.
        rows.reserveBytes(qsizetype(26) << 20);
        int count = 0;
        // Filling stops at 24 MiB, leaving reserved room past the last row for settle to give
        // back.
        for (; rows.byteCount() < (qsizetype(24) << 20); ++count)
            rows.appendRow({QVariant(qint64(count)), text(count)});
        rows.settle();
        const int settled = count;
        // These 5000 rows are written after settle, into memory it may have released.
        for (; count < settled + 5000; ++count)
            rows.appendRow({QVariant(qint64(count)), text(count)});
        // Sampling every 499th row covers rows from before and after the settle.
        for (int i = 0; i < count; i += 499) {
            QCOMPARE(rows.integer(i, 0), qint64(i));
            QCOMPARE(rows.value(i, 1).toString(), text(i));
        }
        for (int i : {settled - 1, settled, count - 1})
            QCOMPARE(rows.value(i, 1).toString(), text(i));
    }

    void readingAgainKeepsTheMemory() {
        test::TestDb db;
        SqliteEngine engine;
        engine.open(db.path());
        for (int i = 0; i < 2000; ++i)
            engine.insert(QStringLiteral("dep"), {QStringLiteral("depname")},
                          {QString("部門 %1").arg(i)});
        const QStringList columns{QStringLiteral("depid"), QStringLiteral("depname")};
        RowStore rows;
        // readAllInto fills a store the caller keeps, so a second read can reuse its memory.
        engine.readAllInto(QStringLiteral("dep"), columns, rows);
        QCOMPARE(rows.rowCount(), 2000);
        const qsizetype capacity = rows.capacityBytes();
        engine.remove(QStringLiteral("dep"), QStringLiteral("depid"), 1);
        engine.readAllInto(QStringLiteral("dep"), columns, rows);
        QCOMPARE(rows.rowCount(), 1999);
        // One row fewer fits in the same memory, so the capacity stays exactly the same.
        QCOMPARE(rows.capacityBytes(), capacity);
        // The keys start at 1, so removing depid 1 drops "部門 0" and leaves "部門 1" as the first
        // row.
        QCOMPARE(rows.value(0, 1).toString(), QString("部門 1"));
        QCOMPARE(rows.value(1998, 1).toString(), QString("部門 1999"));
    }

    void keysAreNeverReused() {
        test::TestDb db;
        SqliteEngine engine;
        engine.open(db.path());
        // An insert with no columns still makes a row and returns its new key.
        const qint64 a = engine.insert(QStringLiteral("dep"), {}, {});
        engine.remove(QStringLiteral("dep"), QStringLiteral("depid"), a);
        const qint64 b = engine.insert(QStringLiteral("dep"), {}, {});
        // The second key is larger than the first, so the removed row's key is not handed out
        // again.
        QVERIFY(b > a);
    }

    void twoProcessesWriteAtOnce() {
        test::TestDb db;
        const int perProcess = 300;
        QProcess first, second;
        // INSERTER_PATH is the helper program that adds departments one insert at a time; each
        // instance writes 300 rows named with its own prefix, a or b.
        first.start(QStringLiteral(INSERTER_PATH),
                    {db.path(), QStringLiteral("a"), QString::number(perProcess)});
        second.start(QStringLiteral(INSERTER_PATH),
                     {db.path(), QStringLiteral("b"), QString::number(perProcess)});
        QVERIFY(first.waitForFinished(120000));
        QVERIFY(second.waitForFinished(120000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);
        // 600 rows in all means neither process lost an insert to the other's locking; the LIKE
        // count shows every b- row arrived.
        QCOMPARE(db.count(QStringLiteral("dep")), 2 * perProcess);
        QCOMPARE(
            db.value(QStringLiteral("SELECT count(*) FROM dep WHERE depname LIKE 'b-%'")).toInt(),
            perProcess);
    }
};

// Runs the test object with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
