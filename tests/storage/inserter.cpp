// Adds N departments to a database file, one insert at a time: used to check that two
// processes writing the same file both get all their rows in. An optional fourth argument
// pauses that many milliseconds after each insert, as a program in use does.
#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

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
        for (int i = 0; i < n; ++i) {
            engine.insert(QStringLiteral("dep"), {QStringLiteral("depname")},
                          {QStringLiteral("%1-%2").arg(args.at(2)).arg(i)});
            if (pauseMs > 0) QThread::msleep(pauseMs);
        }
    } catch (const paper::DbError& e) {
        QTextStream(stderr) << e.message() << "\n";
        return 1;
    }
    return 0;
}
