#include "register/registerlocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "storage/dberror.h"
#include "storage/postgres/pgurl.h"
#include "storage/sqlite/sqliteengine.h"
#include "storage/sqlite/sqliteschema.h"

namespace paper {

QString RegisterLocation::sqliteConnectionString(const QString& folder) {
    QString dir = QDir::toNativeSeparators(folder);
    if (!dir.endsWith(QDir::separator())) dir += QDir::separator();
    return QStringLiteral("Provider=SQLite;User ID=Admin;Data Source=") + dir +
           QStringLiteral("paper.mdb");
}

QString RegisterLocation::postgresConnectionString(const QString& url) {
    const QString clean = pgurl::withoutPassword(url);
    return QStringLiteral("Provider=PostgreSQL;User ID=%1;Data Source=%2")
        .arg(pgurl::user(clean), clean);
}

RegisterLocation RegisterLocation::inFolder(const QString& folder) {
    RegisterLocation where;
    where.m_folder = folder;
    where.m_connectionString = sqliteConnectionString(folder);
    const QString ini = QDir(folder).filePath(QStringLiteral("paper.ini"));
    if (!QFileInfo(ini).isFile()) return where;
    where.m_desktop.addFrom(ini);
    const QSettings settings(ini, QSettings::IniFormat);
    // A URL with several hosts holds commas, which the INI format reads as a list.
    const QString url = settings.value(QStringLiteral("database/url"))
                            .toStringList()
                            .join(QLatin1Char(','))
                            .trimmed();
    if (url.isEmpty()) return where;
    where.m_connectionString = postgresConnectionString(url);
    const QString why = pgurl::refusal(url);
    if (!why.isEmpty()) where.m_refusal = QStringLiteral("paper.ini: ") + why;
    return where;
}

static bool holdsRegister(const QDir& folder) {
    return QFileInfo::exists(folder.filePath(QStringLiteral("paper.mdb"))) ||
           QFileInfo::exists(folder.filePath(QStringLiteral("paper.ini")));
}

RegisterLocation RegisterLocation::forProgram(const QString& programFolder,
                                              const QString& userFolder,
                                              const WritableCheck& isWritable) {
    if (holdsRegister(QDir(programFolder)) || isWritable(programFolder) || userFolder.isEmpty())
        return inFolder(programFolder);
    RegisterLocation where = inFolder(userFolder);
    where.m_makesEmptyRegister = where.m_connectionString == sqliteConnectionString(userFolder);
    return where;
}

RegisterLocation RegisterLocation::forProgram() {
    RegisterLocation where =
        forProgram(QCoreApplication::applicationDirPath(),
                   QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    // A user's own paths and programs, for an installed program whose folder holds no ini.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (!config.isEmpty())
        where.addDesktopSettings(QDir(config).filePath(QStringLiteral("paper.ini")));
    return where;
}

bool RegisterLocation::folderIsWritable(const QString& folder) {
    return QFileInfo(folder).isWritable();
}

void RegisterLocation::createIfMissing(const QString& path) {
    if (QFileInfo::exists(path)) return;
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw DbError(QStringLiteral("Cannot make the folder '%1'.").arg(info.absolutePath()));
    // Another copy of the program may be making the same file: the first rename wins.
    const QString partial =
        path + QStringLiteral(".new-%1").arg(QCoreApplication::applicationPid());
    QFile::remove(partial);
    schema::createDatabase(partial);
    try {
        SqliteEngine own;
        own.open(partial);
        own.begin();
        schema::addOwnTables(own);
        own.commit();
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        if (!QFileInfo::exists(path))
            throw DbError(QStringLiteral("Cannot make the register '%1'.").arg(path));
    }
}

}  // namespace paper
