#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QVector>

#include "storage/engine.h"

namespace paper::sql {

// What the two engines write differently in the program's own write statements.
struct Dialect {
    // Before a value's number: $1 or ?1.
    QLatin1String mark;
    // Equality that takes NULL as equal to NULL.
    QLatin1String sameValue;
    // After the look-up of a row a check names; holds that row until the statement ends.
    QLatin1String holdReferred;
    // Which of the column types (0 PostgreSQL's, 1 SQLite's) a table's columns are made with.
    int types;
};

inline constexpr Dialect postgres{QLatin1String("$"), QLatin1String("IS NOT DISTINCT FROM"),
                                  QLatin1String(" FOR KEY SHARE"), 0};
inline constexpr Dialect sqlite{QLatin1String("?"), QLatin1String("IS"), QLatin1String(), 1};

// The statements that make the four tables and their indexes in an empty database.
QStringList createStatements(const Dialect& dialect);

// The statements that make one of the register's own tables (owntables.h) and its indexes.
QString ownTableStatements(const Dialect& dialect, const QString& table);

// An identifier in double quotes, its quotes doubled.
QString quoted(const QString& identifier);

// Conditions that each checked column's value (value n is the column's place in columns, from
// 1) is NULL or names a row that exists; empty when no check's column is given.
QString checkConditions(const Dialect& dialect, const QStringList& columns,
                        const QVector<Reference>& checks);

// UPDATE of the row whose key column holds value n + 1, setting each column to value 1..n;
// with originals, only where each column still holds value n + 2..2n + 1; then the conditions.
QString updateStatement(const Dialect& dialect, const QString& table, const QString& keyColumn,
                        const QStringList& columns, bool originals, const QString& conditions);

}  // namespace paper::sql
