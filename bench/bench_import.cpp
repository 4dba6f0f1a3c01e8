/*
 * Times the command-line import of an Access register against mdb-export reading the same tables,
 * both as child processes. benchImport checks the register and the tools, then unpacks or copies
 * the register into a temporary folder. It then alternates one mdb-export pass and one import per
 * run, so that each import is divided by the export read of its own turn. A failed process in any
 * run ends the benchmark with a message instead of a figure.
 */
#include "bench_import.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "figures.h"

namespace {

const QStringList kTables = {QStringLiteral("dep"), QStringLiteral("cat"),
                             QStringLiteral("filetype"), QStringLiteral("file")};

// Output goes to outputFile and errors are discarded. Success needs the process to finish within
// 600000 ms (ten minutes), exit normally and return code 0; a timeout, crash or nonzero code gives
// false.
bool run(const QString& program, const QStringList& args, const QString& outputFile) {
    QProcess p;
    p.setStandardOutputFile(outputFile);
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// mdb-export writing every table, binary values as raw bytes, to nowhere: four processes.
double exportRead(const QString& mdbExport, const QString& file) {
    // The timer covers all four process starts, so start-up cost is part of the figure. The first
    // failing table returns -1 at once.
    QElapsedTimer t;
    t.start();
    for (const QString& table : kTables)
        if (!run(mdbExport, {QStringLiteral("-b"), QStringLiteral("raw"), file, table},
                 QProcess::nullDevice()))
            return -1;
    return double(t.nsecsElapsed()) / 1e6;
}

// `paperdb import` as a user runs it, its process start counted as mdb-export's are.
double import(const QString& file, const QString& target) {
    // Removed first so that every run writes a fresh target rather than meeting the previous run's
    // file.
    QFile::remove(target);
    QElapsedTimer t;
    t.start();
    // The program path comes from the PAPER_PATH macro; --quiet keeps its output down, and that
    // output goes to the null device anyway.
    if (!run(QStringLiteral(PAPERDB_PATH),
             {QStringLiteral("import"), file, target, QStringLiteral("--quiet")},
             QProcess::nullDevice()))
        return -1;
    return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

void benchImport(const QString& accessFile, QTextStream& out) {
    if (accessFile.isEmpty() || !QFileInfo::exists(accessFile)) {
        out << "import: no Access register given (--access FILE or PAPER_BENCH_ACCESS)"
            << (accessFile.isEmpty() ? QString() : QStringLiteral(", none at ") + accessFile)
            << "; no figure\n";
        return;
    }
    const QString mdbExport = QStandardPaths::findExecutable(QStringLiteral("mdb-export"));
    const QString gzip = QStandardPaths::findExecutable(QStringLiteral("gzip"));
    const bool packed = accessFile.endsWith(QLatin1String(".gz"));
    if (mdbExport.isEmpty() || (packed && gzip.isEmpty())) {
        out << "import: mdb-export or gzip is not installed; no figure\n";
        return;
    }
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("paper-access.mdb"));
    // A .gz register is unpacked by gzip -dc streamed into the file; any other name is copied as
    // it is.
    if (packed ? !run(gzip, {QStringLiteral("-dc"), accessFile}, file)
               : !QFile::copy(accessFile, file)) {
        out << "import: " << accessFile << " cannot be unpacked; no figure\n";
        return;
    }
    const QString target = QDir(dir.path()).filePath(QStringLiteral("paper.mdb"));
    const int runs = 3;
    paper::bench::Runs read, imported;
    // Taken in turns, so that both see the same state of the machine.
    for (int i = 0; i < runs; ++i) {
        const double r = exportRead(mdbExport, file);
        const double ms = import(file, target);
        if (r < 0 || ms < 0) {
            out << "import: " << (r < 0 ? "mdb-export" : "paperdb import")
                << " failed; no figure\n";
            return;
        }
        // The read is its own base, so its ratio is 1 in every run; the import's ratio is against
        // the export read of the same turn.
        read.add(r, r);
        imported.add(ms, r);
    }
    // The size is of the unpacked copy, in whole KiB by integer division, e.g. 5000 bytes prints
    // 4.
    out << "import of " << QFileInfo(accessFile).fileName() << " (" << QFileInfo(file).size() / 1024
        << " KiB unpacked), each a process or four started and waited for:\n";
    using paper::bench::printFigure;
    printFigure(out, QStringLiteral("mdb-export reading the four tables"), read.typical(),
                "mdb-export read");
    printFigure(out, QStringLiteral("paperdb import: read, write, checks, rename"),
                imported.typical(), "mdb-export read");
}
