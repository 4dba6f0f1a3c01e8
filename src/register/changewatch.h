#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

class QTimer;

namespace paper {

class Connection;

// One per connection: looks once a second, at no cost while nothing happens, whether the
// register may have changed elsewhere (the file's change counter; the server's notifications,
// taken from the socket without a round trip) and tells the watches which tables to look at.
// It never opens a connection that is closed.
class ChangeHub : public QObject {
    Q_OBJECT
public:
    static ChangeHub* of(Connection* connection);
    static constexpr int kIntervalMs = 1000;

    // Looks now (the timer calls it).
    void poll();

signals:
    // The tables that may have changed; empty: any table.
    void poked(const QStringList& tables);

private:
    explicit ChangeHub(Connection* connection);
    void watchCountChanged(int delta);
    friend class ChangeWatch;

    QPointer<Connection> m_connection;
    QTimer* m_timer;
    int m_watches = 0;
    qint64 m_dataVersion = -1;
    quint64 m_listeningOn = 0;
};

// What changed elsewhere in the tables a window shows since it read them: rows added, changed,
// deleted, leaving out the window's own writes (those of cursors that are its descendants).
class ChangeWatch : public QObject {
    Q_OBJECT
public:
    ChangeWatch(Connection* connection, const QStringList& tables, QObject* window);
    ~ChangeWatch() override;

    // The window reads its tables now: changes are counted from here. Call before the read.
    void reset();

    // The read after reset() failed: what was told stays told.
    void keepPending(const QString& summary);

    bool pending() const { return m_pending; }
    // What changed, as the window's bar says it.
    QString summary() const { return m_summary; }

signals:
    void changed();

private:
    void look(const QStringList& tables);
    void noteWrite(const QString& table, qint64 key, QObject* by);

    QPointer<Connection> m_connection;
    QStringList m_tables;
    QObject* m_window;
    QHash<QString, QByteArray> m_marks;
    QHash<QString, QSet<qint64>> m_own;
    bool m_started = false;
    bool m_pending = false;
    QString m_summary;
};

}  // namespace paper
