#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "data/engine.h"

namespace paper {
class SqliteEngine;
}

namespace paper::schema {

struct Column {
    QString name;
    ColumnKind kind;
    int width = 0;
};

struct Table {
    QString name;
    QVector<Column> columns;
};

// The four tables of a document register, columns in their declared order.
const QVector<Table>& tables();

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
// The same for a register open on any engine.
QStringList check(Engine& engine);

}  // namespace paper::schema
