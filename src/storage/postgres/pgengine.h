#pragma once

#include <QHash>

#include "storage/engine.h"
#include "storage/statementtext.h"

struct pg_conn;
struct pg_result;

namespace paper {

// The PostgreSQL engine over libpq. Opens a postgresql:// URL that holds no password (libpq
// finds it in ~/.pgpass, PGPASSFILE or a service file). Every value is a bound parameter.
// A lost connection fails the operation that meets it and closes the engine, so that the
// next operation connects again; nothing is ever sent twice. A connection that the server
// closed while the program was idle is found before anything is sent on it
// (stillConnected).
class PgEngine : public Engine {
public:
    PgEngine();
    ~PgEngine() override;

    // The longest an open waits for the server, in all.
    static constexpr int kConnectTimeoutMs = 5000;
    PgEngine(const PgEngine&) = delete;
    PgEngine& operator=(const PgEngine&) = delete;

    void open(const QString& url) override;
    void close() override;
    bool isOpen() const override { return m_conn != nullptr; }
    bool stillConnected() override;
    bool canWrite() const override { return m_conn && m_canWrite; }

    QVector<ColumnInfo> describe(const QString& table) override;
    bool hasTable(const QString& table) override;
    RowStore readAll(const QString& table, const QStringList& columns) override;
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
    void continueKeys(const QString& table) override;

    bool hasChangeFeed() const override { return m_conn && m_hasFeed; }
    QString placeForCopies() const override;
    QByteArray changeMark() override;
    TableChanges changesSince(const QString& table, const QByteArray& mark) override;
    bool hasHistory() const override { return m_conn && m_hasHistory; }
    RowStore query(const QString& sql, const Row& values = {}) override {
        return execute(sql, values);
    }
    // Looks again for the register's own tables (after they were added on this connection).
    void findOwnTables();

    // Tells one server connection from the next (a new one after a lost one).
    quint64 connectionNumber() const { return m_conn ? m_opens : 0; }
    // Listens to the notifications that changes send; returns the socket to watch.
    int listen();
    // The tables named by the notifications that arrived; throws when the connection is lost.
    QStringList takeNotifications();

    // Runs a statement of the program's own text with bound values (schema, tools); returns
    // the rows it gives, decoded as readAll decodes them.
    RowStore execute(const QString& sql, const Row& values = {});

    static QString quoted(const QString& identifier) { return sql::quoted(identifier); }
    // The kind of a column from its type as pg_catalog names it.
    static ColumnInfo kindOf(const QString& name, unsigned typeOid, int typmod, bool identity);

private:
    class Params;
    class Result;
    struct Table {
        QVector<ColumnInfo> columns;
        QVector<unsigned> types;
        QString key;  // the identity column, if any
        unsigned typeOf(const QString& column) const {
            for (qsizetype i = 0; i < columns.size(); ++i)
                if (columns.at(i).name == column) return types.at(i);
            return 0;
        }
    };

    void requireOpen() const;
    [[noreturn]] void fail(pg_result* result);
    Result run(const QString& sql, const Params& params, bool prepared);
    const Table& table(const QString& name);
    QString selectList(const Table& t, const QStringList& columns) const;
    static void decode(pg_result* result, RowStore& rows, int firstColumn = 0);
    void failMissing(const QStringList& columns, const Row& values,
                     const QVector<Reference>& checks);
    QVector<qint64> removeUnreferenced(const QString& table, const QString& keyColumn, qint64 key,
                                       const QVector<Reference>& referrers);

    QString feedIdentity();

    pg_conn* m_conn = nullptr;
    bool m_hasFeed = false;
    bool m_hasHistory = false;
    quint64 m_opens = 0;
    QString m_feedIdentity;  // the register, server and database the feed's marks belong to
    QString m_url;
    bool m_canWrite = false;
    bool m_inTransaction = false;
    QHash<QString, Table> m_tables;         // the schema does not change while the program runs
    QHash<QString, QByteArray> m_prepared;  // statement text -> prepared statement name
};

}  // namespace paper
