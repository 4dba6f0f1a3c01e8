/*
 * Converts an Access register in place. keptAccessName picks a free name beside the register, and
 * convertAccessRegister renames the Access file to it and imports it back under the register's
 * original name. When the import throws DbError, the Access file is renamed back and the error is
 * rethrown.
 */
#include "import/accessconversion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "import/accessimport.h"
#include "storage/dberror.h"

namespace paper {

QString keptAccessName(const QString& registerPath) {
    const QFileInfo info(registerPath);
    const QDir dir = info.absoluteDir();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString base = info.completeBaseName() + QStringLiteral("-access");
    QString name = dir.filePath(base + suffix);
    // Numbering starts at 2 and counts up until the name is free; with "paper-access.mdb" taken,
    // the next try is "paper-access-2.mdb".
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = dir.filePath(QStringLiteral("%1-%2%3").arg(base).arg(n).arg(suffix));
    return name;
}

void convertAccessRegister(const QString& registerPath, const QString& keptPath,
                           const ConversionProgress& progress) {
    // An existing kept path is refused rather than overwritten, and nothing has been imported yet
    // when this throws.
    if (QFileInfo::exists(keptPath) || !QFile::rename(registerPath, keptPath))
        throw DbError(QStringLiteral("'%1' cannot be renamed to '%2'.")
                          .arg(registerPath, QFileInfo(keptPath).fileName()));
    try {
        AccessImport import(keptPath, registerPath);
        if (progress) import.setProgress(progress);
        import.run();
    } catch (const DbError&) {
        // The import leaves nothing under the register's name, so the original goes back.
        QFile::rename(keptPath, registerPath);
        throw;
    }
}

}  // namespace paper
