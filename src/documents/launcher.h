#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;

namespace paper {

// A document path cut into its folder, which keeps its last separator, and its file name.
struct SplitPath {
    QString folder;
    QString fileName;
};

// What opening a document starts: its type's opener program, or the desktop's default
// application for the file when there is no opener program.
struct LaunchCommand {
    enum class Kind { Program, DefaultApplication };
    Kind kind = Kind::Program;
    QString program;           // Program: started directly, never through a shell
    QStringList arguments;     // Program: the bare file name as one argument (none if empty)
    QString workingDirectory;  // Program: the document's folder
    QUrl url;                  // DefaultApplication: the document file

    bool operator==(const LaunchCommand&) const = default;
};

// Opens documents, standing in for the desktop shell: it checks that the program and the file
// are there, starts the command, and tells the user in an error box (over the owner window)
// when it cannot, starting nothing then. The starter does the actual start; tests put their
// own in to see exactly what would be started, and to make a start fail.
class DocumentLauncher {
public:
    // Starts the command without waiting for it; false when it could not be started (for the
    // default application: when the desktop has none for the file).
    using Starter = std::function<bool(const LaunchCommand&)>;

    DocumentLauncher();
    explicit DocumentLauncher(Starter starter);

    void setStarter(Starter starter);
    // QProcess::startDetached for a program, QDesktopServices::openUrl for the default
    // application.
    static Starter systemStarter();

    // A path that begins with "/" is cut at its last "/" only: such a name may hold ":" or "\".
    // Any other path is cut at its last "\", "/" or ":".
    static SplitPath split(const QString& path);
    // The command for opening path with program (empty: no opener program); none when there is
    // nothing to open. A file name that begins with "-" is passed as "./-name", so that no
    // program takes it for an option.
    static std::optional<LaunchCommand> commandFor(const QString& program, const QString& path);
    // The program as given when it can be on this desktop; empty (the desktop's default
    // application then opens the file) for a Windows path, a bare .exe name on a desktop
    // without such programs, and a program that is not there. A file that is there but cannot
    // run is kept, so that the error box says so.
    static QString programOnThisDesktop(const QString& program);
    // Why the command for path cannot start, in the words of the error box; empty when the
    // program can be found and executed and the file (when a path is given) exists.
    static QString obstacle(const LaunchCommand& command, const QString& path);

    // Starts the command for the document, if any, or shows why it cannot. A program not on
    // this desktop gives way to the default application.
    void open(const QString& program, const QString& path, QWidget* owner = nullptr) const;

private:
    Starter m_starter;
};

}  // namespace paper
