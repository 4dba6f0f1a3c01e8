/*
 * Chooses the folder of the register and makes an empty register file that appears whole. The
 * constructor prefers the program folder and falls back to the user's data folder. createIfMissing
 * builds the schema under a name private to this process, then renames it into place.
 */
#include "data/registerlocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "data/dberror.h"
#include "data/dbschema.h"

namespace paper {

static bool holdsRegister(const QDir& folder) {
    return QFileInfo::exists(folder.filePath(QStringLiteral("paper.mdb"))) ||
           QFileInfo::exists(folder.filePath(QStringLiteral("paper.ini")));
}

RegisterLocation::RegisterLocation(const QString& programFolder, const QString& userFolder,
                                   const WritableCheck& isWritable) {
    // The program folder wins if it already holds a register, if it can be written, or if no user
    // folder is known; only otherwise is the user folder used.
    if (holdsRegister(QDir(programFolder)) || isWritable(programFolder) || userFolder.isEmpty()) {
        m_folder = programFolder;
        return;
    }
    m_folder = userFolder;
    // An empty register is made only in the user folder, and only when no paper.ini there names
    // another register.
    m_makesEmptyRegister =
        !QFileInfo::exists(QDir(userFolder).filePath(QStringLiteral("paper.ini")));
}

RegisterLocation RegisterLocation::forProgram() {
    return RegisterLocation(QCoreApplication::applicationDirPath(),
                            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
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
    // A leftover from an earlier run under the same pid is removed, because createDatabase refuses
    // a file that already exists.
    QFile::remove(partial);
    schema::createDatabase(partial);
    // QFile::rename does not overwrite, so a copy that loses the race fails here. It drops its own
    // file and succeeds as long as the winner's register is there.
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        if (!QFileInfo::exists(path))
            throw DbError(QStringLiteral("Cannot make the register '%1'.").arg(path));
    }
}

}  // namespace paper
