#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <functional>
#include <optional>

#include "register/pathmap.h"

namespace paper {

// Which register the program uses: paper.mdb in a folder, unless a paper.ini there names a
// PostgreSQL database ([database] url=postgresql://host[:port]/dbname[?sslmode=...]).
// Reading it touches no database.
//
// The folder is the program's own when it holds paper.mdb or paper.ini, or when it can be
// written (a build or a copied folder, where a missing file stays an error at the first
// cursor open). An installed program, whose folder holds neither and cannot be written, uses
// the user's data folder and makes an empty register there on first use when there is none.
//
// Run as root through sudo, the user is still the person who ran sudo: the program's folder is
// theirs when they could write it, the data folder is the one under their home, and what the
// program makes there belongs to them (a root-owned register in their folder would lock them
// out of it the next time).
class RegisterLocation {
public:
    using WritableCheck = std::function<bool(const QString& folder)>;

    struct Account {
        uint uid = 0;
        uint gid = 0;
        QString home;
    };
    // The account that ran sudo (SUDO_UID, SUDO_GID, its home from the user database) when
    // the program runs as root through it; none otherwise.
    static std::optional<Account> sudoAccount(const QProcessEnvironment& environment, uint euid);
    // Whether that account may make files in the folder, by the folder's owner, group and mode.
    static bool writableBy(const QString& folder, const Account& who);
    // The register of a program in programFolder for that account, whose data folder is
    // dataPath below its home.
    static RegisterLocation forAccount(const QString& programFolder, const Account& who,
                                       const QString& dataPath);

    static RegisterLocation inFolder(const QString& folder);
    // The register of a program in programFolder, as the class comment says.
    static RegisterLocation forProgram(const QString& programFolder, const QString& userFolder,
                                       const WritableCheck& isWritable = folderIsWritable);
    // For the running program: the executable's folder and QStandardPaths::AppDataLocation.
    static RegisterLocation forProgram();
    static bool folderIsWritable(const QString& folder);

    // The folder in which paper.mdb (or paper.ini) is.
    QString folder() const { return m_folder; }
    // The connection string of con1.
    QString connectionString() const { return m_connectionString; }
    // Why the register named in paper.ini must not be used (a URL holding a password, a URL
    // of another kind); empty when it may be used. The connection fails with it when it opens.
    QString refusal() const { return m_refusal; }
    // True when a missing paper.mdb is made, empty, on first use.
    bool makesEmptyRegister() const { return m_makesEmptyRegister; }
    // Who what is made on first use belongs to; none: whoever the program runs as.
    std::optional<Account> owner() const { return m_owner; }
    // The [paths] and [programs] of paper.ini; for the running program also those of the
    // paper.ini in the user's configuration folder, which come last.
    const DesktopSettings& desktop() const { return m_desktop; }
    // Adds the [paths] and [programs] of another paper.ini (a user's own).
    void addDesktopSettings(const QString& iniFile) { m_desktop.addFrom(iniFile); }

    // "Provider=SQLite;User ID=Admin;Data Source=" + folder (ending in its separator) + paper.mdb.
    static QString sqliteConnectionString(const QString& folder);
    // "Provider=PostgreSQL;User ID=<user>;Data Source=<url without any password>".
    static QString postgresConnectionString(const QString& url);

    // Makes an empty register with the schema at path, and its folder, unless a file is there.
    // The file appears whole: it is made under another name and renamed. Throws DbError.
    // Made for the owner given: the folders it makes and the file belong to that account.
    static void createIfMissing(const QString& path, const std::optional<Account>& owner = {});

private:
    QString m_folder;
    QString m_connectionString;
    QString m_refusal;
    bool m_makesEmptyRegister = false;
    std::optional<Account> m_owner;
    DesktopSettings m_desktop;
};

}  // namespace paper
