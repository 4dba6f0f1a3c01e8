// paperbench: builds a register of a given size and prints how long the record-set layer takes,
// each figure beside a bare SQLite read of the same rows measured in the same run.
//
//   paperbench [--departments N] [--categories N] [--documents N]
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <functional>

#include "bench_documents.h"
#include "bench_find.h"
#include "bench_postgres.h"
#include "data/datasource.h"
#include "data/dbschema.h"
#include "data/tablecursor.h"
#include "data/udm1.h"
#include "figures.h"

using namespace paper;

namespace {

struct Size {
    int departments = 20;
    int categories = 1000;
    int documents = 100000;
};

void fill(const QString& path, const Size& size)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* dep = nullptr;
    sqlite3_stmt* cat = nullptr;
    sqlite3_stmt* file = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO dep (depname) VALUES (?1)", -1, &dep, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO cat (depid, catname) VALUES (?1, ?2)", -1, &cat, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO file (depid, catid, fileno, filename, filememo, filetypeid, "
                       "filepath) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                       -1, &file, nullptr);
    const auto text = [](sqlite3_stmt* s, int i, const QString& v) {
        const QByteArray b = v.toUtf8();
        sqlite3_bind_text(s, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    };
    for (int d = 1; d <= size.departments; ++d) {
        text(dep, 1, QStringLiteral("部門 %1").arg(d));
        sqlite3_step(dep);
        sqlite3_reset(dep);
    }
    // Documents are added in key order but spread over the categories, as a register grows.
    for (int c = 1; c <= size.categories; ++c) {
        sqlite3_bind_int(cat, 1, (c - 1) % size.departments + 1);
        text(cat, 2, QStringLiteral("類別 %1").arg(c));
        sqlite3_step(cat);
        sqlite3_reset(cat);
    }
    for (int f = 1; f <= size.documents; ++f) {
        const int c = (f * 7919) % size.categories + 1;
        sqlite3_bind_int(file, 1, (c - 1) % size.departments + 1);
        sqlite3_bind_int(file, 2, c);
        text(file, 3, QStringLiteral("NO-%1").arg(f, 6, 10, QLatin1Char('0')));
        text(file, 4, QStringLiteral("文件名稱 %1 報告書").arg(f));
        text(file, 5, f % 3 ? QString() : QStringLiteral("備註：第 %1 號文件").arg(f));
        sqlite3_bind_int(file, 6, f % 3 + 1);
        text(file, 7, QStringLiteral("/srv/documents/部門%1/類別%2/文件%3.odt").arg((c - 1) % size.departments + 1).arg(c).arg(f));
        sqlite3_step(file);
        sqlite3_reset(file);
    }
    sqlite3_finalize(dep);
    sqlite3_finalize(cat);
    sqlite3_finalize(file);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Reads every document row with every column through the C API, as cheaply as it can be done.
double bareRead(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT depid, catid, fileid, fileno, filename, filememo, filetypeid, "
                       "createday, editday, bmp, filepath FROM file",
                       -1, &s, nullptr);
    qint64 sink = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int i = 0; i < 11; ++i) {
            switch (sqlite3_column_type(s, i)) {
            case SQLITE_INTEGER: sink += sqlite3_column_int64(s, i); break;
            case SQLITE_TEXT: sink += sqlite3_column_bytes(s, i) + *sqlite3_column_text(s, i); break;
            case SQLITE_BLOB: sink += sqlite3_column_bytes(s, i); break;
            default: break;
            }
        }
    }
    sqlite3_finalize(s);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    sqlite3_close(db);
    if (sink == 42) QTextStream(stdout) << "";  // keeps the reads from being optimized away
    return ms;
}

void declareDocuments(TableCursor& c)
{
    c.setObjectName(QStringLiteral("dt3"));
    c.setTableName(QStringLiteral("file"));
    c.addField(QStringLiteral("depid"), ColumnKind::Integer);
    c.addField(QStringLiteral("catid"), ColumnKind::Integer);
    c.addField(QStringLiteral("fileid"), ColumnKind::AutoKey);
    c.addField(QStringLiteral("fileno"), ColumnKind::Text, 50);
    c.addField(QStringLiteral("filename"), ColumnKind::Text, 100);
    c.addField(QStringLiteral("filememo"), ColumnKind::Memo);
    c.addField(QStringLiteral("filetypeid"), ColumnKind::Integer);
    c.addField(QStringLiteral("createday"), ColumnKind::DateTime);
    c.addField(QStringLiteral("editday"), ColumnKind::DateTime);
    c.addField(QStringLiteral("bmp"), ColumnKind::Binary);
    c.addField(QStringLiteral("filepath"), ColumnKind::Text, 255);
    c.setIndexFieldNames(QStringLiteral("depid;catid"));
}

double best(int runs, const std::function<double()>& once)
{
    double result = 1e300;
    for (int i = 0; i < runs; ++i) result = std::min(result, once());
    return result;
}


}  // namespace

int main(int argc, char* argv[])
{
    // The window is measured, never shown: no display is needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Size size;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--departments")) size.departments = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--categories")) size.categories = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--documents")) size.documents = args.at(i + 1).toInt();
    }
    size.departments = std::max(1, size.departments);
    size.categories = std::max(1, size.categories);
    QTextStream out(stdout);

    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("paper.mdb"));
    schema::createDatabase(path);
    fill(path, size);
    out << "register: " << size.departments << " departments, " << size.categories
        << " categories, " << size.documents << " documents\n";

    Tdm1 module;
    dm1 = &module;
    module.con1->setConnectionString(Tdm1::connectionStringFor(dir.path()));
    module.con1->Open();

    const int runs = 5;
    const double bare = best(runs, [&] { return bareRead(path); });
    printFigure(out, QStringLiteral("bare SQLite read of every document"), bare, bare);

    const double open = best(runs, [&] {
        TableCursor dt3;
        declareDocuments(dt3);
        QElapsedTimer t;
        t.start();
        dt3.Open();
        return double(t.nsecsElapsed()) / 1e6;
    });
    printFigure(out, QStringLiteral("open the document cursor"), open, bare);

    const double move = best(runs, [&] {
        TableCursor dt2;
        DataSource ds2;
        dt2.setObjectName(QStringLiteral("dt2"));
        dt2.setTableName(QStringLiteral("cat"));
        dt2.addField(QStringLiteral("catid"), ColumnKind::AutoKey);
        dt2.addField(QStringLiteral("depid"), ColumnKind::Integer);
        dt2.addField(QStringLiteral("catname"), ColumnKind::Text, 50);
        ds2.setDataSet(&dt2);
        TableCursor dt3;
        declareDocuments(dt3);
        dt3.setMasterFields(QStringLiteral("depid;catid"));
        dt3.setMasterSource(&ds2);
        dt2.Open();
        dt3.Open();
        int moves = 0;
        qint64 rowsSeen = 0;
        QElapsedTimer t;
        t.start();
        for (dt2.First(); !dt2.Eof(); dt2.Next()) {
            ++moves;
            rowsSeen += dt3.RecordCount();
        }
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (rowsSeen != size.documents) out << "  (rows seen: " << rowsSeen << ")\n";
        return ms / std::max(1, moves);
    });
    printFigure(out, QStringLiteral("move the category cursor (one move)"), move, bare);

    benchDocumentWindow(Tdm1::connectionStringFor(dir.path()), out, bare);
    benchFind(path, out, bare);
    dm1 = nullptr;
    benchPostgres(path, out);
    return 0;
}
