#pragma once

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <optional>

#include "storage/rowstore.h"

namespace paper {

// The kinds of column the schema uses. Text and memo hold Unicode text.
enum class ColumnKind { Integer, Text, Memo, DateTime, Binary, AutoKey, Unknown };

QString columnKindName(ColumnKind kind);

struct ColumnInfo {
    QString name;
    ColumnKind kind = ColumnKind::Unknown;
    int width = 0;  // characters, for Text
};

// Where a table stands in the history of writes, as one connection sees it: two marks of the
// same table are equal only when nothing was written to it in between, neither through this
// connection nor by anyone else. A mark of one connection never equals another's.
struct WriteMark {
    quint64 session = 0;  // the connection's open
    qint64 others = 0;    // what the database says of writes by other connections
    qint64 own = 0;       // writes through this connection that may have touched the table
    friend bool operator==(const WriteMark&, const WriteMark&) = default;
};

// A column whose value names a row of another table by that table's key. The texts are what
// the user is told when a write is refused for it.
struct Reference {
    QString table;  // the referring side
    QString column;
    QString parent;  // the row referred to
    QString parentKey;
    bool required = false;  // every row must name one
    QString missing;        // the row named does not exist
    QString absent;         // a required reference left empty
    QString counted;        // "%1 ..." for a number of referring rows
};

// What changed in one table since a mark of the change feed.
struct TableChanges {
    // False when the feed cannot answer (the register has none, it was pruned past the mark,
    // the mark is of another register or server): read the table whole.
    bool known = false;
    // The mark to ask from next time.
    QByteArray mark;
    // The keys of the rows inserted, changed or deleted, each once, in the order of their first
    // change. Re-reading these rows by key gives what changed.
    QVector<qint64> keys;
    // Per key, its net effect: 'A' added, 'C' changed, 'D' deleted, 0 added and deleted again.
    QVector<char> effects;
    // The net effect per key: a row added and deleted again since the mark counts nowhere.
    int added = 0;
    int changed = 0;
    int deleted = 0;
    bool isEmpty() const { return keys.isEmpty(); }
};

// Folds the feed's entries of one table, (key, 'I' | 'U' | 'D') in the order they were made,
// into the keys and the net counts of changes.
inline void tallyChanges(TableChanges& out, const QVector<QPair<qint64, char>>& entries) {
    QHash<qint64, QPair<char, char>> firstLast;
    for (const auto& [key, op] : entries) {
        auto it = firstLast.find(key);
        if (it == firstLast.end()) {
            firstLast.insert(key, {op, op});
            out.keys.append(key);
        } else {
            it->second = op;
        }
    }
    out.effects.reserve(out.keys.size());
    for (qint64 key : std::as_const(out.keys)) {
        const auto [first, last] = firstLast.value(key);
        const char effect = first == 'I' ? (last == 'D' ? 0 : 'A') : (last == 'D' ? 'D' : 'C');
        out.effects.append(effect);
        if (effect == 'A') ++out.added;
        if (effect == 'C') ++out.changed;
        if (effect == 'D') ++out.deleted;
    }
}

// A Row holds values in the order of the columns asked for; a null value is an invalid QVariant.

// The seam between the record-set layer and a database engine. Identifiers passed in come from
// the program's own declarations; values are always bound, never part of the SQL text.
// Every failure throws DbError with the engine's text.
class Engine {
public:
    virtual ~Engine() = default;

    virtual void open(const QString& path) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // False when an open connection was closed from the other end (a database server that
    // restarted) while nothing was being sent: connecting again sends nothing twice.
    virtual bool stillConnected() { return isOpen(); }
    // False when the file can only be read.
    virtual bool canWrite() const = 0;

    // Throws when the table does not exist.
    virtual QVector<ColumnInfo> describe(const QString& table) = 0;
    virtual bool hasTable(const QString& table) = 0;
    // Every row of the table, in the order of its key.
    virtual RowStore readAll(const QString& table, const QStringList& columns) = 0;
    // The same into a store that keeps the memory of a previous read (cleared first). An engine
    // that fills the store itself (RowStore::clear, beginRow, put...) reuses that memory.
    virtual void readAllInto(const QString& table, const QStringList& columns, RowStore& rows) {
        rows = readAll(table, columns);
    }
    // The rows whose key column holds one of the keys; each result row starts with the key.
    virtual QVector<Row> readRows(const QString& table, const QStringList& columns,
                                  const QString& keyColumn, const QVector<qint64>& keys) = 0;
    // Adds a row from the given columns; returns the key the database assigned. Each check whose
    // column is given a value must name a row that exists; the check and the insert are one
    // step (no delete of that row slips between them). A refused check throws DbError with its
    // `missing` text.
    virtual qint64 insert(const QString& table, const QStringList& columns, const Row& values,
                          const QVector<Reference>& checks = {}) = 0;
    // Writes the columns of the row with the key, only where each of them still holds its
    // original value (NULL matching NULL); with no originals the key alone finds the row.
    // False when no row matched: someone changed or deleted it since it was read. Checks as
    // for insert.
    virtual bool update(const QString& table, const QString& keyColumn, qint64 key,
                        const QStringList& columns, const Row& values, const Row& originals = {},
                        const QVector<Reference>& checks = {}) = 0;
    // Deletes the row unless rows of the referrers name it; the check and the delete are one
    // step (no insert of a referring row slips between them). Returns how many rows of each
    // referrer name it: all zero when it was deleted. Deleting a row that is gone already is no
    // failure.
    virtual QVector<qint64> remove(const QString& table, const QString& keyColumn, qint64 key,
                                   const QVector<Reference>& referrers = {}) = 0;

    // The table's mark now; empty when the engine cannot tell (every open then reads the whole
    // table again).
    virtual std::optional<WriteMark> writeMark(const QString& table) {
        Q_UNUSED(table);
        return std::nullopt;
    }

    // For the tools' all-or-nothing copies; the program itself stores every change at once.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // After rows were added with their own keys: the next key assigned follows the highest.
    virtual void continueKeys(const QString& table) = 0;

    // ---- the change feed (a register with the program's own tables) ----
    // True when the register records its changes.
    virtual bool hasChangeFeed() const { return false; }
    // Where the feed stands now; empty without a feed. Taken before a table is read, a change
    // committed between the mark and the read is reported again later, never missed.
    virtual QByteArray changeMark() { return {}; }
    // The rows of the table changed since the mark, and the next mark.
    virtual TableChanges changesSince(const QString& table, const QByteArray& mark) {
        Q_UNUSED(table);
        Q_UNUSED(mark);
        return {};
    }
    // What names the register on this desktop (never with a password), for a copy of rows read
    // from it kept here between starts; empty when such a copy is not worth keeping (a local
    // file reads as fast as the copy would).
    virtual QString placeForCopies() const { return {}; }

    // ---- the history (a register with the program's own tables) ----
    // True when the register records who changed what.
    virtual bool hasHistory() const { return false; }
    // Runs a statement of the program's own text over the register's own tables, its values
    // bound as $1, $2, ... on every engine; returns the rows it gives (integers, texts, blobs).
    virtual RowStore query(const QString& sql, const Row& values = {}) {
        Q_UNUSED(sql);
        Q_UNUSED(values);
        return RowStore();
    }
};

}  // namespace paper
