#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

namespace paper {

// A document path cut at its last "\", "/" or ":": the folder keeps that separator.
struct SplitPath {
    QString folder;
    QString fileName;
};

// What opening a document starts: its type's opener program, or the desktop's default
// application for the file when there is no opener program.
struct LaunchCommand {
    enum class Kind { Program, DefaultApplication };
    Kind kind = Kind::Program;
    QString program;             // Program: started directly, never through a shell
    QStringList arguments;       // Program: the bare file name as one argument (none if empty)
    QString workingDirectory;    // Program: the document's folder
    QUrl url;                    // DefaultApplication: the document file

    bool operator==(const LaunchCommand&) const = default;
};

// Opens documents. The starter does the actual start; tests put their own in to see exactly
// what would be started.
class DocumentLauncher {
public:
    using Starter = std::function<void(const LaunchCommand&)>;

    DocumentLauncher();
    explicit DocumentLauncher(Starter starter);

    void setStarter(Starter starter);
    // QProcess::startDetached for a program, QDesktopServices::openUrl for the default
    // application. Neither waits and neither reports an outcome.
    static Starter systemStarter();

    static SplitPath split(const QString& path);
    // The command for opening path with program (empty: no opener program); none when there is
    // nothing to open.
    static std::optional<LaunchCommand> commandFor(const QString& program, const QString& path);

    // Starts the command for the document, if any.
    void open(const QString& program, const QString& path) const;

private:
    Starter m_starter;
};

}  // namespace paper
