/*
 * Copies a whole register from one engine to another and upgrades a register in place. open picks
 * PgEngine for a postgresql URL and SqliteEngine for anything else. copy checks the source schema
 * and prepares the target, either by creating its tables or by proving it empty. copyRows then
 * moves each schema table, and addOwnTables follows inside one target transaction. On failure the
 * transaction is rolled back, and a SQLite file that this call created is deleted.
 */
#include "register/registercopy.h"

#include <QFile>
#include <QFileInfo>

#include "storage/dberror.h"
#include "storage/postgres/pgengine.h"
#include "storage/postgres/pgschema.h"
#include "storage/postgres/pgurl.h"
#include "storage/sqlite/sqliteengine.h"
#include "storage/sqlite/sqliteschema.h"

namespace paper::registercopy {

// The choice rests only on pgurl::isUrl, so any other text, including a path that does not exist,
// goes to SqliteEngine.
std::unique_ptr<Engine> open(const QString& where) {
    std::unique_ptr<Engine> engine;
    if (pgurl::isUrl(where))
        engine = std::make_unique<PgEngine>();
    else
        engine = std::make_unique<SqliteEngine>();
    engine->open(where);
    return engine;
}

namespace {

QStringList columnsOf(const schema::Table& t) {
    QStringList names;
    for (const schema::Column& c : t.columns) names << c.name;
    return names;
}

void requireSchema(Engine& engine, const QString& where) {
    const QStringList problems = schema::check(engine);
    if (!problems.isEmpty())
        throw DbError(QStringLiteral("%1 is not a document register: %2")
                          .arg(pgurl::withoutPassword(where), problems.join(QLatin1String("; "))));
}

// Reads only the first column of each table, which is enough to count rows. The first table
// holding any row stops the copy before anything is written.
void requireEmpty(Engine& engine, const QString& where) {
    requireSchema(engine, where);
    for (const schema::Table& t : schema::tables()) {
        const RowStore rows = engine.readAll(t.name, {t.columns.first().name});
        if (rows.rowCount() > 0)
            throw DbError(
                QStringLiteral("%1 holds rows already (table %2); a copy goes only into a "
                               "new or empty register.")
                    .arg(pgurl::withoutPassword(where), t.name));
    }
}

// Keys travel as ordinary column values, so continueKeys must follow each table's inserts;
// otherwise the next key the target assigns could collide with a copied one. The summary reads "1
// row copied" but "3 rows copied".
QStringList copyRows(Engine& from, Engine& to) {
    QStringList summary;
    for (const schema::Table& t : schema::tables()) {
        const QStringList columns = columnsOf(t);
        const RowStore rows = from.readAll(t.name, columns);
        for (int r = 0; r < rows.rowCount(); ++r) to.insert(t.name, columns, rows.row(r));
        to.continueKeys(t.name);
        summary << QStringLiteral("%1: %2 row%3 copied")
                       .arg(t.name)
                       .arg(rows.rowCount())
                       .arg(rows.rowCount() == 1 ? QString() : QStringLiteral("s"));
    }
    return summary;
}

}  // namespace

// Dispatches on the dynamic type because schema::addOwnTables has a separate overload per engine;
// any other Engine subclass is refused.
QStringList addOwnTables(Engine& engine) {
    if (auto* pg = dynamic_cast<PgEngine*>(&engine)) return schema::addOwnTables(*pg);
    if (auto* file = dynamic_cast<SqliteEngine*>(&engine)) return schema::addOwnTables(*file);
    throw DbError(QStringLiteral("This register cannot hold the program's own tables."));
}

QStringList upgrade(const QString& where) {
    std::unique_ptr<Engine> engine = open(where);
    if (!engine->canWrite())
        throw DbError(QStringLiteral("%1 can only be read.").arg(pgurl::withoutPassword(where)));
    engine->begin();
    try {
        const QStringList added = addOwnTables(*engine);
        engine->commit();
        return added;
    } catch (...) {
        // A rollback that fails is swallowed, so the caller sees the original exception rethrown
        // below.
        try {
            engine->rollback();
        } catch (const DbError&) {
        }
        throw;
    }
}

QStringList copy(const QString& source, const QString& target) {
    std::unique_ptr<Engine> from = open(source);
    requireSchema(*from, source);

    if (pgurl::isUrl(target)) {
        PgEngine to;
        to.open(target);
        to.begin();
        try {
            // A database without the tables gets them in the same transaction as the rows.
            if (schema::presentTables(to).isEmpty())
                schema::createPostgres(to);
            else
                requireEmpty(to, target);
            const QStringList summary = copyRows(*from, to);
            addOwnTables(to);
            to.commit();
            return summary;
        } catch (...) {
            try {
                to.rollback();
            } catch (const DbError&) {
                // The connection is gone: the server drops the transaction itself.
            }
            throw;
        }
    }

    // Only a file that this call creates is deleted by the outer catch, so an existing register is
    // never removed; a fresh file skips the emptiness check.
    const bool made = !QFileInfo::exists(target);
    if (made) schema::createDatabase(target);
    try {
        SqliteEngine to;
        to.open(target);
        if (!made) requireEmpty(to, target);
        to.begin();
        try {
            const QStringList summary = copyRows(*from, to);
            addOwnTables(to);
            to.commit();
            return summary;
        } catch (...) {
            // The SQLite file is created outside the transaction, so undoing it relies on the
            // outer catch removing the file, not on rollback.
            to.rollback();
            throw;
        }
    } catch (...) {
        if (made) QFile::remove(target);
        throw;
    }
}

}  // namespace paper::registercopy
