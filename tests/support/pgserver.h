#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

struct pg_conn;

namespace paper::test {

// A private PostgreSQL server for the tests: initdb into a temporary folder (owned by the
// `postgres` system user when the tests run as root, since the server refuses root), listening
// only on a Unix socket in that folder, never on TCP. It is stopped and its folder removed when
// the test program ends, also after failed tests; should the program die, the server gets a
// signal to stop as well.
class PgServer {
public:
    // The server of this test program, started on first use.
    static PgServer& shared();
    // PAPER_NO_POSTGRES=1 leaves PostgreSQL out on purpose; tests that need it skip then.
    static bool leftOut();
    static constexpr const char* kLeftOutMessage =
        "PAPER_NO_POSTGRES=1: the PostgreSQL tests are left out on purpose";

    ~PgServer();

    // Before the first start: listen on TCP at address too (besides the socket), trusting the
    // network clients (CIDR) without a password. For the benchmark's shaped links only.
    void listenOnTcp(const QString& address, const QString& clients);
    // Starts the server if it is not running; false with the reason when it cannot.
    bool start(QString* error = nullptr);
    void stop();
    // Stops the server and removes its folder.
    void remove();
    bool running() const;

    // A URL of a database on this server, as paper.ini would hold it.
    QString url(const QString& database) const;
    // The same over TCP at the address given to listenOnTcp.
    QString tcpUrl(const QString& database) const;
    // Gives a database without tables and returns its name.
    QString createDatabase();
    // The database is no longer used; the next createDatabase may empty it and give it again.
    void dropDatabase(const QString& name);

    QString folder() const { return m_dir ? m_dir->path() : QString(); }
    QString binFolder() const { return m_bin; }

private:
    PgServer() = default;
    bool run(const QString& program, const QStringList& args, QString* error);
    void prepareCommand(QProcess& process, const QString& program, const QStringList& args) const;
    void admin(const QString& sql);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_postgres;
    pg_conn* m_admin = nullptr;
    QString m_bin;
    QString m_data;
    int m_port = 0;
    QString m_tcpAddress;
    QString m_tcpClients;
    int m_databases = 0;
    QStringList m_free;
};

}  // namespace paper::test
