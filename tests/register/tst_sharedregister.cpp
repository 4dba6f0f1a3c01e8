#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
#include <thread>

#include "cursor/tablecursor.h"
#include "cursorkit.h"
#include "register/connection.h"
#include "register/datamodule.h"
#include "storage/dberror.h"
#include "storage/schema.h"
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
        db.exec("INSERT INTO dep (depname) VALUES ('總務部')");
        db.exec("INSERT INTO cat (depid, catname) VALUES (1, '公文')");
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

    // Two desktops: one files a document in a category while the other deletes that category.
    // Whichever comes first wins; the other is refused, and no document is left without its
    // category. The first one's change is held open (a transaction) while the second starts.
    void deleteAndInsertOfAReferringRowNeverBothGoIn_data() {
        QTest::addColumn<bool>("insertFirst");
        QTest::newRow("insert first") << true;
        QTest::newRow("delete first") << false;
    }
    void deleteAndInsertOfAReferringRowNeverBothGoIn() {
        QFETCH(bool, insertFirst);
        test::TestDb db;
        db.exec("INSERT INTO dep (depname) VALUES ('總務部')");
        db.exec("INSERT INTO cat (depid, catname) VALUES (1, '公文')");
        Connection first, second;
        first.setConnectionString(db.connectionString());
        second.setConnectionString(db.connectionString());
        Engine& a = first.engine();
        Engine& b = second.engine();
        const auto insert = [](Engine& e) {
            e.insert("file", {"depid", "catid", "fileno"}, {1, 1, "A-1"},
                     schema::referencesFrom("file"));
        };
        const auto remove = [](Engine& e) {
            return e.remove("cat", "catid", 1, schema::referencesTo("cat"));
        };

        a.begin();
        if (insertFirst)
            insert(a);
        else
            QCOMPARE(remove(a), QVector<qint64>({0}));
        QVector<qint64> counts;
        QString refused;
        std::thread other([&] {
            try {
                if (insertFirst)
                    counts = remove(b);
                else
                    insert(b);
            } catch (const DbError& e) {
                refused = e.message();
            }
        });
        QThread::msleep(300);  // the second waits for the first
        a.commit();
        other.join();

        if (insertFirst) {
            QCOMPARE(refused, QString());
            QCOMPARE(counts, QVector<qint64>({1}));
            QCOMPARE(db.count("cat"), 1);
            QCOMPARE(db.count("file"), 1);
        } else {
            QCOMPARE(refused,
                     QStringLiteral("這份文件的文件類別已不存在（可能剛被刪除），無法存檔。"));
            QCOMPARE(db.count("cat"), 0);
            QCOMPARE(db.count("file"), 0);
        }
    }
};

// A server restarted while the program runs.
class TestServerRestart : public QObject {
    Q_OBJECT
private slots:
    void init() { PAPER_REQUIRE_POSTGRES(); }

    // The server restarts while the program is idle: the next save finds the connection
    // closed before it sends anything, connects again and stores, once.
    void serverRestartedWhileIdle() {
        test::TestDb db(test::Backend::Postgres);
        TableCursor dt1;
        departments(dt1, db.connection());
        dt1.Open();
        dt1.Append();
        dt1.FieldByName("depname")->setAsString("before");
        dt1.Post();

        test::PgServer::shared().stop();
        QVERIFY(test::PgServer::shared().start());
        dt1.Append();
        dt1.FieldByName("depname")->setAsString("after");
        dt1.Post();
        QCOMPARE(dt1.State(), DataSetState::Browse);
        QCOMPARE(db.value("SELECT count(*) FROM dep WHERE depname = 'after'").toInt(), 1);

        test::PgServer::shared().stop();
        QVERIFY(test::PgServer::shared().start());
        dt1.Edit();
        dt1.FieldByName("depname")->setAsString("after, renamed");
        dt1.Post();
        QCOMPARE(db.value("SELECT depname FROM dep ORDER BY depid DESC LIMIT 1").toString(),
                 QStringLiteral("after, renamed"));
        QCOMPARE(db.count("dep"), 2);
    }

    // The server is down at the save: it fails clearly and keeps the row; once the server is
    // back, the next save (another user action) stores it once.
    void serverDownAtTheSave() {
        test::TestDb db(test::Backend::Postgres);
        TableCursor dt1;
        departments(dt1, db.connection());
        dt1.Open();
        test::PgServer::shared().stop();
        dt1.Append();
        dt1.FieldByName("depname")->setAsString("after");
        const QString message = test::messageOf([&] { dt1.Post(); });
        QVERIFY2(message != QStringLiteral("<no error>"), qPrintable(message));
        QCOMPARE(dt1.State(), DataSetState::Insert);
        QCOMPARE(dt1.FieldByName("depname")->AsString(), QStringLiteral("after"));
        QVERIFY(!dm1->con1()->Connected());

        QVERIFY(test::PgServer::shared().start());
        QCoreApplication::processEvents();  // the user's next action
        dt1.Post();
        QCOMPARE(dt1.State(), DataSetState::Browse);
        QCOMPARE(db.value("SELECT count(*) FROM dep WHERE depname = 'after'").toInt(), 1);
    }

    // A server that takes the connection and never answers: one wait of at most a few seconds
    // for a window's four cursors together, not one a cursor; the next action tries again.
    void aServerThatDoesNotAnswerCostsOneWait() {
        // Listens and never answers: the system takes the connection for it.
        const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
        const auto closeSilent = qScopeGuard([&] { ::close(silent); });
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QVERIFY(::bind(silent, reinterpret_cast<sockaddr*>(&address), length) == 0);
        QVERIFY(::listen(silent, 8) == 0);
        QVERIFY(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        Connection con;
        con.setConnectionString(
            QStringLiteral("Provider=PostgreSQL;Data Source=postgresql://paper@127.0.0.1:%1/"
                           "paper?sslmode=disable")
                .arg(ntohs(address.sin_port)));
        int attempts = 0;
        connect(&con, &Connection::opening, this, [&] { ++attempts; });
        QElapsedTimer clock;
        clock.start();
        QStringList messages;
        for (int i = 0; i < 4; ++i) {
            TableCursor c;
            departments(c, &con);
            messages << test::messageOf([&] { c.Open(); });
        }
        const qint64 waited = clock.elapsed();
        QCOMPARE(attempts, 1);
        QVERIFY2(waited < 9000, qPrintable(QString::number(waited)));
        QVERIFY2(messages.first().contains(QStringLiteral("did not answer within 5 seconds")),
                 qPrintable(messages.first()));
        QCOMPARE(messages.count(messages.first()), 4);

        QCoreApplication::processEvents();
        QVERIFY_THROWS_EXCEPTION(DbError, con.Open());
        QCOMPARE(attempts, 2);
    }

private:
    static void departments(TableCursor& c, Connection* con) {
        c.setObjectName("dt1");
        c.setConnection(con);
        c.declareTable(schema::dep());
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
