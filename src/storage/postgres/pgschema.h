#pragma once

#include <QString>
#include <QStringList>

namespace paper {
class PgEngine;
}

namespace paper::schema {

// The statements that make the four tables and their indexes in PostgreSQL.
QStringList postgresStatements();

// Makes the schema in the database the engine is open on, in the transaction the caller holds
// or in one of its own. Refuses a database that holds any of the four tables. Throws DbError.
void createPostgres(PgEngine& engine);

// Adds what the register lacks of the program's own tables, triggers and writer role, in the
// transaction the caller holds; returns a line for each part added
// (nothing when all are there). Refuses, changing nothing, a register whose four tables do not
// match the schema or that holds a table of an own name in a shape it does not know.
QStringList addOwnTables(PgEngine& engine);

// The tables of the schema that the database holds already.
QStringList presentTables(PgEngine& engine);

}  // namespace paper::schema
