#include <QtTest>

#include "documents/launcher.h"

using namespace paper;

class TestLauncher : public QObject {
    Q_OBJECT
private slots:
    void split_data();
    void split();
    void commandFor_data();
    void commandFor();
    void openPassesTheCommandToTheStarter();
    void openStartsNothingWithoutAPathOrProgram();
};

void TestLauncher::split_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("drive, folder and file") << "D:\\docs\\report.doc" << "D:\\docs\\" << "report.doc";
    QTest::newRow("unix folder") << "/home/u/a.odt" << "/home/u/" << "a.odt";
    QTest::newRow("mixed separators, last wins") << "D:\\a/b\\c.txt" << "D:\\a/b\\" << "c.txt";
    QTest::newRow("drive only") << "D:report.doc" << "D:" << "report.doc";
    QTest::newRow("no folder") << "report.doc" << "" << "report.doc";
    QTest::newRow("trailing backslash") << "D:\\docs\\" << "D:\\docs\\" << "";
    QTest::newRow("empty") << "" << "" << "";
    QTest::newRow("chinese names") << "D:\\公文\\許可證.doc" << "D:\\公文\\" << "許可證.doc";
    QTest::newRow("blanks") << "C:\\My Files\\a b.doc" << "C:\\My Files\\" << "a b.doc";
}

void TestLauncher::split()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, fileName);
    const SplitPath parts = DocumentLauncher::split(path);
    QCOMPARE(parts.folder, folder);
    QCOMPARE(parts.fileName, fileName);
}

void TestLauncher::commandFor_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<bool>("defaultApplication");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("workingDirectory");

    const QString opener = QStringLiteral("/usr/bin/opener");
    QTest::newRow("folder and file") << opener << "/srv/docs/plan.odt" << true << false
                                     << QStringList{"plan.odt"} << "/srv/docs/";
    QTest::newRow("windows folder and file") << opener << "D:\\docs\\plan.doc" << true << false
                                             << QStringList{"plan.doc"} << "D:\\docs\\";
    QTest::newRow("no folder") << opener << "plan.odt" << true << false
                               << QStringList{"plan.odt"} << "";
    QTest::newRow("trailing backslash") << opener << "D:\\docs\\" << true << false << QStringList{}
                                        << "D:\\docs\\";
    QTest::newRow("empty path") << opener << "" << true << false << QStringList{} << "";
    QTest::newRow("blanks stay one argument")
        << opener << "/srv/my docs/annual report 2024.odt" << true << false
        << QStringList{"annual report 2024.odt"} << "/srv/my docs/";
    QTest::newRow("quotes stay one argument")
        << opener << "/srv/docs/\"quoted\" 'single'.txt" << true << false
        << QStringList{"\"quoted\" 'single'.txt"} << "/srv/docs/";
    QTest::newRow("shell metacharacters stay one argument")
        << opener << "/srv/docs/a; rm -rf ~ $(x) | & `y` > z.txt" << true << false
        << QStringList{"a; rm -rf ~ $(x) | & `y` > z.txt"} << "/srv/docs/";
    QTest::newRow("no opener: default application")
        << "" << "/srv/docs/plan.odt" << true << true << QStringList{} << "";
    QTest::newRow("blank opener: default application")
        << "   " << "/srv/docs/plan.odt" << true << true << QStringList{} << "";
    QTest::newRow("no opener, no path: nothing") << "" << "" << false << false << QStringList{}
                                                 << "";
}

void TestLauncher::commandFor()
{
    QFETCH(QString, program);
    QFETCH(QString, path);
    QFETCH(bool, starts);
    QFETCH(bool, defaultApplication);
    QFETCH(QStringList, arguments);
    QFETCH(QString, workingDirectory);

    const std::optional<LaunchCommand> command = DocumentLauncher::commandFor(program, path);
    QCOMPARE(command.has_value(), starts);
    if (!starts) return;
    if (defaultApplication) {
        QCOMPARE(command->kind, LaunchCommand::Kind::DefaultApplication);
        QCOMPARE(command->url, QUrl::fromLocalFile(path));
        QVERIFY(command->url.isLocalFile());
        QCOMPARE(command->url.toLocalFile(), path);
        QVERIFY(command->program.isEmpty());
        return;
    }
    QCOMPARE(command->kind, LaunchCommand::Kind::Program);
    QCOMPARE(command->program, program);
    QCOMPARE(command->arguments, arguments);
    QCOMPARE(command->workingDirectory, workingDirectory);
}

void TestLauncher::openPassesTheCommandToTheStarter()
{
    QList<LaunchCommand> started;
    DocumentLauncher launcher([&](const LaunchCommand& c) { started << c; });
    launcher.open(QStringLiteral("/usr/bin/opener"), QStringLiteral("/a b/c $(d).txt"));
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.first().program, QStringLiteral("/usr/bin/opener"));
    QCOMPARE(started.first().arguments, QStringList{QStringLiteral("c $(d).txt")});
    QCOMPARE(started.first().workingDirectory, QStringLiteral("/a b/"));
}

void TestLauncher::openStartsNothingWithoutAPathOrProgram()
{
    int starts = 0;
    DocumentLauncher launcher([&](const LaunchCommand&) { ++starts; });
    launcher.open(QString(), QString());
    QCOMPARE(starts, 0);
    launcher.open(QString(), QStringLiteral("/x/y.txt"));
    QCOMPARE(starts, 1);
}

QTEST_APPLESS_MAIN(TestLauncher)
#include "tst_launcher.moc"
