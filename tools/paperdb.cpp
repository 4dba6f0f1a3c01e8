// paperdb: create, check and fill a document register database.
#include <QCoreApplication>
#include <QTextStream>

#include "data/dberror.h"
#include "data/dbschema.h"
#include "importcommand.h"
#include "pgcommands.h"

static int usage(QTextStream& err)
{
    err << "usage: paperdb init FILE [--demo] | paperdb init|check FILE|postgresql://URL | "
           "paperdb copy SOURCE TARGET | paperdb import SOURCE.mdb TARGET [--charset X] [--quiet]\n";
    return 2;
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    if (paper::tools::isRegisterCommand(args))
        return paper::tools::runRegisterCommand(args, out, err);
    if (args.size() < 2) return usage(err);
    const QString& command = args.at(0);
    if (command == QLatin1String("import")) return paper::importCommand(args.mid(1), out, err);
    const QString& file = args.at(1);
    try {
        if (command == QLatin1String("init")) {
            const bool demo = args.size() == 3 && args.at(2) == QLatin1String("--demo");
            if (args.size() > 3 || (args.size() == 3 && !demo)) return usage(err);
            paper::schema::createDatabase(file);
            if (demo) paper::schema::addDemoRows(file);
            out << "created " << file << (demo ? " with demo rows" : "") << "\n";
            return 0;
        }
        if (command == QLatin1String("check") && args.size() == 2) {
            const QStringList problems = paper::schema::check(file);
            for (const QString& p : problems) out << p << "\n";
            if (problems.isEmpty()) out << file << ": ok\n";
            return problems.isEmpty() ? 0 : 1;
        }
        return usage(err);
    } catch (const paper::DbError& e) {
        err << "paperdb: " << e.message() << "\n";
        return 1;
    }
}
