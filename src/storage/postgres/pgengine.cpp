/*
 * Connects the program to a PostgreSQL server through libpq and carries out its reads, writes and
 * change tracking. open makes the connection within one deadline, stamps the session with the
 * desktop user, and learns whether it may write and which own tables exist; every later call needs
 * that open connection. Statements go through run, which prepares repeated SQL once per session
 * and binds values built by Params, or through execute and the read methods, whose results decode
 * turns into a RowStore. Table descriptions and prepared statement names are cached until close,
 * and fail turns every server error into a DbError, closing the session when the connection is
 * lost.
 */
#include "storage/postgres/pgengine.h"

#include <libpq-fe.h>
#include <poll.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QtEndian>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>

#include "storage/dberror.h"
#include "storage/owntables.h"
#include "storage/postgres/pgurl.h"

namespace paper {

namespace {

// Type oids of pg_catalog.pg_type that the program reads.
enum Oid : unsigned {
    BoolOid = 16,
    ByteaOid = 17,
    NameOid = 19,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    TextOid = 25,
    Float4Oid = 700,
    Float8Oid = 701,
    BpcharOid = 1042,
    VarcharOid = 1043,
    DateOid = 1082,
    TimestampOid = 1114,
    TimestamptzOid = 1184,
};

// Types read in the binary format; any other column is read as its text.
bool readsBinary(unsigned oid) {
    // The list matches the binary cases decode handles; selectList casts any other column to text,
    // so a binary result never holds a format that decode cannot read.
    switch (oid) {
        case BoolOid:
        case ByteaOid:
        case NameOid:
        case Int8Oid:
        case Int2Oid:
        case Int4Oid:
        case TextOid:
        case Float4Oid:
        case Float8Oid:
        case BpcharOid:
        case VarcharOid:
        case DateOid:
        case TimestampOid:
        case TimestamptzOid:
            return true;
        default:
            return false;
    }
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(qint64 z, int& y, unsigned& m, unsigned& d) {
    // Worked example: z = 0 gives era 4, day of era 135080, year of era 369 and day of year 306,
    // counted from March; mp = 10 then gives day 1 and month 1. Because the computed year starts
    // in March, January adds one: y = 369 + 1600 + 1 = 1970, so the result is 1970-01-01.
    z += 719468;
    // Floors the division for negative day counts, so dates before the shifted origin fall into an
    // earlier era instead of being rounded toward zero.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int(qint64(yoe) + era * 400 + (m <= 2 ? 1 : 0));
}

constexpr qint64 kDaysTo2000 = 10957;  // 1970-01-01 to 2000-01-01
constexpr qint64 kMicrosPerDay = 86400LL * 1000000LL;

// A timestamp as the text the other engine keeps: yyyy-MM-ddTHH:mm:ss[.ffffff].
int formatTimestamp(qint64 micros, char* out) {
    // The extreme int64 values are how the server sends infinite timestamps; they are written as
    // words rather than as dates.
    if (micros == std::numeric_limits<qint64>::max()) return std::snprintf(out, 32, "infinity");
    if (micros == std::numeric_limits<qint64>::min()) return std::snprintf(out, 32, "-infinity");
    // micros counts from 2000-01-01, the server's binary epoch, which is why kDaysTo2000 is added
    // below. Division truncates toward zero, so a negative remainder borrows a day: micros = -1
    // gives days 0 and rest -1, then days -1 and rest 86399999999, which prints as
    // 1999-12-31T23:59:59.999999.
    qint64 days = micros / kMicrosPerDay;
    qint64 rest = micros % kMicrosPerDay;
    if (rest < 0) {
        rest += kMicrosPerDay;
        --days;
    }
    int y;
    unsigned m, d;
    civilFromDays(days + kDaysTo2000, y, m, d);
    const qint64 secs = rest / 1000000, frac = rest % 1000000;
    int n = std::snprintf(out, 40, "%04d-%02u-%02uT%02d:%02d:%02d", y, m, d, int(secs / 3600),
                          int(secs / 60 % 60), int(secs % 60));
    // Trailing zeros of the fraction are dropped, and a whole second has no fraction at all: frac
    // 500000 prints .500000 and n is cut back to .5. The returned length decides what the caller
    // keeps.
    if (frac) {
        n += std::snprintf(out + n, 16, ".%06d", int(frac));
        while (out[n - 1] == '0') --n;
    }
    return n;
}

// Binary dates count days from 2000-01-01, as timestamps do; the text has no time part.
int formatDate(qint32 days, char* out) {
    int y;
    unsigned m, d;
    civilFromDays(qint64(days) + kDaysTo2000, y, m, d);
    return std::snprintf(out, 32, "%04d-%02u-%02u", y, m, d);
}

}  // namespace

// The values of one statement, as libpq takes them: text, or raw bytes for binary data.
class PgEngine::Params {
public:
    Params() = default;
    // Every value goes in with type 0, so the server infers each one from its place in the
    // statement.
    explicit Params(const Row& values) {
        for (const QVariant& v : values) add(v);
    }
    // type: the parameter's type oid, or 0 to let the server infer it.
    void add(const QVariant& v, unsigned type = 0) {
        // The four lists grow in step, one entry per parameter, so index i describes $i+1 in each
        // of them.
        m_types.append(type);
        // An invalid QVariant is sent as SQL NULL, like a null one; the empty data and the text
        // format only keep the lists aligned.
        if (!v.isValid() || v.isNull()) {
            m_data.append(QByteArray());
            m_null.append(true);
            m_formats.append(0);
            return;
        }
        int format = 0;
        QByteArray bytes;
        switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::Bool:
                // Integers and booleans go as decimal text, so true becomes "1"; the server reads
                // that text as the parameter's type.
                bytes = QByteArray::number(v.toLongLong());
                break;
            case QMetaType::Double:
                // Seventeen significant digits let any double read back as the same value.
                bytes = QByteArray::number(v.toDouble(), 'g', 17);
                break;
            case QMetaType::QByteArray:
                bytes = v.toByteArray();
                // Byte arrays are sent raw in the binary format, so bytea needs no escaping and
                // may hold zero bytes.
                format = 1;
                break;
            case QMetaType::QDateTime:
                // ISO text with milliseconds, which the server parses into the parameter's date or
                // timestamp type.
                bytes = v.toDateTime().toString(Qt::ISODateWithMs).toUtf8();
                break;
            default:
                bytes = v.toString().toUtf8();
                // libpq would end the text at the NUL and store the rest cut off.
                if (bytes.contains('\0'))
                    throw DbError(QStringLiteral("A text holding a NUL character cannot be stored"),
                                  QStringLiteral("文字含有 NUL 字元（代碼 0），無法存入。"));
                break;
        }
        m_data.append(bytes);
        m_null.append(false);
        m_formats.append(format);
    }
    int count() const { return int(m_data.size()); }
    // Pointers into the values; valid while this object lives unchanged.
    void fill(std::vector<const char*>& values, std::vector<int>& lengths) const {
        values.resize(size_t(count()));
        lengths.resize(size_t(count()));
        for (int i = 0; i < count(); ++i) {
            // A null pointer is how libpq marks a NULL value; libpq reads lengths only for binary
            // parameters, but every slot is filled.
            values[size_t(i)] = m_null.at(i) ? nullptr : m_data.at(i).constData();
            lengths[size_t(i)] = int(m_data.at(i).size());
        }
    }
    const int* formats() const { return m_formats.constData(); }
    const unsigned* types() const { return m_types.constData(); }

private:
    QList<unsigned> m_types;
    QList<QByteArray> m_data;
    QList<bool> m_null;
    QList<int> m_formats;
};

// Owns one result; cleared on every way out.
class PgEngine::Result {
public:
    // Takes ownership of r; a default Result holds no result.
    explicit Result(PGresult* r = nullptr) : m_r(r) {}
    ~Result() { PQclear(m_r); }
    Result(Result&& other) noexcept : m_r(std::exchange(other.m_r, nullptr)) {}
    // Swapping rather than freeing hands the old result to the moved-from object, whose destructor
    // clears it when that temporary ends, as in result = Result(...) in run.
    Result& operator=(Result&& other) noexcept {
        std::swap(m_r, other.m_r);
        return *this;
    }
    PGresult* get() const { return m_r; }

private:
    PGresult* m_r;
};

PgEngine::PgEngine() = default;

PgEngine::~PgEngine() { close(); }

void PgEngine::open(const QString& url) {
    // Any earlier connection is dropped first, so open also serves to reconnect, and the caches
    // start empty.
    close();
    // pgurl::refusal vets the URL before anything is sent; its text becomes the error unchanged.
    const QString refused = pgurl::refusal(url);
    if (!refused.isEmpty()) throw DbError(refused);
    const QByteArray dbname = url.toUtf8();
    // Keywords before the URL may be overridden by it; the encoding after it may not.
    const QByteArray timeout = QByteArray::number((kConnectTimeoutMs + 999) / 1000);
    const char* const keywords[] = {"connect_timeout", "fallback_application_name", "dbname",
                                    "client_encoding", nullptr};
    const char* const values[] = {timeout.constData(), "paper", dbname.constData(), "UTF8",
                                  nullptr};
    // The final 1 lets dbname carry a whole connection URL whose settings expand in keyword order,
    // which is why the arrays are ordered as they are. The connection starts without blocking, so
    // the loop below controls the wait.
    PGconn* conn = PQconnectStartParams(keywords, values, 1);
    if (!conn)
        throw DbError(QStringLiteral("Out of memory while connecting to the database server"));
    // One deadline for the whole attempt, however many addresses the host name has.
    const auto failed = [&](const QString& text) {
        PQfinish(conn);
        throw DbError(pgurl::scrub(text, url));
    };
    QDeadlineTimer deadline(kConnectTimeoutMs);
    // libpq's nonblocking connect starts as if polling had asked to write.
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (PQstatus(conn) != CONNECTION_BAD && polling != PGRES_POLLING_OK &&
           polling != PGRES_POLLING_FAILED) {
        pollfd wait{PQsocket(conn), short(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        // Without a socket the wait is skipped and PQconnectPoll reports instead. poll's timeout
        // is what remains of the shared deadline, so each address tried shortens the time left for
        // the next.
        const int ready = wait.fd < 0 ? 1 : ::poll(&wait, 1, int(deadline.remainingTime()));
        if (ready == 0 || deadline.hasExpired())
            failed(QStringLiteral("The database server did not answer within %1 seconds.")
                       .arg(kConnectTimeoutMs / 1000));
        // A signal that interrupts poll is not an error; polling goes on with the next step.
        if (ready < 0 && errno != EINTR) failed(QString::fromLocal8Bit(std::strerror(errno)));
        polling = PQconnectPoll(conn);
    }
    // failed closes the half-made connection and passes libpq's message through pgurl::scrub with
    // the URL before throwing.
    if (PQstatus(conn) != CONNECTION_OK) failed(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
    // Notices (such as "table does not exist, skipping") are not the program's output.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    // The connection is stored before the queries below, which need it open through requireOpen;
    // m_opens counts successful connections.
    m_conn = conn;
    ++m_opens;
    m_url = url;
    // The history's triggers record who changed what from the session's setting.
    const RowStore mode =
        execute(QStringLiteral("SELECT pg_is_in_recovery() OR "
                               "current_setting('default_transaction_read_only') = 'on', "
                               "set_config('paper.user', $1, false)"),
                {owntables::desktopUserName()});
    // The session is writable only when the server is neither in recovery nor defaulting to
    // read-only transactions. set_config with false keeps paper.user for the whole session, not
    // one transaction.
    m_canWrite = mode.rowCount() == 1 && mode.integer(0, 0) == 0;
    // Runs on every open, because a new connection may reach a register whose own tables differ.
    findOwnTables();
}

void PgEngine::findOwnTables() {
    // The names are quoted so that to_regclass resolves them exactly as written. The feed counts
    // only when both of its tables exist; the history is judged separately.
    const RowStore own = execute(
        QStringLiteral("SELECT to_regclass($1) IS NOT NULL AND to_regclass($2) IS NOT NULL"),
        {quoted(owntables::kFeed), quoted(owntables::kChange)});
    m_hasFeed = own.rowCount() == 1 && own.integer(0, 0) != 0;
    const RowStore history = execute(QStringLiteral("SELECT to_regclass($1) IS NOT NULL"),
                                     {quoted(owntables::kHistory)});
    m_hasHistory = history.rowCount() == 1 && history.integer(0, 0) != 0;
    // The identity is read afresh on next use, since this connection may be to another database.
    m_feedIdentity.clear();
}

QString PgEngine::feedIdentity() {
    // Cached for the connection; findOwnTables clears it.
    if (!m_feedIdentity.isEmpty()) return m_feedIdentity;
    // A restored copy of the register is another database or another server: its marks
    // must not be taken for this one's. The server's identity is read where the role may.
    const RowStore id = execute(QStringLiteral(
        "SELECT (SELECT register::text FROM paper_feed LIMIT 1), "
        "(SELECT oid FROM pg_database WHERE datname = current_database())::text, "
        "CASE WHEN has_function_privilege('pg_control_system()', 'EXECUTE') "
        "THEN (SELECT system_identifier::text FROM pg_control_system()) ELSE '-' END"));
    // A NULL first column means paper_feed has no row. The other two parts always come back, the
    // last as '-' when the role may not call pg_control_system, giving pg/<register>/<database
    // oid>/-.
    if (id.rowCount() != 1 || id.isNull(0, 0))
        throw DbError(QStringLiteral("The register's change feed has no identity."));
    m_feedIdentity =
        QStringLiteral("pg/%1/%2/%3")
            .arg(id.value(0, 0).toString(), id.value(0, 1).toString(), id.value(0, 2).toString());
    return m_feedIdentity;
}

QString PgEngine::placeForCopies() const {
    if (!m_conn) return {};
    // The feed's marks tell the register, database and server apart; this tells which one the
    // desktop meant, as it names it.
    return QStringLiteral("postgresql %1 %2")
        .arg(pgurl::withoutPassword(m_url), pgurl::user(m_url));
}

QByteArray PgEngine::changeMark() {
    // Without the feed there is no mark, and changesSince answers nothing for an empty mark. A
    // mark is the identity, a space, then the server's current snapshot text, which changesSince
    // splits apart again.
    if (!hasChangeFeed()) return {};
    const QString identity = feedIdentity();
    const RowStore now = execute(QStringLiteral("SELECT pg_current_snapshot()::text"));
    return (identity + QLatin1Char(' ') + now.value(0, 0).toString()).toUtf8();
}

TableChanges PgEngine::changesSince(const QString& name, const QByteArray& mark) {
    const QString recorded = owntables::recordedName(name);
    // Tables outside the four, and registers without a feed, get a default TableChanges; only a
    // result with known set carries news.
    if (!hasChangeFeed() || recorded.isEmpty()) return {};
    const QString text = QString::fromUtf8(mark);
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    // A malformed mark, or one made on another register, database or server, is refused the same
    // way instead of being compared by snapshot.
    if (space < 0 || text.left(space) != feedIdentity()) return {};
    const QString snapshot = text.mid(space + 1);
    // A transaction's changes are reported once it has finished by the reader's current
    // snapshot and had not by the mark's, whenever it started: one that began before the mark
    // and commits after it is never missed.
    const RowStore found = execute(
        QStringLiteral(
            "SELECT 0::int8, pg_current_snapshot()::text, "
            "((SELECT pruned_below FROM paper_feed LIMIT 1) <= pg_snapshot_xmin($2::pg_snapshot) "
            "AND pg_snapshot_xmax($2::pg_snapshot) <= pg_snapshot_xmax(pg_current_snapshot()))"
            "::int, NULL::int8 "
            "UNION ALL SELECT id, op, NULL, key FROM paper_change "
            "WHERE tbl = $1 AND xid >= pg_snapshot_xmin($2::pg_snapshot) "
            "AND NOT pg_visible_in_snapshot(xid, $2::pg_snapshot) ORDER BY 1"),
        {recorded, snapshot});
    // Row 0 is read as the header: column 1 holds the current snapshot, and column 2 is 0 when the
    // feed was pruned above the mark's xmin or when the mark's snapshot reaches beyond the current
    // one. In either case nothing is reported as known, so a partial list is never taken for the
    // whole.
    if (found.rowCount() == 0 || found.integer(0, 2) == 0) return {};
    TableChanges changes;
    changes.known = true;
    // The new mark keeps the identity and takes the snapshot from this same query, so the next
    // call starts where these rows end.
    changes.mark = (feedIdentity() + QLatin1Char(' ') + found.value(0, 1).toString()).toUtf8();
    QVector<QPair<qint64, char>> entries;
    entries.reserve(found.rowCount() - 1);
    for (int r = 1; r < found.rowCount(); ++r)
        entries.append({found.integer(r, 3), found.value(r, 1).toString().at(0).toLatin1()});
    tallyChanges(changes, entries);
    return changes;
}

int PgEngine::listen() {
    // The channel name is quoted like an identifier. The returned socket becomes readable when a
    // notification arrives, and takeNotifications then collects it.
    execute(QStringLiteral("LISTEN ") + quoted(owntables::kChannel));
    return PQsocket(m_conn);
}

QStringList PgEngine::takeNotifications() {
    requireOpen();
    // Reads whatever the socket holds without blocking; a failure goes to fail with no result, so
    // a dropped connection ends the session. Payloads are listed in arrival order, one entry per
    // notification.
    if (!PQconsumeInput(m_conn)) fail(nullptr);
    QStringList tables;
    while (PGnotify* n = PQnotifies(m_conn)) {
        tables << QString::fromUtf8(n->extra);
        PQfreemem(n);
    }
    return tables;
}

bool PgEngine::stillConnected() {
    // A server that went away while the program was idle has closed the connection and said
    // so; reading what it sent tells without sending anything. Inside a transaction the
    // connection is never given up here: what was sent in it would be lost.
    if (!m_conn) return false;
    if (m_inTransaction) return true;
    // Whatever arrived while idle is read; the end of the connection shows after the server's
    // last message, so reading goes on while there is more.
    for (int i = 0; i < 4 && PQstatus(m_conn) == CONNECTION_OK; ++i) {
        pollfd arrived{PQsocket(m_conn), POLLIN, 0};
        if (::poll(&arrived, 1, 0) <= 0) break;
        if (PQconsumeInput(m_conn) == 0) break;
    }
    return PQstatus(m_conn) == CONNECTION_OK;
}

void PgEngine::close() {
    // Prepared statements and cached table shapes belong to the session and are dropped with it;
    // the transaction flag is reset because the server ends any open transaction with the session.
    if (m_conn) PQfinish(m_conn);
    m_conn = nullptr;
    m_inTransaction = false;
    m_tables.clear();
    m_prepared.clear();
}

void PgEngine::requireOpen() const {
    if (!m_conn) throw DbError(QStringLiteral("The database is not open"));
}

void PgEngine::fail(pg_result* result) {
    QString text;
    // The primary message and its detail come from the result; with no result, or no text in it,
    // libpq's connection-wide message is used instead.
    if (result) {
        if (const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY))
            text = QString::fromUtf8(primary);
        if (const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL))
            text += QLatin1Char(' ') + QString::fromUtf8(detail);
    }
    if (text.isEmpty() && m_conn) text = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    // Whitespace is folded to one line, and pgurl::scrub filters the text against the URL.
    text = pgurl::scrub(text.simplified(), m_url);
    // Class 08 (connection exception) and 57P01..57P03 (the server shut down or is starting
    // up) end the session even while libpq still counts the connection as good.
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QByteArray code(state ? state : "");
    const bool sessionOver =
        code.startsWith("08") || code == "57P01" || code == "57P02" || code == "57P03";
    // A BAD status covers a connection lost without any result, as when takeNotifications fails.
    // close runs before the throw and leaves m_conn null; fail throws on every path.
    if (m_conn && (PQstatus(m_conn) == CONNECTION_BAD || sessionOver)) {
        close();
        throw DbError(QStringLiteral("The connection to the database server was lost (%1). The "
                                     "next operation connects again.")
                          .arg(text),
                      text)
            .lostConnection();
    }
    throw DbError(text);
}

PgEngine::Result PgEngine::run(const QString& sql, const Params& params, bool prepared) {
    requireOpen();
    std::vector<const char*> values;
    std::vector<int> lengths;
    // values and lengths point into params, which the caller keeps alive for the call.
    params.fill(values, lengths);
    const QByteArray text = sql.toUtf8();
    Result result;
    if (prepared) {
        // Statements are prepared once per session and keyed by their exact text. The name's
        // number grows with the cache, so paper_1, paper_2 and the rest stay distinct until close
        // empties it.
        auto it = m_prepared.constFind(sql);
        if (it == m_prepared.cend()) {
            const QByteArray name = "paper_" + QByteArray::number(m_prepared.size() + 1);
            Result made(PQprepare(m_conn, name.constData(), text.constData(), params.count(),
                                  params.types()));
            if (PQresultStatus(made.get()) != PGRES_COMMAND_OK) fail(made.get());
            it = m_prepared.insert(sql, name);
        }
        // The final 0 asks for results in text format, which decode reads with its text branch.
        result = Result(PQexecPrepared(m_conn, it->constData(), params.count(), values.data(),
                                       lengths.data(), params.formats(), 0));
    } else {
        result = Result(PQexecParams(m_conn, text.constData(), params.count(), params.types(),
                                     values.data(), lengths.data(), params.formats(), 0));
    }
    const ExecStatusType status = PQresultStatus(result.get());
    // fail throws, so a returned Result always holds a successful command or rows.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(result.get());
    return result;
}

void PgEngine::decode(pg_result* res, RowStore& rows, int firstColumn) {
    const int n = PQntuples(res);
    const int cols = PQnfields(res);
    // Type and format are looked up once per column instead of once per value.
    std::vector<unsigned> types(static_cast<size_t>(cols));
    std::vector<bool> binary(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c) {
        types[size_t(c)] = PQftype(res, c);
        binary[size_t(c)] = PQfformat(res, c) == 1;
    }
    rows.reserveRows(n);
    char buffer[48];
    for (int r = 0; r < n; ++r) {
        // Once a sample of rows is in, size the text buffer for the whole result.
        if (rows.beginRow() == 256 && n > 512)
            rows.reserveBytes(qsizetype(double(rows.byteCount()) / 256.0 * double(n) * 1.1));
        // Columns before firstColumn are not stored.
        for (int c = firstColumn; c < cols; ++c) {
            if (PQgetisnull(res, r, c)) {
                rows.putNull();
                continue;
            }
            const char* v = PQgetvalue(res, r, c);
            const int len = PQgetlength(res, r, c);
            const unsigned type = types[size_t(c)];
            if (binary[size_t(c)]) {
                switch (type) {
                    case Int4Oid:
                        // Binary values arrive in network byte order at the type's exact width, so
                        // each is read big-endian at that width.
                        rows.putInteger(qFromBigEndian<qint32>(v));
                        break;
                    case Int8Oid:
                        rows.putInteger(qFromBigEndian<qint64>(v));
                        break;
                    case Int2Oid:
                        rows.putInteger(qFromBigEndian<qint16>(v));
                        break;
                    case BoolOid:
                        rows.putInteger(v[0] ? 1 : 0);
                        break;
                    case Float8Oid:
                        // Floating values are the IEEE bits of the number, reinterpreted after the
                        // byte swap.
                        rows.putReal(std::bit_cast<double>(qFromBigEndian<quint64>(v)));
                        break;
                    case Float4Oid:
                        rows.putReal(std::bit_cast<float>(qFromBigEndian<quint32>(v)));
                        break;
                    case ByteaOid:
                        rows.putBlob(v, len);
                        break;
                    case TimestampOid:
                    case TimestamptzOid:
                        // Timestamps and dates are stored as text, formatted into buffer; putText
                        // receives the length that the formatter reported.
                        rows.putText(buffer, formatTimestamp(qFromBigEndian<qint64>(v), buffer));
                        break;
                    case DateOid:
                        rows.putText(buffer, formatDate(qFromBigEndian<qint32>(v), buffer));
                        break;
                    default:
                        // Text types in binary format are their raw UTF-8 bytes, because the
                        // session's client encoding is UTF8.
                        rows.putText(v, len);
                        break;
                }
                continue;
            }
            switch (type) {
                case Int2Oid:
                case Int4Oid:
                case Int8Oid: {
                    qint64 number = 0;
                    // A value that from_chars cannot parse leaves number at 0.
                    std::from_chars(v, v + len, number);
                    rows.putInteger(number);
                    break;
                }
                case BoolOid:
                    // The text format writes booleans as t or f.
                    rows.putInteger(v[0] == 't' ? 1 : 0);
                    break;
                case ByteaOid: {
                    size_t size = 0;
                    unsigned char* raw =
                        PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &size);
                    rows.putBlob(raw, int(size));
                    PQfreemem(raw);
                    break;
                }
                default:
                    rows.putText(v, len);
                    break;
            }
        }
    }
}

RowStore PgEngine::execute(const QString& sql, const Row& values) {
    requireOpen();
    Result result;
    if (values.isEmpty()) {
        // Without values the text may hold several statements (a schema).
        result = Result(PQexec(m_conn, sql.toUtf8().constData()));
        const ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(result.get());
    } else {
        // With values, the text runs as a single unprepared statement through run.
        result = run(sql, Params(values), false);
    }
    RowStore rows(PQnfields(result.get()));
    decode(result.get(), rows);
    return rows;
}

ColumnInfo PgEngine::kindOf(const QString& name, unsigned typeOid, int typmod, bool identity) {
    ColumnInfo info{name, ColumnKind::Unknown, 0};
    switch (typeOid) {
        case Int2Oid:
        case Int4Oid:
        case Int8Oid:
            // A key filled from an identity or from a nextval default counts as the table's
            // automatic key.
            info.kind = identity ? ColumnKind::AutoKey : ColumnKind::Integer;
            break;
        case VarcharOid:
        case BpcharOid:
            info.kind = ColumnKind::Text;
            // atttypmod of a length-limited varchar or char is the length plus 4, so varchar(50)
            // stores 54 and gives width 50; an unlimited one stores -1 and gets width 0.
            info.width = typmod > 4 ? typmod - 4 : 0;
            break;
        case TextOid:
            info.kind = ColumnKind::Memo;
            break;
        case TimestampOid:
        case TimestamptzOid:
        case DateOid:
            info.kind = ColumnKind::DateTime;
            break;
        case ByteaOid:
            info.kind = ColumnKind::Binary;
            break;
        // Any other type stays Unknown with width 0.
        default:
            break;
    }
    return info;
}

const PgEngine::Table& PgEngine::table(const QString& name) {
    const auto it = m_tables.constFind(name);
    // Descriptions are cached per name until close.
    if (it != m_tables.cend()) return *it;
    const RowStore found = execute(
        QStringLiteral("SELECT a.attname, a.atttypid::int8, a.atttypmod, a.attidentity <> '' OR "
                       "coalesce(pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', false) "
                       "FROM pg_catalog.pg_attribute a LEFT JOIN pg_catalog.pg_attrdef d "
                       "ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                       "WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 AND NOT a.attisdropped "
                       "ORDER BY a.attnum"),
        {quoted(name)});
    // An empty answer, whether no such table exists or the table has no live columns, is reported
    // as a missing table; the quoted name must match exactly.
    if (found.rowCount() == 0)
        throw DbError(QStringLiteral("The table '%1' does not exist in the database.").arg(name),
                      QStringLiteral("資料庫中沒有資料表「%1」。").arg(name));
    Table t;
    for (int r = 0; r < found.rowCount(); ++r) {
        const unsigned oid = unsigned(found.integer(r, 1));
        const ColumnInfo info = kindOf(found.value(r, 0).toString(), oid, int(found.integer(r, 2)),
                                       found.integer(r, 3) != 0);
        t.columns.append(info);
        t.types.append(oid);
        // The first automatic key in column order becomes the table's key.
        if (info.kind == ColumnKind::AutoKey && t.key.isEmpty()) t.key = info.name;
    }
    return *m_tables.insert(name, t);
}

QVector<ColumnInfo> PgEngine::describe(const QString& name) {
    requireOpen();
    return table(name).columns;
}

bool PgEngine::hasTable(const QString& name) {
    // to_regclass answers NULL rather than raising an error for an unknown name, so asking never
    // aborts an open transaction.
    const RowStore r =
        execute(QStringLiteral("SELECT to_regclass($1) IS NOT NULL"), {quoted(name)});
    return r.rowCount() == 1 && r.integer(0, 0) != 0;
}

QString PgEngine::selectList(const Table& t, const QStringList& columns) const {
    QStringList parts;
    parts.reserve(columns.size());
    for (const QString& c : columns) {
        unsigned type = 0;
        for (int i = 0; i < t.columns.size(); ++i)
            if (t.columns.at(i).name == c) type = t.types.at(i);
        // Types outside readsBinary are cast to text, so the binary results that readAll and
        // readRows request hold only formats decode knows.
        parts << (type == 0 || readsBinary(type) ? quoted(c)
                                                 : quoted(c) + QStringLiteral("::text"));
    }
    return parts.join(QLatin1String(", "));
}

RowStore PgEngine::readAll(const QString& name, const QStringList& columns) {
    requireOpen();
    const Table& t = table(name);
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(selectList(t, columns), quoted(name));
    // Rows come in key order when the table has an automatic key, and otherwise in whatever order
    // the server returns them.
    if (!t.key.isEmpty()) sql += QStringLiteral(" ORDER BY ") + quoted(t.key);
    // One round trip; values come in the binary format and go straight into the store.
    const Result result(
        PQexecParams(m_conn, sql.toUtf8().constData(), 0, nullptr, nullptr, nullptr, nullptr, 1));
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) fail(result.get());
    RowStore rows(int(columns.size()));
    decode(result.get(), rows);
    return rows;
}

QVector<Row> PgEngine::readRows(const QString& name, const QStringList& columns,
                                const QString& keyColumn, const QVector<qint64>& keys) {
    requireOpen();
    const Table& t = table(name);
    QByteArray list = "{";
    // The keys go as one int8 array literal, so keys 3 and 7 become the text {3,7}; an empty list
    // gives {} and no rows.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (i) list += ',';
        list += QByteArray::number(keys.at(i));
    }
    list += '}';
    // %1 is used twice: the key column is selected first and also filtered on.
    const QString sql = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 = ANY($1::int8[])")
                            .arg(quoted(keyColumn), selectList(t, columns), quoted(name));
    const QByteArray text = sql.toUtf8();
    const char* values[] = {list.constData()};
    const Result result(
        PQexecParams(m_conn, text.constData(), 1, nullptr, values, nullptr, nullptr, 1));
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) fail(result.get());
    // One extra column holds the leading key, so each returned Row begins with its key; the query
    // sets no row order.
    RowStore rows(int(columns.size()) + 1);
    decode(result.get(), rows);
    QVector<Row> out;
    out.reserve(rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r) out.append(rows.row(r));
    return out;
}

void PgEngine::failMissing(const QStringList& columns, const Row& values,
                           const QVector<Reference>& checks) {
    for (const Reference& ref : checks) {
        const qsizetype at = columns.indexOf(ref.column);
        // A reference whose column is not being written, or whose value is NULL, needs no parent
        // and is skipped.
        if (at < 0 || !values.at(at).isValid() || values.at(at).isNull()) continue;
        Params params;
        params.add(values.at(at));
        // Each parent is looked up with a prepared statement. The first missing parent throws its
        // reference's message; when all parents are present the method returns normally.
        const Result found = run(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = $1::int8")
                                     .arg(quoted(ref.parent), quoted(ref.parentKey)),
                                 params, true);
        if (PQntuples(found.get()) == 0) throw DbError(ref.missing);
    }
}

qint64 PgEngine::insert(const QString& name, const QStringList& columns, const Row& values,
                        const QVector<Reference>& checks) {
    requireOpen();
    const Table& t = table(name);
    QString sql;
    const QString conditions =
        columns.isEmpty() ? QString() : sql::checkConditions(sql::postgres, columns, checks);
    Params params;
    if (columns.isEmpty()) {
        // With no columns every column takes its default, and no checks apply.
        sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(name));
    } else {
        QStringList names, marks;
        for (int i = 0; i < columns.size(); ++i) {
            names << quoted(columns.at(i));
            marks << QStringLiteral("$%1").arg(i + 1);
        }
        if (conditions.isEmpty()) {
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quoted(name), names.join(QLatin1String(", ")),
                           marks.join(QLatin1String(", ")));
            // Without checks, the column list gives the server each value's type.
            params = Params(values);
        } else {
            // One statement, check and insert. The values' types are given: a SELECT list
            // does not take them from the columns.
            sql = QStringLiteral("INSERT INTO %1 (%2) SELECT %3 WHERE true%4")
                      .arg(quoted(name), names.join(QLatin1String(", ")),
                           marks.join(QLatin1String(", ")), conditions);
            for (int i = 0; i < columns.size(); ++i)
                params.add(values.at(i), t.typeOf(columns.at(i)));
        }
    }
    // RETURNING hands back the new key in the same round trip.
    if (!t.key.isEmpty()) sql += QStringLiteral(" RETURNING ") + quoted(t.key);
    const Result result = run(sql, params, true);
    // Zero inserted rows under conditions means a check failed. failMissing throws the message of
    // the specific reference; if every parent is found by then, the first check's message is
    // thrown anyway.
    if (!conditions.isEmpty() && QByteArray(PQcmdTuples(result.get())).toLongLong() == 0) {
        failMissing(columns, values, checks);
        throw DbError(checks.constFirst().missing);
    }
    // 0 means no key: either the table has no automatic key, or the insert did not return exactly
    // one row.
    if (t.key.isEmpty() || PQntuples(result.get()) != 1) return 0;
    return QByteArray(PQgetvalue(result.get(), 0, 0)).toLongLong();
}

bool PgEngine::update(const QString& name, const QString& keyColumn, qint64 key,
                      const QStringList& columns, const Row& values, const Row& originals,
                      const QVector<Reference>& checks) {
    requireOpen();
    // Nothing to change counts as success, and no statement is sent.
    if (columns.isEmpty()) return true;
    const QString conditions = sql::checkConditions(sql::postgres, columns, checks);
    // A value the checks use again gets its column's type: the server would not infer it there.
    const Table& t = table(name);
    Params params;
    // Parameters go in as the new values, then the key, then any originals; sql::updateStatement
    // is told whether originals follow.
    for (int i = 0; i < columns.size(); ++i)
        params.add(values.at(i), conditions.isEmpty() ? 0 : t.typeOf(columns.at(i)));
    params.add(key);
    for (const QVariant& v : originals) params.add(v);
    const Result result = run(sql::updateStatement(sql::postgres, name, keyColumn, columns,
                                                   !originals.isEmpty(), conditions),
                              params, true);
    // PQcmdTuples gives the number of affected rows as text.
    if (QByteArray(PQcmdTuples(result.get())).toLongLong() > 0) return true;
    // When no row was updated, a failed reference check throws from failMissing; otherwise false
    // reports that nothing was updated.
    if (!conditions.isEmpty()) failMissing(columns, values, checks);
    return false;
}

QVector<qint64> PgEngine::remove(const QString& name, const QString& keyColumn, qint64 key,
                                 const QVector<Reference>& referrers) {
    requireOpen();
    // A delete guarded by referrers goes through removeUnreferenced; otherwise the row is deleted
    // directly and no counts are returned.
    if (!referrers.isEmpty()) return removeUnreferenced(name, keyColumn, key, referrers);
    Params params;
    params.add(key);
    // Deleting a key that does not exist is not an error here.
    run(QStringLiteral("DELETE FROM %1 WHERE %2 = $1").arg(quoted(name), quoted(keyColumn)), params,
        true);
    return {};
}

QVector<qint64> PgEngine::removeUnreferenced(const QString& name, const QString& keyColumn,
                                             qint64 key, const QVector<Reference>& referrers) {
    // Under READ COMMITTED one statement cannot do it: a referring row inserted meanwhile is
    // not in the statement's snapshot. So the row is locked first, which waits for every
    // insert that holds it (FOR KEY SHARE, see checkConditions) and keeps out the later ones;
    // the count that follows is a new statement and sees what those inserts stored.
    const bool own = PQtransactionStatus(m_conn) == PQTRANS_IDLE;
    // Inside the caller's transaction these steps join it; only when the session is idle does this
    // method open and finish its own.
    if (own) execute(QStringLiteral("BEGIN"));
    try {
        Params params;
        params.add(key);
        // FOR UPDATE on a missing row locks nothing, and the counts still run.
        run(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = $1 FOR UPDATE")
                .arg(quoted(name), quoted(keyColumn)),
            params, true);
        QStringList counts;
        for (const Reference& ref : referrers)
            counts << QStringLiteral("(SELECT count(*) FROM %1 WHERE %2 = $1)")
                          .arg(quoted(ref.table), quoted(ref.column));
        const Result counted =
            run(QStringLiteral("SELECT ") + counts.join(QLatin1String(", ")), params, true);
        QVector<qint64> result;
        bool referred = false;
        // result holds one count per referrer, in the referrers' order. Any count above zero keeps
        // the row: counts 0 and 2 return {0, 2} and delete nothing.
        for (int i = 0; i < referrers.size(); ++i) {
            result << QByteArray(PQgetvalue(counted.get(), 0, i)).toLongLong();
            referred = referred || result.last() > 0;
        }
        if (!referred)
            run(QStringLiteral("DELETE FROM %1 WHERE %2 = $1").arg(quoted(name), quoted(keyColumn)),
                params, true);
        if (own) execute(QStringLiteral("COMMIT"));
        return result;
    } catch (...) {
        // Only a transaction this method opened is rolled back, and only if fail has not closed
        // the connection; the error is then rethrown unchanged.
        if (own && m_conn) PQclear(PQexec(m_conn, "ROLLBACK"));
        throw;
    }
}

void PgEngine::begin() {
    execute(QStringLiteral("BEGIN"));
    // The flag is set only after BEGIN succeeded; stillConnected relies on it so that a session is
    // never dropped in the middle of a transaction.
    m_inTransaction = true;
}

void PgEngine::commit() {
    execute(QStringLiteral("COMMIT"));
    // If COMMIT throws, the flag stays set.
    m_inTransaction = false;
}

void PgEngine::rollback() {
    // The flag is cleared first, so it is false even if ROLLBACK throws; no ROLLBACK is sent when
    // the connection is closed or already idle.
    m_inTransaction = false;
    if (m_conn && PQtransactionStatus(m_conn) != PQTRANS_IDLE) execute(QStringLiteral("ROLLBACK"));
}

void PgEngine::continueKeys(const QString& name) {
    const Table& t = table(name);
    // A table without an automatic key has no sequence to continue.
    if (t.key.isEmpty()) return;
    // setval with false makes the next generated key exactly the maximum plus 1, or 1 for an empty
    // table. pg_get_serial_sequence takes the quoted table name and the column's plain name.
    execute(QStringLiteral("SELECT setval(pg_get_serial_sequence($1, $2), "
                           "coalesce((SELECT max(%1) FROM %2), 0) + 1, false)")
                .arg(quoted(t.key), quoted(name)),
            {quoted(name), t.key});
}

}  // namespace paper
