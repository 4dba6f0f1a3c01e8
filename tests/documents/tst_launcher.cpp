/*
 * Tests DocumentLauncher: how split cuts a path into folder and file name, how commandFor turns a
 * program and a path into a LaunchCommand, and how open checks the program and the file before
 * handing a command to its starter. Every launcher here is built with a lambda that records the
 * commands it is given and answers true or false instead of starting anything. Error boxes are
 * counted through ErrorBoxHook, which main switches to catching before any test runs; only
 * failureShowsTheErrorBox lets a real box appear and answers it with a click. All files are made
 * under one QTemporaryDir held by the test object.
 */
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "app/errorbox.h"
#include "documents/launcher.h"

using namespace paper;

// Each private slot is a test function run by QTest::qExec in the order declared; a slot ending in
// _data fills the row table for the slot of the same name, which then runs once per row.
class TestLauncher : public QObject {
    Q_OBJECT
private slots:
    void split_data();
    void split();
    void commandFor_data();
    void commandFor();
    void openPassesTheCommandToTheStarter();
    void openStartsNothingWithoutAPathOrProgram();
    void openChecksFirst_data();
    void openChecksFirst();
    void failureShowsTheErrorBox();

private:
    // A folder with a program, a file that is not one, and documents.
    QString at(const QString& name) const { return m_root.filePath(name); }
    // Creates the file under the temporary folder, making missing parent folders first; an
    // executable one gets a shell-script line and execute bits, any other gets plain text.
    void makeFile(const QString& name, bool executable = false) const;

    // Lives as long as the test object, so files made by one test are still there for later ones;
    // opening WriteOnly truncates, so making a file again just rewrites it.
    QTemporaryDir m_root;
};

void TestLauncher::makeFile(const QString& name, bool executable) const {
    QFile file(at(name));
    QDir().mkpath(QFileInfo(file).absolutePath());
    // On failure QVERIFY returns from this helper only; the failure is still recorded against the
    // running test.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(executable ? "#!/bin/sh\n" : "text\n");
    file.close();
    if (executable)
        QVERIFY(
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser));
}

// The rows fix the rule: the folder runs up to and including the last '/' or '\\', whichever comes
// later, and the file name is the rest. A colon ends the folder only in the drive-only row; in the
// unix rows it stays inside the name or the folder.
void TestLauncher::split_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("drive, folder and file") << "D:\\docs\\report.doc"
                                            << "D:\\docs\\"
                                            << "report.doc";
    QTest::newRow("unix folder") << "/home/u/a.odt"
                                 << "/home/u/"
                                 << "a.odt";
    QTest::newRow("unix name with a colon") << "/srv/docs/report 10:30.txt"
                                            << "/srv/docs/"
                                            << "report 10:30.txt";
    QTest::newRow("unix name with a backslash") << "/srv/docs/a\\b.txt"
                                                << "/srv/docs/"
                                                << "a\\b.txt";
    QTest::newRow("unix folder with a colon") << "/srv/10:30/x"
                                              << "/srv/10:30/"
                                              << "x";
    QTest::newRow("unix root") << "/x.txt"
                               << "/"
                               << "x.txt";
    QTest::newRow("mixed separators, last wins") << "D:\\a/b\\c.txt"
                                                 << "D:\\a/b\\"
                                                 << "c.txt";
    QTest::newRow("drive only") << "D:report.doc"
                                << "D:"
                                << "report.doc";
    QTest::newRow("no folder") << "report.doc"
                               << ""
                               << "report.doc";
    // A path ending in a separator gives an empty file name, and an empty path gives two empty
    // parts.
    QTest::newRow("trailing backslash") << "D:\\docs\\"
                                        << "D:\\docs\\"
                                        << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("chinese names") << "D:\\公文\\許可證.doc"
                                   << "D:\\公文\\"
                                   << "許可證.doc";
    QTest::newRow("blanks") << "C:\\My Files\\a b.doc"
                            << "C:\\My Files\\"
                            << "a b.doc";
}

// The folder keeps its trailing separator, so in every row folder followed by fileName gives back
// the path.
void TestLauncher::split() {
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, fileName);
    const SplitPath parts = DocumentLauncher::split(path);
    QCOMPARE(parts.folder, folder);
    QCOMPARE(parts.fileName, fileName);
}

// With a program, the command is that program with the file name as its only argument and the
// folder as working directory, so blanks, quotes and shell characters stay inside that one list
// entry. A name starting with '-' gets './' in front so it is not taken for an option, while a
// dash further in is left alone. An empty path or a trailing separator gives an empty argument
// list, not one empty argument. An empty or blank program gives a default-application command for
// the whole path.
void TestLauncher::commandFor_data() {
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
    QTest::newRow("no folder") << opener << "plan.odt" << true << false << QStringList{"plan.odt"}
                               << "";
    QTest::newRow("trailing backslash")
        << opener << "D:\\docs\\" << true << false << QStringList{} << "D:\\docs\\";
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
    QTest::newRow("unix name with a colon stays whole")
        << opener << "/srv/docs/report 10:30.txt" << true << false
        << QStringList{"report 10:30.txt"} << "/srv/docs/";
    QTest::newRow("name starting with a dash")
        << opener << "/srv/docs/-v.txt" << true << false << QStringList{"./-v.txt"} << "/srv/docs/";
    QTest::newRow("bare name starting with a dash")
        << opener << "-rf" << true << false << QStringList{"./-rf"} << "";
    QTest::newRow("windows name starting with a dash")
        << opener << "D:\\docs\\-x.doc" << true << false << QStringList{"./-x.doc"} << "D:\\docs\\";
    QTest::newRow("dash inside a name")
        << opener << "/srv/a-b.txt" << true << false << QStringList{"a-b.txt"} << "/srv/";
    QTest::newRow("no opener: default application")
        << ""
        << "/srv/docs/plan.odt" << true << true << QStringList{} << "";
    // Blanks alone count as no program.
    QTest::newRow("blank opener: default application")
        << "   "
        << "/srv/docs/plan.odt" << true << true << QStringList{} << "";
    // The only row here with no command at all: there is neither a program to run nor a path to
    // open.
    QTest::newRow("no opener, no path: nothing") << ""
                                                 << "" << false << false << QStringList{} << "";
}

// commandFor takes a given program as it stands, without checking that it exists:
// '/usr/bin/opener' is expected back whether or not it is on this machine. The existence checks
// are tested through open.
void TestLauncher::commandFor() {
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
        // The URL must turn back into exactly the same local path, so the path is not altered on
        // its way into the URL.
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

// Both files exist and the program is executable, so open passes its checks and hands the starter
// exactly what commandFor builds; the folder 'a b/' and the name with '$(d)' come through
// unchanged.
void TestLauncher::openPassesTheCommandToTheStarter() {
    makeFile(QStringLiteral("bin/opener"), true);
    makeFile(QStringLiteral("a b/c $(d).txt"));
    QList<LaunchCommand> started;
    DocumentLauncher launcher([&](const LaunchCommand& c) {
        started << c;
        return true;
    });
    launcher.open(at(QStringLiteral("bin/opener")), at(QStringLiteral("a b/c $(d).txt")));
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.first().program, at(QStringLiteral("bin/opener")));
    QCOMPARE(started.first().arguments, QStringList{QStringLiteral("c $(d).txt")});
    QCOMPARE(started.first().workingDirectory, at(QStringLiteral("a b/")));
    // No reset precedes this; the count is expected to be zero because this slot runs before any
    // slot that raises a box.
    QCOMPARE(ErrorBoxHook::count(), 0);
}

// With neither program nor path open starts nothing and shows no box; with only a path it starts
// once, with the default-application command.
void TestLauncher::openStartsNothingWithoutAPathOrProgram() {
    makeFile(QStringLiteral("x/y.txt"));
    int starts = 0;
    DocumentLauncher launcher([&](const LaunchCommand&) {
        ++starts;
        return true;
    });
    launcher.open(QString(), QString());
    QCOMPARE(starts, 0);
    launcher.open(QString(), at(QStringLiteral("x/y.txt")));
    QCOMPARE(starts, 1);
    QCOMPARE(ErrorBoxHook::count(), 0);
}

// Each row gives what open should do after its checks: whether the starter is called, the
// arguments it gets, and the expected box text, empty when no box may appear. A missing program,
// one not on the search path, or a Windows program falls back to the default application when
// there is a path. A program that exists but is not executable, or is a folder, is refused with a
// box, and so is a missing file, even with a Windows program.
void TestLauncher::openChecksFirst_data() {
    QTest::addColumn<QString>("program");     // under the temporary folder unless it has no "/"
    QTest::addColumn<QString>("path");        // under the temporary folder unless empty
    QTest::addColumn<bool>("startSucceeds");  // what the starter answers
    QTest::addColumn<bool>("starterCalled");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("box");  // %P: the program as given, %F: the path as given

    // %P and %F are filled in only after openChecksFirst has made the program and path absolute,
    // so the expected texts carry the full paths.
    const QString notExecutable = QStringLiteral("無法執行程式「%P」：它不是可執行的檔案。");
    const QString cannotFindFile = QStringLiteral("找不到檔案「%F」。請確認名稱是否正確。");

    QTest::newRow("program and file")
        << "bin/opener"
        << "docs/plan.odt" << true << true << QStringList{"plan.odt"} << "";
    QTest::newRow("program without a path") << "bin/opener"
                                            << "" << true << true << QStringList{} << "";
    // 'sh' has no '/' and stays as given, so it has to be found on the search path.
    QTest::newRow("program found on the search path")
        << "sh"
        << "docs/plan.odt" << true << true << QStringList{"plan.odt"} << "";
    QTest::newRow("name with a colon")
        << "bin/opener"
        << "docs/report 10:30.txt" << true << true << QStringList{"report 10:30.txt"} << "";
    QTest::newRow("name starting with a dash")
        << "bin/opener"
        << "docs/-v.txt" << true << true << QStringList{"./-v.txt"} << "";
    // A program that is not on this desktop gives way to the default application.
    QTest::newRow("program missing: default application")
        << "bin/missing"
        << "docs/plan.odt" << true << true << QStringList{} << "";
    // Without a path there is nothing for a default application to open, so nothing starts and no
    // box appears either.
    QTest::newRow("program missing, no path: nothing")
        << "bin/missing"
        << "" << true << false << QStringList{} << "";
    QTest::newRow("program not on the search path: default application")
        << "paper-no-such-opener"
        << "docs/plan.odt" << true << true << QStringList{} << "";
    QTest::newRow("windows program: default application")
        << "C:\\Program Files\\Microsoft Office\\WINWORD.EXE"
        << "docs/plan.odt" << true << true << QStringList{} << "";
    QTest::newRow("bare exe name: default application")
        << "notepad.exe"
        << "docs/plan.odt" << true << true << QStringList{} << "";
    QTest::newRow("windows program, file missing")
        << "C:\\Program Files\\WINWORD.EXE"
        << "docs/gone.odt" << true << false << QStringList{} << cannotFindFile;
    QTest::newRow("program not executable")
        << "bin/plain"
        << "docs/plan.odt" << true << false << QStringList{} << notExecutable;
    QTest::newRow("program is a folder")
        << "bin"
        << "docs/plan.odt" << true << false << QStringList{} << notExecutable;
    QTest::newRow("file missing") << "bin/opener"
                                  << "docs/gone.odt" << true << false << QStringList{}
                                  << cannotFindFile;
    // These boxes come from the starter answering false; the text names the file only when a path
    // was given.
    QTest::newRow("start fails") << "bin/opener"
                                 << "docs/plan.odt" << false << true << QStringList{"plan.odt"}
                                 << "無法啟動程式「%P」來開啟檔案「%F」。";
    QTest::newRow("start fails, no path")
        << "bin/opener"
        << "" << false << true << QStringList{} << "無法啟動程式「%P」。";
    QTest::newRow("no program: default application")
        << ""
        << "docs/plan.odt" << true << true << QStringList{} << "";
    QTest::newRow("no program, file missing")
        << ""
        << "docs/gone.odt" << true << false << QStringList{} << cannotFindFile;
    // Without a program a failed start has a message of its own, naming only the file.
    QTest::newRow("no program, the desktop has none")
        << ""
        << "docs/plan.odt" << false << true << QStringList{} << "沒有與檔案「%F」關聯的應用程式。";
}

// The same files are made for every row, and makeFile rewrites them, so no row depends on the one
// before.
void TestLauncher::openChecksFirst() {
    QFETCH(QString, program);
    QFETCH(QString, path);
    QFETCH(bool, startSucceeds);
    QFETCH(bool, starterCalled);
    QFETCH(QStringList, arguments);
    QFETCH(QString, box);

    makeFile(QStringLiteral("bin/opener"), true);
    makeFile(QStringLiteral("bin/plain"));
    for (const char* name : {"docs/plan.odt", "docs/report 10:30.txt", "docs/-v.txt"})
        makeFile(QString::fromUtf8(name));
    // Relative entries are moved under the temporary folder; 'bin' has no '/' but names the folder
    // makeFile creates, so it is moved too, while 'sh', 'notepad.exe' and the backslash paths stay
    // as given.
    if (program.contains(QLatin1Char('/')) || program == QLatin1String("bin"))
        program = at(program);
    if (!path.isEmpty()) path = at(path);

    QList<LaunchCommand> started;
    DocumentLauncher launcher([&](const LaunchCommand& c) {
        started << c;
        return startSucceeds;
    });
    // Reset so the count below covers only this row's open.
    ErrorBoxHook::reset();
    launcher.open(program, path);

    QCOMPARE(started.size(), starterCalled ? 1 : 0);
    if (starterCalled) {
        const LaunchCommand& c = started.first();
        // The expected kind is decided by asking programOnThisDesktop itself: an empty answer
        // means the program is not used, and the default application is expected.
        if (DocumentLauncher::programOnThisDesktop(program).isEmpty()) {
            QCOMPARE(c.kind, LaunchCommand::Kind::DefaultApplication);
            QCOMPARE(c.url, QUrl::fromLocalFile(path));
        } else {
            QCOMPARE(c.kind, LaunchCommand::Kind::Program);
            QCOMPARE(c.program, program);
            QCOMPARE(c.arguments, arguments);
            // With a path under docs/ the working directory is that folder with its trailing
            // separator, as split gives it; with no path it is empty.
            QCOMPARE(c.workingDirectory, path.isEmpty() ? QString() : at(QStringLiteral("docs/")));
        }
    }
    // Placeholders become the absolute program and path; a box text that stays empty means no box
    // may have been raised.
    box.replace(QLatin1String("%P"), program).replace(QLatin1String("%F"), path);
    QCOMPARE(ErrorBoxHook::count(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty()) QCOMPARE(ErrorBoxHook::lastText(), box);
}

// Here a real box is allowed, to check its caption, icon, single button, parent and text. The file
// is missing, so open raises a modal box and waits in its loop until the queued timer callback
// clicks it.
void TestLauncher::failureShowsTheErrorBox() {
    makeFile(QStringLiteral("bin/opener"), true);
    QWidget owner;
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));

    QString caption, text, button;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
    bool answered = false;
    // The box runs its own loop; it is read and answered with a click from inside it.
    QTimer::singleShot(0, this, [&] {
        // QTRY_VERIFY keeps processing events until the box has become the active modal widget.
        QTRY_VERIFY(QApplication::activeModalWidget());
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        parent = box->parentWidget();
        const QList<QPushButton*> buttons = box->findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 1);
        button = buttons.first()->text();
        // The click closes the box, which ends its loop and lets open return.
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
        answered = true;
    });
    int starts = 0;
    DocumentLauncher launcher([&](const LaunchCommand&) {
        ++starts;
        return true;
    });
    // Catching is off only around this one open and back on right after, so later tests have their
    // boxes caught again.
    ErrorBoxHook::setCaught(false);
    launcher.open(at(QStringLiteral("bin/opener")), at(QStringLiteral("docs/gone.odt")), &owner);
    ErrorBoxHook::setCaught(true);

    // Set only by the callback, which runs once open's box processes events.
    QVERIFY(answered);
    QCOMPARE(starts, 0);
    QCOMPARE(caption, QStringLiteral("錯誤"));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(button, QStringLiteral("OK"));
    QCOMPARE(parent, &owner);
    QCOMPARE(text, QStringLiteral("找不到檔案「%1」。請確認名稱是否正確。")
                       .arg(at(QStringLiteral("docs/gone.odt"))));
    // After the click no modal widget may be left.
    QVERIFY(!QApplication::activeModalWidget());
}

// Written out by hand so that the platform and the box hook are set before QApplication and the
// tests start.
int main(int argc, char** argv) {
    // A platform already set in the environment is kept; otherwise offscreen lets the widget test
    // run without a display. It has to be set before QApplication is made.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // No box may wait for an answer that no test gives.
    ErrorBoxHook::setCaught(true);
    TestLauncher test;
    // Lets QFINDTESTDATA look in this source file's folder.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_launcher.moc"
