#pragma once

#include <QString>
#include <QTextStream>

// Times `paperdb import` of an Access register (gzipped when its name ends in .gz) beside
// mdb-export reading the same four tables in the same run, both as processes started and
// waited for. Says so and prints no figure when no register is given or it is not there.
void benchImport(const QString& accessFile, QTextStream& out);
