/*
 * Turns an opener program and a document path into a LaunchCommand, checks it, and starts it
 * through a replaceable Starter. open runs the steps in order: programOnThisDesktop drops a
 * program that cannot run here, commandFor picks Program or DefaultApplication, obstacle finds a
 * missing program or file, and only then does the starter run. Every failure ends in an error box
 * over the owner. The static steps read only their arguments and the file system, so each can be
 * called on its own.
 */
#include "documents/launcher.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "app/errorbox.h"

namespace paper {

namespace {

// The file that a program name stands for: itself when it names a folder, otherwise the one
// found along the search path; empty when there is none.
QString programFile(const QString& program) {
    // A name holding either separator is taken as a path and returned unchecked; a bare name is
    // looked up along the search path and gives empty when it is not found.
    if (program.contains(QLatin1Char('/')) || program.contains(QDir::separator())) return program;
    return QStandardPaths::findExecutable(program);
}

QString quoted(const QString& name) { return QStringLiteral("「%1」").arg(name); }

}  // namespace

DocumentLauncher::DocumentLauncher() : m_starter(systemStarter()) {}

DocumentLauncher::DocumentLauncher(Starter starter) : m_starter(std::move(starter)) {}

void DocumentLauncher::setStarter(Starter starter) {
    // An empty starter passed here falls back to the system starter.
    m_starter = starter ? std::move(starter) : systemStarter();
}

DocumentLauncher::Starter DocumentLauncher::systemStarter() {
    return [](const LaunchCommand& command) {
        if (command.kind == LaunchCommand::Kind::DefaultApplication)
            return QDesktopServices::openUrl(command.url);
        return QProcess::startDetached(command.program, command.arguments,
                                       command.workingDirectory);
    };
}

SplitPath DocumentLauncher::split(const QString& path) {
    // at stays -1 when no separator is found, so left(0) gives an empty folder and mid(0) the
    // whole path.
    qsizetype at = -1;
    if (path.startsWith(QLatin1Char('/'))) {
        at = path.lastIndexOf(QLatin1Char('/'));
    } else {
        // Scans backwards and stops at the first of the three separators it meets.
        for (qsizetype i = path.size() - 1; i >= 0 && at < 0; --i) {
            const QChar c = path.at(i);
            if (c == QLatin1Char('\\') || c == QLatin1Char('/') || c == QLatin1Char(':')) at = i;
        }
    }
    // For example, "C:\a\b.doc" gives "C:\a\" and "b.doc", while "/x:y" gives "/" and "x:y".
    return {path.left(at + 1), path.mid(at + 1)};
}

std::optional<LaunchCommand> DocumentLauncher::commandFor(const QString& program,
                                                          const QString& path) {
    LaunchCommand command;
    // A blank program means the default application; with no path there is nothing to open, so
    // there is no command.
    if (program.trimmed().isEmpty()) {
        if (path.isEmpty()) return std::nullopt;
        command.kind = LaunchCommand::Kind::DefaultApplication;
        // The path is made absolute, since a local file URL names a full path.
        command.url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        return command;
    }
    const SplitPath parts = split(path);
    command.kind = LaunchCommand::Kind::Program;
    command.program = program;
    if (parts.fileName.startsWith(QLatin1Char('-')))
        command.arguments << QStringLiteral("./") + parts.fileName;
    else if (!parts.fileName.isEmpty())
        command.arguments << parts.fileName;
    // The folder keeps its last separator: "/d/a.txt" runs in "/d/" with the argument "a.txt", and
    // a bare name gives an empty working directory.
    command.workingDirectory = parts.folder;
    return command;
}

QString DocumentLauncher::programOnThisDesktop(const QString& program) {
    const QString name = program.trimmed();
    if (name.isEmpty()) return {};
#ifndef Q_OS_WIN
    // Outside Windows, a name with a backslash or a drive prefix such as "C:" is a Windows path,
    // and a bare name ending in .exe cannot run here; both give way to the default application.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (name.contains(QLatin1Char('\\')) || drive.match(name).hasMatch()) return {};
    if (!name.contains(QLatin1Char('/')) &&
        name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return {};
#endif
    const QString file = programFile(program);
    // Only existence is checked here; whether the file can be executed is left to obstacle.
    if (file.isEmpty() || !QFileInfo::exists(file)) return {};
    return program;
}

QString DocumentLauncher::obstacle(const LaunchCommand& command, const QString& path) {
    // The program is checked only for a Program command; for either kind, the file is checked when
    // a path is given.
    if (command.kind == LaunchCommand::Kind::Program) {
        const QString file = programFile(command.program);
        const QFileInfo program(file);
        if (file.isEmpty() || !program.exists())
            return QStringLiteral("找不到程式%1。請確認名稱是否正確。")
                .arg(quoted(command.program));
        if (program.isDir() || !program.isExecutable())
            return QStringLiteral("無法執行程式%1：它不是可執行的檔案。")
                .arg(quoted(command.program));
    }
    if (!path.isEmpty() && !QFileInfo::exists(path))
        return QStringLiteral("找不到檔案%1。請確認名稱是否正確。").arg(quoted(path));
    return {};
}

void DocumentLauncher::open(const QString& program, const QString& path, QWidget* owner) const {
    // A program not on this desktop becomes empty, so commandFor falls back to the default
    // application; with neither program nor path, there is no command and nothing happens.
    const std::optional<LaunchCommand> command = commandFor(programOnThisDesktop(program), path);
    if (!command) return;
    if (const QString reason = obstacle(*command, path); !reason.isEmpty()) {
        ShowErrorBox(reason, owner);
        return;
    }
    // When the starter returns false, the message depends on the command's kind and on whether a
    // path was given.
    if (m_starter(*command)) return;
    if (command->kind == LaunchCommand::Kind::DefaultApplication)
        ShowErrorBox(QStringLiteral("沒有與檔案%1關聯的應用程式。").arg(quoted(path)), owner);
    else if (path.isEmpty())
        ShowErrorBox(QStringLiteral("無法啟動程式%1。").arg(quoted(command->program)), owner);
    else
        ShowErrorBox(QStringLiteral("無法啟動程式%1來開啟檔案%2。")
                         .arg(quoted(command->program), quoted(path)),
                     owner);
}

}  // namespace paper
