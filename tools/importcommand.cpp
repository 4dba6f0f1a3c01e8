/*
 * Implements paperdb import. importCommand parses its own arguments, runs an AccessImport from
 * SOURCE to TARGET, and prints per-table row counts and findings unless --quiet is given. While
 * the import runs, an InterruptGuard turns SIGINT, SIGTERM and SIGHUP into a flag that the
 * import's cancel callback polls. The previous handlers come back when the guard is destroyed. On
 * a terminal, progress is drawn on one line of standard error and cleared at the end. A DbError
 * gives one error line and exit 1, and wrong use gives the usage line and exit 2.
 */
#include "tools/importcommand.h"

#include <unistd.h>

#include <QElapsedTimer>
#include <csignal>

#include "import/accessimport.h"
#include "storage/dberror.h"

namespace paper {

namespace {

// A volatile sig_atomic_t is the kind of object a signal handler may write to.
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void onInterrupt(int) { g_interrupted = 1; }

// Ctrl+C and friends only raise a flag: the import stops between rows and removes its file.
class InterruptGuard {
public:
    InterruptGuard() {
        // Reset on every construction, so an interrupt from an earlier import does not cancel this
        // one.
        g_interrupted = 0;
        struct sigaction action = {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        // Each previous action is saved in m_old, so the destructor can put it back.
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

int usage(QTextStream& err) {
    err << "usage: paperdb import SOURCE.mdb TARGET [--charset X] [--quiet]\n";
    return 2;
}

}  // namespace

int importCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    QStringList files;
    QString charset;
    bool quiet = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--quiet")) {
            quiet = true;
        } else if (a == QLatin1String("--charset") && i + 1 < args.size()) {
            charset = args.at(++i);
        } else if (a.startsWith(QLatin1String("--charset="))) {
            // 10 is the length of "--charset=", so only the value is kept.
            charset = a.mid(10);
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage(err);
        } else {
            files << a;
        }
    }
    // Exactly two file names are required. A --charset followed by an empty value is refused as
    // well.
    if (files.size() != 2 || (charset.isEmpty() && args.contains(QLatin1String("--charset"))))
        return usage(err);

    AccessImport import(files.at(0), files.at(1));
    import.setCharset(charset);
    import.setCancelled([] { return g_interrupted != 0;
});
// Progress goes to a terminal only, at most ten times a second, over one line.
const bool terminal = !quiet && ::isatty(STDERR_FILENO);
QElapsedTimer shown;
if (terminal) {
        import.setProgress([&](const QString& table, qint64 done, qint64 total) {
            // A redraw is skipped if the last one was under 100 ms ago, unless done has reached
            // total, so the final count always shows. The first call draws because the timer is
            // not yet valid.
            if (shown.isValid() && shown.elapsed() < 100 && done < total) return;
        shown.start();
        // \r returns to the line start and \x1b[K erases what follows, so a shorter line leaves no
        // leftover characters.
        err << "\r" << table << ": " << done << " / " << total << "\x1b[K";
        err.flush();
});
}  // namespace paper
// The handlers are installed just before the import runs and restored when the guard goes out of
// scope.
InterruptGuard guard;
try {
    const ImportReport report = import.run();
    // Clears the progress line before the report is printed.
    if (terminal) err << "\r\x1b[K", err.flush();
    if (quiet) return 0;
    for (const ImportReport::Table& t : report.tables)
        out << t.name << ": " << t.read << " rows read, " << t.written << " rows written\n";
    if (!report.findings.isEmpty()) {
        out << "copied as they stand:\n";
        for (const QString& f : report.findings) out << "  " << f << "\n";
    }
    return 0;
} catch (const DbError& e) {
    if (terminal) err << "\r\x1b[K";
    err << "paperdb: " << e.message() << "\n";
    return 1;
}
}

}  // namespace paper
