/*
 * Measures the document window against a PostgreSQL server reached through a shaped network link
 * between two network namespaces. The parent run builds a register for each size, copies it to the
 * server, and times bare binary reads and the window's warm opens and saves in this process. It
 * then starts copies of itself with --measure netwindow, each with a chosen cache folder, to time
 * a first-ever open, a restart with nothing changed and a restart after changes made elsewhere.
 * Each child prints "name value" lines that child() parses into Samples, and printLine reports
 * medians against the bare read. The global dm1 is set to a local module while a window is
 * measured and cleared before that module goes away.
 */
#include "network.h"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <memory>
#include <vector>

#include "app/activation.h"
#include "app/mainwindow.h"
#include "app/windowregistry.h"
#include "bench_documents.h"
#include "cursor/rowcopy.h"
#include "cursor/tablecursor.h"
#include "documents/documenttree.h"
#include "documents/documentwindow.h"
#include "networklink.h"
#include "register.h"
#include "register/datamodule.h"
#include "register/registercopy.h"
#include "register/registerlocation.h"
#include "storage/dberror.h"
#include "storage/sqlite/sqliteschema.h"
#include "timer.h"

#ifdef PAPER_BENCH_POSTGRES
#include <libpq-fe.h>

#include "pgserver.h"
#endif

using namespace paper;
using namespace paper::bench;

#ifdef PAPER_BENCH_POSTGRES

namespace {

// The defaults apply to every option that is not given on the command line; measure and url are
// set only when this program starts itself as a child.
struct Options {
    QString network;
    std::vector<int> sizes{10000, 100000};
    int runs = 3;
    int fresh = 2;
    QString measure;  // in a child: netwindow
    QString url;      // in a child: the register over the link
};

// Arguments are read as key-value pairs from index 1, skipping the program name, and unknown keys
// are ignored. A key with no value after it is dropped, since the loop needs i + 1 in range. Sizes
// that are not positive are left out, e.g. "--sizes 0,500," gives just {500}. runs is kept at
// least 1 and fresh at least 0.
Options parse(const QStringList& args) {
    Options o;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& key = args.at(i);
        const QString& value = args.at(i + 1);
        if (key == QLatin1String("--network")) {
            o.network = value;
        } else if (key == QLatin1String("--sizes")) {
            o.sizes.clear();
            for (const QString& size : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
                if (size.toInt() > 0) o.sizes.push_back(size.toInt());
        } else if (key == QLatin1String("--runs")) {
            o.runs = std::max(1, value.toInt());
        } else if (key == QLatin1String("--fresh")) {
            o.fresh = std::max(0, value.toInt());
        } else if (key == QLatin1String("--measure")) {
            o.measure = value;
        } else if (key == QLatin1String("--url")) {
            o.url = value;
        }
    }
    return o;
}

// A figure's time and the bytes the desktop received meanwhile.
struct Sample {
    double ms = -1;
    qint64 bytes = -1;
};

// Keeps only samples with a time, so failed figures drop out. Times and bytes each take their own
// median, so the two may come from different runs.
class Samples {
public:
    void add(const Sample& s) {
        if (s.ms >= 0) m_samples.push_back(s);
    }
    bool empty() const { return m_samples.empty(); }
    // The median of each, and the range of the times.
    Sample median() const { return {middle(&Sample::ms), qint64(middle(&Sample::bytes))}; }
    double fastest() const { return extreme(false); }
    double slowest() const { return extreme(true); }

private:
    template <typename T>
    double middle(T Sample::*member) const {
        std::vector<double> values;
        for (const Sample& s : m_samples) values.push_back(double(s.*member));
        if (values.empty()) return -1;
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }
    // -1 when there are no samples; otherwise the smallest or largest time.
    double extreme(bool largest) const {
        double result = -1;
        for (const Sample& s : m_samples)
            if (result < 0 || (largest ? s.ms > result : s.ms < result)) result = s.ms;
        return result;
    }
    std::vector<Sample> m_samples;
};

// Waits for the first paint of the document tree's viewport, wherever it is made.
class TreePaint : public QObject {
public:
    // The filter is on the application, so it sees events sent to every widget, including
    // viewports created after it is installed; the destructor takes it off again.
    TreePaint() { qApp->installEventFilter(this); }
    ~TreePaint() override { qApp->removeEventFilter(this); }
    // Processes events in 5 ms slices until the paint arrives; after 120000 ms it returns whether
    // or not anything was painted.
    void wait() {
        QElapsedTimer limit;
        limit.start();
        while (!m_painted && limit.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The paint counts only for a widget whose parent is a DocumentTree, which is the tree's
        // viewport. Returning false lets every event reach its widget unchanged.
        if (!m_painted && event->type() == QEvent::Paint && watched->isWidgetType())
            m_painted = qobject_cast<const DocumentTree*>(
                            static_cast<QWidget*>(watched)->parentWidget()) != nullptr;
        return false;
    }

private:
    bool m_painted = false;
};

// The bytes are the change in the client side's received-byte counter across the call, so they
// include whatever else crossed the link meanwhile.
Sample measured(const std::function<void()>& what) {
    const qint64 before = ShapedLink::clientBytesReceived();
    Timer timer;
    what();
    const double ms = timer.ms();
    return {ms, ShapedLink::clientBytesReceived() - before};
}

// Opens the document window as the navigation bar does; the window in *window.
Sample openWindow(QPointer<Tfmpaper>* window) {
    // Waiting for the paint inside the timed call makes the figure run to the first drawn tree,
    // not just to the window's creation.
    TreePaint paint;
    const Sample s = measured([&] {
        ShowFormByName(QStringLiteral("tfmpaper"));
        paint.wait();
    });
    *window = fmMain->findChild<Tfmpaper*>();
    return s;
}

// Selects a category in the middle of the tree and posts a changed name of its document: the
// post with the re-read and the rebuild that follow it.
Sample saveDocument(Tfmpaper& window, int run) {
    // Picks the middle department and, inside it, a category that shifts with run, e.g. 7
    // categories and run 2 give (3 + 2) % 7 = 5, so repeated runs save different documents.
    auto* tv = window.findChild<DocumentTree*>(QStringLiteral("tv"));
    auto* dt3 = window.findChild<TableCursor*>(QStringLiteral("dt3"));
    const QAbstractItemModel* model = tv->model();
    const QModelIndex dep = model->index(model->rowCount() / 2, 0);
    const int categories = model->rowCount(dep);
    // No categories or no open documents yield an empty Sample, which Samples::add discards.
    if (categories == 0) return {};
    tv->setCurrentIndex(model->index((categories / 2 + run) % categories, 0, dep));
    window.tvClick();
    if (!dt3->Active() || dt3->IsEmpty()) return {};
    dt3->Edit();
    dt3->FieldByName(QStringLiteral("filename"))
        ->setAsString(QStringLiteral("改過的文件 %1 %2").arg(run).arg(getpid()));
    const Sample s = measured([&] { dt3->Post(); });
    // Work queued by the post runs here, after the timer has stopped, so it is not counted in the
    // next figure.
    QApplication::processEvents();
    return s;
}

// Every document row, every column, in binary through PQexecParams: the least a program can
// move to have the table. The connection is made before the clock starts.
Sample bareBinaryRead(const QString& url) {
    // A connection that fails returns an empty Sample, which is dropped from the bare figures.
    PGconn* conn = PQconnectdb(url.toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        PQfinish(conn);
        return {};
    }
    qint64 sink = 0;
    const Sample s = measured([&] {
        // The final 1 asks for results in binary format; summing PQgetlength touches every value's
        // size without converting it to text.
        PGresult* r = PQexecParams(conn,
                                   "SELECT \"depid\", \"catid\", \"fileid\", \"fileno\", "
                                   "\"filename\", \"filememo\", \"filetypeid\", \"createday\", "
                                   "\"editday\", \"bmp\", \"filepath\" FROM \"file\" ORDER BY "
                                   "\"fileid\"",
                                   0, nullptr, nullptr, nullptr, nullptr, 1);
        const int rows = PQntuples(r), cols = PQnfields(r);
        for (int i = 0; i < rows; ++i)
            for (int c = 0; c < cols; ++c) sink += PQgetlength(r, i, c);
        PQclear(r);
    });
    PQfinish(conn);
    if (sink == 42) QTextStream(stdout) << "";  // keeps the reads from being optimized away
    return s;
}

// Changes the names of count documents, chosen by round, from another desktop's connection.
bool changeElsewhere(const QString& url, int count, int round) {
    // Another connection stands in for a second desktop, so the window's own connection sees the
    // changes only when it reads the table again.
    PGconn* conn = PQconnectdb(url.toUtf8().constData());
    const QByteArray prefix = QStringLiteral("別處改過 %1 ").arg(round).toUtf8();
    const QByteArray limit = QByteArray::number(count);
    const QByteArray salt = QByteArray::number(round);
    const char* values[] = {prefix.constData(), limit.constData(), salt.constData()};
    // Rows are ordered by an md5 of fileid salted with round: the same round always picks the same
    // documents, and other rounds pick others. The new name is the prefix followed by the fileid.
    // The result is true only when the UPDATE completes.
    PGresult* r = PQexecParams(
        conn,
        "UPDATE \"file\" SET \"filename\" = $1::text || \"fileid\" WHERE \"fileid\" IN "
        "(SELECT \"fileid\" FROM \"file\" ORDER BY md5(\"fileid\"::text || $3::text) LIMIT "
        "$2::integer)",
        3, nullptr, values, nullptr, nullptr, 0);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    PQfinish(conn);
    return ok;
}

void prepareWindows() {
    // Registers the document window class only once, so calling this in both parent and child is
    // harmless.
    if (!WindowRegistry::find(Tfmpaper::staticMetaObject)) registerWindowClass<Tfmpaper>();
}

// In a child process (a restart of the program, which keeps its rows in the user's cache
// folder as the program does): the first window, a save, closing the window.
int measureChild(const Options& o) {
    // Prints "name value" lines, one per figure, for child() to parse; a figure the child could
    // not take is simply not printed.
    QTextStream out(stdout);
    prepareWindows();
    Tdm1 module;
    dm1 = &module;
    module.con1()->setConnectionString(RegisterLocation::postgresConnectionString(o.url));
    // Rows are kept in the default folder, which the parent steers by setting XDG_CACHE_HOME for
    // this process.
    module.con1()->setRowCopyFolder(rowcopy::defaultFolder());
    const std::unique_ptr<QWidget> main(showMainWindow());
    QPointer<Tfmpaper> window;
    const Sample open = openWindow(&window);
    out << "open " << open.ms << "\nopenbytes " << open.bytes << "\n";
    if (window) {
        if (auto* dt3 = window->findChild<TableCursor*>(QStringLiteral("dt3")))
            out << "reread " << dt3->rowsReadAgainAtOpen() << "\n";
        const Sample save = saveDocument(*window, 0);
        out << "save " << save.ms << "\nsavebytes " << save.bytes << "\n";
        // Deleting through the QPointer leaves it null afterwards; closing is timed by itself.
        const Sample close = measured([&] { delete window; });
        out << "close " << close.ms << "\nclosebytes " << close.bytes << "\n";
        // Written meanwhile on the writer's thread; the program waits for it as it ends.
        const Sample written = measured([] { rowcopy::waitForWrites(); });
        // Writing the rows starts at close, so the written figure is the close plus the wait for
        // the writer's thread.
        out << "written " << close.ms + written.ms << "\n";
    }
    out.flush();
    // Cleared before module goes out of scope, so dm1 never points at a destroyed module.
    dm1 = nullptr;
    return 0;
}

// A null pointer means the matching figure from the child is not collected.
struct ChildFigures {
    Samples* saves = nullptr;
    Samples* closes = nullptr;
    Samples* written = nullptr;
    // Rows the window's document cursor read again at its open; -1: it read the table whole.
    int reread = -1;
};

// Starts this program with its own cache folder to open the window once.
Sample child(const QString& url, const QString& cache, ChildFigures* figures = nullptr) {
    // XDG_CACHE_HOME picks the cache folder, so a fresh folder is a desktop that never opened the
    // register and a reused one is a restart.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    process.setProcessEnvironment(environment);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--measure"), QStringLiteral("netwindow"), QStringLiteral("--url"), url});
    // Waits with no time limit; stderr is discarded and only stdout is parsed.
    process.waitForFinished(-1);
    QHash<QByteArray, double> values;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        // Only lines of exactly a name and a value count, e.g. "open 123.4"; other lines are
        // skipped.
        if (parts.size() == 2) values.insert(parts[0], parts[1].toDouble());
    }
    if (figures) {
        if (figures->saves && values.contains("save"))
            figures->saves->add({values.value("save"), qint64(values.value("savebytes"))});
        if (figures->closes && values.contains("close"))
            figures->closes->add({values.value("close"), qint64(values.value("closebytes"))});
        if (figures->written && values.contains("written"))
            figures->written->add({values.value("written"), 0});
        // Stays -1 when the child printed no reread line.
        figures->reread = int(values.value("reread", -1));
    }
    // A child without an open line yields an empty Sample, so Samples drops it.
    if (!values.contains("open")) return {};
    return {values.value("open"), qint64(values.value("openbytes"))};
}

// Kilobytes with one decimal below 1 MiB and none from there up, e.g. 2048 bytes gives "2.0" and 3
// MiB gives "3072"; a negative count prints "?".
QString kilobytes(qint64 bytes) {
    if (bytes < 0) return QStringLiteral("?");
    return QString::number(double(bytes) / 1024, 'f', bytes < 1024 * 1024 ? 1 : 0);
}

void printLine(QTextStream& out, const QString& what, const Samples& s, double bareMs) {
    out << qSetFieldWidth(52) << Qt::left << what << qSetFieldWidth(0) << Qt::right;
    if (s.empty()) {
        out << "   not measured\n";
        return;
    }
    const Sample m = s.median();
    // The times are the median with the fastest and slowest run in brackets, and the last column
    // is the median time divided by bareMs, or "?" when there is no bare time.
    out << QStringLiteral("%1 ms (%2-%3) %4 KB read %5 x bare\n")
               .arg(QString::number(m.ms, 'f', 1), 10)
               .arg(QString::number(s.fastest(), 'f', 1))
               .arg(QString::number(s.slowest(), 'f', 1))
               .arg(kilobytes(m.bytes), 10)
               .arg(bareMs > 0 ? QString::number(m.ms / bareMs, 'f', 3) : QStringLiteral("?"), 7);
}

// Checks come in order: a known link profile, root, then whether PostgreSQL is left out; only then
// are the link and the server made.
int run(const Options& o) {
    QTextStream out(stdout);
    LinkProfile profile;
    if (!linkProfile(o.network, &profile)) {
        out << "--network takes lan, wifi or vpn\n";
        return 2;
    }
    if (geteuid() != 0) {
        out << "--network needs root: it makes network namespaces and links\n";
        return 2;
    }
    if (test::PgServer::leftOut()) {
        out << "PostgreSQL: left out (PAPER_NO_POSTGRES=1)\n";
        return 0;
    }
    QTemporaryDir temporary;
    ShapedLink link(profile);
    if (!link.ready()) {
        out << "cannot make the shaped link: " << link.error() << "\n";
        return 1;
    }
    test::PgServer& server = test::PgServer::shared();
    server.listenOnTcp(QLatin1String(ShapedLink::kServerAddress),
                       QLatin1String(ShapedLink::kClientAddress) + QStringLiteral("/32"));
    QString error;
    // The server and every process it starts live in the server's namespace; this thread
    // (and the children it starts) in the client's.
    const bool started = link.enterServer() && server.start(&error);
    if (!link.enterClient() || !started) {
        out << "cannot start the server behind the link: " << error << "\n";
        link.leave();
        return 1;
    }
    prepareWindows();
    out << "shared register over a shaped link: " << profile.name << " (round trip; rate in "
        << "each direction); medians of " << o.runs << " warm runs and " << o.fresh
        << " restarts, range in brackets; bytes as received by the desktop's interface\n";
    const std::unique_ptr<QWidget> main(showMainWindow());
    for (const int documents : o.sizes) {
        const QString folder = temporary.filePath(QString::number(documents));
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(QStringLiteral("paper.mdb"));
        // Each size gets its own SQLite register in its own folder, which then serves as the
        // source for the copy to the server.
        schema::createDatabase(path);
        fill(path, Size{20, 1000, documents});
        const QString database = server.createDatabase();
        try {
            // Through the server's socket: the copy is not what is measured.
            registercopy::copy(path, server.url(database));
        } catch (const DbError& e) {
            out << "cannot copy the register: " << e.message() << "\n";
            continue;
        }
        {
            PGconn* conn = PQconnectdb(server.url(database).toUtf8().constData());
            PQclear(PQexec(conn, "VACUUM ANALYZE"));
            PQfinish(conn);
        }
        // The measured connections use the TCP address across the shaped link, unlike the copy and
        // the VACUUM ANALYZE, which go through the server's socket.
        const QString url = server.tcpUrl(database);

        Samples bare, open, save, restart, changed, first, restartSave, closes, written;
        // The bare reads come first and their median becomes the base for every line of this size.
        for (int i = 0; i < o.runs; ++i) bare.add(bareBinaryRead(url));
        {
            Tdm1 module;
            dm1 = &module;
            module.con1()->setConnectionString(RegisterLocation::postgresConnectionString(url));
            module.con1()->setRowCopyFolder(QDir(folder).filePath(QStringLiteral("warm-rows")));
            {
                // The program's first window of the day; the windows measured come after it,
                // as a window opened again does.
                QPointer<Tfmpaper> window;
                // Not recorded: it fills the row copy folder, so the runs that follow open as a
                // window opened again does.
                openWindow(&window);
                delete window;
                QApplication::processEvents();
                rowcopy::waitForWrites();
            }
            for (int i = 0; i < o.runs; ++i) {
                QPointer<Tfmpaper> window;
                open.add(openWindow(&window));
                if (window) save.add(saveDocument(*window, i));
                delete window;
                QApplication::processEvents();
                // Waiting for the writer here keeps its work from overlapping the next run's open.
                rowcopy::waitForWrites();
            }
            dm1 = nullptr;
        }
        const QString cache = QDir(folder).filePath(QStringLiteral("cache"));
        for (int i = 0; i < o.fresh; ++i) {
            // A desktop that never opened this register, then the same desktop again.
            ChildFigures figures{&restartSave, &closes, &written};
            first.add(
                child(url, QDir(folder).filePath(QStringLiteral("first-%1").arg(i)), &figures));
            // This unrecorded run fills the shared cache, so the next child is a restart with
            // nothing changed.
            child(url, cache);
            restart.add(child(url, cache, &figures));
            // Any rows read again here are reported, since nothing changed between the two
            // restarts.
            if (figures.reread != 0)
                out << "  (the restart with nothing changed read " << figures.reread
                    << " rows again; -1: the whole table)\n";
            if (!changeElsewhere(server.url(database), 1000, i))
                out << "  (could not change documents elsewhere)\n";
            // Saves are not collected from this child, but its close and written times are.
            ChildFigures changedFigures{nullptr, &closes, &written};
            changed.add(child(url, cache, &changedFigures));
            // Also reports -1, when the child read the whole table instead of the changed rows.
            if (changedFigures.reread < 1000)
                out << "  (the restart after 1,000 changes read " << changedFigures.reread
                    << " rows again; -1: the whole table)\n";
        }
        const double bareMs = bare.median().ms;
        out << "\n"
            << documents << " documents (bytes read per figure in KB, the bare read's "
            << kilobytes(bare.median().bytes) << " KB)\n";
        printLine(out, QStringLiteral("bare binary libpq read of the document table"), bare,
                  bareMs);
        printLine(out, QStringLiteral("document window: open (warm)"), open, bareMs);
        printLine(out, QStringLiteral("document window: save a document (warm)"), save, bareMs);
        printLine(out, QStringLiteral("save a document after a restart"), restartSave, bareMs);
        printLine(out, QStringLiteral("open after a restart, nothing changed"), restart, bareMs);
        printLine(out, QStringLiteral("open after a restart, 1,000 changed elsewhere"), changed,
                  bareMs);
        printLine(out, QStringLiteral("first open ever on this desktop"), first, bareMs);
        printLine(out, QStringLiteral("close the window (keeps its rows for a restart)"), closes,
                  bareMs);
        printLine(out, QStringLiteral("  its rows written meanwhile (writer's thread)"), written,
                  bareMs);
        out.flush();
        // Each size's database is dropped before the next is made, and the server is removed once
        // every size is done.
        server.dropDatabase(database);
    }
    server.remove();
    link.leave();
    return 0;
}

}  // namespace

// -1 tells the caller this is not network mode. The child mode is checked first, since a child has
// --measure but no --network.
int benchNetworkMode(const QStringList& args) {
    const Options o = parse(args);
    if (o.measure == QLatin1String("netwindow")) return measureChild(o);
    if (o.network.isEmpty()) return -1;
    return run(o);
}

#else

// Without the server helper, -1 is still returned when --network is absent, and any --network
// request ends with code 1 after the message.
int benchNetworkMode(const QStringList& args) {
    if (!args.contains(QStringLiteral("--network"))) return -1;
    QTextStream(stdout) << "--network: built without the tests' server helper (BUILD_TESTING "
                           "off)\n";
    return 1;
}

#endif
