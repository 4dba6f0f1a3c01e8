#pragma once

#include <QStringList>
#include <QTextStream>

namespace paper {

// `paperdb import SOURCE.mdb TARGET [--charset X] [--quiet]`: the arguments after "import".
// Returns the process's exit code.
int importCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace paper
