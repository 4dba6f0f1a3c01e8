// paperbench: builds a register of a given size and prints how long the record-set layer and
// the document window take, each figure beside a bare SQLite read of the same rows measured in
// the same run. Every figure is taken warm (several runs in one process) and as the first run
// in a fresh process (the benchmark starts itself for it). Each run of a figure has a bare read
// of its own, taken right before it (in a fresh process, right after it); a figure is the
// median of its runs' ratios to their own bare reads, with the lowest and highest.
//
//   paperbench [--departments N] [--categories N] [--documents N] [--runs N] [--fresh N]
//              [--clock wall|cpu] [--access FILE[.gz]] [--keep DIR [--reuse yes]]
//              [--memory-off LAYER,...] [--further no]
//   paperbench --network lan|wifi|vpn [--sizes 10000,100000] [--runs N] [--fresh N]
//
// --keep DIR makes the register in DIR and leaves it there (for profiling one figure with
// --measure bare|cursor|window --database DIR/paper.mdb); --reuse yes measures the register
// an earlier run left there instead of making it again. --access (or PAPER_BENCH_ACCESS) names
// the Access register of the import figure. --memory-off turns layers of the memory for large
// tables off (huge, remap, populate, spares, prefault). --further no leaves out the find,
// PostgreSQL and import figures.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <optional>

#include "app/fonts.h"
#include "bench_documents.h"
#include "bench_find.h"
#include "bench_history.h"
#include "bench_import.h"
#include "bench_postgres.h"
#include "cursor/datasource.h"
#include "cursor/tablecursor.h"
#include "figures.h"
#include "memory.h"
#include "network.h"
#include "register.h"
#include "register/datamodule.h"
#include "storage/sqlite/sqliteschema.h"
#include "support/largememory.h"
#include "timer.h"

using namespace paper;
using namespace paper::bench;

namespace {

struct Options {
    Size size;
    int runs = 5;
    int fresh = 3;
    QString measure;   // in a child: what to measure once
    QString database;  // in a child: the register made by the parent
    bool processorTime = false;
    QString access = qEnvironmentVariable("PAPER_BENCH_ACCESS");  // for the import figure
    QString keep;  // a folder where the register is made and kept
    bool reuse = false;
    QString memoryOff;  // layers of the memory for large tables turned off
    bool further = true;
    QString unknown;  // the first option this mode does not take, or one without its value
};

const char* const kUsage =
    "usage: paperbench [--departments N] [--categories N] [--documents N] [--runs N] [--fresh N]\n"
    "                  [--clock wall|cpu] [--access FILE[.gz]] [--keep DIR [--reuse yes]]\n"
    "                  [--memory-off LAYER,...] [--further no]\n"
    "       paperbench --network lan|wifi|vpn [--sizes 10000,100000] [--runs N] [--fresh N]\n";

// The memory layers left on when the named ones are turned off; false for an unknown name.
bool memoryLayers(const QString& off, unsigned* layers) {
    static const QHash<QString, largememory::Layer> names = {
        {QStringLiteral("huge"), largememory::HugePages},
        {QStringLiteral("remap"), largememory::Remap},
        {QStringLiteral("populate"), largememory::Populate},
        {QStringLiteral("spares"), largememory::Spares},
        {QStringLiteral("prefault"), largememory::Prefault}};
    *layers = largememory::AllLayers;
    for (const QString& name : off.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!names.contains(name)) return false;
        *layers &= ~unsigned(names.value(name));
    }
    return true;
}

Options parse(const QStringList& args) {
    Options o;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& key = args.at(i);
        const QString& value = args.at(i + 1);
        if (key == QLatin1String("--departments"))
            o.size.departments = value.toInt();
        else if (key == QLatin1String("--categories"))
            o.size.categories = value.toInt();
        else if (key == QLatin1String("--documents"))
            o.size.documents = value.toInt();
        else if (key == QLatin1String("--access"))
            o.access = value;
        else if (key == QLatin1String("--runs"))
            o.runs = value.toInt();
        else if (key == QLatin1String("--fresh"))
            o.fresh = value.toInt();
        else if (key == QLatin1String("--measure"))
            o.measure = value;
        else if (key == QLatin1String("--database"))
            o.database = value;
        else if (key == QLatin1String("--keep"))
            o.keep = value;
        else if (key == QLatin1String("--reuse"))
            o.reuse = value == QLatin1String("yes");
        else if (key == QLatin1String("--clock"))
            o.processorTime = value == QLatin1String("cpu");
        else if (key == QLatin1String("--memory-off"))
            o.memoryOff = value;
        else if (key == QLatin1String("--further"))
            o.further = value != QLatin1String("no");
        else if (o.unknown.isEmpty())
            o.unknown = key;
    }
    // A last word without its value.
    if (args.size() % 2 == 0 && o.unknown.isEmpty()) o.unknown = args.last();
    o.size.departments = std::max(1, o.size.departments);
    o.size.categories = std::max(1, o.size.categories);
    o.runs = std::max(1, o.runs);
    o.fresh = std::max(0, o.fresh);
    return o;
}

QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

double best(int runs, const std::function<double()>& once) {
    double result = 1e300;
    for (int i = 0; i < runs; ++i) result = std::min(result, once());
    return result;
}

// Opens a new document cursor; returns the ms, and the rows it holds in rows.
double openCursor(int* rows = nullptr) {
    TableCursor dt3;
    declareDocuments(dt3);
    Timer t;
    dt3.Open();
    const double ms = t.ms();
    if (rows) *rows = dt3.RecordCount();
    return ms;
}

// One move of the category cursor with the document cursor following; checks that the moves
// see every document once.
double moveCategory(qint64 documents, QTextStream& out) {
    TableCursor dt2;
    DataSource ds2;
    dt2.setObjectName(QStringLiteral("dt2"));
    dt2.setConnection(dm1->con1());
    dt2.declareTable(schema::cat());
    ds2.setDataSet(&dt2);
    TableCursor dt3;
    declareDocuments(dt3);
    dt3.setMasterFields(QStringLiteral("depid;catid"));
    dt3.setMasterSource(&ds2);
    dt2.Open();
    dt3.Open();
    int moves = 0;
    qint64 rowsSeen = 0;
    Timer t;
    for (dt2.First(); !dt2.Eof(); dt2.Next()) {
        ++moves;
        rowsSeen += dt3.RecordCount();
    }
    const double ms = t.ms();
    if (rowsSeen != documents) out << "  (rows seen by the category moves: " << rowsSeen << ")\n";
    return ms / std::max(1, moves);
}

// In a child process: one figure, measured once, printed as "name value" lines.
int measureOnce(const Options& o) {
    QTextStream out(stdout);
    Tdm1 module;
    dm1 = &module;
    module.con1()->setConnectionString(
        Tdm1::connectionStringFor(QFileInfo(o.database).absolutePath()));
    std::optional<BareRead> bare;
    if (o.measure == QLatin1String("bare")) {
        bare.emplace(o.database);
        out << "bare " << bare->run() << "\n";
    } else if (o.measure == QLatin1String("cursor")) {
        module.con1()->Open();
        out << "cursor " << openCursor() << "\n";
    } else if (o.measure == QLatin1String("window")) {
        // The first document window a user opens, from the program's main window.
        const WindowFigures w =
            measureWindow(Tdm1::connectionStringFor(QFileInfo(o.database).absolutePath()), 1, 20,
                          [] { return 0.0; });
        out << "window " << w.open.typical().ms << "\nclick " << w.click.typical().ms << "\npost "
            << w.post.typical().ms << "\npeakopen " << w.peakAfterOpenKb << "\npeakuse "
            << w.peakAfterUseKb << "\npeakposts " << w.peakAfterPostsKb << "\n";
    }
    // The bare read of this process, warm, right after the figure: its ratio's denominator.
    if (!bare) bare.emplace(o.database);
    out << "bareafter " << best(3, [&] { return bare->run(); }) << "\n";
    dm1 = nullptr;
    return 0;
}

// Starts this program to measure one figure in a fresh process; returns what it printed.
QHash<QString, double> fresh(const QString& path, const QString& what, const Options& o) {
    QProcess child;
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--measure"), what, QStringLiteral("--database"), path,
                 QStringLiteral("--clock"),
                 Timer::processorTime() ? QStringLiteral("cpu") : QStringLiteral("wall"),
                 QStringLiteral("--memory-off"), o.memoryOff});
    child.waitForFinished(-1);
    QHash<QString, double> values;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 2) values.insert(QString::fromLatin1(parts[0]), parts[1].toDouble());
    }
    return values;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The window is measured, never shown: no display is needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Options o = parse(app.arguments());
    unsigned layers = 0;
    if (!memoryLayers(o.memoryOff, &layers)) {
        QTextStream(stderr) << "paperbench: --memory-off takes huge, remap, populate, spares, "
                               "prefault (separated by commas)\n";
        return 2;
    }
    largememory::setLayers(layers);
    // The program's fonts.
    installFontFallbacks();
    Timer::useProcessorTime(o.processorTime);
    if (const int code = benchNetworkMode(app.arguments()); code >= 0) return code;
    if (!o.unknown.isEmpty()) {
        const bool help = o.unknown == QLatin1String("--help") || o.unknown == QLatin1String("-h");
        QTextStream err(stderr);
        if (!help) err << "paperbench: unknown option or missing value: " << o.unknown << "\n";
        err << kUsage;
        return help ? 0 : 2;
    }
    if (!o.measure.isEmpty()) return measureOnce(o);

    QTextStream out(stdout);
    QTemporaryDir temporary;
    const QString folder = o.keep.isEmpty() ? temporary.path() : o.keep;
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("paper.mdb"));
    // --reuse with --keep measures the register made there by an earlier run.
    if (!o.reuse || !QFileInfo::exists(path)) {
        QFile::remove(path);
        schema::createDatabase(path);
        fill(path, o.size);
    }
    out << "register: " << o.size.departments << " departments, " << o.size.categories
        << " categories, " << o.size.documents << " documents; load average " << loadAverage()
        << "\n";
    if (!o.memoryOff.isEmpty()) out << "memory layers turned off: " << o.memoryOff << "\n";

    // Warm: runs in this process, each after a bare read of its own.
    BareRead bareRead(path);
    Runs bares;
    const auto bareRun = [&] {
        const double ms = bareRead.run();
        bares.add(ms, ms);
        return ms;
    };
    bareRun();
    if (bareRead.rowsRead() != o.size.documents)
        out << "  (the bare read saw " << bareRead.rowsRead() << " rows)\n";

    Tdm1 module;
    dm1 = &module;
    module.con1()->setConnectionString(Tdm1::connectionStringFor(folder));
    module.con1()->Open();
    int rows = 0;
    Runs open, move;
    for (int i = 0; i < o.runs; ++i) {
        const double before = bareRun();
        open.add(openCursor(&rows), before);
    }
    if (rows != o.size.documents) out << "  (the cursor holds " << rows << " rows)\n";
    for (int i = 0; i < o.runs; ++i) {
        const double before = bareRun();
        move.add(moveCategory(o.size.documents, out), before);
    }
    const WindowFigures window =
        measureWindow(Tdm1::connectionStringFor(folder), o.runs, 0, bareRun, true);
    const int nodes = o.size.departments + o.size.categories + o.size.documents;
    if (window.nodes != nodes) out << "  (the tree holds " << window.nodes << " nodes)\n";
    dm1 = nullptr;
    const QString warmLoad = loadAverage();

    // First runs: several fresh processes.
    Fresh first;
    for (int i = 0; i < o.fresh; ++i) {
        first.take(fresh(path, QStringLiteral("bare"), o));
        first.take(fresh(path, QStringLiteral("cursor"), o));
        first.take(fresh(path, QStringLiteral("window"), o));
    }

    out << "\n"
        << (Timer::processorTime() ? "processor time" : "wall time") << "; warm: " << o.runs
        << " runs in one process, each after a bare read (load average " << warmLoad
        << "); first run: " << o.fresh
        << " fresh processes, each taking the bare read after its figure (load average "
        << loadAverage() << "); the median of the runs' ratios to their own bare reads, and the "
        << "lowest and highest\n";
    printHeader(out);
    printFigure(out, QStringLiteral("bare SQLite read of every document"), bares.typical(),
                first.time(QStringLiteral("bare")));
    printFigure(out, QStringLiteral("open the document cursor"), open.typical(),
                first.time(QStringLiteral("cursor")));
    printFigure(out, QStringLiteral("move the category cursor (one move)"), move.typical(),
                Figure());
    printFigure(out, QStringLiteral("document window: open to first paint"), window.open.typical(),
                first.time(QStringLiteral("window")));
    printFigure(out, QStringLiteral("document window: save a document"), window.post.typical(),
                first.time(QStringLiteral("post")));
    printFigure(out, QStringLiteral("document window: click a category"), window.click.typical(),
                first.time(QStringLiteral("click")));
    printFigure(out, QStringLiteral("document window: paths to file checks after a save"),
                window.handOver.typical(), Figure());
    printFigure(out, QStringLiteral("document window: paths of all documents to file checks"),
                window.handOverAll.typical(), Figure());
    if (o.fresh > 0) {
        const auto mib = [&](const char* name) {
            return QString::number(double(first.peak(QString::fromLatin1(name))) / 1024, 'f', 1);
        };
        out << "peak resident size, fresh process: " << mib("peakopen")
            << " MiB with the document window open, " << mib("peakuse")
            << " MiB once a category is shown and a document posted, " << mib("peakposts")
            << " MiB after 20 more posts\n";
    }

    // Further figures, warm.
    if (!o.further) return 0;
    benchFind(path, o.size.documents, out, bareRun);
    benchHistory(path, out, bareRun());
    benchPostgres(path, out);
    benchImport(o.access, out);
    return 0;
}
