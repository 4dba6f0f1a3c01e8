#include "register/changewatch.h"

#include <QTimer>
#include <algorithm>

#include "register/connection.h"
#include "storage/dberror.h"
#include "storage/postgres/pgengine.h"
#include "storage/sqlite/sqliteengine.h"

namespace paper {

ChangeHub* ChangeHub::of(Connection* connection) {
    if (auto* hub = connection->findChild<ChangeHub*>(QString(), Qt::FindDirectChildrenOnly))
        return hub;
    return new ChangeHub(connection);
}

ChangeHub::ChangeHub(Connection* connection)
    : QObject(connection), m_connection(connection), m_timer(new QTimer(this)) {
    m_timer->setInterval(kIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &ChangeHub::poll);
}

void ChangeHub::watchCountChanged(int delta) {
    m_watches += delta;
    if (m_watches > 0 && !m_timer->isActive()) m_timer->start();
    if (m_watches <= 0) m_timer->stop();
}

void ChangeHub::poll() {
    // A closed connection stays closed: looking is no reason to connect.
    if (!m_connection || !m_connection->Connected()) return;
    try {
        Engine& engine = m_connection->engine();
        if (auto* file = dynamic_cast<SqliteEngine*>(&engine)) {
            // Counts the commits of other connections only; reading it touches no table.
            const qint64 version = file->dataVersion();
            const bool changed = m_dataVersion >= 0 && version != m_dataVersion;
            m_dataVersion = version;
            if (changed) emit poked({});
        } else if (auto* server = dynamic_cast<PgEngine*>(&engine)) {
            if (!server->hasChangeFeed()) return;
            // A new connection listens again; what arrived is read from the socket only.
            if (m_listeningOn != server->connectionNumber()) {
                server->listen();
                m_listeningOn = server->connectionNumber();
            }
            const QStringList tables = server->takeNotifications();
            if (!tables.isEmpty()) emit poked(tables);
        }
    } catch (const DbError&) {
        // A lost connection is the next user action's to report.
        m_listeningOn = 0;
    }
}

ChangeWatch::ChangeWatch(Connection* connection, const QStringList& tables, QObject* window)
    : QObject(window), m_connection(connection), m_tables(tables), m_window(window) {
    ChangeHub* hub = ChangeHub::of(connection);
    hub->watchCountChanged(1);
    connect(hub, &ChangeHub::poked, this, &ChangeWatch::look);
    connect(connection, &Connection::wrote, this, &ChangeWatch::noteWrite);
}

ChangeWatch::~ChangeWatch() {
    if (m_connection) ChangeHub::of(m_connection)->watchCountChanged(-1);
}

void ChangeWatch::reset() {
    // The hub counts from now (and listens) before the mark is taken, so that no change made
    // between the mark and the hub's next look slips by. Opening the connection is the window's
    // own open: a failure of it is the window's to show, once.
    if (m_connection) {
        {
            const DbError::Doing doing(DbError::During::Open);
            m_connection->engine();
        }
        try {
            ChangeHub::of(m_connection)->poll();
        } catch (const DbError&) {
            // The window's own read meets the failure and shows it.
        }
    }
    const bool told = m_pending;
    m_started = true;
    m_marks.clear();
    m_own.clear();
    m_pending = false;
    m_summary.clear();
    if (m_connection) {
        try {
            const QByteArray mark = m_connection->engine().changeMark();
            for (const QString& t : std::as_const(m_tables)) m_marks.insert(t, mark);
        } catch (const DbError&) {
        }
    }
    if (told) emit changed();
}

void ChangeWatch::keepPending(const QString& summary) {
    if (summary.isEmpty()) return;
    m_pending = true;
    m_summary = summary;
    emit changed();
}

void ChangeWatch::noteWrite(const QString& table, qint64 key, QObject* by) {
    if (!m_tables.contains(table)) return;
    for (QObject* o = by; o; o = o->parent())
        if (o == m_window) {
            m_own[table].insert(key);
            return;
        }
    look({table});
}

void ChangeWatch::look(const QStringList& tables) {
    // Nothing is told before the window has read.
    if (!m_started || !m_connection || !m_connection->Connected()) return;
    // The counts are of every table watched, so that the text never forgets one.
    if (!tables.isEmpty() && std::none_of(tables.begin(), tables.end(), [this](const QString& t) {
            return m_tables.contains(t);
        }))
        return;
    int added = 0, altered = 0, deleted = 0;
    bool unknown = false;
    try {
        Engine& engine = m_connection->engine();
        for (const QString& t : std::as_const(m_tables)) {
            const QByteArray mark = m_marks.value(t);
            const TableChanges c = mark.isEmpty() ? TableChanges() : engine.changesSince(t, mark);
            if (!c.known) {
                unknown = true;
                continue;
            }
            const QSet<qint64> own = m_own.value(t);
            for (qsizetype i = 0; i < c.keys.size(); ++i) {
                if (own.contains(c.keys.at(i))) continue;
                switch (c.effects.at(i)) {
                    case 'A':
                        ++added;
                        break;
                    case 'C':
                        ++altered;
                        break;
                    case 'D':
                        ++deleted;
                        break;
                    default:
                        break;
                }
            }
        }
    } catch (const DbError&) {
        return;
    }
    QStringList parts;
    if (added) parts << QStringLiteral("新增 %1 筆").arg(added);
    if (altered) parts << QStringLiteral("修改 %1 筆").arg(altered);
    if (deleted) parts << QStringLiteral("刪除 %1 筆").arg(deleted);
    QString text;
    if (!parts.isEmpty())
        text = QStringLiteral("資料已在別處變更：%1。").arg(parts.join(QStringLiteral("、")));
    else if (unknown)
        text = QStringLiteral("資料已在別處變更。");
    if (text.isEmpty() || text == m_summary) return;
    m_summary = text;
    m_pending = true;
    emit changed();
}

}  // namespace paper
