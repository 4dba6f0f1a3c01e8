// paperdb: the register's command-line tool.
#include <unistd.h>

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "tools/command.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("paperdb"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PAPER_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);
    // The program name is dropped from the arguments, and whether standard error is a terminal is
    // passed on to the commands as terminal.
    return paper::paperdb::runPaperdb(app.arguments().mid(1), out, err, isatty(STDERR_FILENO));
}
