#include <QFile>
#include <QProcess>
#include <QtTest>

#include "data/dbschema.h"
#include "testdb.h"

class TestPaperdb : public QObject {
    Q_OBJECT

    struct Result {
        int code;
        QString out;
        QString err;
    };
    static Result run(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral(PAPERDB_PATH), args);
        p.waitForFinished(60000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

private slots:
    void initMakesAMatchingFileAndRefusesAnExistingOne()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("新 資料.mdb"));
        QCOMPARE(run({"init", file, "--demo"}).code, 0);
        QCOMPARE(run({"check", file}).code, 0);

        paper::test::TestDb probe(false);
        QFile::copy(file, probe.path());
        QVERIFY(probe.count(QStringLiteral("dep")) > 0);
        QVERIFY(probe.count(QStringLiteral("file")) > 0);
        QCOMPARE(probe.value(QStringLiteral("SELECT count(*) FROM filetype WHERE exename = ''")).toInt(), 0);

        const QByteArray before = [&] { QFile f(file); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        const Result again = run({"init", file});
        QVERIFY(again.code != 0);
        QCOMPARE(again.err.count(QLatin1Char('\n')), 1);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    void checkReportsEachDifference()
    {
        paper::test::TestDb db;
        db.exec(QStringLiteral("DROP TABLE filetype"));
        db.exec(QStringLiteral("ALTER TABLE dep DROP COLUMN depname"));
        db.exec(QStringLiteral("DROP TABLE cat"));
        db.exec(QStringLiteral("CREATE TABLE cat (catid INTEGER PRIMARY KEY AUTOINCREMENT, depid VARCHAR(20), catname VARCHAR(50))"));
        const Result r = run({"check", db.path()});
        QCOMPARE(r.code, 1);
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines, QStringList({"missing column dep.depname",
                                     "column cat.depid is WideString, expected Integer",
                                     "missing table filetype"}));
    }

    void badArgumentsAndFiles_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("nothing") << QStringList();
        QTest::newRow("unknown command") << QStringList({"drop", "x.mdb"});
        QTest::newRow("init with a stray flag") << QStringList({"init", "/tmp/never-made.mdb", "--force"});
        QTest::newRow("check a missing file") << QStringList({"check", "/nonexistent/paper.mdb"});
        QTest::newRow("check a folder") << QStringList({"check", "/tmp"});
    }
    void badArgumentsAndFiles()
    {
        QFETCH(QStringList, args);
        const Result r = run(args);
        QVERIFY(r.code != 0);
        QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/never-made.mdb")));
    }
};

QTEST_GUILESS_MAIN(TestPaperdb)
#include "tst_paperdb.moc"
