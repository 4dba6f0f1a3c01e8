#pragma once

#include <QString>
#include <functional>

namespace paper {

// The name an Access register is kept under once it is converted: "paper-access.mdb" beside
// "paper.mdb", or "paper-access-2.mdb", "paper-access-3.mdb", ... when that is taken.
QString keptAccessName(const QString& registerPath);

// Converts the Access register at registerPath in place: the file is renamed to keptPath and
// imported into a new register under its old name. When the import fails the Access file gets
// its name back and DbError is thrown with the import's message.
// progress is told, table by table, how many rows of the table were copied so far.
using ConversionProgress = std::function<void(const QString& table, qint64 done, qint64 total)>;
void convertAccessRegister(const QString& registerPath, const QString& keptPath,
                           const ConversionProgress& progress = {});

}  // namespace paper
