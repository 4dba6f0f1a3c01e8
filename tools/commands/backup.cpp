#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>

#include "register/registercopy.h"
#include "storage/sqlite/sqliteengine.h"
#include "tools/command.h"
#include "tools/progress.h"
#include "tools/register.h"

namespace paper::paperdb {

namespace {

// One SQLite handle, closed on every way out.
class Handle {
public:
    Handle(const QString& path, int flags) {
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) fail(path);
        sqlite3_busy_timeout(m_db, SqliteEngine::kBusyTimeoutMs);
    }
    ~Handle() { sqlite3_close_v2(m_db); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    sqlite3* get() const { return m_db; }
    [[noreturn]] void fail(const QString& path) const {
        throw Failure(QStringLiteral("%1: %2").arg(
            path, m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("cannot open")));
    }
    // The first column of every row of a query without values.
    QStringList column(const char* sql, const QString& path) const {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK) fail(path);
        QStringList values;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            values << QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) fail(path);
        return values;
    }

private:
    sqlite3* m_db = nullptr;
};

// Copies the source page by page while other processes may write to it. A write by another
// process makes SQLite start the copy again; after a few such restarts the rest is copied in
// one step, which holds the read lock until done.
void copyPages(const Handle& source, const Handle& target, const QString& sourcePath,
               Progress& progress) {
    sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", source.get(), "main");
    if (!backup) target.fail(sourcePath);
    int restarts = 0;
    int lastRemaining = -1;
    int busyWaits = 0;
    int rc;
    for (;;) {
        rc = sqlite3_backup_step(backup, restarts < 3 ? 256 : -1);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (++busyWaits * 20 > SqliteEngine::kBusyTimeoutMs) break;
            QThread::msleep(20);
            continue;
        }
        if (rc != SQLITE_OK) break;
        const int remaining = sqlite3_backup_remaining(backup);
        const int total = sqlite3_backup_pagecount(backup);
        if (lastRemaining >= 0 && remaining > lastRemaining) ++restarts;
        lastRemaining = remaining;
        progress.setTotal(total);
        progress.setDone(total - remaining);
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        throw Failure(
            QStringLiteral("%1: %2").arg(sourcePath, QString::fromUtf8(sqlite3_errstr(rc))));
    }
}

int run(Invocation& inv) {
    const QString& source = inv.arguments.at(0);
    const QString& target = inv.arguments.at(1);
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink())
        throw Failure(QStringLiteral("'%1' exists already; it is left as it is.").arg(target));
    openRegister(source);  // the same checks and messages as every other command

    // The copy is made under a temporary name beside the target and renamed when checked.
    QTemporaryFile partial(QFileInfo(target).absoluteFilePath() + QStringLiteral(".XXXXXX"));
    if (!partial.open())
        throw Failure(
            QStringLiteral("cannot write beside %1: %2").arg(target, partial.errorString()));
    partial.close();
    const QString partialPath = partial.fileName();
    if (isRegisterUrl(source)) {
        // A server's register is copied row by row into a new file.
        partial.remove();
        registercopy::copy(source, partialPath);
    }
    {
        const Handle to(partialPath, SQLITE_OPEN_READWRITE);
        if (!isRegisterUrl(source)) {
            const Handle from(source, SQLITE_OPEN_READONLY);
            Progress progress(inv.err, inv.terminal, QStringLiteral("pages"), 0);
            copyPages(from, to, source, progress);
        }
        const QStringList check = to.column("PRAGMA integrity_check", target);
        if (check != QStringList{QStringLiteral("ok")})
            throw Failure(QStringLiteral("the copy failed its integrity check: %1")
                              .arg(check.join(QLatin1String("; "))));
    }
    // Renaming never replaces a file that appeared meanwhile.
    if (!QFile::rename(partialPath, target))
        throw Failure(QStringLiteral("'%1' exists already; it is left as it is.").arg(target));
    inv.out << "copied " << source << " to " << target << ", integrity ok\n";
    return 0;
}

}  // namespace

Command backupCommand() {
    return {QStringLiteral("backup"),
            {QStringLiteral("REGISTER"), QStringLiteral("FILE")},
            {},
            QStringLiteral("copy a register safely while it is in use"),
            QStringLiteral(
                "Copies REGISTER to FILE with SQLite's online backup, so the copy is consistent\n"
                "even while the program or another process writes to the register. FILE must\n"
                "not exist. A postgresql:// register is copied row by row into a new SQLite\n"
                "file. The copy is checked with SQLite's integrity check before it takes\n"
                "its name."),
            &run};
}

}  // namespace paper::paperdb
