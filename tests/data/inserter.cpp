// Adds N departments to a database file, one insert at a time: used to check that two
// processes writing the same file both get all their rows in.
#include <QCoreApplication>
#include <QTextStream>

#include "data/dberror.h"
#include "data/sqliteengine.h"

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) return 2;
    paper::SqliteEngine engine;
    try {
        engine.open(args.at(1));
        const int n = args.at(3).toInt();
        for (int i = 0; i < n; ++i)
            engine.insert(QStringLiteral("dep"), {QStringLiteral("depname")},
                          {QStringLiteral("%1-%2").arg(args.at(2)).arg(i)});
    } catch (const paper::DbError& e) {
        QTextStream(stderr) << e.message() << "\n";
        return 1;
    }
    return 0;
}
