/*
 * Runs paperdb from the build-time PAPERDB_PATH, waits up to two minutes and returns the exit code
 * and both outputs read as UTF-8.
 */
#include "paperdbrun.h"

#include <QProcess>

namespace paper::test {

ToolRun runPaperdb(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(PAPERDB_PATH), args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace paper::test
