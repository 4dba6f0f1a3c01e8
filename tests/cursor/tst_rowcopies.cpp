// The copy of the rows a cursor read from a shared register, kept on the desktop between starts
// of the program: the next start reads only what changed meanwhile and holds what a full read
// gives; a copy that does not fit the register (damaged, of another register, of a restored
// database, behind a pruned feed) is dropped, the table read whole and the copy made again;
// nothing is kept where it would not pay (a file register, a register without the feed).

#include <sys/stat.h>

#include <QtTest>

#include "cursor/rowcopy.h"
#include "cursor/tablecursor.h"
#include "randomwrites.h"
#include "register/connection.h"
#include "register/registercopy.h"
#include "storage/dberror.h"
#include "storage/postgres/pgengine.h"
#include "testdb.h"

using namespace paper;
using test::Backend;
using test::declareDocuments;
using test::fill;
using test::holdsWhatAFullReadGives;
using test::kCategories;
using test::kDepartments;
using test::TestDb;

namespace {

const QString kIndex = QStringLiteral("depid;catid");

// One run of the program: its own connection to the register and the document cursor, keeping
// copies in the folder given. Ending it (destroying it) is the program ending.
struct Start {
    Connection connection;
    TableCursor dt3;
    Start(const TestDb& db, const QString& folder, const QString& index = kIndex) {
        connection.setConnectionString(db.connectionString());
        connection.setRowCopyFolder(folder);
        dt3.setObjectName(QStringLiteral("dt3"));
        dt3.setConnection(&connection);
        dt3.declareTable(schema::file());
        dt3.setIndexFieldNames(index);
    }
};

// The program ends: its cursors go, and what they handed over to be kept is written.
void end(std::unique_ptr<Start>& start) {
    start.reset();
    rowcopy::waitForWrites();
}

QStringList copiesIn(const QString& folder) {
    QStringList files;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        files << QDir(folder).filePath(name);
    return files;
}

unsigned modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return unsigned(st.st_mode & 07777);
}

QString databaseOf(const TestDb& db) { return db.location().section(QLatin1Char('/'), -1); }

bool run(const QString& program, const QStringList& args, QString* error) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
        process.exitCode() == 0)
        return true;
    *error = QFileInfo(program).fileName() + QStringLiteral(": ") +
             QString::fromLocal8Bit(process.readAll()) + process.errorString();
    return false;
}

// Restores the register from a dump into a new database that then takes the old one's name,
// as an administrator restores a backup: the same URL, the same rows and feed, another
// database. The old one stays under another name until the test drops it.
bool restoreInPlace(const TestDb& db, const QString& dumpFolder, QString* error) {
    test::PgServer& server = test::PgServer::shared();
    const QString name = databaseOf(db);
    const QString restored = name + QStringLiteral("_restored");
    const QString dump = QDir(dumpFolder).filePath(QStringLiteral("register.dump"));
    if (!run(server.binFolder() + QStringLiteral("/pg_dump"),
             {QStringLiteral("--format=custom"), QStringLiteral("--file"), dump,
              QStringLiteral("--dbname"), server.url(name)},
             error))
        return false;
    PgEngine admin;
    admin.open(server.url(QStringLiteral("postgres")));
    admin.execute(QStringLiteral("CREATE DATABASE ") + PgEngine::quoted(restored));
    if (!run(server.binFolder() + QStringLiteral("/pg_restore"),
             {QStringLiteral("--dbname"), server.url(restored), dump}, error))
        return false;
    // Everybody connected to the old one goes, as a restore needs.
    for (int attempt = 0;; ++attempt) {
        admin.execute(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                     "WHERE datname = $1 AND pid <> pg_backend_pid()"),
                      {name});
        try {
            admin.execute(QStringLiteral("ALTER DATABASE ") + PgEngine::quoted(name) +
                          QStringLiteral(" RENAME TO ") +
                          PgEngine::quoted(name + QStringLiteral("_before")));
            break;
        } catch (const DbError& e) {
            if (attempt == 50) {
                *error = e.message();
                return false;
            }
            QTest::qWait(100);
        }
    }
    admin.execute(QStringLiteral("ALTER DATABASE ") + PgEngine::quoted(restored) +
                  QStringLiteral(" RENAME TO ") + PgEngine::quoted(name));
    return true;
}

void dropRestoredAway(const TestDb& db) {
    PgEngine admin;
    admin.open(test::PgServer::shared().url(QStringLiteral("postgres")));
    admin.execute(QStringLiteral("DROP DATABASE IF EXISTS ") +
                  PgEngine::quoted(databaseOf(db) + QStringLiteral("_before")));
}

}  // namespace

class TestRowCopies : public QObject {
    Q_OBJECT

private slots:
    void init() {
        if (test::PgServer::leftOut()) QSKIP(test::PgServer::kLeftOutMessage);
    }

    void restartReadsOnlyWhatChanged_data();
    void restartReadsOnlyWhatChanged();
    void copyThatDoesNotFitIsDroppedAndMadeAgain_data();
    void copyThatDoesNotFitIsDroppedAndMadeAgain();
    void noCopyIsUsedWhereItDoesNotPay_data();
    void noCopyIsUsedWhereItDoesNotPay();
    void copyThatCannotBeWrittenFailsNothing();
};

void TestRowCopies::restartReadsOnlyWhatChanged_data() {
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("bulky");
    for (const QString& index : {kIndex, QStringLiteral("filename"), QString()}) {
        const QString shown = index.isEmpty() ? QStringLiteral("no index") : index;
        QTest::addRow("%s, nothing changed", qPrintable(shown))
            << index << QStringLiteral("none") << false;
        QTest::addRow("%s, changed elsewhere", qPrintable(shown))
            << index << QStringLiteral("elsewhere") << false;
        QTest::addRow("%s, own posts not read back", qPrintable(shown))
            << index << QStringLiteral("own") << false;
    }
    // Megabytes of rows: the copy is written in pieces that end anywhere in a row.
    QTest::addRow("long memos, changed elsewhere") << kIndex << QStringLiteral("elsewhere") << true;
}

void TestRowCopies::restartReadsOnlyWhatChanged() {
    QFETCH(QString, index);
    QFETCH(QString, meanwhile);
    QFETCH(bool, bulky);
    TestDb db(Backend::Postgres);
    fill(db, 40);
    if (bulky)
        db.exec(QStringLiteral("UPDATE file SET filememo = repeat(?, 20000 + CAST(fileno AS int))"),
                {QStringLiteral("備")});
    QTemporaryDir cache;
    const QString folder = cache.filePath(QStringLiteral("rows"));

    auto first = std::make_unique<Start>(db, folder, index);
    first->dt3.Open();
    QCOMPARE(first->dt3.rowsReadAgainAtOpen(), -1);
    if (meanwhile == QLatin1String("own")) {
        // Posted and not read back before the program ends: the copy holds them as posted,
        // at a mark from before them.
        test::RandomWrites writes(5);
        for (int i = 0; i < 3; ++i) {
            writes.ownEdit(first->dt3);
            writes.ownInsert(first->dt3);
        }
        writes.moveSomewhere(first->dt3);
        first->dt3.Delete();
    }
    QVERIFY(copiesIn(folder).isEmpty());
    end(first);

    const QStringList copies = copiesIn(folder);
    QCOMPARE(copies.size(), 1);
    // Named by a hash: nothing of the connection shows in the name.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{40}\\.rows$"))
                 .match(QFileInfo(copies.first()).fileName())
                 .hasMatch(),
             qPrintable(copies.first()));
    QCOMPARE(modeOf(copies.first()), 0600u);
    QCOMPARE(modeOf(folder), 0700u);

    int changed = 0;
    if (meanwhile == QLatin1String("elsewhere")) {
        // While the program was not running, another desktop changed, moved, deleted and added
        // documents (one added and deleted again).
        db.exec(QStringLiteral("UPDATE file SET filename = ? WHERE fileno IN ('3', '4')"),
                {QStringLiteral("別處改過")});
        db.exec(QStringLiteral("UPDATE file SET catid = 7, depid = 2 WHERE fileno = '8'"));
        db.exec(QStringLiteral("DELETE FROM file WHERE fileno = '5'"));
        db.exec(QStringLiteral("INSERT INTO file (depid, catid, filename) VALUES (1, 2, ?)"),
                {QStringLiteral("文件0")});
        db.exec(QStringLiteral("INSERT INTO file (depid, filename) VALUES (NULL, ?)"),
                {QStringLiteral("無部門")});
        const qint64 gone =
            db.insert(QStringLiteral("INSERT INTO file (depid, filename) VALUES (3, 'x')"), {});
        db.exec(QStringLiteral("DELETE FROM file WHERE fileid = ?"), {gone});
        changed = 7;
    }

    auto second = std::make_unique<Start>(db, folder, index);
    second->dt3.Open();
    QVERIFY(second->dt3.keptRowsAtOpen());
    if (meanwhile == QLatin1String("own"))
        QVERIFY(second->dt3.rowsReadAgainAtOpen() >= 7);
    else
        QCOMPARE(second->dt3.rowsReadAgainAtOpen(), changed);
    QString difference;
    QVERIFY2(holdsWhatAFullReadGives(second->dt3, db, index, &difference), qPrintable(difference));

    // The rows go on with the feed as if read whole.
    db.exec(QStringLiteral("INSERT INTO file (depid, catid, filename) VALUES (2, 5, ?)"),
            {QStringLiteral("之後")});
    second->dt3.Close();
    second->dt3.Open();
    QCOMPARE(second->dt3.rowsReadAgainAtOpen(), 1);
    QVERIFY2(holdsWhatAFullReadGives(second->dt3, db, index, &difference), qPrintable(difference));
    end(second);

    // The copy, written again, holds that too: a third start has nothing to read again.
    auto third = std::make_unique<Start>(db, folder, index);
    third->dt3.Open();
    QCOMPARE(third->dt3.rowsReadAgainAtOpen(), 0);
    QVERIFY2(holdsWhatAFullReadGives(third->dt3, db, index, &difference), qPrintable(difference));
}

void TestRowCopies::copyThatDoesNotFitIsDroppedAndMadeAgain_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("cut short") << QStringLiteral("truncated");
    QTest::newRow("a byte of a row changed") << QStringLiteral("byte");
    QTest::newRow("not a copy at all") << QStringLiteral("garbage");
    QTest::newRow("another register's copy") << QStringLiteral("other");
    QTest::newRow("database restored from a dump") << QStringLiteral("restored");
    QTest::newRow("feed pruned past the copy") << QStringLiteral("pruned");
}

void TestRowCopies::copyThatDoesNotFitIsDroppedAndMadeAgain() {
    QFETCH(QString, what);
    TestDb db(Backend::Postgres);
    fill(db, 40);
    db.exec(QStringLiteral("UPDATE file SET filename = 'ABCDEFGH' WHERE fileno = '7'"));
    QTemporaryDir cache;
    const QString folder = cache.filePath(QStringLiteral("rows"));
    Start(db, folder).dt3.Open();
    rowcopy::waitForWrites();
    QCOMPARE(copiesIn(folder).size(), 1);
    const QString copy = copiesIn(folder).first();

    std::unique_ptr<TestDb> other;
    bool restored = false;
    if (what == QLatin1String("truncated")) {
        QFile file(copy);
        QVERIFY(file.resize(file.size() - 100));
    } else if (what == QLatin1String("byte")) {
        // A row whose bytes still read as a row: only the checksum tells.
        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const qsizetype at = bytes.indexOf("ABCDEFGH");
        QVERIFY(at > 0);
        bytes[at + 3] = 'X';
        file.seek(0);
        QCOMPARE(file.write(bytes), bytes.size());
    } else if (what == QLatin1String("garbage")) {
        QFile file(copy);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(4096, 'x'));
    } else if (what == QLatin1String("other")) {
        // A copy of another register's rows of the same table and columns, under this name.
        other = std::make_unique<TestDb>(Backend::Postgres);
        fill(*other, 10);
        const QString otherFolder = cache.filePath(QStringLiteral("other"));
        Start(*other, otherFolder).dt3.Open();
        rowcopy::waitForWrites();
        QCOMPARE(copiesIn(otherFolder).size(), 1);
        QVERIFY(QFile::remove(copy));
        QVERIFY(QFile::copy(copiesIn(otherFolder).first(), copy));
    } else if (what == QLatin1String("restored")) {
        db.exec(QStringLiteral("UPDATE file SET filename = '還原前' WHERE fileno = '2'"));
        QTemporaryDir dumps;
        QString error;
        db.connection()->Close();
        restored = restoreInPlace(db, dumps.path(), &error);
        QVERIFY2(restored, qPrintable(error));
    } else {
        db.exec(QStringLiteral("UPDATE file SET filename = '修剪前' WHERE fileno = '2'"));
        db.exec(QStringLiteral("UPDATE paper_feed SET pruned_below = pg_current_xact_id()"));
    }

    auto second = std::make_unique<Start>(db, folder);
    second->dt3.Open();
    QVERIFY(!second->dt3.keptRowsAtOpen());
    QCOMPARE(second->dt3.rowsReadAgainAtOpen(), -1);
    QVERIFY(!QFile::exists(copy));
    QString difference;
    QVERIFY2(holdsWhatAFullReadGives(second->dt3, db, kIndex, &difference), qPrintable(difference));
    QVERIFY(second->dt3.Locate(QStringLiteral("fileno"), QStringLiteral("7")));
    QCOMPARE(second->dt3.FieldByName(QStringLiteral("filename"))->AsString(),
             QStringLiteral("ABCDEFGH"));
    end(second);

    // Made again from the full read, and used.
    QVERIFY(QFile::exists(copy));
    QCOMPARE(modeOf(copy), 0600u);
    auto third = std::make_unique<Start>(db, folder);
    third->dt3.Open();
    QVERIFY(third->dt3.keptRowsAtOpen());
    QCOMPARE(third->dt3.rowsReadAgainAtOpen(), 0);
    QVERIFY2(holdsWhatAFullReadGives(third->dt3, db, kIndex, &difference), qPrintable(difference));
    end(third);
    if (restored) dropRestoredAway(db);
}

void TestRowCopies::noCopyIsUsedWhereItDoesNotPay_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<bool>("feed");
    QTest::addColumn<bool>("folderGiven");
    QTest::addColumn<bool>("otherColumns");
    QTest::newRow("file register") << Backend::Sqlite << true << true << false;
    QTest::newRow("register without the feed") << Backend::Postgres << false << true << false;
    QTest::newRow("copies turned off") << Backend::Postgres << true << false << false;
    QTest::newRow("copy of other columns") << Backend::Postgres << true << true << true;
}

void TestRowCopies::noCopyIsUsedWhereItDoesNotPay() {
    QFETCH(Backend, backend);
    QFETCH(bool, feed);
    QFETCH(bool, folderGiven);
    QFETCH(bool, otherColumns);
    TestDb db(backend);
    fill(db, 20, feed);
    QTemporaryDir cache;
    const QString folder = folderGiven ? cache.filePath(QStringLiteral("rows")) : QString();
    {
        Start first(db, folder);
        if (otherColumns) {
            // A cursor of the same table that does not read every column.
            TableCursor narrow;
            narrow.setConnection(&first.connection);
            narrow.setTableName(QStringLiteral("file"));
            for (const schema::Column& column : schema::file().columns)
                if (column.name != QLatin1String("filememo")) narrow.addField(column);
            narrow.Open();
        } else {
            first.dt3.Open();
        }
    }
    rowcopy::waitForWrites();
    // Nothing written anywhere but the one copy of the narrow cursor.
    QCOMPARE(QDir(cache.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size(),
             int(otherColumns));
    QCOMPARE(copiesIn(cache.filePath(QStringLiteral("rows"))).size(), int(otherColumns));

    db.exec(QStringLiteral("UPDATE file SET filename = ? WHERE fileno = '1'"),
            {QStringLiteral("甲")});
    auto second = std::make_unique<Start>(db, folder);
    second->dt3.Open();
    QVERIFY(!second->dt3.keptRowsAtOpen());
    QCOMPARE(second->dt3.rowsReadAgainAtOpen(), -1);
    QString difference;
    QVERIFY2(holdsWhatAFullReadGives(second->dt3, db, kIndex, &difference), qPrintable(difference));
    end(second);
}

void TestRowCopies::copyThatCannotBeWrittenFailsNothing() {
    TestDb db(Backend::Postgres);
    fill(db, 10);
    QTemporaryDir cache;
    // Where the folder should be, a file is.
    const QString blocked = cache.filePath(QStringLiteral("rows"));
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    {
        Start first(db, QDir(blocked).filePath(QStringLiteral("inside")));
        first.dt3.Open();
        QVERIFY(first.dt3.Locate(QStringLiteral("fileno"), QStringLiteral("4")));
        first.dt3.Edit();
        first.dt3.FieldByName(QStringLiteral("filename"))->setAsString(QStringLiteral("存了"));
        first.dt3.Post();
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("file are not kept for the next")));
    }
    rowcopy::waitForWrites();
    QCOMPARE(db.value(QStringLiteral("SELECT filename FROM file WHERE fileno = '4'")).toString(),
             QStringLiteral("存了"));
    QVERIFY(QFileInfo(blocked).isFile());
}

QTEST_GUILESS_MAIN(TestRowCopies)
#include "tst_rowcopies.moc"
