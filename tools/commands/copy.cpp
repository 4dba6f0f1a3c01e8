/*
 * Runs the copy command by passing SOURCE and TARGET straight to registercopy::copy and printing
 * each line it returns. The exit code is 0 whenever that call returns.
 */
#include "register/registercopy.h"
#include "tools/command.h"

namespace paper::paperdb {

static int run(Invocation& inv) {
    // Positions 0 and 1 are the two required arguments, in the order the command declares them.
    for (const QString& line : registercopy::copy(inv.arguments.at(0), inv.arguments.at(1)))
        inv.out << line << "\n";
    return 0;
}

Command copyCommand() {
    return {QStringLiteral("copy"),
            {QStringLiteral("SOURCE"), QStringLiteral("TARGET")},
            {},
            QStringLiteral("copy every row from one register to another"),
            QStringLiteral(
                "Copies the four tables, keys kept, between a register file and a postgresql://\n"
                "URL either way. TARGET must be new or hold the tables without a row; the copy\n"
                "is all or nothing. Prints one line per table."),
            &run};
}

}  // namespace paper::paperdb
