#pragma once

#include <QString>

namespace paper {

class FileDialog;

// How the opener program window's file dialog looks for programs. On Windows a program is a
// file named "*.exe" and a name typed without an extension gets ".exe"; elsewhere a program is
// any file that may be executed, whatever its name, and nothing is added to a typed name.
class ProgramPicker {
public:
    enum class System { Windows, Unix };
    static System host();

    // The dialog's settings for the system, given once.
    static void configure(FileDialog& dialog, System system);
    // Before each use. Windows: the dialog offers the file chosen last with it (first in
    // "c:\"). Elsewhere it offers the type's current program, in its folder, or starts in
    // "/usr/bin" when the type has none.
    static void prepare(FileDialog& dialog, System system, const QString& currentProgram);
};

}  // namespace paper
