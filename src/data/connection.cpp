/*
 * Holds a connection string, reads its Provider and Data Source parts, and opens the engine the
 * provider names only when a caller needs it. setConnectionString closes the engine and clears any
 * refusal. Open then checks the refusal and builds an engine unless a test injected one. For
 * SQLite it offers to convert an Access file first, makes a missing register file when asked to,
 * and only then opens the engine on the data source. engine() and Connected() are the usual ways
 * in, and both go through this state.
 */
#include "data/connection.h"

#include <QScopeGuard>

#include "data/accessconversion.h"
#include "data/accessreader.h"
#include "data/dberror.h"
#include "data/pgengine.h"
#include "data/registerlocation.h"
#include "data/sqliteengine.h"

namespace paper {

static const QLatin1String kDataSource("Data Source=");
static const QLatin1String kProvider("Provider=");

Connection::Connection(QObject* parent) : QObject(parent) {}

Connection::~Connection() { Close(); }

void Connection::setConnectionString(const QString& text) {
    Close();
    m_connectionString = text;
    m_refusal.clear();
}

QString Connection::dataSource() const {
    const qsizetype at = m_connectionString.indexOf(kDataSource, 0, Qt::CaseInsensitive);
    // Everything after the key is the path, even a semicolon. For example, "Provider=SQLite;Data
    // Source=C:\a.mdb" gives "C:\a.mdb".
    return at < 0 ? QString() : m_connectionString.mid(at + kDataSource.size());
}

QString Connection::provider() const {
    const qsizetype at = m_connectionString.indexOf(kProvider, 0, Qt::CaseInsensitive);
    if (at < 0) return QString();
    const qsizetype from = at + kProvider.size();
    const qsizetype end = m_connectionString.indexOf(QLatin1Char(';'), from);
    // The value stops at the next semicolon, or at the end of the string when there is none.
    // "Provider=SQLite;Data Source=x" gives "SQLite".
    return m_connectionString.mid(from, end < 0 ? -1 : end - from);
}

bool Connection::Connected() const { return m_engine && m_engine->isOpen(); }

void Connection::Open() {
    if (Connected()) return;
    // A refusal fails every open before any engine is built or any file is touched.
    if (!m_refusal.isEmpty()) throw DbError(m_refusal);
    // A closed engine that a test did not inject is replaced on each open, so a changed provider
    // takes effect on the next open.
    if (!m_engine || !m_engineInjected) {
        const QString name = provider();
        if (name.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0) {
            m_engine = std::make_unique<SqliteEngine>();
            // The offer runs before the file is created and opened below, so what the user decides
            // applies to this open.
            offerAccessConversion(dataSource());
        } else if (name.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0)
            m_engine = std::make_unique<PgEngine>();
        else
            throw DbError(QStringLiteral("Provider cannot be found: '%1'.").arg(name));
    }
    if (m_createMissingFile) RegisterLocation::createIfMissing(dataSource(), m_missingFileOwner);
    m_engine->open(dataSource());
}

void Connection::offerAccessConversion(const QString& file) {
    // Once per open, never while the question is already being asked.
    if (!m_accessOffer || m_offering || !AccessReader::isAccessFile(file)) return;
    m_offering = true;
    // The guard resets the flag even when the offer or the conversion throws, so a later open can
    // ask again.
    const auto done = qScopeGuard([this] { m_offering = false; });
    const QString kept = keptAccessName(file);
    if (!m_accessOffer(file, kept)) return;
    const DbError::Doing converting(DbError::During::Conversion);
    convertAccessRegister(file, kept);
}

void Connection::Close() {
    // Only the engine closes; the object stays until Open replaces it or the connection is
    // destroyed.
    if (m_engine) m_engine->close();
}

Engine& Connection::engine() {
    // This may throw DbError, so callers get an open engine or an exception.
    Open();
    return *m_engine;
}

void Connection::setEngineForTesting(std::unique_ptr<Engine> engine) {
    m_engine = std::move(engine);
    m_engineInjected = true;
}

}  // namespace paper
