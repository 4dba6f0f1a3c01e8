#include "bench_import.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>

#include "import/accessimport.h"
#include "storage/dberror.h"

namespace {

const QStringList kTables = {QStringLiteral("dep"), QStringLiteral("cat"),
                             QStringLiteral("filetype"), QStringLiteral("file")};

bool run(const QString& program, const QStringList& args, const QString& outputFile) {
    QProcess p;
    p.setStandardOutputFile(outputFile);
    p.start(program, args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// mdb-export writing every table, binary values as raw bytes, to nowhere.
double exportRead(const QString& mdbExport, const QString& file) {
    QElapsedTimer t;
    t.start();
    for (const QString& table : kTables)
        if (!run(mdbExport, {QStringLiteral("-b"), QStringLiteral("raw"), file, table},
                 QProcess::nullDevice()))
            return -1;
    return double(t.nsecsElapsed()) / 1e6;
}

double import(const QString& file, const QString& target) {
    QFile::remove(target);
    QElapsedTimer t;
    t.start();
    paper::AccessImport(file, target).run();
    return double(t.nsecsElapsed()) / 1e6;
}

void line(QTextStream& out, const QString& what, double ms, double base) {
    out << qSetFieldWidth(44) << Qt::left << what << qSetFieldWidth(0) << Qt::right
        << QString::number(ms, 'f', 1) << " ms   " << QString::number(ms / base, 'f', 2)
        << " x mdb-export read\n";
}

}  // namespace

void benchImport(const QString& gzippedAccessFile, QTextStream& out) {
    if (!QFileInfo::exists(gzippedAccessFile)) {
        out << "import: no Access register at " << gzippedAccessFile << "; no figure\n";
        return;
    }
    const QString mdbExport = QStandardPaths::findExecutable(QStringLiteral("mdb-export"));
    const QString gzip = QStandardPaths::findExecutable(QStringLiteral("gzip"));
    if (mdbExport.isEmpty() || gzip.isEmpty()) {
        out << "import: mdb-export or gzip is not installed; no figure\n";
        return;
    }
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("paper-access.mdb"));
    if (!run(gzip, {QStringLiteral("-dc"), gzippedAccessFile}, file)) {
        out << "import: " << gzippedAccessFile << " cannot be unpacked; no figure\n";
        return;
    }
    const QString target = QDir(dir.path()).filePath(QStringLiteral("paper.mdb"));
    const int runs = 3;
    double read = 1e300;
    double imported = 1e300;
    try {
        // Taken in turns, so that both see the same state of the machine.
        for (int i = 0; i < runs; ++i) {
            const double r = exportRead(mdbExport, file);
            if (r < 0) {
                out << "import: mdb-export failed; no figure\n";
                return;
            }
            read = std::min(read, r);
            imported = std::min(imported, import(file, target));
        }
    } catch (const paper::DbError& e) {
        out << "import: " << e.message() << "\n";
        return;
    }
    out << "import of " << QFileInfo(gzippedAccessFile).fileName() << " ("
        << QFileInfo(file).size() / 1024 << " KiB unpacked):\n";
    line(out, QStringLiteral("mdb-export reading the four tables"), read, read);
    line(out, QStringLiteral("import: read, write, checks, rename"), imported, read);
}
