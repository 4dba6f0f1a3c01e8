#include <QFile>
#include <QtTest>

#include "cursor/tablecursor.h"
#include "cursorkit.h"
#include "register/connection.h"
#include "register/registerlocation.h"
#include "storage/dberror.h"
#include "storage/postgres/pgengine.h"
#include "storage/postgres/pgschema.h"
#include "storage/postgres/pgurl.h"
#include "testdb.h"

using namespace paper;

namespace {

void writeIni(const QString& folder, const QByteArray& text) {
    QFile f(folder + QStringLiteral("/paper.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

}  // namespace

// Which register the program opens: paper.mdb, or the PostgreSQL database paper.ini names.
using test::messageOf;

class TestRegister : public QObject {
    Q_OBJECT
private slots:
    void withoutIniTheFileBesideTheProgram_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::newRow("no paper.ini") << QByteArray();
        QTest::newRow("paper.ini without a url") << QByteArray("[database]\n# nothing yet\n");
        QTest::newRow("another section") << QByteArray("[other]\nurl=postgresql://h/db\n");
    }
    void withoutIniTheFileBesideTheProgram() {
        QFETCH(QByteArray, ini);
        QTemporaryDir dir;
        if (!ini.isEmpty()) writeIni(dir.path(), ini);
        const RegisterLocation where = RegisterLocation::inFolder(dir.path());
        QCOMPARE(where.connectionString(),
                 QStringLiteral("Provider=SQLite;User ID=Admin;Data Source=") + dir.path() +
                     QStringLiteral("/paper.mdb"));
        QVERIFY(where.refusal().isEmpty());
    }

    void iniNamesAPostgresDatabase_data() {
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<QString>("user");
        QTest::newRow("host and database")
            << QByteArray("postgresql://office@db.example/paper") << "office";
        QTest::newRow("port and sslmode")
            << QByteArray("postgresql://clerk@db.example:5433/paper?sslmode=require") << "clerk";
        QTest::newRow("socket folder")
            << QByteArray("postgresql://me@%2Fvar%2Frun%2Fpostgresql/paper") << "me";
        QTest::newRow("short scheme")
            << QByteArray("postgres://office@db.example/paper") << "office";
    }
    void iniNamesAPostgresDatabase() {
        QFETCH(QByteArray, url);
        QFETCH(QString, user);
        QTemporaryDir dir;
        writeIni(dir.path(), "[database]\nurl=" + url + "\n");
        const RegisterLocation where = RegisterLocation::inFolder(dir.path());
        QCOMPARE(where.connectionString(),
                 QStringLiteral("Provider=PostgreSQL;User ID=%1;Data Source=%2")
                     .arg(user, QString::fromLatin1(url)));
        QVERIFY(where.refusal().isEmpty());
        Connection con;
        con.setConnectionString(where.connectionString());
        QCOMPARE(con.provider(), QStringLiteral("PostgreSQL"));
        QCOMPARE(con.dataSource(), QString::fromLatin1(url));
        QVERIFY(!con.Connected());  // reading paper.ini touches no server
    }

    void withoutAUserTheLoginNameIsShown() {
        QTemporaryDir dir;
        writeIni(dir.path(), "[database]\nurl=postgresql://db.example/paper\n");
        const QString text = RegisterLocation::inFolder(dir.path()).connectionString();
        const QString expected = qEnvironmentVariable("PGUSER", qEnvironmentVariable("USER"));
        QVERIFY(text.startsWith(QStringLiteral("Provider=PostgreSQL;User ID=")));
        QVERIFY(!text.contains(QStringLiteral("User ID=;")));
        if (!expected.isEmpty())
            QVERIFY(text.contains(QStringLiteral("User ID=") + expected + ';'));
    }

    // A password is refused wherever the URL holds it, and never shows in the connection
    // string, the refusal or any failure.
    void passwordRefused_data() {
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<QString>("clean");
        QTest::newRow("in the user part")
            << QByteArray("postgresql://office:S3cr%C3%A9t-pw@db.example/paper")
            << "postgresql://office@db.example/paper";
        QTest::newRow("as a parameter")
            << QByteArray("postgresql://office@db.example/paper?password=S3cret-pw&sslmode=require")
            << "postgresql://office@db.example/paper?sslmode=require";
        QTest::newRow("as the last parameter")
            << QByteArray("postgresql://office@db.example/paper?sslmode=require&password=S3cret-pw")
            << "postgresql://office@db.example/paper?sslmode=require";
        QTest::newRow("empty user, port")
            << QByteArray("postgresql://:S3cret-pw@db.example:5433/paper")
            << "postgresql://@db.example:5433/paper";
    }
    void passwordRefused() {
        QFETCH(QByteArray, url);
        QFETCH(QString, clean);
        QTemporaryDir dir;
        writeIni(dir.path(), "[database]\nurl=" + url + "\n");
        const RegisterLocation where = RegisterLocation::inFolder(dir.path());
        const QString refusal = where.refusal();
        QVERIFY(refusal.startsWith(QStringLiteral("paper.ini：")));
        QVERIFY(refusal.contains(QStringLiteral("含有密碼")));
        QVERIFY(refusal.contains(QStringLiteral("~/.pgpass")));
        QVERIFY(refusal.contains(QStringLiteral("PGPASSFILE")));
        QVERIFY(refusal.contains(QStringLiteral("連線服務檔")));
        QVERIFY(where.connectionString().endsWith(QStringLiteral("Data Source=") + clean));

        Connection con;
        con.setConnectionString(where.connectionString());
        con.setRefusal(where.refusal());
        QCOMPARE(messageOf([&] { con.Open(); }), refusal);
        QVERIFY(!con.Connected());
        PgEngine engine;  // the engine refuses it too, whoever hands it over
        const QString direct = messageOf([&] { engine.open(QString::fromLatin1(url)); });
        QVERIFY(direct.contains(QStringLiteral("~/.pgpass")));
        QVERIFY(!engine.isOpen());

        for (const QString& text : {refusal, where.connectionString(), direct}) {
            QVERIFY2(!text.contains(QStringLiteral("S3cr")), qPrintable(text));
            QVERIFY2(!text.contains(QStringLiteral("pw")), qPrintable(text));
        }
    }

    void aUrlOfAnotherKindIsRefused() {
        QTemporaryDir dir;
        writeIni(dir.path(), "[database]\nurl=mysql://db.example/paper\n");
        const RegisterLocation where = RegisterLocation::inFolder(dir.path());
        QVERIFY(where.refusal().contains(QStringLiteral("不是 PostgreSQL 網址")));
    }

    // Nothing reaches the server before the first cursor opens; a failed connection is tried
    // again by the next open.
    void failedConnectionIsTriedAgainByTheNextOpen() {
        PAPER_REQUIRE_POSTGRES();
        test::PgServer& server = test::PgServer::shared();
        const QString name = server.createDatabase();
        // The database is there but empty: a cursor open fails on the missing table.
        Connection con;
        con.setConnectionString(RegisterLocation::postgresConnectionString(server.url(name)));
        TableCursor dt1;
        dt1.setObjectName("dt1");
        dt1.setConnection(&con);
        dt1.declareTable(schema::dep());
        QVERIFY(!con.Connected());
        QVERIFY(messageOf([&] { dt1.Open(); }).contains("dep"));
        QVERIFY(!dt1.Active());

        // The server is stopped: the open fails with the server's text and leaves it closed.
        con.Close();
        server.stop();
        const QString down = messageOf([&] { dt1.Open(); });
        QVERIFY2(down.contains(QStringLiteral("socket")) || down.contains(QStringLiteral("server")),
                 qPrintable(down));
        QVERIFY(!con.Connected());
        QVERIFY(server.start());
        {
            PgEngine maker;
            maker.open(server.url(name));
            schema::createPostgres(maker);
            maker.insert("dep", {"depname"}, {QStringLiteral("總務部")});
        }
        dt1.Open();  // the same connection tries again
        QVERIFY(con.Connected());
        QCOMPARE(dt1.FieldByName("depname")->AsString(), QStringLiteral("總務部"));
        dt1.Close();
        QVERIFY(con.Connected());  // stays open with no cursor open
        server.dropDatabase(name);
    }
};

QTEST_GUILESS_MAIN(TestRegister)
#include "tst_register.moc"
