#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "storage/engine.h"

namespace paper::registercopy {

// Opens the register that a text names: a postgresql:// URL, or else an SQLite file.
std::unique_ptr<Engine> open(const QString& where);

// Copies every row of the four tables, keys kept, from one register to another, both named
// as open() takes them. The target must be new (a file not there yet; a PostgreSQL database
// without the tables) or hold the schema with no row. All or nothing: on any failure the
// target is left as it was. Returns one summary line per table. Throws DbError.
QStringList copy(const QString& source, const QString& target);

// Adds what the open register lacks of the program's own tables and triggers, in the
// transaction the caller holds; returns a line per part added. Throws DbError.
QStringList addOwnTables(Engine& engine);

// The same for the register named as open() takes it, all or nothing in a transaction of its
// own; nothing added when all is there.
QStringList upgrade(const QString& where);

}  // namespace paper::registercopy
