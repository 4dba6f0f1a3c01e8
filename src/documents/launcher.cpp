#include "documents/launcher.h"

#include <QDesktopServices>
#include <QProcess>

namespace paper {

DocumentLauncher::DocumentLauncher() : m_starter(systemStarter()) {}

DocumentLauncher::DocumentLauncher(Starter starter) : m_starter(std::move(starter)) {}

void DocumentLauncher::setStarter(Starter starter)
{
    m_starter = starter ? std::move(starter) : systemStarter();
}

DocumentLauncher::Starter DocumentLauncher::systemStarter()
{
    return [](const LaunchCommand& command) {
        if (command.kind == LaunchCommand::Kind::DefaultApplication)
            QDesktopServices::openUrl(command.url);
        else
            QProcess::startDetached(command.program, command.arguments, command.workingDirectory);
    };
}

SplitPath DocumentLauncher::split(const QString& path)
{
    qsizetype at = -1;
    for (qsizetype i = path.size() - 1; i >= 0 && at < 0; --i) {
        const QChar c = path.at(i);
        if (c == QLatin1Char('\\') || c == QLatin1Char('/') || c == QLatin1Char(':')) at = i;
    }
    return {path.left(at + 1), path.mid(at + 1)};
}

std::optional<LaunchCommand> DocumentLauncher::commandFor(const QString& program,
                                                          const QString& path)
{
    LaunchCommand command;
    if (program.trimmed().isEmpty()) {
        if (path.isEmpty()) return std::nullopt;
        command.kind = LaunchCommand::Kind::DefaultApplication;
        command.url = QUrl::fromLocalFile(path);
        return command;
    }
    const SplitPath parts = split(path);
    command.kind = LaunchCommand::Kind::Program;
    command.program = program;
    if (!parts.fileName.isEmpty()) command.arguments << parts.fileName;
    command.workingDirectory = parts.folder;
    return command;
}

void DocumentLauncher::open(const QString& program, const QString& path) const
{
    if (const std::optional<LaunchCommand> command = commandFor(program, path)) m_starter(*command);
}

}  // namespace paper
