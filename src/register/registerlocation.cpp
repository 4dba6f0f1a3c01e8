/*
 * Decides which register the program uses and makes a new SQLite one when needed. inFolder starts
 * from paper.mdb and, when a paper.ini is present, parses it strictly. Any fault becomes a refusal
 * rather than a fallback, and a [database] url switches to a PostgreSQL connection string.
 * forProgram chooses between the program folder and the user's data folder. Under sudo, forAccount
 * judges writability and ownership for the account that ran sudo. createIfMissing builds the
 * register under a temporary name, hands it to that account and renames it into place.
 */
#include "register/registerlocation.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <algorithm>
#include <vector>

#include "storage/dberror.h"
#include "storage/postgres/pgurl.h"
#include "storage/sqlite/sqliteengine.h"
#include "storage/sqlite/sqliteschema.h"

namespace paper {

// Example: folder "/opt/paper" gives "...Data Source=/opt/paper/paper.mdb"; a folder already
// ending in a separator gets no second one.
QString RegisterLocation::sqliteConnectionString(const QString& folder) {
    QString dir = QDir::toNativeSeparators(folder);
    if (!dir.endsWith(QDir::separator())) dir += QDir::separator();
    return QStringLiteral("Provider=SQLite;User ID=Admin;Data Source=") + dir +
           QStringLiteral("paper.mdb");
}

// The password is stripped before the URL goes anywhere, and the user name is taken from that
// stripped URL.
QString RegisterLocation::postgresConnectionString(const QString& url) {
    const QString clean = pgurl::withoutPassword(url);
    return QStringLiteral("Provider=PostgreSQL;User ID=%1;Data Source=%2")
        .arg(pgurl::user(clean), clean);
}

namespace {

// Larger than any settings file a person writes; a file this big is something else.
constexpr qint64 kIniLimit = 64 * 1024;

struct Ini {
    QString problem;  // what makes the file unusable, in the user's language
    QString url;      // [database] url, unquoted
};

// Example: 70000 bytes gives "68.4 KB", 2097152 gives "2.0 MB", and below 1024 the byte count is
// shown whole.
QString sizeText(qint64 bytes) {
    if (bytes >= 1024 * 1024)
        return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
    if (bytes >= 1024) return QStringLiteral("%1 KB").arg(double(bytes) / 1024, 0, 'f', 1);
    return QStringLiteral("%1 位元組").arg(bytes);
}

// paper.ini read as a person writes it: UTF-8 text of [section] lines, name=value lines,
// comments (; or #) and blank lines. A line is never repeated in a problem: it may hold a
// password.
Ini readIni(const QString& path) {
    // The first problem returns at once, so url may already hold a value from earlier lines;
    // callers must check problem first.
    Ini ini;
    const QString name = QStringLiteral("paper.ini（%1）").arg(QDir::toNativeSeparators(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ini.problem = name + QStringLiteral("無法讀取：%1。").arg(file.errorString());
        return ini;
    }
    // The size is checked before readAll, so an oversized file is never loaded into memory.
    if (file.size() > kIniLimit) {
        ini.problem =
            name +
            QStringLiteral("有 %1，不是設定檔；設定檔最多 64 KB。").arg(sizeText(file.size()));
        return ini;
    }
    QByteArray bytes = file.readAll();
    // A UTF-8 byte order mark is dropped so it counts neither as content nor as part of the first
    // section or key.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    if (bytes.trimmed().isEmpty()) {
        ini.problem = name + QStringLiteral(
                                 "是空的。請寫入 [database] 與 url=postgresql://主機/資料庫，"
                                 "或刪除這個檔案以使用 paper.mdb。");
        return ini;
    }
    QString section;
    // Splitting on '\n' leaves '\r' at the end of CRLF lines; trimmed() below removes it before
    // the control check, so such files pass.
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& raw = lines.at(i);
        const QString where = name + QStringLiteral("第 %1 行").arg(i + 1);
        // A fresh decoder per line makes hasError describe this line alone, so the message names
        // the right line number.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString line = QString(utf8(raw)).trimmed();
        // Tab is the only control character allowed inside a line. Any other, such as a NUL byte,
        // marks the file as not text.
        const bool control = std::any_of(line.cbegin(), line.cend(), [](QChar c) {
            return c.category() == QChar::Other_Control && c != QLatin1Char('\t');
        });
        if (utf8.hasError() || control) {
            ini.problem = where + QStringLiteral("含有不是文字的位元組：這不是文字的設定檔。");
            return ini;
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // At least one character is needed between the brackets: "[]" is refused, while "[ ]"
            // passes with an empty section name.
            if (!line.endsWith(QLatin1Char(']')) || line.size() < 3) {
                ini.problem = where + QStringLiteral("無法解讀：區段的名稱應寫成 [名稱]。");
                return ini;
            }
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq is -1 when there is no '=' and 0 when the key is empty; both are refused. Only the
        // first '=' splits, so a value may contain more.
        if (eq <= 0) {
            ini.problem =
                where +
                QStringLiteral("無法解讀：每一行應為 [區段]、名稱=值，或以 ; 或 # 起頭的註解。");
            return ini;
        }
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
            value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        // Only [database] url is kept, compared without case, and a later one replaces an earlier
        // one. Other keys are left to DesktopSettings.
        if (section.compare(QLatin1String("database"), Qt::CaseInsensitive) == 0 &&
            key.compare(QLatin1String("url"), Qt::CaseInsensitive) == 0)
            ini.url = value.trimmed();
    }
    return ini;
}

// Why paper.ini's URL cannot be used, in the user's language; never repeating a password.
QString urlRefusal(const QString& url) {
    const QString head = QStringLiteral("paper.ini：[database] 的 url ");
    if (!pgurl::isUrl(url))
        return head +
               QStringLiteral("不是 PostgreSQL 網址；應寫成 postgresql://主機[:埠]/資料庫。");
    const QString why = pgurl::refusal(url);
    if (why.isEmpty()) return {};
    // A password is detected either by stripping changing the URL or by pgurl's reason mentioning
    // one; then pgurl's own reason is not shown.
    if (pgurl::withoutPassword(url) != url || why.contains(QLatin1String("password")))
        return head + QStringLiteral(
                          "含有密碼，而密碼不可寫在這裡。請把密碼從網址中拿掉，放在 PostgreSQL "
                          "用戶端會找的地方：使用者的 ~/.pgpass 檔（或 PGPASSFILE 指定的檔案），"
                          "或連線服務檔（~/.pg_service.conf、PGSERVICEFILE）。");
    // Any other refusal appends pgurl's reason after a blank line; an empty result means the URL
    // may be used.
    return head + QStringLiteral("無法解讀。\n\n") + why;
}

}  // namespace

RegisterLocation RegisterLocation::inFolder(const QString& folder) {
    RegisterLocation where;
    where.m_folder = folder;
    where.m_connectionString = sqliteConnectionString(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("paper.ini"));
    // Without paper.ini the result is paper.mdb in this folder, with no refusal and no desktop
    // settings.
    if (!QFileInfo(path).isFile()) return where;
    const Ini ini = readIni(path);
    if (!ini.problem.isEmpty()) {
        // Never the file beside it instead: the user meant this register.
        where.m_refusal = ini.problem;
        return where;
    }
    where.m_desktop.addFrom(path);
    // An ini without [database] url still supplies desktop settings and keeps paper.mdb.
    if (ini.url.isEmpty()) return where;
    where.m_connectionString = postgresConnectionString(ini.url);
    where.m_refusal = urlRefusal(ini.url);
    return where;
}

static bool holdsRegister(const QDir& folder) {
    return QFileInfo::exists(folder.filePath(QStringLiteral("paper.mdb"))) ||
           QFileInfo::exists(folder.filePath(QStringLiteral("paper.ini")));
}

RegisterLocation RegisterLocation::forProgram(const QString& programFolder,
                                              const QString& userFolder,
                                              const WritableCheck& isWritable) {
    // The program folder wins when it already holds a register file, can be written, or when there
    // is no user folder to fall back on.
    if (holdsRegister(QDir(programFolder)) || isWritable(programFolder) || userFolder.isEmpty())
        return inFolder(programFolder);
    RegisterLocation where = inFolder(userFolder);
    where.m_makesEmptyRegister = where.m_connectionString == sqliteConnectionString(userFolder);
    return where;
}

RegisterLocation RegisterLocation::forProgram() {
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const std::optional<Account> sudo =
        sudoAccount(QProcessEnvironment::systemEnvironment(), uint(geteuid()));
    RegisterLocation where;
    if (!sudo) {
        where = forProgram(QCoreApplication::applicationDirPath(), dataFolder);
    } else {
        // Where the data folder lies below a home ($HOME/.local/share/...), for another home.
        const QString generic =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        // Example: generic "/root/.local/share" and data folder "/root/.local/share/Org/App" give
        // ".local/share/Org/App", later joined to the sudo user's home.
        const QString dataPath =
            QStringLiteral(".local/share/") + QDir(generic).relativeFilePath(dataFolder);
        where = forAccount(QCoreApplication::applicationDirPath(), *sudo, dataPath);
    }
    // A user's own paths and programs, for an installed program whose folder holds no ini.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // Added after the register folder's own ini, so these settings come last.
    if (!config.isEmpty())
        where.addDesktopSettings(QDir(config).filePath(QStringLiteral("paper.ini")));
    return where;
}

std::optional<RegisterLocation::Account> RegisterLocation::sudoAccount(
    const QProcessEnvironment& environment, uint euid) {
    // Only a process whose effective user is root counts. Missing or unparsable SUDO values, a
    // SUDO_UID of 0, or an account with no home give none.
    if (euid != 0) return std::nullopt;
    bool uidOk = false, gidOk = false;
    const uint uid = environment.value(QStringLiteral("SUDO_UID")).toUInt(&uidOk);
    const uint gid = environment.value(QStringLiteral("SUDO_GID")).toUInt(&gidOk);
    if (!uidOk || !gidOk || uid == 0) return std::nullopt;
    const passwd* entry = getpwuid(uid);
    if (!entry || !entry->pw_dir || !*entry->pw_dir) return std::nullopt;
    return Account{uid, gid, QString::fromLocal8Bit(entry->pw_dir)};
}

bool RegisterLocation::writableBy(const QString& folder, const Account& who) {
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // As in the usual permission check, the owner bits alone decide for the owner, and the group
    // bits alone for a member, even when broader bits differ.
    if (info.st_uid == who.uid) return info.st_mode & S_IWUSR;
    bool inGroup = info.st_gid == who.gid;
    if (!inGroup) {
        if (const passwd* entry = getpwuid(who.uid)) {
            // When 64 entries are too few, getgrouplist returns -1 and sets count to the number
            // needed; the list grows and is fetched again. The resize below trims to the filled
            // count, clamped at zero.
            int count = 64;
            std::vector<gid_t> groups(64);
            if (getgrouplist(entry->pw_name, who.gid, groups.data(), &count) < 0) {
                groups.resize(size_t(count));
                getgrouplist(entry->pw_name, who.gid, groups.data(), &count);
            }
            groups.resize(size_t(std::max(count, 0)));
            inGroup = std::find(groups.cbegin(), groups.cend(), info.st_gid) != groups.cend();
        }
    }
    if (inGroup) return info.st_mode & S_IWGRP;
    return info.st_mode & S_IWOTH;
}

RegisterLocation RegisterLocation::forAccount(const QString& programFolder, const Account& who,
                                              const QString& dataPath) {
    RegisterLocation where =
        forProgram(programFolder, QDir(who.home).filePath(dataPath),
                   [&who](const QString& folder) { return writableBy(folder, who); });
    // An owner is recorded only when an empty register will be made; otherwise whoever runs the
    // program owns what it writes.
    if (where.m_makesEmptyRegister) where.m_owner = who;
    return where;
}

bool RegisterLocation::folderIsWritable(const QString& folder) {
    return QFileInfo(folder).isWritable();
}

// Gives what was made to the account, folder by folder up from the file to the first folder
// that was there before.
static void giveTo(const RegisterLocation::Account& who, const QString& path,
                   const QString& firstMissing) {
    // Example: path /home/u/.local/share/App with firstMissing /home/u/.local/share changes App,
    // then share, and stops. An empty firstMissing changes only path. The size test stops the walk
    // should it climb past firstMissing.
    QString at = path;
    for (;;) {
        if (::chown(QFile::encodeName(at).constData(), who.uid, who.gid) != 0)
            throw DbError(QStringLiteral("Cannot give '%1' to user %2.").arg(at).arg(who.uid));
        if (firstMissing.isEmpty() || at == firstMissing || at.size() <= firstMissing.size()) break;
        at = QFileInfo(at).absolutePath();
    }
}

void RegisterLocation::createIfMissing(const QString& path, const std::optional<Account>& owner) {
    // Anything already at path is left untouched, whatever it holds.
    if (QFileInfo::exists(path)) return;
    const QFileInfo info(path);
    QString firstMissing;
    // Walks up until a folder exists; firstMissing ends as the topmost folder mkpath will create,
    // or stays empty when the file's folder exists already.
    for (QString folder = info.absolutePath(); !QFileInfo::exists(folder);
         folder = QFileInfo(folder).absolutePath())
        firstMissing = folder;
    if (!QDir().mkpath(info.absolutePath()))
        throw DbError(QStringLiteral("Cannot make the folder '%1'.").arg(info.absolutePath()));
    // Only folders made by this call are handed over; existing ones keep their owner.
    if (owner && !firstMissing.isEmpty()) giveTo(*owner, info.absolutePath(), firstMissing);
    // Another copy of the program may be making the same file: the first rename wins.
    const QString partial =
        path + QStringLiteral(".new-%1").arg(QCoreApplication::applicationPid());
    // The pid in the name keeps concurrent programs from sharing a temporary file, and a leftover
    // from an earlier process with the same pid is cleared.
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
    // The file is given away before the rename, so it never appears at path owned by root.
    if (owner) giveTo(*owner, partial, {});
    // QFile::rename does not overwrite, so a failure with a file now at path means another program
    // got there first. Its register is used and this one discarded.
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        if (!QFileInfo::exists(path))
            throw DbError(QStringLiteral("Cannot make the register '%1'.").arg(path));
    }
}

}  // namespace paper
