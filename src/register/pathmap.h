#pragma once

#include <QHash>
#include <QString>
#include <QVector>
#include <optional>

namespace paper {

// Where the stored paths of a register are on this desktop: each mapping reads a stored prefix
// (D:\, \\server\share, /home/old) as a folder here. Drive letters and server names are
// compared without letter case, "\" and "/" alike; the longest matching prefix wins. Nothing
// stored changes: a path is mapped when it meets the desktop, and a path chosen here under a
// mapped folder goes back into the stored form.
class PathMap {
public:
    struct Mapping {
        QString prefix;  // as written
        QString folder;  // on this desktop
    };

    // Adds a mapping; one for the same prefix is replaced. Empty sides are ignored.
    void add(const QString& prefix, const QString& folder);
    // "PREFIX=FOLDER" (split at the first "="; blanks around either side dropped).
    static std::optional<Mapping> parse(const QString& text);

    bool isEmpty() const { return m_mappings.isEmpty(); }
    const QVector<Mapping>& mappings() const { return m_mappings; }

    // The path of a stored path on this desktop; the stored path itself when no prefix matches.
    QString toLocal(const QString& stored) const;
    // Whether a prefix matches the stored path.
    bool maps(const QString& stored) const { return matching(stored) >= 0; }
    // The stored form of a path on this desktop: under a mapped folder (the longest wins), the
    // prefix and the rest with the prefix's kind of separator; otherwise the path itself.
    QString toStored(const QString& local) const;

    // The mapped folder that a path on this desktop lies in (the longest); empty when none.
    QString localRootOf(const QString& local) const;

    // A prefix of the Windows kind (a drive letter or a \\server name, or one holding "\"):
    // compared without letter case and written with "\".
    static bool isWindowsPrefix(const QString& prefix);
    // Where prefix ends in path: the length of path that it covers, or -1 when path does not
    // begin with it at a separator.
    static qsizetype prefixLength(const QString& path, const QString& prefix);

private:
    int matching(const QString& stored) const;
    int holding(const QString& local) const;

    QVector<Mapping> m_mappings;
};

// What paper.ini tells about this desktop: [paths] (stored prefix = folder here),
// [programs] (type name = the program that opens that type here) and [history] (days = how
// many days back the recycle bin lists deleted rows) and [cache] (rows = off: no copy of a
// shared register's rows is kept on this desktop between starts).
struct DesktopSettings {
    static constexpr int kRecycleDays = 30;

    PathMap paths;
    QHash<QString, QString> programs;
    std::optional<int> historyDays;
    std::optional<bool> rowCopies;

    // Adds the two sections of an ini file, replacing what names the same prefix or type;
    // a file that is not there adds nothing. False when it is there but cannot be read.
    bool addFrom(const QString& iniFile);
    // The same from the file's text (UTF-8).
    void addFromText(const QString& text);
    void add(const DesktopSettings& other);
    // The program for documents of the type on this desktop; empty when paper.ini names none.
    QString programFor(const QString& typeName) const { return programs.value(typeName.trimmed()); }
    int recycleDays() const { return historyDays.value_or(kRecycleDays); }
    bool keepsRowCopies() const { return rowCopies.value_or(true); }
};

}  // namespace paper
