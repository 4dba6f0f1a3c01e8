#include <QProcess>
#include <QtTest>

#include "cursor/tablecursor.h"
#include "cursorkit.h"
#include "register/connection.h"
#include "register/datamodule.h"
#include "storage/dberror.h"
#include "testdb.h"

using namespace paper;

// One register used by several programs at once.
class TestSharedRegister : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data() { test::addEngineRows(); }
    void init() { test::useEngineOfThisRow(); }

    void twoProcessesPostAtOnce() {
        test::TestDb db;
        const int perProcess = 1000;
        QProcess first, second;
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString n = QString::number(perProcess);
        first.start(QStringLiteral(POSTER_PATH), {db.connectionString(), QStringLiteral("a"), n});
        second.start(QStringLiteral(POSTER_PATH), {db.connectionString(), QStringLiteral("b"), n});
        QVERIFY(first.waitForFinished(300000));
        QVERIFY(second.waitForFinished(300000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(db.count(QStringLiteral("file")), 2 * perProcess);
        QCOMPARE(db.value(QStringLiteral("SELECT count(DISTINCT fileid) FROM file")).toInt(),
                 2 * perProcess);
        QCOMPARE(
            db.value(QStringLiteral("SELECT count(*) FROM file WHERE fileno LIKE 'b-%'")).toInt(),
            perProcess);
    }
};

// A server restarted while the program runs.
class TestServerRestart : public QObject {
    Q_OBJECT
private slots:
    void init() { PAPER_REQUIRE_POSTGRES(); }

    // The server goes away between two posts: the next post fails clearly and keeps the new
    // row, the one after connects again and stores it once.
    void serverRestartedBetweenTwoPosts() {
        test::TestDb db(test::Backend::Postgres);
        TableCursor dt1;
        dt1.setObjectName("dt1");
        dt1.setConnection(db.connection());
        dt1.declareTable(schema::dep());
        dt1.Open();
        dt1.Append();
        dt1.FieldByName("depname")->setAsString("before");
        dt1.Post();

        test::PgServer::shared().stop();
        QVERIFY(test::PgServer::shared().start());

        dt1.Append();
        dt1.FieldByName("depname")->setAsString("after");
        const QString message = test::messageOf([&] { dt1.Post(); });
        QVERIFY2(message.contains(QStringLiteral("connection to the database server was lost")),
                 qPrintable(message));
        QCOMPARE(dt1.State(), DataSetState::Insert);
        QCOMPARE(dt1.FieldByName("depname")->AsString(), QStringLiteral("after"));
        QVERIFY(!dm1->con1()->Connected());

        dt1.Post();  // connects again
        QCOMPARE(dt1.State(), DataSetState::Browse);
        QCOMPARE(db.count("dep"), 2);
        QCOMPARE(db.value("SELECT count(*) FROM dep WHERE depname = 'after'").toInt(), 1);

        // An edit that meets a lost connection is not stored twice either.
        test::PgServer::shared().stop();
        QVERIFY(test::PgServer::shared().start());
        dt1.Edit();
        dt1.FieldByName("depname")->setAsString("after, renamed");
        QVERIFY_THROWS_EXCEPTION(DbError, dt1.Post());
        dt1.Post();
        QCOMPARE(db.value("SELECT depname FROM dep ORDER BY depid DESC LIMIT 1").toString(),
                 QStringLiteral("after, renamed"));
        QCOMPARE(db.count("dep"), 2);
    }
};

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    TestSharedRegister shared;
    TestServerRestart restart;
    const int a = QTest::qExec(&shared, argc, argv);
    const int b = QTest::qExec(&restart, argc, argv);
    return a | b;
}
#include "tst_sharedregister.moc"
