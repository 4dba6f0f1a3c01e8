#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <optional>

#include "storage/engine.h"

namespace paper {

// One changed column of one row, as the register's history keeps it.
struct HistoryEntry {
    qint64 id = 0;
    QDateTime at;  // UTC
    QString desktopUser;
    QString dbRole;  // PostgreSQL only
    QString table;
    qint64 key = 0;
    char op = 0;  // 'I', 'U' or 'D'
    QString column;
    // As kept: in the column's own type on SQLite, as text on PostgreSQL; null for none.
    QVariant before;
    QVariant after;
};

// A row whose latest delete is in the history and whose key is not in its table now.
struct DeletedRow {
    QString table;
    qint64 key = 0;
    QDateTime at;  // UTC
    QString desktopUser;
    QString dbRole;
    QStringList columns;  // every column that held a value, the key among them
    Row values;           // in the columns' own types, ready to be inserted again

    QVariant value(const QString& column) const;
    // The row's names (number and name of a document, name of the others), for a list.
    QString title() const;
};

// What prune removed.
struct PruneCounts {
    qint64 historyRows = 0;  // one per changed column
    qint64 deletedRows = 0;  // rows whose delete record went with them
    qint64 feedEntries = 0;
};

// Reads and uses the register's history: one row's changes, the rows deleted lately, putting
// one of them back, and removing old history. No widgets: the windows and paperdb share it.
// Every failure throws DbError; a register without history answers with kNoHistory.
class History {
public:
    explicit History(Engine& engine) : m_engine(engine) {}

    bool available() const { return m_engine.hasHistory(); }

    // Entries of one table's row (or of every row when table is empty), changed at or after
    // since when it is given; newest first unless oldestFirst.
    QVector<HistoryEntry> entries(const QString& table = {}, std::optional<qint64> key = {},
                                  const QDateTime& since = {}, bool oldestFirst = false);
    QVector<HistoryEntry> ofRow(const QString& table, qint64 key) { return entries(table, key); }

    // The rows of the four tables deleted at or after since and not back, newest first.
    QVector<DeletedRow> deletedSince(const QDateTime& since);

    // Inserts the row again with its old key and values, one statement: refused (DbError with
    // the reason in Chinese) when a row it names is gone or its key is taken.
    void restore(const DeletedRow& row);

    // Removes history older than before (UTC), and the change feed's entries every reader has
    // passed, all in one transaction.
    PruneCounts prune(const QDateTime& before);

    // The title of a column as the windows show it.
    static QString columnLabel(const QString& table, const QString& column);
    // The kept value of a column as a line of text: binary data by its size.
    static QString displayValue(const QString& table, const QString& column, const QVariant& kept);
    // The kept value back in the column's own type (PostgreSQL keeps text).
    static QVariant parsed(const QString& table, const QString& column, const QVariant& kept);
    // The name of a table's rows in a message ("部門").
    static QString rowName(const QString& table);

    // A history time as the database keeps it, and back.
    static QString storedTime(const QDateTime& when);
    static QDateTime fromStoredTime(const QString& text);

    static const QString kNoHistory;

private:
    void requireHistory() const;

    Engine& m_engine;
};

}  // namespace paper
