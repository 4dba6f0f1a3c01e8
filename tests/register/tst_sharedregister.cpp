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

    // The server goes away between two posts: the next post fails clearly and keeps the new
    // row, the one after connects again and stores it once.
    void serverRestartedBetweenTwoPosts() {
        test::TestDb db(test::Backend::Postgres);
        TableCursor dt1;
        dt1.setObjectName("dt1");
        dt1.setTableName("dep");
        dt1.addField("depid", ColumnKind::AutoKey);
        dt1.addField("depname", ColumnKind::Text, 50);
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
        QVERIFY(!dm1->con1->Connected());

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
