/*
 * Builds and completes the PostgreSQL schema through a PgEngine. createPostgres refuses a database
 * that already holds any schema table, and otherwise sends every create statement in one execute.
 * addOwnTables first inspects what exists (the own tables, the paper_record function, each table's
 * trigger, the writer role) and only then creates what is lacking: tables, then the function, then
 * the triggers that call it, then the role. It returns one line per part made, and it has the
 * engine look for its own tables again whenever anything was made.
 */
#include "storage/postgres/pgschema.h"

#include "storage/dberror.h"
#include "storage/owntables.h"
#include "storage/postgres/pgengine.h"
#include "storage/schema.h"

namespace paper::schema {

QStringList postgresStatements() { return sql::createStatements(sql::postgres); }

// Asks hasTable for each schema table in turn, so the result keeps the schema's order.
QStringList presentTables(PgEngine& engine) {
    QStringList present;
    for (const Table& t : tables())
        if (engine.hasTable(t.name)) present << t.name;
    return present;
}

namespace {

// One function for the four tables' triggers: the feed's row, one history row per changed
// column (a whole row for an insert or a delete), and a notification named by the table.
// The desktop's user name comes from the session's setting that the program makes.
const char* const kRecordFunction = R"(
CREATE FUNCTION paper_record() RETURNS trigger LANGUAGE plpgsql AS $f$
DECLARE
    o jsonb := CASE WHEN TG_OP <> 'INSERT' THEN to_jsonb(OLD) END;
    n jsonb := CASE WHEN TG_OP <> 'DELETE' THEN to_jsonb(NEW) END;
    k bigint := (coalesce(n, o) ->> TG_ARGV[0])::bigint;
    op char(1) := left(TG_OP, 1);
BEGIN
    INSERT INTO paper_change (tbl, key, op) VALUES (TG_TABLE_NAME, k, op);
    INSERT INTO paper_history (desktop_user, tbl, key, op, col, before_value, after_value)
    SELECT nullif(current_setting('paper.user', true), ''), TG_TABLE_NAME, k, op, c.key,
           o ->> c.key, n ->> c.key
    FROM jsonb_each(coalesce(n, o)) c
    WHERE coalesce(o -> c.key, 'null') IS DISTINCT FROM coalesce(n -> c.key, 'null');
    PERFORM pg_notify('paper_change', TG_TABLE_NAME);
    RETURN NULL;
END
$f$)";

// True only when the writer role exists and may both insert history and update file; the one bound
// value serves all three uses of $1.
bool roleReady(PgEngine& engine) {
    const RowStore r =
        engine.execute(QStringLiteral("SELECT EXISTS (SELECT FROM pg_roles WHERE rolname = $1) AND "
                                      "has_table_privilege($1, 'paper_history', 'INSERT') AND "
                                      "has_table_privilege($1, 'file', 'UPDATE')"),
                       {owntables::kWriterRole});
    return r.rowCount() == 1 && r.integer(0, 0) != 0;
}

}  // namespace

QStringList addOwnTables(PgEngine& engine) {
    // Everything is looked at before anything is made: a refusal changes nothing.
    const QStringList missingTables = owntables::missingTables(engine, {QStringLiteral("xid")});
    // to_regprocedure gives NULL rather than an error for an absent function, so this query always
    // returns one row.
    const RowStore function =
        engine.execute(QStringLiteral("SELECT to_regprocedure('paper_record()') IS NOT NULL"));
    const bool hasFunction = function.integer(0, 0) != 0;
    QStringList missingTriggers;
    for (const Table& t : tables()) {
        // The quoted name goes to to_regclass, which gives NULL for a table it cannot find; no
        // trigger then matches, and the table counts as lacking one.
        const RowStore trigger = engine.execute(
            QStringLiteral("SELECT count(*) FROM pg_trigger "
                           "WHERE tgrelid = to_regclass($1) AND tgname = 'paper_record'"),
            {PgEngine::quoted(t.name)});
        if (trigger.integer(0, 0) == 0) missingTriggers << t.name;
    }

    QStringList added;
    for (const QString& name : missingTables) {
        engine.execute(sql::ownTableStatements(sql::postgres, name));
        added << QStringLiteral("table %1").arg(name);
    }
    // The function has to exist before the trigger loop below, since CREATE TRIGGER names it.
    if (!hasFunction) {
        engine.execute(QString::fromUtf8(kRecordFunction));
        added << QStringLiteral("function paper_record");
    }
    for (const QString& table : missingTriggers) {
        // The key column becomes the trigger's argument, which the function reads as TG_ARGV[0] to
        // take the row's key out of its JSON.
        engine.execute(
            QStringLiteral("CREATE TRIGGER paper_record AFTER INSERT OR UPDATE OR DELETE "
                           "ON %1 FOR EACH ROW EXECUTE FUNCTION paper_record('%2')")
                .arg(PgEngine::quoted(table), owntables::keyColumnOf(table)));
        added << QStringLiteral("trigger paper_record on %1").arg(table);
    }
    // Checked after the tables are made, because the privileges it tests are on paper_history and
    // file.
    if (!roleReady(engine)) {
        // Members may change the four tables and add history, never alter or remove it.
        engine.execute(QStringLiteral(
            "DO $r$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'paper_user') "
            "THEN CREATE ROLE paper_user NOLOGIN; END IF; END $r$;"
            "GRANT SELECT, INSERT, UPDATE, DELETE ON dep, cat, file, filetype TO paper_user;"
            "GRANT SELECT, INSERT ON paper_change, paper_history TO paper_user;"
            "GRANT SELECT ON paper_feed TO paper_user"));
        added << QStringLiteral("role paper_user (may add history, never change it)");
    }
    if (!added.isEmpty()) engine.findOwnTables();
    return added;
}

// For example, with dep and cat already present, the message reads "tables dep, cat" and nothing
// is executed.
void createPostgres(PgEngine& engine) {
    const QStringList present = presentTables(engine);
    if (!present.isEmpty())
        throw DbError(
            QStringLiteral("The database holds the table%1 %2 already; it is left as it is.")
                .arg(present.size() > 1 ? QStringLiteral("s") : QString(),
                     present.join(QLatin1String(", "))));
    // The statements are joined with ";\n" and sent as one text.
    engine.execute(postgresStatements().join(QLatin1String(";\n")));
}

}  // namespace paper::schema
