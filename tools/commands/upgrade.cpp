/*
 * Implements the upgrade command. run passes the register name to registercopy::upgrade, which
 * returns one line per part it added, and prints each line as "added ...". An empty list means
 * nothing was missing and is reported with the password removed from the location. Both cases exit
 * 0, and errors reach runPaperdb as exceptions.
 */
#include "register/registercopy.h"
#include "storage/postgres/pgurl.h"
#include "tools/command.h"

namespace paper::paperdb {

static int run(Invocation& inv) {
    const QString& where = inv.arguments.at(0);
    const QStringList added = registercopy::upgrade(where);
    if (added.isEmpty()) {
        inv.out << pgurl::withoutPassword(where) << " has everything already; nothing added\n";
        return 0;
    }
    for (const QString& line : added) inv.out << "added " << line << "\n";
    return 0;
}

Command upgradeCommand() {
    return {QStringLiteral("upgrade"),
            {QStringLiteral("REGISTER")},
            {},
            QStringLiteral("add the change feed and the history to an older register"),
            QStringLiteral(
                "Adds to REGISTER what an older register lacks of the program's own tables and\n"
                "triggers: the change feed that announces and re-reads changes, and the history\n"
                "of changes and deleted rows (on PostgreSQL also the role paper_user). Prints a\n"
                "line for each part added; a second run adds nothing. The four tables are left\n"
                "as they are. A register whose four tables do not match, or that holds a table\n"
                "of an own name in another shape, is refused and nothing is changed."),
            &run};
}

}  // namespace paper::paperdb
