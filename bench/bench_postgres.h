#pragma once

#include <QString>

class QTextStream;

// The same register on a private local PostgreSQL server (started as the tests start theirs):
// the document cursor's open and the document window's figures, each beside a bare libpq read
// of every document row in the same run. Copies the rows from the SQLite file at sqlitePath.
void benchPostgres(const QString& sqlitePath, QTextStream& out);
