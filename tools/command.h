#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVector>
#include <exception>

namespace paper::paperdb {

// A wrong use of the command line: one line, then the usage; exit code 2.
class UsageError : public std::exception {
public:
    explicit UsageError(QString message) : m_message(std::move(message)) {}
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return "usage error"; }

private:
    QString m_message;
};

// A command that could not do its work: one line on standard error; exit code 1.
class Failure : public std::exception {
public:
    explicit Failure(QString message) : m_message(std::move(message)) {}
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return "failure"; }

private:
    QString m_message;
};

// What a command gets to run: its positional arguments (as many as it declares), its
// parsed options and the two output streams.
struct Invocation {
    QStringList arguments;
    const QCommandLineParser& options;
    QTextStream& out;
    QTextStream& err;
    // Standard error is a terminal: long commands show their progress there.
    bool terminal = false;
};

struct Command {
    QString name;
    QStringList arguments;  // names of the positional arguments, all required
    QList<QCommandLineOption> options;
    QString summary;      // one line for paperdb --help
    QString description;  // paragraphs for COMMAND --help and the man page
    int (*run)(Invocation&) = nullptr;
};

// Every command, in the order of commands.def.
const QVector<Command>& commands();
const Command* findCommand(const QString& name);

// "paperdb export REGISTER FOLDER", with its options.
QString synopsis(const Command& command);
// The usage lines of every command.
QString usage();
// The text of paperdb --help and of paperdb COMMAND --help.
QString help();
QString help(const Command& command);
// The manual page, in the man macro language.
QString manPage();

// Runs paperdb with the arguments that follow the program name; returns the exit code.
int runPaperdb(const QStringList& arguments, QTextStream& out, QTextStream& err, bool terminal);

}  // namespace paper::paperdb
