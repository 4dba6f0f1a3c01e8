/*
 * Measures the document cursor's open and the document window on a private local PostgreSQL
 * server, each beside a bare libpq read of the document table. The register is copied from the
 * SQLite file, the server's statistics are refreshed, and the global dm1 is pointed at a module of
 * its own for the duration and put back afterwards. Each of the five runs takes a bare read and
 * then times a fresh cursor's Open, so the two share the same machine state. Without
 * PAPER_BENCH_POSTGRES only a message is printed.
 */
#include "bench_postgres.h"

#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>

#include "bench_documents.h"
#include "cursor/tablecursor.h"
#include "figures.h"
#include "register/datamodule.h"
#include "register/registercopy.h"
#include "register/registerlocation.h"
#include "storage/dberror.h"

#ifdef PAPER_BENCH_POSTGRES
#include <libpq-fe.h>

#include "pgserver.h"
#endif

using namespace paper;

#ifdef PAPER_BENCH_POSTGRES

namespace {

constexpr int kRuns = 5;

// Every document row, every column, as text through PQexec and PQgetvalue: the least a
// program can do to have read them. The same statement as the engine's read of the table.
double bareRead(const QString& url) {
    // The connection is made before the timer starts, so only the query and the reading of the
    // values are timed.
    PGconn* conn = PQconnectdb(url.toUtf8().constData());
    QElapsedTimer timer;
    timer.start();
    PGresult* r = PQexec(conn,
                         "SELECT \"depid\", \"catid\", \"fileid\", \"fileno\", \"filename\", "
                         "\"filememo\", \"filetypeid\", \"createday\", \"editday\", \"bmp\", "
                         "\"filepath\" FROM \"file\" ORDER BY \"fileid\"");
    qint64 sink = 0;
    const int rows = PQntuples(r), cols = PQnfields(r);
    for (int i = 0; i < rows; ++i)
        for (int c = 0; c < cols; ++c) sink += *PQgetvalue(r, i, c);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    PQclear(r);
    PQfinish(conn);
    if (sink == 42) QTextStream(stdout) << "";  // keeps the reads from being optimized away
    return ms;
}

}  // namespace

void benchPostgres(const QString& sqlitePath, QTextStream& out) {
    if (test::PgServer::leftOut()) {
        out << "PostgreSQL: left out (PAPER_NO_POSTGRES=1)\n";
        return;
    }
    test::PgServer& server = test::PgServer::shared();
    QString error;
    if (!server.start(&error)) {
        out << "PostgreSQL: no local server: " << error << "\n";
        return;
    }
    // A new database on the shared server for this benchmark; it is removed with the server at the
    // end.
    const QString url = server.url(server.createDatabase());
    try {
        registercopy::copy(sqlitePath, url);
    } catch (const DbError& e) {
        out << "PostgreSQL: cannot copy the register: " << e.message() << "\n";
        return;
    }
    {
        // Fresh statistics, as a server that has run a while has them.
        PGconn* conn = PQconnectdb(url.toUtf8().constData());
        PQclear(PQexec(conn, "VACUUM ANALYZE"));
        PQfinish(conn);
    }
    // The version shown is the second-to-last segment of the server's bin folder, e.g. "/a/b/bin"
    // prints "b".
    out << "PostgreSQL " << server.binFolder().section(QLatin1Char('/'), -2, -2)
        << ", local server on a Unix socket:\n";

    // dm1 is global, so the previous module is kept and restored once the cursor figures are
    // taken.
    Tdm1* previous = dm1;
    Tdm1 module;
    dm1 = &module;
    module.con1()->setConnectionString(RegisterLocation::postgresConnectionString(url));
    module.con1()->Open();

    // Measured turn about, so that both see the same state of the machine.
    bench::Runs bare, open;
    for (int run = 0; run < kRuns; ++run) {
        const double bareMs = bareRead(url);
        // The bare read is its own base here, giving a ratio of 1; the cursor open divides by the
        // read of its own run.
        bare.add(bareMs, bareMs);
        // A new cursor each run, so every Open reads the table rather than reusing an earlier
        // open's rows.
        TableCursor dt3;
        bench::declareDocuments(dt3);
        QElapsedTimer t;
        t.start();
        dt3.Open();
        open.add(double(t.nsecsElapsed()) / 1e6, bareMs);
    }
    using bench::printFigure;
    printFigure(out, QStringLiteral("bare libpq read of every document"), bare.typical());
    printFigure(out, QStringLiteral("open the document cursor"), open.typical());
    module.con1()->Close();
    dm1 = previous;

    // The document window figures get a fresh bare read through the lambda whenever they need a
    // base.
    benchDocumentWindow(
        RegisterLocation::postgresConnectionString(url), out, [&] { return bareRead(url); },
        QStringLiteral("window on PostgreSQL"));
    server.remove();
}

#else

// Built without the test server helper: only the message is printed, and both arguments go unused.
void benchPostgres(const QString&, QTextStream& out) {
    out << "PostgreSQL: built without the tests' server helper (BUILD_TESTING off)\n";
}

#endif
