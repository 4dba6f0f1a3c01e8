#pragma once

#include "storage/schema.h"

namespace paper::schema {

// Creates a new database file with the schema. Refuses a file that exists already.
// Throws DbError.
void createDatabase(const QString& path);

// Adds a few departments, categories, types and documents to a new database.
void addDemoRows(const QString& path);

// Lists what differs from the schema: missing tables, missing columns, columns of another
// kind. Empty when the file matches. Throws DbError when the file cannot be opened.
QStringList check(const QString& path);

}  // namespace paper::schema
