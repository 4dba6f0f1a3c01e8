#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "storage/engine.h"

namespace paper::schema {

struct Column {
    QString name;
    ColumnKind kind;
    int width = 0;  // characters, for Text
    // What the windows title the column with, and what messages about it name; the column's
    // name where empty.
    QString label;
};

struct Table {
    QString name;
    QVector<Column> columns;

    // The column of that name; throws DbError where the table has none.
    const Column& column(const QString& name) const;
};

// The four tables of a document register, columns in their declared order. Windows, tools,
// the benchmark and the tests take the tables from here.
const QVector<Table>& tables();
const Table& dep();
const Table& cat();
const Table& file();
const Table& filetype();

// Lists what differs from the schema in a register open on any engine: missing tables,
// missing columns, columns of another kind. Empty when it matches.
QStringList check(Engine& engine);

}  // namespace paper::schema
