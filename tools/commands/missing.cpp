/*
 * Lists the documents whose stored path does not lead to an existing file on this machine. run
 * builds one PathMap from the paper.ini files and the --map options. It reads the department and
 * category names and five columns of every file row. For each row, localPath tries the mappings,
 * then the --base rewrite of Windows paths, else the stored text. Each missing row prints as
 * tab-separated fields cleaned by field, then a count follows.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include "register/pathmap.h"
#include "tools/command.h"
#include "tools/progress.h"
#include "tools/register.h"
#include "tools/registertables.h"

namespace paper::paperdb {

namespace {

// Where a stored path is on this machine: through the mappings first; else a Windows path
// (D:\a\b.doc, or \\server\share\b.doc) goes under base with its drive letter or server as
// the first folder: base/D/a/b.doc.
QString localPath(const QString& stored, const PathMap& map, const QString& base) {
    // A mapping wins over --base, so a mapped prefix never gets the drive-letter layout.
    if (map.maps(stored)) return map.toLocal(stored);
    // Without --base, unmapped paths are checked exactly as stored.
    if (base.isEmpty()) return stored;
    static const QRegularExpression drive(QStringLiteral("^([A-Za-z]):[\\\\/]*(.*)$"));
    // Two leading slashes of either kind, then a server name; the rest may be empty.
    static const QRegularExpression unc(QStringLiteral("^[\\\\/]{2}([^\\\\/]+)[\\\\/]*(.*)$"));
    QString rest;
    // "D:\a\b.doc" captures "D" and "a\b.doc", giving "D/a\b.doc" before the backslashes are
    // turned into slashes.
    if (const auto m = drive.match(stored); m.hasMatch())
        rest = m.captured(1) + QLatin1Char('/') + m.captured(2);
    else if (const auto u = unc.match(stored); u.hasMatch() && stored.contains(QLatin1Char('\\')))
        rest = u.captured(1) + QLatin1Char('/') + u.captured(2);
    else
        return stored;
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "\\server\share\b.doc" ends as base/server/share/b.doc.
    return QDir(base).filePath(rest);
}

// One field of an output line: tabs and line breaks would split the line.
QString field(QString text) {
    static const QRegularExpression breaks(QStringLiteral("[\\t\\r\\n]+"));
    // Runs collapse into one space: "a\r\nb" becomes "a b".
    return text.replace(breaks, QStringLiteral(" "));
}

// The [paths] the program reads on this desktop: paper.ini beside the program, then the
// user's own, which wins for the same prefix.
PathMap desktopPaths() {
    DesktopSettings settings;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The user's file is skipped when the system reports no config location.
    for (const QString& ini :
         {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("paper.ini")),
          config.isEmpty() ? QString()
                           : QDir(config).filePath(QStringLiteral("文件管理系統/paper.ini"))})
        if (!ini.isEmpty() && !settings.addFrom(ini))
            throw Failure(QStringLiteral("cannot read '%1'").arg(ini));
    return settings.paths;
}

int run(Invocation& inv) {
    const auto engine = openRegister(inv.arguments.at(0));
    const QString base = inv.options.value(QStringLiteral("base"));
    // --base must name an existing folder; an empty value means no base.
    if (!base.isEmpty() && !QFileInfo(base).isDir())
        throw Failure(QStringLiteral("'%1' is not a folder").arg(base));
    PathMap map = desktopPaths();
    // --map entries are added after the paper.ini paths; a text that PathMap::parse rejects is a
    // usage error.
    for (const QString& text : inv.options.values(QStringLiteral("map"))) {
        const std::optional<PathMap::Mapping> m = PathMap::parse(text);
        if (!m)
            throw UsageError(
                QStringLiteral("missing: --map takes PREFIX=FOLDER, not '%1'").arg(text));
        map.add(m->prefix, m->folder);
    }

    const RegisterNames names = RegisterNames::read(*engine);
    const RowStore files =
        engine->readAll(QStringLiteral("file"),
                        {QStringLiteral("depid"), QStringLiteral("catid"), QStringLiteral("fileno"),
                         QStringLiteral("filename"), QStringLiteral("filepath")});
    int missing = 0;
    Progress progress(inv.err, inv.terminal, QStringLiteral("documents"), files.rowCount());
    for (int r = 0; r < files.rowCount(); ++r) {
        // Progress is set before the check, so rows skipped by continue still count.
        progress.setDone(r + 1);
        // Index 4 is filepath in the column list read above; 0 is depid, 1 catid, 2 fileno and 3
        // filename.
        const QString stored = cellText(files, r, 4);
        // An empty path counts as missing, since no file can be looked for.
        if (!stored.isEmpty() && QFileInfo::exists(localPath(stored, map, base))) continue;
        ++missing;
        const qint64 depid = files.integer(r, 0);
        // Categories are looked up by (depid, catid); names not found give empty fields.
        const QStringList line{field(names.departments.value(depid)),
                               field(names.categories.value({depid, files.integer(r, 1)})),
                               field(cellText(files, r, 2)), field(cellText(files, r, 3)),
                               field(stored)};
        inv.out << line.join(QLatin1Char('\t')) << "\n";
    }
    inv.out << missing << " of " << files.rowCount() << " documents missing\n";
    // Apart from 1, which says that the register could not be read at all.
    return missing ? 3 : 0;
}

}  // namespace

Command missingCommand() {
    return {
        QStringLiteral("missing"),
        {QStringLiteral("REGISTER")},
        {QCommandLineOption(QStringLiteral("base"),
                            QStringLiteral("read Windows paths under FOLDER: D:\\a\\b.doc is "
                                           "looked for as FOLDER/D/a/b.doc"),
                            QStringLiteral("FOLDER")),
         QCommandLineOption(QStringLiteral("map"),
                            QStringLiteral("read paths that begin with PREFIX under FOLDER "
                                           "(repeatable; the longest prefix wins; before --base; "
                                           "beside paper.ini's [paths], over the same prefix)"),
                            QStringLiteral("PREFIX=FOLDER"))},
        QStringLiteral("list the documents whose file is missing"),
        QStringLiteral(
            "Prints one line for each document whose file does not exist on this machine\n"
            "(or that has no path): department, category, number, name and path, separated\n"
            "by tabs; then the count. Exits with 0 when no file is missing, 3 when files\n"
            "are missing, 1 when the register could not be read.\n"
            "--map 'D:\\=/srv/office/D' looks for D:\\a\\b.doc as /srv/office/D/a/b.doc, as\n"
            "paper.ini's [paths] does; drive letters and server names in any letter case.\n"
            "The [paths] of paper.ini (beside the program, then the user's own) are used\n"
            "as the program uses them."),
        &run};
}

}  // namespace paper::paperdb
