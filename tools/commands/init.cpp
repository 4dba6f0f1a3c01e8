/*
 * Makes a new register, either in a PostgreSQL database named by a URL or as a SQLite file. For a
 * URL it builds the program's tables and then the register's own tables between one begin and
 * commit on PgEngine. For a file it creates the database, adds demo rows if asked, then opens a
 * SqliteEngine and adds the own tables in a transaction.
 */
#include "storage/postgres/pgengine.h"
#include "storage/postgres/pgschema.h"
#include "storage/postgres/pgurl.h"
#include "storage/sqlite/sqliteengine.h"
#include "storage/sqlite/sqliteschema.h"
#include "tools/command.h"

namespace paper::paperdb {

static int run(Invocation& inv) {
    const QString& where = inv.arguments.at(0);
    const bool demo = inv.options.isSet(QStringLiteral("demo"));
    if (pgurl::isUrl(where)) {
        // --demo with a URL is refused before any connection is made.
        if (demo) throw UsageError(QStringLiteral("init: --demo makes a register file only"));
        PgEngine engine;
        engine.open(where);
        // Both schema steps run in one transaction, so the commit below makes them visible
        // together.
        engine.begin();
        schema::createPostgres(engine);
        schema::addOwnTables(engine);
        engine.commit();
        inv.out << "created the document register in " << pgurl::withoutPassword(where) << "\n";
        return 0;
    }
    // The SQLite file and its program tables exist before the engine opens it; demo rows are added
    // before the own tables.
    schema::createDatabase(where);
    if (demo) schema::addDemoRows(where);
    {
        SqliteEngine engine;
        engine.open(where);
        engine.begin();
        schema::addOwnTables(engine);
        engine.commit();
    }
    inv.out << "created " << where << (demo ? " with demo rows" : "") << "\n";
    return 0;
}

Command initCommand() {
    return {QStringLiteral("init"),
            {QStringLiteral("REGISTER")},
            {QCommandLineOption(QStringLiteral("demo"),
                                QStringLiteral("add a few departments, categories, types and "
                                               "documents (a file only)"))},
            QStringLiteral("make a new, empty register"),
            QStringLiteral(
                "Makes REGISTER with the four tables of the program: a new SQLite file (an\n"
                "existing file is never touched), or the tables in the PostgreSQL database that\n"
                "a postgresql:// URL names (refused when it holds any of them). The register\n"
                "keeps its own change feed and history of changes; on PostgreSQL the role\n"
                "paper_user is made, whose members may change the four tables and add to the\n"
                "history but never alter it."),
            &run};
}

}  // namespace paper::paperdb
