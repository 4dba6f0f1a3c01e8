#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "cursor/tablecursor.h"
#include "register/datamodule.h"
#include "storage/dberror.h"
#include "storage/sqlite/sqliteschema.h"
#include "testdb.h"

using namespace paper;

class TestConnection : public QObject {
    Q_OBJECT
private slots:
    void connectionString_data() {
        QTest::addColumn<QString>("folder");  // below a temporary folder
        QTest::newRow("plain") << QStringLiteral("paper");
        QTest::newRow("trailing separator") << QStringLiteral("paper/");
        QTest::newRow("spaces") << QStringLiteral("My Documents/paper app");
        QTest::newRow("chinese") << QStringLiteral("使用者/文件 管理");
        QTest::newRow("semicolon and quote") << QStringLiteral("a;b'c\"d");
    }
    // The text names the register in the folder, and a connection given it opens that file.
    void connectionString() {
        QFETCH(QString, folder);
        QTemporaryDir root;
        folder = QDir(root.path()).filePath(folder);
        const QString text = Tdm1::connectionStringFor(folder);
        QString expectedFolder = QDir::toNativeSeparators(folder);
        if (!expectedFolder.endsWith(QDir::separator())) expectedFolder += QDir::separator();
        const QString file = expectedFolder + QStringLiteral("paper.mdb");
        QCOMPARE(text, QStringLiteral("Provider=SQLite;User ID=Admin;Data Source=") + file);

        QVERIFY(QDir().mkpath(folder));
        Connection con;
        con.setConnectionString(text);
        con.setCreateMissingFile(true);
        con.Open();
        QVERIFY(con.Connected());
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("paper.mdb")});
    }

    void moduleUsesTheProgramFolderAndStaysClosed() {
        Tdm1 module;
        QCOMPARE(module.objectName(), QStringLiteral("dm1"));
        QCOMPARE(module.con1()->objectName(), QStringLiteral("con1"));
        QVERIFY(module.con1()->ConnectionString().endsWith(
            QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/paper.mdb")));
        QVERIFY(!module.con1()->Connected());
    }

    void missingFileThenCreated() {
        test::TestDb db(false);
        TableCursor dt1;
        dt1.setObjectName(QStringLiteral("dt1"));
        dt1.setConnection(db.connection());
        dt1.declareTable(schema::dep());

        QVERIFY_THROWS_EXCEPTION(DbError, dt1.Open());
        QVERIFY(!dt1.Active());
        QVERIFY(!dm1->con1()->Connected());
        QVERIFY(!QFile::exists(db.path()));  // nothing was created

        schema::createDatabase(db.path());
        db.exec(QStringLiteral("INSERT INTO dep (depname) VALUES (?)"), {QStringLiteral("總務部")});
        dt1.Open();  // the same connection tries again
        QVERIFY(dm1->con1()->Connected());
        QCOMPARE(dt1.FieldByName(QStringLiteral("depname"))->AsString(), QStringLiteral("總務部"));

        dt1.Close();
        QVERIFY(dm1->con1()->Connected());  // stays open with no cursor open
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
