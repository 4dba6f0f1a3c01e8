/*
 * Implements the prune command. run needs the register named by its one argument and a --before
 * time. It opens the register and asks History to drop the history older than that time, the
 * records of rows deleted before it, and the change feed entries that are no longer needed. It
 * then prints the three counts that History returns. pruneCommand bundles the name, the REGISTER
 * argument, the --before option and the help texts with run, so the command table can list,
 * describe and dispatch it.
 */
#include "register/history.h"
#include "storage/postgres/pgurl.h"
#include "tools/command.h"
#include "tools/register.h"
#include "tools/timeoption.h"

namespace paper::paperdb {

namespace {

int run(Invocation& inv) {
    const QString& where = inv.arguments.at(0);
    // --before has no default. Without it the command stops as wrong use, which runPaperdb turns
    // into exit code 2, before the register is even opened.
    if (!inv.options.isSet(QStringLiteral("before")))
        throw UsageError(QStringLiteral("prune: --before DATE is required"));
    const QDateTime before = timeOption(inv.options.value(QStringLiteral("before")), "before");
    const auto engine = openRegister(where);
    History history(*engine);
    // A register without history tables is reported as a failure, not as an empty prune. Its
    // location is shown with any password removed.
    if (!history.available())
        throw Failure(QStringLiteral("%1 keeps no history (an older register); nothing to prune")
                          .arg(pgurl::withoutPassword(where)));
    const PruneCounts counts = history.prune(before);
    // The cut-off is printed in local time, whatever zone or offset the DATE was written in.
    inv.out << "removed " << counts.historyRows << " history rows older than "
            << before.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << " ("
            << counts.deletedRows << " deleted rows can no longer be restored) and "
            << counts.feedEntries << " change feed entries\n";
    return 0;
}

}  // namespace

Command pruneCommand() {
    return {QStringLiteral("prune"),
            {QStringLiteral("REGISTER")},
            {QCommandLineOption(QStringLiteral("before"),
                                QStringLiteral("remove history older than DATE (local time)"),
                                QStringLiteral("DATE"))},
            QStringLiteral("remove old history and deleted rows"),
            QStringLiteral(
                "Removes the history older than DATE, with the records of the rows deleted\n"
                "before it (which then can no longer be restored), and the change feed's\n"
                "entries that every running program has passed (a program that still waits for\n"
                "older ones reads its tables whole once). All in one transaction; prints how\n"
                "many of each went. DATE is 2026-01-31 or 2026-01-31T14:00 in local time, or\n"
                "with Z or an offset. On PostgreSQL the history belongs to the register's owner:\n"
                "members of paper_user cannot prune."),
            &run};
}

}  // namespace paper::paperdb
