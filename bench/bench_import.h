#pragma once

#include <QString>
#include <QTextStream>

// Times `paperdb import`'s work on a large Access register beside mdb-export reading the same
// four tables in the same run. Says so and prints no figure when the register is not there.
void benchImport(const QString& gzippedAccessFile, QTextStream& out);
