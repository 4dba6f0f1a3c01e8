/*
 * Runs a throwaway PostgreSQL server for the tests and hands out databases on it. shared() makes
 * one PgServer per process and registers a post routine that removes it; start() finds the newest
 * installed server, runs initdb into a temporary folder, appends socket, port and durability
 * settings, launches postgres and polls PQping until it answers. Every child goes through
 * prepareCommand, so under root it runs as the postgres user, and each child gets SIGINT when the
 * test program dies. admin() keeps one libpq connection for CREATE DATABASE; dropDatabase only
 * files the name in m_free, and createDatabase empties and reuses such names before it makes new
 * ones.
 */
#include "pgserver.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <QVersionNumber>

namespace paper::test {

namespace {

// The bin folder of the newest installed server (Debian keeps them by major version).
QString findBinFolder() {
    // Versions compare numerically, so a folder named 16 beats one named 9; a folder without
    // initdb is skipped even when its number is higher.
    QVersionNumber best;
    QString found;
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bin = root.filePath(name + QStringLiteral("/bin"));
        const QVersionNumber version = QVersionNumber::fromString(name);
        if (QFile::exists(bin + QStringLiteral("/initdb")) && version > best) {
            best = version;
            found = bin;
        }
    }
    // With no versioned folder, the folder of an initdb found on PATH is used; if that is empty
    // too, start() reports that no server was found.
    if (found.isEmpty()) {
        const QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
        if (!initdb.isEmpty()) found = QFileInfo(initdb).absolutePath();
    }
    return found;
}

bool asRoot() { return geteuid() == 0; }

// The post routine of shared(): stops the server and deletes its folder while the application
// object still exists.
void removeShared() { PgServer::shared().remove(); }

}  // namespace

PgServer& PgServer::shared() {
    // Made on the first call and never deleted; the cleanup comes from the post routine, not from
    // a destructor at exit.
    static PgServer* server = [] {
        auto* s = new PgServer;
        // Before the application object goes; the folder goes with the object.
        qAddPostRoutine(removeShared);
        return s;
    }();
    return *server;
}

// Only the exact text 1 counts; any other value, 0 included, keeps the PostgreSQL tests on.
bool PgServer::leftOut() { return qEnvironmentVariable("PAPER_NO_POSTGRES") == QLatin1String("1"); }

PgServer::~PgServer() { remove(); }

// Stops first, so the server no longer uses the folder when the QTemporaryDir deletes it.
void PgServer::remove() {
    stop();
    m_dir.reset();
}

void PgServer::prepareCommand(QProcess& process, const QString& program,
                              const QStringList& args) const {
    process.setWorkingDirectory(m_dir->path());
    if (asRoot()) {
        // The server refuses to run as root: run it as the postgres system user.
        process.setProgram(QStringLiteral("setpriv"));
        // setpriv switches to the postgres user and group and sets the parent-death signal itself;
        // the real program and its arguments follow after --.
        process.setArguments(
            QStringList{QStringLiteral("--reuid=postgres"), QStringLiteral("--regid=postgres"),
                        QStringLiteral("--init-groups"), QStringLiteral("--pdeathsig=INT"),
                        QStringLiteral("--"), program} +
            args);
    } else {
        process.setProgram(program);
        process.setArguments(args);
        // Runs in the child before exec: should this test program die, the kernel sends the child
        // SIGINT, which the server takes as a fast shutdown.
        process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGINT); });
    }
}

bool PgServer::run(const QString& program, const QStringList& args, QString* error) {
    QProcess process;
    prepareCommand(process, program, args);
    // Output and errors are merged, so a failure message carries both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    // A timeout after two minutes, a crash or a non-zero exit all fail; initdb exiting with 1
    // gives "initdb failed: " followed by its output.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("%1 failed: %2")
                         .arg(QFileInfo(program).fileName(),
                              QString::fromLocal8Bit(process.readAll()) + process.errorString());
        return false;
    }
    return true;
}

// False before any start and also after the process has exited on its own.
bool PgServer::running() const { return m_postgres && m_postgres->state() != QProcess::NotRunning; }

bool PgServer::start(QString* error) {
    if (running()) return true;
    QString ignored;
    // Callers may pass null; the reason is then written to a local string and dropped.
    if (!error) error = &ignored;
    // Setup happens once per folder: after stop() alone, a later start() keeps the same data
    // folder and port and only launches postgres again.
    if (!m_dir) {
        m_bin = findBinFolder();
        if (m_bin.isEmpty()) {
            *error = QStringLiteral("no PostgreSQL server found (package postgresql)");
            return false;
        }
        // A short path: the socket's full name must stay under about 100 bytes.
        m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/paper-pg-XXXXXX"));
        if (!m_dir->isValid()) {
            *error = QStringLiteral("cannot make a temporary folder");
            m_dir.reset();
            return false;
        }
        if (asRoot()) {
            // The folder must belong to postgres, since initdb and the server run as that user
            // under root.
            const passwd* user = getpwnam("postgres");
            if (!user || chown(QFile::encodeName(m_dir->path()).constData(), user->pw_uid,
                               user->pw_gid) != 0) {
                *error = QStringLiteral("no postgres system user to run the server as");
                m_dir.reset();
                return false;
            }
        }
        m_data = m_dir->filePath(QStringLiteral("data"));
        // Deriving the port from the process id keeps parallel test programs apart: pid 123456
        // gives 20000 + 3456 = 23456, and the result is always within 20000..39999.
        m_port = 20000 + int(QCoreApplication::applicationPid() % 20000);
        // -A trust lets the tests connect without a password; UTF8 with --locale=C gives
        // byte-order sorting whatever the host's locale; --no-sync skips flushing the new cluster
        // to disk.
        if (!run(
                m_bin + QStringLiteral("/initdb"),
                {QStringLiteral("-D"), m_data, QStringLiteral("-U"), QStringLiteral("postgres"),
                 QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"),
                 QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
                error)) {
            m_dir.reset();
            return false;
        }
        QFile conf(m_data + QStringLiteral("/postgresql.conf"));
        if (!conf.open(QIODevice::Append)) {
            *error = QStringLiteral("cannot write postgresql.conf");
            return false;
        }
        // No TCP unless asked for: only the socket in the private folder. Durability is not what
        // tests need.
        conf.write(QStringLiteral("\nlisten_addresses = '%3'\n"
                                  "unix_socket_directories = '%1'\n"
                                  "port = %2\n"
                                  "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n")
                       .arg(m_dir->path())
                       .arg(m_port)
                       .arg(m_tcpAddress)
                       .toUtf8());
        conf.close();
        // Only when listenOnTcp gave clients: one trust line for that CIDR is appended to the
        // default rules.
        if (!m_tcpClients.isEmpty()) {
            QFile hba(m_data + QStringLiteral("/pg_hba.conf"));
            if (!hba.open(QIODevice::Append)) {
                *error = QStringLiteral("cannot write pg_hba.conf");
                return false;
            }
            hba.write(QStringLiteral("\nhost all all %1 trust\n").arg(m_tcpClients).toUtf8());
        }
    }
    // A new QProcess on each start; stdout and stderr both append to server.log, which the failure
    // message below reads back in full.
    m_postgres = std::make_unique<QProcess>();
    prepareCommand(*m_postgres, m_bin + QStringLiteral("/postgres"),
                   {QStringLiteral("-D"), m_data});
    m_postgres->setStandardOutputFile(m_dir->filePath(QStringLiteral("server.log")),
                                      QIODevice::Append);
    m_postgres->setStandardErrorFile(m_dir->filePath(QStringLiteral("server.log")),
                                     QIODevice::Append);
    m_postgres->start();
    m_postgres->waitForStarted(30000);
    // host names the socket folder rather than a machine, so the ping goes through the Unix socket
    // on the chosen port.
    const QByteArray ping =
        ("host=" + QFile::encodeName(m_dir->path()) + " port=" + QByteArray::number(m_port) +
         " user=postgres dbname=postgres");
    // Polls every 50 ms for up to a minute and leaves early once postgres has exited, so a failed
    // launch is reported at once.
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        if (PQping(ping.constData()) == PQPING_OK) return true;
        if (m_postgres->state() == QProcess::NotRunning) break;
        QThread::msleep(50);
    }
    QFile log(m_dir->filePath(QStringLiteral("server.log")));
    log.open(QIODevice::ReadOnly);
    *error = QStringLiteral("the server did not start: ") + QString::fromLocal8Bit(log.readAll());
    stop();
    return false;
}

void PgServer::stop() {
    // The admin connection is closed before the server goes, so the next admin() call connects
    // again.
    if (m_admin) {
        PQfinish(m_admin);
        m_admin = nullptr;
    }
    if (!m_postgres) return;
    if (m_postgres->state() != QProcess::NotRunning) {
        // SIGINT: fast shutdown, open sessions are ended.
        ::kill(pid_t(m_postgres->processId()), SIGINT);
        // If SIGINT does not end it within 30 s, the process is killed outright and given a short
        // wait to be reaped.
        if (!m_postgres->waitForFinished(30000)) {
            m_postgres->kill();
            m_postgres->waitForFinished(5000);
        }
    }
    m_postgres.reset();
}

// Takes effect only when start() sets up a new folder; a later call changes what tcpUrl returns
// but not the running server's settings.
void PgServer::listenOnTcp(const QString& address, const QString& clients) {
    m_tcpAddress = address;
    m_tcpClients = clients;
}

QString PgServer::tcpUrl(const QString& database) const {
    return QStringLiteral("postgresql://postgres@%1:%2/%3")
        .arg(m_tcpAddress)
        .arg(m_port)
        .arg(database);
}

// Needs a server that has been set up, since m_dir must exist; a folder such as /tmp/paper-pg-ab12
// is written as %2Ftmp%2Fpaper-pg-ab12.
QString PgServer::url(const QString& database) const {
    // Joined, not formatted: the encoded path holds "%2F".
    return QStringLiteral("postgresql://postgres@") +
           QString::fromLatin1(QUrl::toPercentEncoding(m_dir->path())) + QLatin1Char(':') +
           QString::number(m_port) + QLatin1Char('/') + database;
}

// Reconnects when the kept connection has gone bad; a failed connection or statement ends the
// whole test program through qFatal.
void PgServer::admin(const QString& sql) {
    if (m_admin && PQstatus(m_admin) != CONNECTION_OK) {
        PQfinish(m_admin);
        m_admin = nullptr;
    }
    if (!m_admin) m_admin = PQconnectdb(url(QStringLiteral("postgres")).toUtf8().constData());
    if (PQstatus(m_admin) != CONNECTION_OK)
        qFatal("PostgreSQL test server: %s", PQerrorMessage(m_admin));
    PGresult* r = PQexec(m_admin, sql.toUtf8().constData());
    // Only PGRES_COMMAND_OK passes, so a statement that returns rows is treated as a failure too.
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    const QString message = QString::fromUtf8(PQerrorMessage(m_admin));
    PQclear(r);
    if (!ok) qFatal("PostgreSQL test server: %s", qPrintable(message));
}

QString PgServer::createDatabase() {
    if (!m_free.isEmpty()) {
        // Emptying a used database is much faster than making one.
        const QString name = m_free.takeLast();
        PGconn* conn = PQconnectdb(url(name).toUtf8().constData());
        // Keeps the notices that DROP ... CASCADE emits off the test output.
        PQsetNoticeProcessor(
            conn, [](void*, const char*) {}, nullptr);
        PGresult* r = PQexec(conn, "DROP SCHEMA public CASCADE; CREATE SCHEMA public");
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        PQfinish(conn);
        // On failure the name does not go back to m_free; a new database is made instead.
        if (ok) return name;
    }
    // Names are the helper's own counter; no value from outside reaches this text.
    const QString name = QStringLiteral("paper_%1").arg(++m_databases);
    admin(QStringLiteral("CREATE DATABASE %1").arg(name));
    return name;
}

void PgServer::dropDatabase(const QString& name) {
    static const QRegularExpression ours(QStringLiteral("^paper_[0-9]+$"));
    // Any name that createDatabase could not have made, such as postgres or paper_x, ends the
    // program.
    if (!ours.match(name).hasMatch()) qFatal("not a test database: %s", qPrintable(name));
    // Names are filed only while the server runs and never twice, so two later createDatabase
    // calls cannot both receive the same database.
    if (running() && !m_free.contains(name)) m_free.append(name);
}

}  // namespace paper::test
