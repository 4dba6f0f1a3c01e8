/*
 * Runs the import of an Access file into a new register through AccessImport. Progress is shown on
 * a terminal, and interrupt signals stop the job between rows. run sets the job's charset, a
 * cancel check that reads g_interrupted and, on a terminal, a progress callback. It then installs
 * InterruptGuard just around job.run(). The guard's handler only sets the flag, which the job
 * polls. Afterwards the report prints rows read and written per table, plus its findings.
 */
#include <unistd.h>

#include <QElapsedTimer>
#include <csignal>

#include "import/accessimport.h"
#include "storage/dberror.h"
#include "tools/command.h"

namespace paper::paperdb {

namespace {

// volatile sig_atomic_t is the type a signal handler may write and ordinary code may read without
// tearing.
volatile std::sig_atomic_t g_interrupted = 0;

// C linkage suits the plain function pointer that sigaction stores.
extern "C" void onInterrupt(int) { g_interrupted = 1; }

// Ctrl+C and friends only raise a flag: the import stops between rows and removes its file.
class InterruptGuard {
public:
    InterruptGuard() {
        // The flag is reset first, so a signal left over from an earlier import cannot cancel this
        // one.
        g_interrupted = 0;
        struct sigaction action = {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        // Each old disposition is saved in m_old so the destructor can put back exactly what was
        // there, in the same order.
        for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &m_old[i]);
    }
    ~InterruptGuard() {
        for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &m_old[i], nullptr);
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction m_old[3];
};

int run(Invocation& inv) {
    const QString charsetOption = QStringLiteral("charset");
    const bool quiet = inv.options.isSet(QStringLiteral("quiet"));
    const QString charset = inv.options.value(charsetOption);
    // A --charset given with an empty value is refused; an absent option passes an empty name,
    // leaving the choice to setCharset.
    if (inv.options.isSet(charsetOption) && charset.isEmpty())
        throw UsageError(QStringLiteral("import: --charset needs a name"));

    AccessImport job(inv.arguments.at(0), inv.arguments.at(1));
    job.setCharset(charset);
    job.setCancelled([] { return g_interrupted != 0; });
    // Progress goes to a terminal only, at most ten times a second, over one line.
    const bool terminal = !quiet && inv.terminal;
    QElapsedTimer shown;
    if (terminal) {
        job.setProgress([&](const QString& table, qint64 done, qint64 total) {
            // Updates are skipped when the last one was under 100 ms ago, but the final done ==
            // total update is always drawn.
            if (shown.isValid() && shown.elapsed() < 100 && done < total) return;
            shown.start();
            // \r goes back to the start of the line and \x1b[K clears what a longer earlier line
            // left behind.
            inv.err << "\r" << table << ": " << done << " / " << total << "\x1b[K";
            inv.err.flush();
        });
    }
    // The handlers are installed only now; a signal before this point gets the earlier action.
    InterruptGuard guard;
    ImportReport report;
    try {
        report = job.run();
    } catch (const DbError&) {
        // The progress line is cleared before the error is rethrown, so the message starts on an
        // empty line.
        if (terminal) inv.err << "\r\x1b[K";
        throw;
    }
    // The comma operator clears and flushes in one statement, under the same terminal condition.
    if (terminal) inv.err << "\r\x1b[K", inv.err.flush();
    // With --quiet the table report and findings are left out; errors still come through
    // exceptions.
    if (quiet) return 0;
    for (const ImportReport::Table& t : report.tables)
        inv.out << t.name << ": " << t.read << " rows read, " << t.written << " rows written\n";
    if (!report.findings.isEmpty()) {
        inv.out << "copied as they stand:\n";
        for (const QString& f : report.findings) inv.out << "  " << f << "\n";
    }
    return 0;
}

}  // namespace

Command importCommand() {
    return {
        QStringLiteral("import"),
        {QStringLiteral("SOURCE.mdb"), QStringLiteral("TARGET")},
        {QCommandLineOption(QStringLiteral("charset"),
                            QStringLiteral("code page of the text in an Access 97 file "
                                           "(default Big5)"),
                            QStringLiteral("X")),
         QCommandLineOption(QStringLiteral("quiet"), QStringLiteral("print nothing but errors"))},
        QStringLiteral("make a new register from an Access register"),
        QStringLiteral(
            "Makes a new register at TARGET from the Access file SOURCE.mdb, every row and\n"
            "column of dep, cat, filetype and file, keys kept. Refuses an existing TARGET;\n"
            "a failure leaves none. Prints one line per table and what looks wrong but\n"
            "was copied as it is."),
        &run};
}

}  // namespace paper::paperdb
