// A cursor reopened on the same connection keeps the rows it holds when nobody but itself has
// written to the table since its last read. Seeded random sequences of its own posts and
// deletes, writes by another connection and by another cursor of the same connection, each
// reopen compared with a full read of the same table by a cursor that never read it before.

#include <QtTest>
#include <random>

#include "cursor/tablecursor.h"
#include "randomwrites.h"
#include "register/datamodule.h"
#include "testdb.h"

using namespace paper;
using test::Backend;
using test::declareDocuments;
using test::kCategories;
using test::kDepartments;
using test::snapshot;
using test::TestDb;

namespace {

class Sequence : public test::RandomWrites {
public:
    Sequence(TestDb& db, quint32 seed) : RandomWrites(seed), m_db(db) {}

    void ownDelete(TableCursor& c) {
        if (c.IsEmpty()) return;
        moveSomewhere(c);
        c.Delete();
    }
    // Through another connection to the same register.
    void elsewhere() {
        switch (between(0, 2)) {
            case 0:
                m_db.exec(
                    QStringLiteral("INSERT INTO file (depid, catid, filename) VALUES (?, ?, ?)"),
                    {department(), category(), name()});
                break;
            case 1:
                m_db.exec(
                    QStringLiteral("UPDATE file SET catid = ?, filename = ? WHERE fileid IN "
                                   "(SELECT fileid FROM file ORDER BY fileid LIMIT 1 OFFSET ?)"),
                    {category(), name(), between(0, 20)});
                break;
            default:
                m_db.exec(
                    QStringLiteral("DELETE FROM file WHERE fileid IN (SELECT fileid FROM file "
                                   "ORDER BY fileid LIMIT 1 OFFSET ?)"),
                    {between(0, 20)});
                break;
        }
    }

private:
    TestDb& m_db;
};

}  // namespace

class TestRereads : public QObject {
    Q_OBJECT

private slots:
    void reopenGivesWhatAFullReadGives_data();
    void reopenGivesWhatAFullReadGives();
    void aWriteOfAnotherCursorOnTheSameConnectionIsRead();
};

void TestRereads::reopenGivesWhatAFullReadGives_data() {
    QTest::addColumn<QString>("index");
    QTest::addColumn<quint32>("seed");
    for (const quint32 seed : {1u, 2u, 3u}) {
        QTest::addRow("department and category, seed %u", seed)
            << QStringLiteral("depid;catid") << seed;
        QTest::addRow("name, seed %u", seed) << QStringLiteral("filename") << seed;
        QTest::addRow("no index, seed %u", seed) << QString() << seed;
    }
}

void TestRereads::reopenGivesWhatAFullReadGives() {
    QFETCH(QString, index);
    QFETCH(quint32, seed);
    TestDb db(Backend::Sqlite);
    Sequence s(db, seed);
    db.addDepartments(kDepartments, kCategories);
    for (int i = 0; i < 30; ++i)
        db.exec(
            QStringLiteral("INSERT INTO file (depid, catid, filename, fileno) VALUES (?, ?, ?, ?)"),
            {s.department(), s.category(), s.name(), QString::number(i)});

    TableCursor dt3;
    declareDocuments(dt3, db, index);
    TableCursor other;  // another window's cursor on the same connection
    declareDocuments(other, db, index);
    dt3.Open();
    int kept = 0, read = 0;
    for (int step = 0; step < 80; ++step) {
        // The cursor's own writes, then (so that they never meet a row changed under them)
        // perhaps one by someone else.
        for (int n = s.between(0, 3); n > 0; --n) {
            switch (s.between(0, 6)) {
                case 0:
                case 1:
                    s.ownInsert(dt3);
                    break;
                case 2:
                    s.ownDelete(dt3);
                    break;
                default:
                    s.ownEdit(dt3);
                    break;
            }
        }
        const int outside = s.between(0, 4);
        if (outside == 0) {
            s.elsewhere();
        } else if (outside == 1) {
            other.Open();
            s.ownEdit(other);
            other.Close();
        }
        const bool onlyOwn = outside > 1;
        dt3.Close();
        dt3.Open();
        // Kept exactly when nobody else wrote.
        QCOMPARE(dt3.keptRowsAtOpen(), onlyOwn);
        (onlyOwn ? kept : read)++;

        TableCursor full;
        declareDocuments(full, db, index);
        full.Open();
        QVERIFY(!full.keptRowsAtOpen());
        const QList<QVariantList> expected = snapshot(full);
        const QList<QVariantList> actual = snapshot(dt3);
        QCOMPARE(actual.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            QVERIFY2(actual.at(i) == expected.at(i),
                     qPrintable(QStringLiteral("step %1, row %2").arg(step).arg(i)));
    }
    QVERIFY(kept > 20);
    QVERIFY(read > 10);
}

void TestRereads::aWriteOfAnotherCursorOnTheSameConnectionIsRead() {
    // The two cursors share one connection, whose own writes the database does not count as
    // another's: the connection counts them per table.
    TestDb db(Backend::Sqlite);
    db.exec(QStringLiteral("INSERT INTO file (depid, catid, filename) VALUES (1, 1, 'a')"));
    TableCursor mine, theirs;
    declareDocuments(mine, db, QStringLiteral("depid;catid"));
    declareDocuments(theirs, db, QStringLiteral("depid;catid"));
    mine.Open();
    theirs.Open();
    theirs.Edit();
    theirs.FieldByName(QStringLiteral("filename"))->setValue(QStringLiteral("b"));
    theirs.Post();
    mine.Close();
    mine.Open();
    QVERIFY(!mine.keptRowsAtOpen());
    QCOMPARE(mine.FieldByName(QStringLiteral("filename"))->AsString(), QStringLiteral("b"));
    // Its own post next is patched in; then a write to another table leaves the rows kept.
    mine.Edit();
    mine.FieldByName(QStringLiteral("filename"))->setValue(QStringLiteral("c"));
    mine.Post();
    TableCursor dt1;
    dt1.setConnection(db.connection());
    dt1.declareTable(schema::dep());
    dt1.Open();
    dt1.Append();
    dt1.FieldByName(QStringLiteral("depname"))->setValue(QStringLiteral("部門"));
    dt1.Post();
    mine.Close();
    mine.Open();
    QVERIFY(mine.keptRowsAtOpen());
    QCOMPARE(mine.FieldByName(QStringLiteral("filename"))->AsString(), QStringLiteral("c"));
}

QTEST_GUILESS_MAIN(TestRereads)
#include "tst_rereads.moc"
