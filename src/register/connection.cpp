/*
 * Holds the register's one engine, chosen from the connection string's Provider= part, and opens
 * it on demand. Open builds a SQLite or PostgreSQL engine unless a test injected one, runs the
 * file check for a file register, may create a missing file, then opens, wrapping the attempt in
 * opening and openingDone. engine() closes an engine that lost its link and opens again, so
 * callers get an open engine or a DbError.
 */
#include "register/connection.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>

#include "register/registerlocation.h"
#include "storage/dberror.h"
#include "storage/postgres/pgengine.h"
#include "storage/sqlite/sqliteengine.h"

namespace paper {

static const QLatin1String kDataSource("Data Source=");
static const QLatin1String kProvider("Provider=");
// An open that failed after waiting this long is not tried again in the same user action.
static constexpr qint64 kLongWaitMs = 1000;

Connection::Connection(QObject* parent) : QObject(parent) {}

Connection::~Connection() { Close(); }

void Connection::setConnectionString(const QString& text) {
    Close();
    m_connectionString = text;
    m_refusal.clear();
    m_unreachable.clear();
}

QString Connection::dataSource() const {
    // Everything after "Data Source=" is taken, so it must come last: "Provider=SQLite;Data
    // Source=/a/b.db" gives "/a/b.db".
    const qsizetype at = m_connectionString.indexOf(kDataSource, 0, Qt::CaseInsensitive);
    return at < 0 ? QString() : m_connectionString.mid(at + kDataSource.size());
}

QString Connection::provider() const {
    const qsizetype at = m_connectionString.indexOf(kProvider, 0, Qt::CaseInsensitive);
    if (at < 0) return QString();
    const qsizetype from = at + kProvider.size();
    // The name ends at the next ';' or the string's end: "Provider=SQLite;Data Source=x" gives
    // "SQLite".
    const qsizetype end = m_connectionString.indexOf(QLatin1Char(';'), from);
    return m_connectionString.mid(from, end < 0 ? -1 : end - from);
}

bool Connection::Connected() const { return m_engine && m_engine->isOpen(); }

void Connection::Open() {
    if (Connected()) return;
    if (!m_refusal.isEmpty()) throw DbError(m_refusal);
    // A non-injected engine is built anew on each open, so a changed provider takes effect; an
    // injected one is kept.
    if (!m_engine || !m_engineInjected) {
        const QString name = provider();
        if (name.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0) {
            m_engine = std::make_unique<SqliteEngine>();
            checkFile(dataSource());
        } else if (name.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0)
            m_engine = std::make_unique<PgEngine>();
        else
            throw DbError(QStringLiteral("Provider cannot be found: '%1'.").arg(name));
    }
    if (m_createMissingFile) RegisterLocation::createIfMissing(dataSource(), m_missingFileOwner);
    if (!m_unreachable.isEmpty()) throw DbError(m_unreachable);
    emit opening();
    const auto done = qScopeGuard([this] { emit openingDone(); });
    QElapsedTimer waited;
    waited.start();
    try {
        m_engine->open(dataSource());
    } catch (const DbError& e) {
        // Only a wait is worth sparing: a refusal comes at once and the next open may succeed.
        if (!dynamic_cast<PgEngine*>(m_engine.get()) || waited.elapsed() < kLongWaitMs) throw;
        m_unreachable = e.message();
        // The zero-delay shot runs only once the event loop regains control, which clears the
        // remembered failure at the end of the user's action.
        QTimer::singleShot(0, this, [this] { m_unreachable.clear(); });
        throw;
    }
}

void Connection::checkFile(const QString& file) {
    // A cursor opened from inside the check (a box's event loop) does not start it again.
    if (!m_fileCheck || m_checking) return;
    m_checking = true;
    // The guard clears the flag even when the check throws, so a later open runs the check again.
    const auto done = qScopeGuard([this] { m_checking = false; });
    m_fileCheck(file);
}

void Connection::Close() {
    if (m_engine) m_engine->close();
}

Engine& Connection::engine() {
    // An engine that still reports open but lost its link is closed, so that Open below reopens it
    // instead of returning at once.
    if (m_engine && m_engine->isOpen() && !m_engine->stillConnected()) m_engine->close();
    Open();
    return *m_engine;
}

void Connection::setEngineForTesting(std::unique_ptr<Engine> engine) {
    m_engine = std::move(engine);
    m_engineInjected = true;
}

}  // namespace paper
