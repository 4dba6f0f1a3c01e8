#include "data/dbschema.h"
#include "tools/command.h"

namespace paper::paperdb {

static int run(Invocation& inv) {
    const QString& file = inv.arguments.at(0);
    const QStringList problems = schema::check(file);
    for (const QString& p : problems) inv.out << p << "\n";
    if (problems.isEmpty()) inv.out << file << ": ok\n";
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
