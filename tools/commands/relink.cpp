/*
 * Implements the relink command, which rewrites the stored document paths that begin with
 * OLD-PREFIX so they begin with NEW-PREFIX. run reads the id and path of every file row and uses
 * PathMap::prefixLength to pick the rows the old prefix covers. It builds each new path with
 * relinked and collects the results as Change records. Only when no new path is too long are they
 * written, in one transaction where each update must still find the path it read. --dry-run skips
 * the writing but reports the same counts.
 */
#include <QFileInfo>

#include "register/pathmap.h"
#include "storage/dberror.h"
#include "support/textwidth.h"
#include "tools/command.h"
#include "tools/register.h"
#include "tools/registertables.h"

namespace paper::paperdb {

namespace {

// Both kinds of separator count everywhere, so a path stored with one kind is matched and
// rewritten like one stored with the other.
bool isSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

// The path with new in place of the prefix that covered its first length characters; the
// rest takes the separators of new's kind.
QString relinked(const QString& stored, qsizetype length, const QString& newPrefix) {
    // Separators left after the covered prefix are skipped, so neither they nor a separator ending
    // the new prefix end up doubled. Example: stored "D:\Docs\a\b.pdf", with the first 7
    // characters ("D:\Docs") covered and new prefix "/srv/docs". rest becomes "a\b.pdf". If
    // isWindowsPrefix is false for "/srv/docs", rest turns into "a/b.pdf" and the result is
    // "/srv/docs/a/b.pdf".
    QString rest = stored.mid(length);
    qsizetype skip = 0;
    while (skip < rest.size() && isSeparator(rest.at(skip))) ++skip;
    rest = rest.mid(skip);
    // A stored path that is just the old prefix, perhaps with trailing separators, becomes the new
    // prefix exactly as given.
    if (rest.isEmpty()) return newPrefix;
    const QChar separator =
        PathMap::isWindowsPrefix(newPrefix) ? QLatin1Char('\\') : QLatin1Char('/');
    for (QChar& c : rest)
        if (isSeparator(c)) c = separator;
    // No separator is added when the new prefix already ends in one. back() has a character to
    // read because run refuses an empty NEW-PREFIX before any path is relinked.
    return isSeparator(newPrefix.back()) ? newPrefix + rest : newPrefix + separator + rest;
}

// One row to rewrite. from is the path as read, and the update compares against it. to is the path
// to write.
struct Change {
    qint64 fileid;
    QString from;
    QString to;
};

int run(Invocation& inv) {
    const QString oldPrefix = inv.arguments.at(1);
    const QString newPrefix = inv.arguments.at(2);
    const bool dryRun = inv.options.isSet(QStringLiteral("dry-run"));
    // Blank prefixes count as empty: an old prefix of spaces or a new one of spaces is refused as
    // wrong use.
    if (oldPrefix.trimmed().isEmpty() || newPrefix.trimmed().isEmpty())
        throw UsageError(QStringLiteral("relink: OLD-PREFIX and NEW-PREFIX must not be empty"));
    // A folder of this machine that is not there would only move every path to nowhere.
    if (QFileInfo(newPrefix).isAbsolute() && !PathMap::isWindowsPrefix(newPrefix) &&
        !QFileInfo(newPrefix).isDir())
        throw Failure(
            QStringLiteral("'%1' is not a folder on this machine; nothing changed").arg(newPrefix));

    const auto engine = openRegister(inv.arguments.at(0));
    // The whole file table is read at once. Only the id and path columns are fetched, which
    // cellText and integer then read as columns 1 and 0.
    const RowStore files = engine->readAll(QStringLiteral("file"),
                                           {QStringLiteral("fileid"), QStringLiteral("filepath")});
    QVector<Change> changes;
    int found = 0, tooLong = 0;
    for (int r = 0; r < files.rowCount(); ++r) {
        const QString stored = cellText(files, r, 1);
        const qsizetype length = PathMap::prefixLength(stored, oldPrefix);
        // A negative length means the old prefix does not cover this path, so the row is left
        // alone.
        if (length < 0) continue;
        const QString to = relinked(stored, length, newPrefix);
        // Paths that would come out unchanged, for example when both prefixes are the same, are
        // neither counted nor written.
        if (to == stored) continue;
        // The column holds 255 characters; a path is never stored cut.
        if (characterCount(to) > 255) ++tooLong;
        // found only reports how many new paths exist as seen from this machine. A missing file
        // does not stop the relink.
        if (QFileInfo::exists(to)) ++found;
        changes.append({files.integer(r, 0), stored, to});
    }
    // Every too-long path is counted before refusing, so the message gives the full number.
    // Nothing has been written at this point.
    if (tooLong > 0)
        throw Failure(QStringLiteral("%1 of the new paths would be longer than 255 characters; "
                                     "nothing changed")
                          .arg(tooLong));

    // No transaction is begun when nothing changes or in a dry run.
    if (!dryRun && !changes.isEmpty()) {
        engine->begin();
        try {
            for (const Change& c : changes) {
                // Only where the path is still the one read: a change meanwhile stops it all.
                if (!engine->update(QStringLiteral("file"), QStringLiteral("fileid"), c.fileid,
                                    {QStringLiteral("filepath")}, {c.to}, {c.from}))
                    throw Failure(QStringLiteral("the document %1 changed meanwhile; nothing "
                                                 "changed")
                                      .arg(c.fileid));
            }
            engine->commit();
        } catch (...) {
            engine->rollback();
            throw;
        }
    }
    // In a dry run, the counts describe what would have changed.
    inv.out << changes.size() << " paths change, " << found << " of them find their file"
            << (dryRun ? " (dry run: nothing written)" : "") << "\n";
    return 0;
}

}  // namespace

Command relinkCommand() {
    return {
        QStringLiteral("relink"),
        {QStringLiteral("REGISTER"), QStringLiteral("OLD-PREFIX"), QStringLiteral("NEW-PREFIX")},
        {QCommandLineOption(QStringLiteral("dry-run"),
                            QStringLiteral("print what would change and write nothing"))},
        QStringLiteral("move the stored paths of a folder that moved"),
        QStringLiteral(
            "Puts NEW-PREFIX in place of OLD-PREFIX at the start of every document path\n"
            "that begins with it (drive letters and server names in any letter case, \\\n"
            "and / alike), all or nothing, and prints how many paths change and how many\n"
            "of them then find their file. Refuses, changing nothing, when NEW-PREFIX is a\n"
            "folder of this machine that does not exist, or when a new path would not fit."),
        &run};
}

}  // namespace paper::paperdb
