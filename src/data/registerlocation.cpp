#include "data/registerlocation.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "data/pgurl.h"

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
    where.m_connectionString = sqliteConnectionString(folder);
    const QString ini = QDir(folder).filePath(QStringLiteral("paper.ini"));
    if (!QFileInfo(ini).isFile()) return where;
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

}  // namespace paper
