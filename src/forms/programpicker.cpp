/*
 * Sets up and prepares the program-picking file dialog, with one set of settings for Windows and
 * one for other systems, chosen at build time by host.
 */
#include "forms/programpicker.h"

#include <QDir>

#include "app/filedialog.h"

namespace paper {

ProgramPicker::System ProgramPicker::host() {
#ifdef Q_OS_WIN
    return System::Windows;
#else
    return System::Unix;
#endif
}

void ProgramPicker::configure(FileDialog& dialog, System system) {
    if (system == System::Windows) {
        dialog.setDefaultExt(QStringLiteral("exe"));
        dialog.setFilter(QStringLiteral("exe|*.exe"));
        dialog.setInitialDir(QStringLiteral("c:\\"));
        dialog.setExecutablesFirst(false);
        return;
    }
    dialog.setDefaultExt(QString());
    // "exe" stands for the programs here too: the files that may be executed, whatever
    // their names.
    dialog.setFilter(QStringLiteral("exe|*|All files|*"));
    dialog.setInitialDir(QStringLiteral("/usr/bin"));
    dialog.setExecutablesFirst(true);
}

void ProgramPicker::prepare(FileDialog& dialog, System system, const QString& currentProgram) {
    // On Windows the dialog keeps offering its own last choice.
    if (system == System::Windows) return;
    // A blank or relative current program clears the dialog's file name; an absolute one is
    // offered as it stands.
    const QString program = currentProgram.trimmed().isEmpty() ? QString() : currentProgram;
    dialog.setFileName(QDir::isAbsolutePath(program) ? program : QString());
}

}  // namespace paper
