/*
 * Prints the register's change history as a readable log or as CSV, optionally limited to one
 * document key and a start time. run checks the options before it opens the register and refuses a
 * register whose History is not available. It then fetches the entries in one call and formats
 * each one. Both forms pass values through shown, so they print values the same way.
 */
#include "register/history.h"

#include "storage/postgres/pgurl.h"
#include "tools/command.h"
#include "tools/csv.h"
#include "tools/register.h"
#include "tools/timeoption.h"

namespace paper::paperdb {

namespace {

// Turns a kept before or after value into the text the history shows, based on the entry's table
// and column.
QString shown(const HistoryEntry& e, const QVariant& kept) {
    return History::displayValue(e.table, e.column, kept);
}

int run(Invocation& inv) {
    const QString& where = inv.arguments.at(0);
    std::optional<qint64> document;
    if (inv.options.isSet(QStringLiteral("document"))) {
        bool number = false;
        // toLongLong reports failure through number, so "12a" or an empty value becomes a
        // UsageError rather than key 0.
        document = inv.options.value(QStringLiteral("document")).toLongLong(&number);
        if (!number) throw UsageError(QStringLiteral("history: --document takes a number"));
    }
    // Without --since an invalid QDateTime is passed to entries; timeOption handles the parsing
    // and its errors for the option named "since".
    const QDateTime since = inv.options.isSet(QStringLiteral("since"))
                                ? timeOption(inv.options.value(QStringLiteral("since")), "since")
                                : QDateTime();
    const bool csv = inv.options.isSet(QStringLiteral("csv"));

    const auto engine = openRegister(where);
    History history(*engine);
    if (!history.available())
        throw Failure(QStringLiteral("%1 keeps no history (an older register); paperdb upgrade "
                                     "adds it")
                          .arg(pgurl::withoutPassword(where)));
    // Oldest first, as a log reads.
    const QVector<HistoryEntry> entries =
        history.entries(document ? QStringLiteral("file") : QString(), document, since, true);
    if (csv) {
        // Nine columns; each line below writes them in this order, with CRLF line ends as in the
        // export.
        QByteArray text = "at,desktop_user,db_role,table,key,op,column,before,after\r\n";
        for (const HistoryEntry& e : entries) {
            QByteArray line;
            // The time is converted to local time and keeps its milliseconds, unlike the text
            // form, which stops at seconds.
            appendCsvField(line, e.at.toLocalTime().toString(Qt::ISODateWithMs).toUtf8());
            for (const QString& field : {e.desktopUser, e.dbRole, e.table, QString::number(e.key),
                                         QString(QChar(e.op)), e.column}) {
                line.append(',');
                appendCsvField(line, field.toUtf8());
            }
            for (const QVariant& v : {e.before, e.after}) {
                line.append(',');
                // An invalid or null value leaves the field empty, so a missing before (as on an
                // added row) differs from an empty quoted text.
                if (v.isValid() && !v.isNull()) appendCsvField(line, shown(e, v).toUtf8());
            }
            text += line + "\r\n";
        }
        inv.out << QString::fromUtf8(text);
        return 0;
    }
    for (const HistoryEntry& e : entries) {
        // The role is shown in parentheses only when there is one, for example "desk1
        // (paper_user)"; with none only the desktop user appears.
        const QString who = e.dbRole.isEmpty()
                                ? e.desktopUser
                                : QStringLiteral("%1 (%2)").arg(e.desktopUser, e.dbRole);
        // 'I' reads "added" and 'D' reads "deleted"; any other op code reads "changed".
        const QString what = e.op == 'I'   ? QStringLiteral("added")
                             : e.op == 'D' ? QStringLiteral("deleted")
                                           : QStringLiteral("changed");
        // One line per change: line breaks in a value are written as \n.
        const auto oneLine = [&e](const QVariant& v) {
            // CRLF is replaced before a lone LF, so a Windows line break becomes one \n and not a
            // stray carriage return plus \n; a lone CR is left as it is.
            return shown(e, v)
                .replace(QLatin1String("\r\n"), QLatin1String("\\n"))
                .replace(QLatin1Char('\n'), QLatin1String("\\n"));
        };
        inv.out << e.at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << "  " << who
                << "  " << e.table << ' ' << e.key << ' ' << what << ' ' << e.column << ": "
                << oneLine(e.before) << " -> " << oneLine(e.after) << "\n";
    }
    // The line is written only when nothing matched the filters, so an empty result still prints
    // something.
    if (entries.isEmpty()) inv.out << "no changes recorded\n";
    return 0;
}

}  // namespace

Command historyCommand() {
    return {QStringLiteral("history"),
            {QStringLiteral("REGISTER")},
            {QCommandLineOption(QStringLiteral("document"),
                                QStringLiteral("only the changes of the document with this key"),
                                QStringLiteral("ID")),
             QCommandLineOption(QStringLiteral("since"),
                                QStringLiteral("only changes at or after DATE (local time)"),
                                QStringLiteral("DATE")),
             QCommandLineOption(QStringLiteral("csv"), QStringLiteral("print CSV with a header"))},
            QStringLiteral("print who changed what, and when"),
            QStringLiteral(
                "Prints the register's history, oldest first: one line per changed column with\n"
                "the time (local), the desktop user (and on PostgreSQL the database role), the\n"
                "table and key, the column, its value before and after. An added row lists each\n"
                "column it was given, a deleted row each column it held. DATE is 2026-01-31 or\n"
                "2026-01-31T14:00 in local time, or with Z or an offset. A register without\n"
                "history (an older one; paperdb upgrade adds it) is refused."),
            &run};
}

}  // namespace paper::paperdb
