#include "pgcommands.h"

#include "data/dberror.h"
#include "data/dbschema.h"
#include "data/pgengine.h"
#include "data/pgschema.h"
#include "data/pgurl.h"
#include "data/registercopy.h"

namespace paper::tools {

bool isRegisterCommand(const QStringList& args) {
    if (args.size() == 3 && args.at(0) == QLatin1String("copy")) return true;
    return args.size() == 2 &&
           (args.at(0) == QLatin1String("init") || args.at(0) == QLatin1String("check")) &&
           pgurl::isUrl(args.at(1));
}

int runRegisterCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    const QString& command = args.at(0);
    try {
        if (command == QLatin1String("copy")) {
            for (const QString& line : registercopy::copy(args.at(1), args.at(2)))
                out << line << "\n";
            return 0;
        }
        const QString url = args.at(1);
        // Only the password-free form of the URL is ever printed.
        const QString shown = pgurl::withoutPassword(url);
        PgEngine engine;
        engine.open(url);
        if (command == QLatin1String("init")) {
            engine.begin();
            schema::createPostgres(engine);
            engine.commit();
            out << "created the document register in " << shown << "\n";
            return 0;
        }
        const QStringList problems = schema::check(engine);
        for (const QString& p : problems) out << p << "\n";
        if (problems.isEmpty()) out << shown << ": ok\n";
        return problems.isEmpty() ? 0 : 1;
    } catch (const DbError& e) {
        err << "paperdb: " << e.message() << "\n";
        return 1;
    }
}

}  // namespace paper::tools
