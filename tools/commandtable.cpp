/*
 * Holds the table of paperdb commands and everything built from it: usage lines, general and
 * per-command help, the roff manual page, and the dispatcher runPaperdb. commands.def is included
 * twice through the PAPERDB_COMMAND macro. The first time it declares each nameCommand factory,
 * and the second time it calls them into one static list, so a line there makes a command appear
 * everywhere. runPaperdb picks the command named by the first argument, and runCommand parses its
 * options and checks the argument count before calling run. UsageError becomes exit code 2, and
 * Failure and DbError become exit code 1, each with one line on standard error.
 */
#include <QCoreApplication>
#include <QRegularExpression>

#include "storage/dberror.h"
#include "tools/command.h"

namespace paper::paperdb {

// Expands each entry of commands.def into a declaration, for example "Command pruneCommand();".
#define PAPERDB_COMMAND(name) Command name##Command();
#include "tools/commands.def"
#undef PAPERDB_COMMAND

const QVector<Command>& commands() {
    // Built once, on the first call. The order of commands.def becomes the order of the usage
    // lines, the help and the man page.
    static const QVector<Command> all = {
#define PAPERDB_COMMAND(name) name##Command(),
#include "tools/commands.def"
#undef PAPERDB_COMMAND
    };
    return all;
}

// Linear search by exact name. The pointer it returns points into the static list and stays valid
// until the program ends.
const Command* findCommand(const QString& name) {
    for (const Command& c : commands())
        if (c.name == name) return &c;
    return nullptr;
}

static QString optionText(const QCommandLineOption& option) {
    // Only the first name of the option is shown, followed by its value name if it takes one, for
    // example "--before DATE".
    QString text = QStringLiteral("--") + option.names().constFirst();
    if (!option.valueName().isEmpty()) text += QLatin1Char(' ') + option.valueName();
    return text;
}

// For prune this gives "paperdb prune REGISTER [--before DATE]". Every option is shown in
// brackets, required or not.
QString synopsis(const Command& command) {
    QStringList parts{QStringLiteral("paperdb"), command.name};
    parts += command.arguments;
    for (const QCommandLineOption& o : command.options)
        parts << QLatin1Char('[') + optionText(o) + QLatin1Char(']');
    return parts.join(QLatin1Char(' '));
}

QString usage() {
    QString text;
    for (const Command& c : commands())
        text += (text.isEmpty() ? QStringLiteral("usage: ") : QStringLiteral("       ")) +
                synopsis(c) + QLatin1Char('\n');
    text += QStringLiteral("       paperdb --help | --version | COMMAND --help\n");
    return text;
}

QString help() {
    QString text = QStringLiteral(
        "usage: paperdb COMMAND ARGUMENTS...\n"
        "The command-line tool of the document register. REGISTER is a register file\n"
        "(paper.mdb, an SQLite database) or the postgresql:// URL of a PostgreSQL\n"
        "database (postgresql://[user@]host[:port]/dbname, never with a password).\n\n"
        "Commands:\n");
    // Names are padded to the longest name plus two spaces, so every summary starts in the same
    // column.
    int width = 0;
    for (const Command& c : commands()) width = std::max(width, int(c.name.size()));
    for (const Command& c : commands())
        text +=
            QStringLiteral("  ") + c.name.leftJustified(width + 2) + c.summary + QLatin1Char('\n');
    text += QStringLiteral(
        "\nOptions:\n"
        "  --help       show this text; paperdb COMMAND --help shows a command's\n"
        "  --version    show the version\n\n"
        "Exit codes: 0 done, 1 failed (one line on standard error), 2 wrong use,\n"
        "3 files are missing (missing).\n");
    return text;
}

QString help(const Command& command) {
    QString text = QStringLiteral("usage: ") + synopsis(command) + QStringLiteral("\n") +
                   command.summary + QStringLiteral("\n\n") + command.description +
                   QLatin1Char('\n');
    // Option names are padded to 16 characters, so their descriptions line up.
    if (!command.options.isEmpty()) {
        text += QStringLiteral("\nOptions:\n");
        for (const QCommandLineOption& o : command.options)
            text += QStringLiteral("  ") + optionText(o).leftJustified(16) + o.description() +
                    QLatin1Char('\n');
    }
    return text;
}

// Text for the man macro language: backslashes and leading control characters escaped.
static QString roff(QString text) {
    // Backslashes must be escaped first. Otherwise the backslashes added below for '-' and for
    // leading control characters would be escaped a second time.
    text.replace(QLatin1Char('\\'), QLatin1String("\\e"));
    text.replace(QLatin1Char('-'), QLatin1String("\\-"));
    // A line beginning with '.' or '\'' would be read as a roff request. Putting \& in front makes
    // it plain text. MultilineOption makes ^ match at the start of every line.
    static const QRegularExpression leadingControl(QStringLiteral("^([.'])"),
                                                   QRegularExpression::MultilineOption);
    text.replace(leadingControl, QStringLiteral("\\&\\1"));
    return text;
}

QString manPage() {
    QString page = QStringLiteral(
                       ".TH PAPERDB 1 \"\" \"paper %1\" \"User Commands\"\n"
                       ".SH NAME\n"
                       "paperdb \\- the command-line tool of the document register\n"
                       ".SH SYNOPSIS\n")
                       .arg(QStringLiteral(PAPER_VERSION));
    for (const Command& c : commands())
        page += QStringLiteral(".B paperdb %1\n").arg(c.name) +
                (c.arguments.isEmpty() && c.options.isEmpty()
                     ? QString()
                     : roff(synopsis(c).section(QLatin1Char(' '), 2)) + QLatin1Char('\n')) +
                QStringLiteral(".br\n");
    page += QStringLiteral(
        ".B paperdb\n\\-\\-help | \\-\\-version | \\fICOMMAND\\fR \\-\\-help\n"
        ".SH DESCRIPTION\n"
        "paperdb creates, checks, exports and backs up the register of the document filing\n"
        "program \\fBpaper\\fR. REGISTER names a register file (paper.mdb, an SQLite\n"
        "database) or is the postgresql:// URL of a PostgreSQL database\n"
        "(postgresql://[user@]host[:port]/dbname, never with a password).\n"
        ".SH COMMANDS\n");
    for (const Command& c : commands()) {
        // section(' ', 1) keeps the command name at the start of the tagged paragraph.
        page += QStringLiteral(".TP\n.B %1\n").arg(roff(synopsis(c).section(QLatin1Char(' '), 1)));
        page += roff(c.summary) + QStringLiteral("\n.IP\n");
        // Blank lines in a description become .IP paragraph breaks. This is done after roff, which
        // leaves newlines alone.
        page += roff(c.description).replace(QStringLiteral("\n\n"), QStringLiteral("\n.IP\n")) +
                QLatin1Char('\n');
        for (const QCommandLineOption& o : c.options)
            page += QStringLiteral(".IP\n\\fB%1\\fR: %2\n")
                        .arg(roff(optionText(o)), roff(o.description()));
    }
    page += QStringLiteral(
        ".SH EXIT STATUS\n"
        "0 when the command did its work; 1 when it failed, with one line on standard error;\n"
        "2 when the command line is wrong, with one line and the usage on standard error.\n"
        "\\fBmissing\\fR exits with 3 when a document's file is missing (and with 1 when\n"
        "the register could not be read).\n"
        ".SH SEE ALSO\n"
        ".BR paper (1)\n");
    return page;
}

namespace {

// Missing arguments are named from the first one absent: relink given only a register says
// "relink: missing OLD-PREFIX NEW-PREFIX". With too many arguments, only the first extra one is
// named.
void checkCount(const Command& command, const QStringList& positional) {
    if (positional.size() < command.arguments.size())
        throw UsageError(QStringLiteral("%1: missing %2")
                             .arg(command.name,
                                  command.arguments.mid(positional.size()).join(QLatin1Char(' '))));
    if (positional.size() > command.arguments.size())
        throw UsageError(QStringLiteral("%1: unexpected argument '%2'")
                             .arg(command.name, positional.at(command.arguments.size())));
}

int runCommand(const Command& command, const QStringList& arguments, QTextStream& out,
               QTextStream& err, bool terminal) {
    QCommandLineParser parser;
    // Single-dash words are read as long options, so -before works like --before.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(command.options);
    // --help is added to every command and checked before the argument count, so "paperdb relink
    // --help" needs no arguments.
    const QCommandLineOption helpOption(QStringLiteral("help"));
    parser.addOption(helpOption);
    // The parser takes its first element as the program name, so "paperdb" is put in front of the
    // command's own arguments.
    if (!parser.parse(QStringList{QStringLiteral("paperdb")} + arguments))
        throw UsageError(command.name + QStringLiteral(": ") + parser.errorText());
    if (parser.isSet(helpOption)) {
        out << help(command);
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    checkCount(command, positional);
    // The Invocation refers to parser, out and err, so it is only valid for the duration of run.
    Invocation invocation{positional, parser, out, err, terminal};
    return command.run(invocation);
}

}  // namespace

int runPaperdb(const QStringList& arguments, QTextStream& out, QTextStream& err, bool terminal) {
    // command is declared outside the try, so the UsageError handler can print only that command's
    // synopsis once it is known.
    const Command* command = nullptr;
    try {
        if (arguments.isEmpty()) throw UsageError(QStringLiteral("no command given"));
        const QString& first = arguments.constFirst();
        if (first == QLatin1String("--help") || first == QLatin1String("-h") ||
            first == QLatin1String("help")) {
            // Only "help COMMAND" with exactly two arguments shows one command's help. Every other
            // form starting with help, --help or -h prints the general help.
            if (arguments.size() == 2 && first == QLatin1String("help")) {
                command = findCommand(arguments.at(1));
                if (!command)
                    throw UsageError(QStringLiteral("unknown command '%1'").arg(arguments.at(1)));
                out << help(*command);
                return 0;
            }
            out << help();
            return 0;
        }
        if (first == QLatin1String("--version")) {
            out << "paperdb " << PAPER_VERSION << "\n";
            return 0;
        }
        command = findCommand(first);
        if (!command) throw UsageError(QStringLiteral("unknown command '%1'").arg(first));
        return runCommand(*command, arguments.mid(1), out, err, terminal);
    } catch (const UsageError& e) {
        // out is flushed before anything is written to err, so earlier output comes first when
        // both streams reach the same terminal.
        out.flush();
        err << "paperdb: " << e.message() << "\n"
            << (command ? QStringLiteral("usage: ") + synopsis(*command) + QLatin1Char('\n')
                        : usage());
        return 2;
    } catch (const Failure& e) {
        out.flush();
        err << "paperdb: " << e.message() << "\n";
        return 1;
    } catch (const DbError& e) {
        out.flush();
        // Newlines in a database message are replaced by spaces, so the error stays on one line.
        err << "paperdb: " << QString(e.message()).replace(QLatin1Char('\n'), QLatin1Char(' '))
            << "\n";
        return 1;
    }
}

}  // namespace paper::paperdb
