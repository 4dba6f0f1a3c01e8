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

// The tables of the schema that the database holds already.
QStringList presentTables(PgEngine& engine);

}  // namespace paper::schema
