#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "storage/engine.h"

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

// Lists what differs from the schema in a register open on any engine: missing tables,
// missing columns, columns of another kind. Empty when it matches.
QStringList check(Engine& engine);

}  // namespace paper::schema
