#pragma once

#include "storage/schema.h"

namespace paper {
class SqliteEngine;
}

namespace paper::schema {

// Creates a new database file with the schema. Refuses a file that exists already.
// Throws DbError.
void createDatabase(const QString& path);

// Adds what the open register lacks of the program's own tables and triggers, in the
// transaction the caller holds; returns a line for each part added (nothing when all are
// there). Refuses, changing nothing, a register whose four tables do not match the schema or
// that holds a table of an own name in a shape it does not know.
QStringList addOwnTables(SqliteEngine& engine);

// Adds a few departments, categories, types and documents to a new database.
void addDemoRows(const QString& path);

// Lists what differs from the schema: missing tables, missing columns, columns of another
// kind. Empty when the file matches. Throws DbError when the file cannot be opened.
QStringList check(const QString& path);

}  // namespace paper::schema
