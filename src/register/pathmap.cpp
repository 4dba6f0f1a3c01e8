/*
 * Maps stored document paths to folders on this desktop and back, and reads paper.ini text into
 * DesktopSettings. prefixLength does the stored-side matching: separators count alike, and
 * Windows-kind prefixes compare letters without case. toLocal takes the mapping that covers the
 * most characters and puts its folder in place of the prefix, with "/" separators. toStored goes
 * the other way: holding picks the longest local folder, and the rest takes the prefix's kind of
 * separator. addFromText fills paths, programs and the history and cache settings section by
 * section, and add merges another DesktopSettings over this one.
 */
#include "register/pathmap.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace paper {

namespace {

bool isSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

// The prefix without the separators it ends in ("D:\" → "D:"), a root kept as "/".
QString trimmedPrefix(const QString& prefix) {
    // "end > 1" keeps at least one character, so a root of "/" or "\" survives as itself.
    qsizetype end = prefix.size();
    while (end > 1 && isSeparator(prefix.at(end - 1))) --end;
    return prefix.left(end);
}

// Local folders use "/", so a root written "\" becomes "/".
QString trimmedFolder(const QString& folder) {
    QString f = trimmedPrefix(folder);
    return f == QLatin1String("\\") ? QStringLiteral("/") : f;
}

// For example, joined("/data", "a/b", '/') gives "/data/a/b". An empty folder, or one already
// ending in a separator, gets rest appended directly.
QString joined(const QString& folder, const QString& rest, QChar separator) {
    if (rest.isEmpty()) return folder;
    if (folder.isEmpty() || isSeparator(folder.back())) return folder + rest;
    return folder + separator + rest;
}

}  // namespace

// Any one of three signs is enough: a backslash anywhere, a drive letter and colon at the start,
// or a leading "//".
bool PathMap::isWindowsPrefix(const QString& prefix) {
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    return prefix.contains(QLatin1Char('\\')) || drive.match(prefix).hasMatch() ||
           prefix.startsWith(QLatin1String("//"));
}

// For example, path "d:/Docs/x.txt" and prefix "D:\Docs\" trim to "D:\Docs" (7 characters). Case
// and separators are ignored, and the next character is "/", so the answer is 7. For "D:\Docsx" it
// is -1.
qsizetype PathMap::prefixLength(const QString& path, const QString& prefix) {
    const QString p = trimmedPrefix(prefix);
    if (p.isEmpty() || path.size() < p.size()) return -1;
    const bool anyCase = isWindowsPrefix(prefix);
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar a = path.at(i);
        const QChar b = p.at(i);
        if (isSeparator(a) && isSeparator(b)) continue;
        if (a == b) continue;
        if (anyCase && a.toCaseFolded() == b.toCaseFolded()) continue;
        return -1;
    }
    // A match must end at the path's end or at a separator, or the prefix must itself end in one,
    // as a root "/" does.
    if (path.size() == p.size() || isSeparator(path.at(p.size())) || isSeparator(p.back()))
        return p.size();
    return -1;
}

// For example, "d:/" replaces an existing "D:\" in place, keeping its position. Both trim to two
// characters and match by prefixLength, which reads the existing prefix's kind.
void PathMap::add(const QString& prefix, const QString& folder) {
    const QString from = prefix.trimmed();
    const QString to = folder.trimmed();
    if (from.isEmpty() || to.isEmpty()) return;
    for (Mapping& m : m_mappings) {
        // The same prefix, however written.
        if (trimmedPrefix(from).size() == trimmedPrefix(m.prefix).size() &&
            prefixLength(trimmedPrefix(from), m.prefix) >= 0) {
            m = {from, to};
            return;
        }
    }
    m_mappings.append({from, to});
}

// Splits at the first "=", so a folder may itself contain "=".
std::optional<PathMap::Mapping> PathMap::parse(const QString& text) {
    const qsizetype at = text.indexOf(QLatin1Char('='));
    if (at < 0) return std::nullopt;
    Mapping m{text.left(at).trimmed(), text.mid(at + 1).trimmed()};
    if (m.prefix.isEmpty() || m.folder.isEmpty()) return std::nullopt;
    return m;
}

// Because the test is strictly greater, a tie keeps the earlier mapping. The result is -1 when no
// prefix matches.
int PathMap::matching(const QString& stored) const {
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < m_mappings.size(); ++i) {
        const qsizetype length = prefixLength(stored, m_mappings.at(i).prefix);
        if (length > bestLength) {
            best = i;
            bestLength = length;
        }
    }
    return best;
}

// For example, mapping "\\server\share" = "/mnt/share" and stored "\\SERVER\share\a\b.doc". The
// rest "\a\b.doc" becomes "a/b.doc", and the result is "/mnt/share/a/b.doc".
QString PathMap::toLocal(const QString& stored) const {
    const int i = matching(stored);
    if (i < 0) return stored;
    const Mapping& m = m_mappings.at(i);
    QString rest = stored.mid(prefixLength(stored, m.prefix));
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    qsizetype skip = 0;
    while (skip < rest.size() && rest.at(skip) == QLatin1Char('/')) ++skip;
    return joined(trimmedFolder(m.folder), rest.mid(skip), QLatin1Char('/'));
}

// Local paths are compared with case and with "/" only. A folder of "/" holds every path. The
// boundary test keeps "/mnt/sharex" from counting as under "/mnt/share".
int PathMap::holding(const QString& local) const {
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < m_mappings.size(); ++i) {
        const QString folder = trimmedFolder(m_mappings.at(i).folder);
        const bool under = local == folder || folder == QLatin1String("/") ||
                           (local.startsWith(folder) && local.size() > folder.size() &&
                            local.at(folder.size()) == QLatin1Char('/'));
        if (under && folder.size() > bestLength) {
            best = i;
            bestLength = folder.size();
        }
    }
    return best;
}

QString PathMap::localRootOf(const QString& local) const {
    const int i = holding(local);
    return i < 0 ? QString() : trimmedFolder(m_mappings.at(i).folder);
}

// For example, mapping "D:\" = "/mnt/d" and local "/mnt/d/Docs/a.txt": the rest "Docs/a.txt" takes
// "\", and the result is "D:\Docs\a.txt".
QString PathMap::toStored(const QString& local) const {
    const int best = holding(local);
    if (best < 0) return local;
    const qsizetype bestLength = trimmedFolder(m_mappings.at(best).folder).size();
    const Mapping& m = m_mappings.at(best);
    QString rest = local.mid(bestLength);
    qsizetype skip = 0;
    while (skip < rest.size() && rest.at(skip) == QLatin1Char('/')) ++skip;
    rest = rest.mid(skip);
    // The mapped folder itself gives back the prefix exactly as written.
    if (rest.isEmpty()) return m.prefix;
    const QChar separator = isWindowsPrefix(m.prefix) ? QLatin1Char('\\') : QLatin1Char('/');
    if (separator == QLatin1Char('\\')) rest.replace(QLatin1Char('/'), separator);
    QString base = trimmedPrefix(m.prefix);
    // A root prefix is cleared, so the result is "/" plus rest rather than a doubled separator.
    if (base == QLatin1String("/") || base == QLatin1String("\\")) base.clear();
    if (base.endsWith(QLatin1Char(':')) || base.isEmpty()) return base + separator + rest;
    return joined(base, rest, separator);
}

// A missing file adds nothing and counts as success. Only a file that exists but cannot be opened
// returns false.
bool DesktopSettings::addFrom(const QString& iniFile) {
    QFile file(iniFile);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) return false;
    addFromText(QString::fromUtf8(file.readAll()));
    return true;
}

void DesktopSettings::addFromText(const QString& text) {
    enum class Section { Other, Paths, Programs, History, Cache } section = Section::Other;
    // CRLF comes first in the alternation, so it counts as one line break, not two.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Section names ignore case and surrounding blanks. Lines before any known section, or
            // under an unknown one, are skipped.
            const QString name = line.mid(1, line.size() - 2).trimmed().toLower();
            section = name == QLatin1String("paths")      ? Section::Paths
                      : name == QLatin1String("programs") ? Section::Programs
                      : name == QLatin1String("history")  ? Section::History
                      : name == QLatin1String("cache")    ? Section::Cache
                                                          : Section::Other;
            continue;
        }
        if (section == Section::Other) continue;
        if (section == Section::History) {
            // days = N, a whole number of at least one; anything else leaves the default.
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (equals < 0 || line.left(equals).trimmed().toLower() != QLatin1String("days"))
                continue;
            bool number = false;
            const int days = line.mid(equals + 1).trimmed().toInt(&number);
            if (number && days > 0) historyDays = days;
            continue;
        }
        if (section == Section::Cache) {
            // rows = off | on; anything else leaves the default.
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (equals < 0 || line.left(equals).trimmed().toLower() != QLatin1String("rows"))
                continue;
            const QString value = line.mid(equals + 1).trimmed().toLower();
            if (value == QLatin1String("off")) rowCopies = false;
            if (value == QLatin1String("on")) rowCopies = true;
            continue;
        }
        // In [paths], PathMap::add replaces a mapping for the same prefix however it is written.
        // In [programs], the type name is an exact key and a later line overwrites an earlier one.
        const std::optional<PathMap::Mapping> pair = PathMap::parse(line);
        if (!pair) continue;
        if (section == Section::Paths)
            paths.add(pair->prefix, pair->folder);
        else
            programs.insert(pair->prefix, pair->folder);
    }
}

// Mappings and programs from other are added afterwards, so they win for the same prefix or type.
void DesktopSettings::add(const DesktopSettings& other) {
    for (const PathMap::Mapping& m : other.paths.mappings()) paths.add(m.prefix, m.folder);
    for (auto it = other.programs.begin(); it != other.programs.end(); ++it)
        programs.insert(it.key(), it.value());
    // Each optional is taken only when other has a value. An explicit "rows = off" in other still
    // counts as set.
    if (other.historyDays) historyDays = other.historyDays;
    if (other.rowCopies) rowCopies = other.rowCopies;
}

}  // namespace paper
