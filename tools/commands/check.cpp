#include "import/accessreader.h"
#include "storage/postgres/pgengine.h"
#include "storage/postgres/pgurl.h"
#include "storage/sqlite/sqliteschema.h"
#include "tools/command.h"

namespace paper::paperdb {

static int run(Invocation& inv) {
    const QString& where = inv.arguments.at(0);
    QStringList problems;
    QString shown = where;
    if (pgurl::isUrl(where)) {
        PgEngine engine;
        engine.open(where);
        problems = schema::check(engine);
        // The password is removed only from the name that is printed; the engine was opened with
        // the full URL.
        shown = pgurl::withoutPassword(where);
    } else if (AccessReader::isAccessFile(where)) {
        // Not a register yet: it is brought over, not checked.
        throw Failure(QStringLiteral("'%1' is an Access database, not a register; bring it over "
                                     "with: paperdb import %1 NEW.mdb")
                          .arg(where));
    } else {
        problems = schema::check(where);
    }
    for (const QString& p : problems) inv.out << p << "\n";
    // "ok" is printed only when the list is empty, so a register with problems shows only the
    // problem lines.
    if (problems.isEmpty()) inv.out << shown << ": ok\n";
    return problems.isEmpty() ? 0 : 1;
}

Command checkCommand() {
    return {
        QStringLiteral("check"),
        {QStringLiteral("REGISTER")},
        {},
        QStringLiteral("list what differs from the program's tables"),
        QStringLiteral("Lists, one per line, the tables and columns that REGISTER lacks and the\n"
                       "columns of another kind. Exits with 1 when anything differs."),
        &run};
}

}  // namespace paper::paperdb
