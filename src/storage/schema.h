#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "storage/engine.h"

namespace paper::schema {

struct Column {
    Column(QString name, ColumnKind kind, int width = 0, QString label = {})
        : name(std::move(name)), kind(kind), width(width), label(std::move(label)) {}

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

// The references between the tables: a category names its department, a document its
// department, category and type (the type may be left empty).
const QVector<Reference>& references();
// Those of one table to others (checked when its rows are posted), and those of other tables to
// it (checked when its rows are deleted).
QVector<Reference> referencesFrom(const QString& table);
QVector<Reference> referencesTo(const QString& table);
// Why a row of the table cannot be deleted: counts[i] rows of referrers[i] still name it.
// Empty when none does.
QString deleteRefusal(const QString& table, const QVector<Reference>& referrers,
                      const QVector<qint64>& counts);

// Lists what differs from the schema in a register open on any engine: missing tables,
// missing columns, columns of another kind. Empty when it matches.
QStringList check(Engine& engine);

}  // namespace paper::schema
