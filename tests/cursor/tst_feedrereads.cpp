// On a register with a change feed, a cursor reopened on the same connection reads again only
// the rows changed since its last read, whoever changed them, and holds what a full read gives.
// Seeded random writes by the cursor itself, by another cursor of its connection and by another
// connection, each reopen compared row by row with a cursor that reads the table whole; the
// cases where the feed cannot answer read the table whole.

#include <QtTest>
#include <random>

#include "cursor/tablecursor.h"
#include "randomwrites.h"
#include "register/connection.h"
#include "register/datamodule.h"
#include "register/registercopy.h"
#include "testdb.h"

using namespace paper;
using test::Backend;
using test::declareDocuments;
using test::fill;
using test::holdsWhatAFullReadGives;
using test::kCategories;
using test::kDepartments;
using test::snapshot;
using test::TestDb;

namespace {

class Sequence : public test::RandomWrites {
public:
    Sequence(TestDb& db, quint32 seed) : RandomWrites(seed), m_db(db) {}

    void ownWrite(TableCursor& c) {
        switch (between(0, 6)) {
            case 0:
            case 1:
                ownInsert(c);
                break;
            case 2:
                if (!c.IsEmpty()) {
                    moveSomewhere(c);
                    c.Delete();
                }
                break;
            default:
                ownEdit(c);
                break;
        }
    }
    // Through another connection to the same register.
    void elsewhere() {
        const QString nth =
            QStringLiteral("(SELECT fileid FROM file ORDER BY fileid LIMIT 1 OFFSET %1)")
                .arg(between(0, 25));
        switch (between(0, 4)) {
            case 0:
                m_db.exec(
                    QStringLiteral("INSERT INTO file (depid, catid, filename) VALUES (?, ?, ?)"),
                    {department(), category(), name()});
                break;
            case 1:
                m_db.exec(QStringLiteral("UPDATE file SET catid = ?, filename = ? WHERE fileid "
                                         "IN ") +
                              nth,
                          {category(), name()});
                break;
            case 2:
                m_db.exec(QStringLiteral("UPDATE file SET depid = ?, fileno = NULL WHERE "
                                         "fileid IN ") +
                              nth,
                          {department()});
                break;
            case 3: {
                // Added and gone again before the next read: nothing to show for it.
                const qint64 key =
                    m_db.insert(QStringLiteral("INSERT INTO file (depid, filename) VALUES (?, ?)"),
                                {department(), name()});
                m_db.exec(QStringLiteral("DELETE FROM file WHERE fileid = ?"), {key});
                break;
            }
            default:
                m_db.exec(QStringLiteral("DELETE FROM file WHERE fileid IN ") + nth);
                break;
        }
    }

private:
    TestDb& m_db;
};

}  // namespace

class TestFeedRereads : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data() { test::addEngineRows(); }
    void init() { test::useEngineOfThisRow(); }

    void reopenReadsOnlyTheChanges_data();
    void reopenReadsOnlyTheChanges();
    void feedThatCannotAnswerMeansAFullRead_data();
    void feedThatCannotAnswerMeansAFullRead();
    void roomOfDeletedRowsIsGivenBackByAFullRead();
    void registerWithoutTheFeedReadsWhole();
    void tableTheFeedDoesNotRecordIsReadWhole();
};

void TestFeedRereads::reopenReadsOnlyTheChanges_data() {
    QTest::addColumn<QString>("index");
    QTest::addColumn<quint32>("seed");
    for (const quint32 seed : {1u, 2u}) {
        QTest::addRow("department and category, seed %u", seed)
            << QStringLiteral("depid;catid") << seed;
        QTest::addRow("name, seed %u", seed) << QStringLiteral("filename") << seed;
        QTest::addRow("no index, seed %u", seed) << QString() << seed;
    }
}

void TestFeedRereads::reopenReadsOnlyTheChanges() {
    QFETCH(QString, index);
    QFETCH(quint32, seed);
    TestDb db;
    fill(db, 30);
    Sequence s(db, seed);

    TableCursor dt3;
    declareDocuments(dt3, db, index);
    TableCursor other;  // another window's cursor on the same connection
    declareDocuments(other, db, index);
    dt3.Open();
    QCOMPARE(dt3.rowsReadAgainAtOpen(), -1);
    dt3.Close();
    dt3.Open();
    QVERIFY(dt3.keptRowsAtOpen());
    QCOMPARE(dt3.rowsReadAgainAtOpen(), 0);

    int readAgain = 0;
    for (int step = 0; step < 40; ++step) {
        // The cursor's own writes, then (so that they never meet a row changed under them)
        // writes by others.
        for (int n = s.between(0, 3); n > 0; --n) s.ownWrite(dt3);
        for (int n = s.between(0, 3); n > 0; --n) s.elsewhere();
        if (s.between(0, 3) == 0) {
            other.Open();
            s.ownEdit(other);
            other.Close();
        }
        dt3.Close();
        dt3.Open();
        QVERIFY2(dt3.keptRowsAtOpen(), qPrintable(QStringLiteral("step %1").arg(step)));
        readAgain += dt3.rowsReadAgainAtOpen();
        QString difference;
        QVERIFY2(holdsWhatAFullReadGives(dt3, db, index, &difference),
                 qPrintable(QStringLiteral("step %1: %2").arg(step).arg(difference)));
    }
    QVERIFY(readAgain > 40);

    // Nothing changed: nothing read again.
    dt3.Close();
    dt3.Open();
    QCOMPARE(dt3.rowsReadAgainAtOpen(), 0);
}

void TestFeedRereads::feedThatCannotAnswerMeansAFullRead_data() {
    QTest::addColumn<QString>("reason");
    QTest::newRow("pruned past the mark") << QStringLiteral("pruned");
    QTest::newRow("restored register") << QStringLiteral("restored");
    QTest::newRow("most rows changed") << QStringLiteral("many");
}

void TestFeedRereads::feedThatCannotAnswerMeansAFullRead() {
    QFETCH(QString, reason);
    TestDb db;
    fill(db, 40);
    const bool pg = db.backend() == Backend::Postgres;
    const QString index = QStringLiteral("depid;catid");
    TableCursor dt3;
    declareDocuments(dt3, db, index);
    dt3.Open();
    db.exec(QStringLiteral("UPDATE file SET filename = ? WHERE fileno = '3'"),
            {QStringLiteral("改過")});
    if (reason == QLatin1String("pruned")) {
        // The feed's rows up to now are gone: changes since the cursor's mark cannot be told.
        db.exec(pg ? QStringLiteral("UPDATE paper_feed SET pruned_below = pg_current_xact_id()")
                   : QStringLiteral("UPDATE paper_feed SET pruned_below = (SELECT seq FROM "
                                    "sqlite_sequence WHERE name = 'paper_change') + 1"));
    } else if (reason == QLatin1String("restored")) {
        // Another register answers where this one was: the connection finds it on its next
        // open.
        db.exec(pg ? QStringLiteral("UPDATE paper_feed SET register = gen_random_uuid()")
                   : QStringLiteral("UPDATE paper_feed SET register = hex(randomblob(16))"));
        db.connection()->Close();
    } else {
        // More rows changed than reading them one by one is worth.
        db.exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
            "INSERT INTO file (depid, catid, filename) SELECT 1, 1, 'many' FROM n"));
    }
    dt3.Close();
    dt3.Open();
    QVERIFY(!dt3.keptRowsAtOpen());
    QCOMPARE(dt3.rowsReadAgainAtOpen(), -1);
    QString difference;
    QVERIFY2(holdsWhatAFullReadGives(dt3, db, index, &difference), qPrintable(difference));

    // The full read took a mark the feed answers again.
    db.exec(QStringLiteral("DELETE FROM file WHERE fileno = '5'"));
    dt3.Close();
    dt3.Open();
    QVERIFY(dt3.keptRowsAtOpen());
    QCOMPARE(dt3.rowsReadAgainAtOpen(), 1);
    QVERIFY2(holdsWhatAFullReadGives(dt3, db, index, &difference), qPrintable(difference));
}

void TestFeedRereads::roomOfDeletedRowsIsGivenBackByAFullRead() {
    // Deleted rows keep their room in the cursor's memory until a full read: once there is
    // more of it than rows held, the next reopen reads the table whole.
    TestDb db;
    fill(db, 0);
    db.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
        "INSERT INTO file (depid, catid, filename) SELECT 1, 2, 'x' FROM n"));
    const QString index = QStringLiteral("depid;catid");
    TableCursor dt3;
    declareDocuments(dt3, db, index);
    dt3.Open();
    QString difference;
    for (const int deleted : {400, 400, 200}) {
        db.exec(QStringLiteral("DELETE FROM file WHERE fileid IN (SELECT fileid FROM file ORDER "
                               "BY fileid LIMIT ?)"),
                {deleted});
        dt3.Close();
        dt3.Open();
        QCOMPARE(dt3.RecordCount(), db.count(QStringLiteral("file")));
        QCOMPARE(dt3.rowsReadAgainAtOpen(), deleted == 200 ? -1 : deleted);
        QVERIFY2(holdsWhatAFullReadGives(dt3, db, index, &difference), qPrintable(difference));
    }
}

void TestFeedRereads::registerWithoutTheFeedReadsWhole() {
    // An older register: a write by another connection makes every reopen read the table.
    TestDb db;
    for (int i = 0; i < 5; ++i)
        db.exec(QStringLiteral("INSERT INTO file (depid, catid, filename) VALUES (NULL, NULL, ?)"),
                {QStringLiteral("文件%1").arg(i)});
    QVERIFY(!db.connection()->engine().hasChangeFeed());
    TableCursor dt3;
    declareDocuments(dt3, db, QStringLiteral("filename"));
    dt3.Open();
    db.exec(QStringLiteral("UPDATE file SET filename = ? WHERE filename = ?"),
            {QStringLiteral("甲"), QStringLiteral("文件3")});
    dt3.Close();
    dt3.Open();
    QVERIFY(!dt3.keptRowsAtOpen());
    QCOMPARE(dt3.rowsReadAgainAtOpen(), -1);
    QString difference;
    QVERIFY2(holdsWhatAFullReadGives(dt3, db, QStringLiteral("filename"), &difference),
             qPrintable(difference));
    QCOMPARE(dt3.FieldByName(QStringLiteral("filename"))->AsString(), QStringLiteral("甲"));
}

void TestFeedRereads::tableTheFeedDoesNotRecordIsReadWhole() {
    // The feed has nothing on a table beside the four: another connection's row still shows.
    TestDb db;
    fill(db, 0);
    db.exec(
        db.backend() == Backend::Postgres
            ? QStringLiteral("CREATE TABLE notes (noteid serial PRIMARY KEY, txt varchar(20))")
            : QStringLiteral("CREATE TABLE notes (noteid INTEGER PRIMARY KEY, txt VARCHAR(20))"));
    db.exec(QStringLiteral("INSERT INTO notes (txt) VALUES ('一')"));
    TableCursor notes;
    notes.setConnection(db.connection());
    notes.setTableName(QStringLiteral("notes"));
    notes.addField(QStringLiteral("noteid"), ColumnKind::AutoKey);
    notes.addField(QStringLiteral("txt"), ColumnKind::Text, 20);
    QVERIFY(db.connection()->engine().hasChangeFeed());
    notes.Open();
    QCOMPARE(notes.RecordCount(), 1);
    db.exec(QStringLiteral("INSERT INTO notes (txt) VALUES ('二')"));
    notes.Close();
    notes.Open();
    QCOMPARE(notes.RecordCount(), 2);
    QCOMPARE(notes.rowsReadAgainAtOpen(), -1);
}

QTEST_GUILESS_MAIN(TestFeedRereads)
#include "tst_feedrereads.moc"
