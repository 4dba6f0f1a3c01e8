// Adds N departments to a database file, one insert at a time: used to check that two
// processes writing the same file both get all their rows in. An optional fourth argument
// pauses that many milliseconds after each insert, as a program in use does. With N = 0 it
// writes until its standard input is closed, then prints how many it added: a writer that is
// still writing whenever the test needs it, however slow the machine.
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

namespace {

bool inputClosed() {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0) return false;
    char c;
    return read(STDIN_FILENO, &c, 1) <= 0;
}

}  // namespace

#include "storage/dberror.h"
#include "storage/sqlite/sqliteengine.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 && args.size() != 5) return 2;
    const int pauseMs = args.value(4).toInt();
    paper::SqliteEngine engine;
    try {
        engine.open(args.at(1));
        const int n = args.at(3).toInt();
        int i = 0;
        for (; n == 0 ? !inputClosed() : i < n; ++i) {
            engine.insert(QStringLiteral("dep"), {QStringLiteral("depname")},
                          {QStringLiteral("%1-%2").arg(args.at(2)).arg(i)});
            if (pauseMs > 0) QThread::msleep(pauseMs);
        }
        if (n == 0) QTextStream(stdout) << i << "\n";
    } catch (const paper::DbError& e) {
        QTextStream(stderr) << e.message() << "\n";
        return 1;
    }
    return 0;
}
