/*
 * Implements the SQLite engine: it opens a register file, describes its tables, reads rows into a
 * RowStore, and writes with the reference checks folded into the same statement. Prepared
 * statements are owned by a small RAII class that finalizes them and turns SQLite errors into
 * DbError through fail(). WriteLock takes the write lock up front for writes that check before
 * they write. When the file holds the history table, each write runs inside recorded(), which
 * stamps the new history rows with the desktop user. When it holds the change feed, changeMark and
 * changesSince report per-table changes by feed sequence, while writeMark combines a session
 * number, data_version and write counts.
 */
#include "storage/sqlite/sqliteengine.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "storage/dberror.h"
#include "storage/owntables.h"
#include "storage/sqlite/sqlitebind.h"

namespace paper {

// These are the names check uses in its messages; Unknown, and any value outside the switch, fall
// through to "Unknown".
QString columnKindName(ColumnKind kind) {
    switch (kind) {
        case ColumnKind::Integer:
            return QStringLiteral("Integer");
        case ColumnKind::Text:
            return QStringLiteral("WideString");
        case ColumnKind::Memo:
            return QStringLiteral("Memo");
        case ColumnKind::DateTime:
            return QStringLiteral("DateTime");
        case ColumnKind::Binary:
            return QStringLiteral("Blob");
        case ColumnKind::AutoKey:
            return QStringLiteral("AutoInc");
        case ColumnKind::Unknown:
            break;
    }
    return QStringLiteral("Unknown");
}

// Owns one prepared statement; finalizes it on every way out.
class SqliteEngine::Statement {
public:
    Statement(SqliteEngine& engine, const QString& sql) : m_engine(engine) {
        const QByteArray text = sql.toUtf8();
        // On failure sqlite3_prepare_v2 leaves the statement pointer null, and fail() throws with
        // the connection's message.
        if (sqlite3_prepare_v2(engine.m_db, text.constData(), int(text.size()), &m_stmt, nullptr) !=
            SQLITE_OK)
            engine.fail();
    }
    // Finalizing a null statement is a harmless no-op in SQLite.
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return m_stmt; }
    // True while a row is available; throws on error.
    bool step() {
        // Any code other than ROW or DONE, such as BUSY once the busy timeout has passed, throws
        // through fail().
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        m_engine.fail();
    }

private:
    SqliteEngine& m_engine;
    sqlite3_stmt* m_stmt = nullptr;
};

// A write that reads before it writes (a check of the rows it names) takes the write lock
// first: a lock upgraded from reading to writing while another process writes fails at once
// instead of waiting. Inside the tools' own transactions it adds nothing.
class SqliteEngine::WriteLock {
public:
    explicit WriteLock(SqliteEngine& engine, bool wanted)
        : m_engine(engine), m_own(wanted && sqlite3_get_autocommit(engine.m_db)) {
        if (m_own) Statement(engine, QStringLiteral("BEGIN IMMEDIATE")).step();
    }
    ~WriteLock() {
        // Reached without commit(), for instance when the write threw, this rolls back. The
        // autocommit test skips the rollback when SQLite has already ended the transaction itself.
        if (m_own && !sqlite3_get_autocommit(m_engine.m_db))
            sqlite3_exec(m_engine.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        if (m_own) Statement(m_engine, QStringLiteral("COMMIT")).step();
        // Clearing m_own after COMMIT leaves the destructor nothing to do.
        m_own = false;
    }

private:
    SqliteEngine& m_engine;
    bool m_own;
};

// One column of the current row into the store, by the type SQLite holds it in.
static inline void putColumn(RowStore& rows, sqlite3_stmt* s, int i) {
    switch (sqlite3_column_type(s, i)) {
        case SQLITE_INTEGER:
            rows.putInteger(sqlite3_column_int64(s, i));
            break;
        case SQLITE_FLOAT:
            rows.putReal(sqlite3_column_double(s, i));
            break;
        case SQLITE_TEXT: {
            // The text first: asking for the size before it would measure another form.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
            rows.putText(text, sqlite3_column_bytes(s, i));
            break;
        }
        case SQLITE_BLOB: {
            const void* data = sqlite3_column_blob(s, i);
            rows.putBlob(data, sqlite3_column_bytes(s, i));
            break;
        }
        // SQLITE_NULL, the only remaining storage class, becomes a null entry.
        default:
            rows.putNull();
            break;
    }
}

SqliteEngine::SqliteEngine() = default;

SqliteEngine::~SqliteEngine() { close(); }

// sqlite3_errmsg describes the latest failed call on this connection, so fail() must come before
// any other SQLite call on it.
void SqliteEngine::fail() const {
    throw DbError(m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                       : QStringLiteral("The database is not open"));
}

void SqliteEngine::requireOpen() const {
    if (!m_db) throw DbError(QStringLiteral("The database is not open"));
}

void SqliteEngine::open(const QString& path) {
    // Closing first releases any previous connection. The file tests before sqlite3_open_v2 let
    // each message say why the file cannot be opened.
    close();
    const QFileInfo info(path);
    if (!info.exists())
        throw DbError(QStringLiteral("Could not find file '%1'.").arg(path),
                      QStringLiteral("找不到資料庫檔案「%1」。").arg(path));
    if (info.isDir())
        throw DbError(QStringLiteral("'%1' is a folder, not a database file.").arg(path),
                      QStringLiteral("「%1」是資料夾，不是資料庫檔案。").arg(path));
    // SQLite would take an empty file for an empty database and then miss every table.
    if (info.size() == 0)
        throw DbError(QStringLiteral("'%1' is an empty file, not a database file.").arg(path),
                      QStringLiteral("「%1」是空的檔案（0 位元組），不是資料庫檔案。").arg(path));

    // Without SQLITE_OPEN_CREATE a missing file is never made; a write-protected one opens
    // for reading only.
    const QByteArray name = path.toUtf8();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // sqlite3_open_v2 can hand back a connection even when it fails; that connection is closed
    // before the throw, and closing a null connection does nothing.
    if (rc != SQLITE_OK) {
        const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db))
                                : QStringLiteral("Cannot open '%1'.").arg(path);
        sqlite3_close(db);
        throw DbError(text);
    }
    m_db = db;
    // Unique in the process, so that no mark of an earlier open matches one of this.
    static quint64 sessions = 0;
    m_session = ++sessions;
    // Per-table write counts and the transaction count restart for the new file, and the new
    // session number keeps writeMark values of the old file distinct.
    m_writes.clear();
    m_transactions = 0;
    // Makes SQLite retry for up to m_busyTimeoutMs while another process holds a lock, before
    // returning BUSY.
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
    // With extended codes off, result codes compare directly with the primary constants.
    sqlite3_extended_result_codes(m_db, 0);
    // Tables are read whole, front to back, once per open: a large page cache only holds pages
    // that are not read again. A small one keeps the tree's upper pages for the writes.
    sqlite3_exec(m_db, "PRAGMA cache_size = -512", nullptr, nullptr, nullptr);
    try {
        // Reading the schema is what tells a database file from any other file.
        Statement check(*this, QStringLiteral("SELECT count(*) FROM sqlite_master"));
        check.step();
    } catch (const DbError& e) {
        // A lock held past the busy timeout says nothing about what the file is.
        const int code = sqlite3_errcode(m_db) & 0xff;
        close();
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            throw DbError(
                QStringLiteral("'%1' is in use: another program has locked the file.").arg(path),
                QStringLiteral("「%1」正被另一個程式鎖住，請稍後再試。").arg(path));
        throw DbError(QStringLiteral("'%1' is not a database file: %2").arg(path, e.message()),
                      QStringLiteral("「%1」不是資料庫檔案。\n\n%2").arg(path, e.message()));
    }
    // The engine looks for its own tables only after the file is known to be a database.
    findOwnTables();
}

void SqliteEngine::findOwnTables() {
    // The change feed counts as present only when both of its tables exist. The register identity
    // is cleared so that feedRegister reads it from this file. The user name is looked up once and
    // kept across opens.
    m_hasFeed = hasTable(owntables::kFeed) && hasTable(owntables::kChange);
    m_hasHistory = hasTable(owntables::kHistory);
    m_feedRegister.clear();
    if (m_hasHistory && m_user.isEmpty()) m_user = owntables::desktopUserName();
}

bool SqliteEngine::hasTable(const QString& table) {
    requireOpen();
    Statement stmt(
        *this, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1"));
    bind(stmt.get(), 1, table);
    return stmt.step();
}

bool SqliteEngine::hasTrigger(const QString& name) {
    requireOpen();
    Statement stmt(
        *this, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = ?1"));
    bind(stmt.get(), 1, name);
    return stmt.step();
}

void SqliteEngine::execute(const QString& sql) {
    requireOpen();
    char* error = nullptr;
    // sqlite3_exec runs each statement in sql in turn and stops at the first error. The text
    // SQLite allocates for that error is freed before the throw, and when it gives none, fail()
    // takes sqlite3_errmsg instead.
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString text = error ? QString::fromUtf8(error) : QString();
        sqlite3_free(error);
        if (text.isEmpty()) fail();
        throw DbError(text);
    }
}

qint64 SqliteEngine::singleInteger(const QString& sql) {
    Statement stmt(*this, sql);
    // Returns 0 when the query yields no row. A NULL value, such as max() over an empty table,
    // also reads as 0 through sqlite3_column_int64.
    return stmt.step() ? sqlite3_column_int64(stmt.get(), 0) : 0;
}

qint64 SqliteEngine::dataVersion() {
    requireOpen();
    // data_version changes when another connection commits to the file, not for this connection's
    // own writes.
    return singleInteger(QStringLiteral("PRAGMA data_version"));
}

QString SqliteEngine::feedRegister() {
    // The identity is read once per open and cached until findOwnTables clears it.
    if (m_feedRegister.isEmpty()) {
        Statement stmt(*this, QStringLiteral("SELECT register FROM paper_feed LIMIT 1"));
        if (!stmt.step())
            throw DbError(QStringLiteral("The register's change feed has no identity."));
        m_feedRegister = columnValue(stmt.get(), 0).toString();
    }
    return m_feedRegister;
}

QByteArray SqliteEngine::changeMark() {
    if (!hasChangeFeed()) return {};
    const qint64 seq = singleInteger(
        QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'paper_change'"));
    // The mark reads "sqlite/<register> <seq>", where seq is the last id handed out for
    // paper_change and is 0 while none has been. For example, register "abc" at seq 42 gives
    // "sqlite/abc 42".
    return QStringLiteral("sqlite/%1 %2").arg(feedRegister()).arg(seq).toUtf8();
}

TableChanges SqliteEngine::changesSince(const QString& table, const QByteArray& mark) {
    const QString recorded = owntables::recordedName(table);
    // A table the feed does not record, or a file without a feed, gets a default TableChanges.
    if (!hasChangeFeed() || recorded.isEmpty()) return {};
    const QString text = QString::fromUtf8(mark);
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    bool number = false;
    // When no space is found, mid(0) takes the whole text; the space < 0 test below rejects that
    // case anyway.
    const qint64 from = text.mid(space + 1).toLongLong(&number);
    // A mark with another prefix or register comes from a different file or engine, and its
    // numbers cannot be compared.
    if (space < 0 || !number || text.left(space) != QStringLiteral("sqlite/") + feedRegister())
        return {};
    // One writer at a time: the feed's numbers follow the order of the commits. The counter
    // and the rows come from one read transaction.
    const bool own = sqlite3_get_autocommit(m_db);
    if (own) execute(QStringLiteral("BEGIN"));
    TableChanges changes;
    try {
        const qint64 now = singleInteger(
            QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'paper_change'"));
        const qint64 horizon =
            singleInteger(QStringLiteral("SELECT pruned_below FROM paper_feed LIMIT 1"));
        // A mark past the feed's end is of an older copy of the file; one before the horizon
        // asks for changes that were pruned.
        if (from <= now && from + 1 >= horizon) {
            changes.known = true;
            changes.mark = QStringLiteral("sqlite/%1 %2").arg(feedRegister()).arg(now).toUtf8();
            Statement stmt(*this, QStringLiteral("SELECT key, op FROM paper_change "
                                                 "WHERE id > ?1 AND id <= ?2 AND tbl = ?3 "
                                                 "ORDER BY id"));
            sqlite3_bind_int64(stmt.get(), 1, from);
            sqlite3_bind_int64(stmt.get(), 2, now);
            bind(stmt.get(), 3, recorded);
            QVector<QPair<qint64, char>> entries;
            while (stmt.step())
                entries.append({sqlite3_column_int64(stmt.get(), 0),
                                char(sqlite3_column_text(stmt.get(), 1)[0])});
            tallyChanges(changes, entries);
        }
        // Only a read transaction begun here is ended here; a transaction of the caller's is left
        // open.
        if (own) execute(QStringLiteral("COMMIT"));
    } catch (...) {
        if (own) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return changes;
}

template <typename Fn>
auto SqliteEngine::recorded(Fn write) {
    // Without a history table the write runs alone. Otherwise max(id) is taken before it, reading
    // 0 on an empty table, and afterwards every history row above that id that still has no
    // desktop_user is given m_user.
    if (!m_hasHistory) return write();
    // Outside a transaction of the caller's, the write takes the lock at once (a deferred one
    // could not wait for another writer once it has read).
    const bool own = sqlite3_get_autocommit(m_db);
    // Under a WriteLock the transaction is already open, so own is false here and the lock's
    // commit ends it.
    if (own) execute(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        const qint64 before = singleInteger(QStringLiteral("SELECT max(id) FROM paper_history"));
        auto result = write();
        Statement who(*this, QStringLiteral("UPDATE paper_history SET desktop_user = ?1 "
                                            "WHERE id > ?2 AND desktop_user IS NULL"));
        bind(who.get(), 1, m_user);
        sqlite3_bind_int64(who.get(), 2, before);
        who.step();
        if (own) execute(QStringLiteral("COMMIT"));
        return result;
    } catch (...) {
        // Only a transaction begun here is rolled back; the error is rethrown unchanged.
        if (own) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteEngine::close() {
    if (m_db) {
        // sqlite3_close_v2 puts off the actual close until any unfinalized statements are
        // finalized. The null m_db then makes requireOpen refuse further calls.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

// sqlite3_db_readonly returns 1 for a read-only connection, such as one on a write-protected file,
// and -1 when there is no "main" database; only 0 means writable.
bool SqliteEngine::canWrite() const { return m_db && sqlite3_db_readonly(m_db, "main") == 0; }

// The tests run in order, and the first match decides the kind. "VARCHAR(50)" gives Text of width
// 50, and plain "CHAR" gives width 255. "INTEGER" on a primary key gives AutoKey, while "BIGINT"
// gives Integer, and "DATETIME" gives DateTime. An empty declared type gives Binary, and anything
// matching none, such as "REAL", stays Unknown.
ColumnInfo SqliteEngine::kindOf(const QString& name, const QString& declaredType, bool primaryKey) {
    static const QRegularExpression width(QStringLiteral("\\(\\s*(\\d+)"));
    const QString type = declaredType.trimmed().toUpper();
    ColumnInfo info{name, ColumnKind::Unknown, 0};
    if (primaryKey && type == QLatin1String("INTEGER")) {
        info.kind = ColumnKind::AutoKey;
    } else if (type.contains(QLatin1String("CHAR"))) {
        info.kind = ColumnKind::Text;
        const auto match = width.match(type);
        info.width = match.hasMatch() ? match.captured(1).toInt() : 255;
    } else if (type.contains(QLatin1String("INT"))) {
        info.kind = ColumnKind::Integer;
    } else if (type.contains(QLatin1String("TEXT")) || type.contains(QLatin1String("MEMO")) ||
               type.contains(QLatin1String("CLOB"))) {
        info.kind = ColumnKind::Memo;
    } else if (type.contains(QLatin1String("DATE")) || type.contains(QLatin1String("TIME"))) {
        info.kind = ColumnKind::DateTime;
    } else if (type.contains(QLatin1String("BLOB")) || type.isEmpty()) {
        info.kind = ColumnKind::Binary;
    }
    return info;
}

QVector<ColumnInfo> SqliteEngine::describe(const QString& table) {
    requireOpen();
    Statement stmt(*this, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?1)"));
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(stmt.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    QVector<ColumnInfo> columns;
    while (stmt.step()) {
        columns.append(kindOf(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0))),
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 1))),
            sqlite3_column_int(stmt.get(), 2) == 1));
    }
    // An empty result is reported as a missing table; schema::check catches this error to list the
    // table as missing.
    if (columns.isEmpty())
        throw DbError(QStringLiteral("The table '%1' does not exist in the database.").arg(table),
                      QStringLiteral("資料庫中沒有資料表「%1」。").arg(table));
    return columns;
}

static QString columnList(const QStringList& columns) {
    QStringList parts;
    parts.reserve(columns.size());
    // Each name is passed through quoted() and the results are joined with ", ".
    for (const QString& c : columns) parts << SqliteEngine::quoted(c);
    return parts.join(QLatin1String(", "));
}

QVariant SqliteEngine::columnValue(sqlite3_stmt* stmt, int index) {
    switch (sqlite3_column_type(stmt, index)) {
        case SQLITE_INTEGER:
            return QVariant(qint64(sqlite3_column_int64(stmt, index)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(stmt, index));
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
            // The text is decoded with its byte length rather than up to the first NUL byte.
            return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt, index)));
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, index));
            return QVariant(QByteArray(data, sqlite3_column_bytes(stmt, index)));
        }
        default:
            // A NULL becomes an invalid QVariant, which bind turns back into NULL.
            return QVariant();
    }
}

void SqliteEngine::bind(sqlite3_stmt* stmt, int index, const QVariant& value) {
    QByteArray bytes;
    const auto isoDate = [](const QDateTime& when) { return when.toString(Qt::ISODate).toUtf8(); };
    // The buffer is local and gone once bind returns, so SQLite must copy it. Dates are bound as
    // ISO 8601 text.
    if (bindValue(stmt, index, value, bytes, BoundBytes::Copied, isoDate) != SQLITE_OK) fail();
}

RowStore SqliteEngine::query(const QString& sql, const Row& values) {
    requireOpen();
    // $n is written as ?n here: the same text serves both engines.
    static const QRegularExpression dollar(QStringLiteral("\\$(\\d+)"));
    // For example, "WHERE a = $1 AND b = $2" becomes "WHERE a = ?1 AND b = ?2".
    Statement stmt(*this, QString(sql).replace(dollar, QStringLiteral("?\\1")));
    // The values bind in order to ?1 through ?n; any parameter left unbound reads as NULL in
    // SQLite.
    for (int i = 0; i < values.size(); ++i) bind(stmt.get(), i + 1, values.at(i));
    sqlite3_stmt* s = stmt.get();
    const int n = sqlite3_column_count(s);
    RowStore rows(n);
    while (stmt.step()) {
        rows.beginRow();
        for (int i = 0; i < n; ++i) putColumn(rows, s, i);
    }
    return rows;
}

RowStore SqliteEngine::readAll(const QString& table, const QStringList& columns) {
    RowStore rows;
    readAllInto(table, columns, rows);
    return rows;
}

void SqliteEngine::readAllInto(const QString& table, const QStringList& columns, RowStore& rows) {
    requireOpen();
    Statement stmt(
        *this,
        QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(columnList(columns), quoted(table)));
    const int n = int(columns.size());
    // Rows come in rowid order; clear(n) resets the store to n columns.
    rows.clear(n);
    qint64 expected = 0;
    {
        // The largest key is a cheap upper bound of the row count: no regrowth while reading.
        Statement size(*this, QStringLiteral("SELECT max(rowid) FROM %1").arg(quoted(table)));
        if (size.step())
            expected = std::min<qint64>(sqlite3_column_int64(size.get(), 0), 50'000'000);
        rows.reserveRows(int(expected));
    }
    // A store that kept the memory of a previous read is sized by it already.
    const bool sized = rows.capacityBytes() > 0;
    sqlite3_stmt* s = stmt.get();
    while (stmt.step()) {
        // Once a sample of rows is in, size the buffer for the whole table.
        if (rows.beginRow() == 256 && expected > 512 && !sized)
            rows.reserveBytes(qsizetype(double(rows.byteCount()) / 256.0 * double(expected) * 1.1));
        for (int i = 0; i < n; ++i) putColumn(rows, s, i);
    }
}

QVector<Row> SqliteEngine::readRows(const QString& table, const QStringList& columns,
                                    const QString& keyColumn, const QVector<qint64>& keys) {
    requireOpen();
    // One statement a key keeps the SQL text fixed whatever the number of keys.
    Statement stmt(*this, QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 = ?1")
                              .arg(quoted(keyColumn), columnList(columns), quoted(table)));
    QVector<Row> rows;
    const int n = int(columns.size()) + 1;
    // Rows are appended in the order of keys, each starting with its key column. A key with no row
    // adds nothing, and a repeated key adds its rows again.
    for (qint64 key : keys) {
        // The reset lets the same prepared statement run again with the next key bound.
        sqlite3_reset(stmt.get());
        sqlite3_bind_int64(stmt.get(), 1, key);
        while (stmt.step()) {
            Row row;
            row.reserve(n);
            for (int i = 0; i < n; ++i) row.append(columnValue(stmt.get(), i));
            rows.append(std::move(row));
        }
    }
    return rows;
}

void SqliteEngine::failMissing(const QStringList& columns, const Row& values,
                               const QVector<Reference>& checks) {
    for (const Reference& ref : checks) {
        const qsizetype at = columns.indexOf(ref.column);
        // A reference whose column is not posted, or is posted as null, is skipped, so an optional
        // reference left empty passes. The first parent row found missing throws that reference's
        // message.
        if (at < 0 || !values.at(at).isValid() || values.at(at).isNull()) continue;
        Statement stmt(*this, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?1")
                                  .arg(quoted(ref.parent), quoted(ref.parentKey)));
        bind(stmt.get(), 1, values.at(at));
        if (!stmt.step()) throw DbError(ref.missing);
    }
}

qint64 SqliteEngine::insert(const QString& table, const QStringList& columns, const Row& values,
                            const QVector<Reference>& checks) {
    requireOpen();
    QString sql;
    // The checks become conditions appended after "WHERE 1", so a failing check makes the INSERT
    // ... SELECT insert nothing rather than raise an error.
    const QString conditions = sql::checkConditions(sql::sqlite, columns, checks);
    if (columns.isEmpty()) {
        sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(table));
    } else {
        QStringList marks;
        for (int i = 1; i <= columns.size(); ++i) marks << QStringLiteral("?%1").arg(i);
        // One statement: a delete of a row referred to cannot come between check and insert.
        if (conditions.isEmpty())
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quoted(table), columnList(columns), marks.join(QLatin1String(", ")));
        else
            sql = QStringLiteral("INSERT INTO %1 (%2) SELECT %3 WHERE 1%4")
                      .arg(quoted(table), columnList(columns), marks.join(QLatin1String(", ")),
                           conditions);
    }
    // The lock is taken only when there is a check to run before writing.
    WriteLock lock(*this, !conditions.isEmpty());
    Statement stmt(*this, sql);
    for (int i = 0; i < values.size(); ++i) bind(stmt.get(), i + 1, values.at(i));
    // The write is counted before the statement runs, so a write that then fails still moves
    // writeMark.
    wrote(table);
    const qint64 key = recorded([&] {
        stmt.step();
        // No row inserted despite conditions means some parent is missing, and failMissing names
        // which one. If every parent it looks up is present, the first reference's message is
        // thrown instead.
        if (!conditions.isEmpty() && sqlite3_changes(m_db) == 0) {
            failMissing(columns, values, checks);
            throw DbError(checks.constFirst().missing);
        }
        // The new rowid is returned as the key, since a column declared INTEGER PRIMARY KEY is the
        // rowid.
        return qint64(sqlite3_last_insert_rowid(m_db));
    });
    // Committing after recorded() keeps the history stamp in the same transaction as the insert.
    lock.commit();
    return key;
}

bool SqliteEngine::update(const QString& table, const QString& keyColumn, qint64 key,
                          const QStringList& columns, const Row& values, const Row& originals,
                          const QVector<Reference>& checks) {
    requireOpen();
    // With nothing to set, it reports success without touching the database.
    if (columns.isEmpty()) return true;
    const QString conditions = sql::checkConditions(sql::sqlite, columns, checks);
    WriteLock lock(*this, !conditions.isEmpty());
    Statement stmt(*this, sql::updateStatement(sql::sqlite, table, keyColumn, columns,
                                               !originals.isEmpty(), conditions));
    // The parameters are laid out as values, then key, then originals. With 2 columns and 2
    // originals, that is ?1 and ?2, the key at ?3, and ?4 and ?5.
    const int keyIndex = int(columns.size()) + 1;
    for (int i = 0; i < values.size(); ++i) bind(stmt.get(), i + 1, values.at(i));
    sqlite3_bind_int64(stmt.get(), keyIndex, key);
    for (int i = 0; i < originals.size(); ++i) bind(stmt.get(), keyIndex + 1 + i, originals.at(i));
    wrote(table);
    const bool stored = recorded([&] {
        stmt.step();
        const bool changed = sqlite3_changes(m_db) > 0;
        // When nothing changed under checks, failMissing throws if a parent row is gone; otherwise
        // false is returned.
        if (!changed && !conditions.isEmpty()) failMissing(columns, values, checks);
        return changed;
    });
    lock.commit();
    return stored;
}

void SqliteEngine::begin() {
    requireOpen();
    // begin, commit and rollback each bump m_transactions, which writeMark adds to every table's
    // count, so any transaction event changes all marks.
    ++m_transactions;
    Statement(*this, QStringLiteral("BEGIN IMMEDIATE")).step();
}

void SqliteEngine::commit() {
    requireOpen();
    ++m_transactions;
    Statement(*this, QStringLiteral("COMMIT")).step();
}

void SqliteEngine::rollback() {
    ++m_transactions;
    // This needs no open database and issues ROLLBACK only while a transaction is open, so it can
    // be called from cleanup paths.
    if (m_db && !sqlite3_get_autocommit(m_db)) Statement(*this, QStringLiteral("ROLLBACK")).step();
}

QVector<qint64> SqliteEngine::referringCounts(const QVector<Reference>& referrers, qint64 key) {
    // One count per referrer, in the same order, as deleteRefusal expects.
    QVector<qint64> counts;
    for (const Reference& ref : referrers) {
        Statement stmt(*this, QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?1")
                                  .arg(quoted(ref.table), quoted(ref.column)));
        sqlite3_bind_int64(stmt.get(), 1, key);
        counts << (stmt.step() ? sqlite3_column_int64(stmt.get(), 0) : 0);
    }
    return counts;
}

QVector<qint64> SqliteEngine::remove(const QString& table, const QString& keyColumn, qint64 key,
                                     const QVector<Reference>& referrers) {
    requireOpen();
    // One statement: an insert of a referring row cannot come between the check and the delete.
    QString sql =
        QStringLiteral("DELETE FROM %1 WHERE %2 = ?1").arg(quoted(table), quoted(keyColumn));
    // Every NOT EXISTS clause reuses ?1. For dep key 3 with referrers cat.depid and file.depid,
    // the delete happens only if neither table holds depid 3.
    for (const Reference& ref : referrers)
        sql += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM %1 WHERE %2 = ?1)")
                   .arg(quoted(ref.table), quoted(ref.column));
    // Under the write lock nothing changes between the delete and the counts: no row deleted
    // and nothing naming it means it was gone already.
    WriteLock lock(*this, !referrers.isEmpty());
    Statement stmt(*this, sql);
    sqlite3_bind_int64(stmt.get(), 1, key);
    wrote(table);
    const bool deleted = recorded([&] {
        stmt.step();
        // Without referrers a delete counts as done even when no row matched.
        return referrers.isEmpty() || sqlite3_changes(m_db) > 0;
    });
    const QVector<qint64> counts =
        deleted ? QVector<qint64>(referrers.size()) : referringCounts(referrers, key);
    lock.commit();
    return counts;
}

// Keys are lowercased so that table names differing only in case share one count.
void SqliteEngine::wrote(const QString& table) { ++m_writes[table.toLower()]; }

std::optional<WriteMark> SqliteEngine::writeMark(const QString& table) {
    if (!m_db) return std::nullopt;
    Statement version(*this, QStringLiteral("PRAGMA data_version"));
    if (!version.step()) return std::nullopt;
    return WriteMark{m_session, sqlite3_column_int64(version.get(), 0),
                     m_writes.value(table.toLower()) + m_transactions};
}

}  // namespace paper
