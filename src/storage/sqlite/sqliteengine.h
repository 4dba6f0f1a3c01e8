#pragma once

#include <QHash>

#include "storage/engine.h"
#include "storage/statementtext.h"

struct sqlite3;
struct sqlite3_stmt;

namespace paper {

// The SQLite engine over its C API. Opens an existing file only; never creates one.
class SqliteEngine : public Engine {
public:
    SqliteEngine();
    ~SqliteEngine() override;
    SqliteEngine(const SqliteEngine&) = delete;
    SqliteEngine& operator=(const SqliteEngine&) = delete;

    // How long a writer waits for another process's lock before failing.
    static constexpr int kBusyTimeoutMs = 15000;
    // Takes effect at the next open.
    void setBusyTimeout(int ms) { m_busyTimeoutMs = ms; }

    void open(const QString& path) override;
    void close() override;
    bool isOpen() const override { return m_db != nullptr; }
    bool canWrite() const override;

    QVector<ColumnInfo> describe(const QString& table) override;
    bool hasTable(const QString& table) override;
    RowStore readAll(const QString& table, const QStringList& columns) override;
    void readAllInto(const QString& table, const QStringList& columns, RowStore& rows) override;
    QVector<Row> readRows(const QString& table, const QStringList& columns,
                          const QString& keyColumn, const QVector<qint64>& keys) override;
    qint64 insert(const QString& table, const QStringList& columns, const Row& values,
                  const QVector<Reference>& checks = {}) override;
    bool update(const QString& table, const QString& keyColumn, qint64 key,
                const QStringList& columns, const Row& values, const Row& originals = {},
                const QVector<Reference>& checks = {}) override;
    QVector<qint64> remove(const QString& table, const QString& keyColumn, qint64 key,
                           const QVector<Reference>& referrers = {}) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    // AUTOINCREMENT keeps its counter past every key stored: nothing to do.
    void continueKeys(const QString&) override {}
    // PRAGMA data_version for other connections' commits, and a count of this connection's
    // writes per table (a transaction's end counts for every table).
    std::optional<WriteMark> writeMark(const QString& table) override;

    bool hasChangeFeed() const override { return m_db && m_hasFeed; }
    QByteArray changeMark() override;
    TableChanges changesSince(const QString& table, const QByteArray& mark) override;
    bool hasHistory() const override { return m_db && m_hasHistory; }
    RowStore query(const QString& sql, const Row& values = {}) override;
    // Looks again for the register's own tables (after they were added on this connection).
    void findOwnTables();
    // Runs statements of the program's own text, without values (schema, tools).
    void execute(const QString& sql);
    bool hasTrigger(const QString& name);
    // Changes whenever another connection has committed a change to the file.
    qint64 dataVersion();

    // The kind a declared SQLite column type stands for (exposed for the schema checker).
    static ColumnInfo kindOf(const QString& name, const QString& declaredType, bool primaryKey);
    static QString quoted(const QString& identifier) { return sql::quoted(identifier); }

private:
    class Statement;
    class WriteLock;
    [[noreturn]] void fail() const;
    void requireOpen() const;
    void bind(sqlite3_stmt* stmt, int index, const QVariant& value);
    static QVariant columnValue(sqlite3_stmt* stmt, int index);
    // Throws the text of the first check given a value whose row does not exist.
    void failMissing(const QStringList& columns, const Row& values,
                     const QVector<Reference>& checks);
    QVector<qint64> referringCounts(const QVector<Reference>& referrers, qint64 key);

    void wrote(const QString& table);

    // Runs a write so that the history rows its triggers add name this desktop's user, in
    // the write's own transaction.
    template <typename Fn>
    auto recorded(Fn write);
    qint64 singleInteger(const QString& sql);
    QString feedRegister();

    sqlite3* m_db = nullptr;
    quint64 m_session = 0;
    QHash<QString, qint64> m_writes;  // by table name in lower case
    qint64 m_transactions = 0;
    bool m_hasFeed = false;
    bool m_hasHistory = false;
    QString m_feedRegister;
    QString m_user;
    int m_busyTimeoutMs = kBusyTimeoutMs;
};

}  // namespace paper
