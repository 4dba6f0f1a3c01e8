#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QVariant>

struct sqlite3_stmt;

namespace paper {

// Whether SQLite takes its own copy of a bound text or blob, or reads the caller's bytes.
enum class BoundBytes { Copied, Kept };

// Binds value to parameter index of stmt: nothing as NULL, whole numbers as integers, a real,
// bytes as a blob, a date as the text dateText makes of it, anything else as its text. The
// bytes of a text or blob are made in bytes; with BoundBytes::Kept they must stay there until
// the statement has run. Returns SQLite's result code.
int bindValue(sqlite3_stmt* stmt, int index, const QVariant& value, QByteArray& bytes,
              BoundBytes how, QByteArray (*dateText)(const QDateTime&));

}  // namespace paper
