#pragma once

#include <QStringList>
#include <QTextStream>

namespace paper::tools {

// paperdb commands for a register on a PostgreSQL server, and copies between registers.
// Each returns the exit status; a failure is written to err.

// True when the command line is one of these commands: init or check of a postgresql:// URL,
// or copy.
bool isRegisterCommand(const QStringList& args);
int runRegisterCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace paper::tools
