#pragma once

#include <QString>

class QTextStream;

// Figures of the register's history over a copy of the register in dbPath: a post (one
// document's name changed, its own transaction) without and with history, the history of one
// document shown, and what the history adds to the file per changed column. Times in ms and
// as a ratio to bareReadMs.
void benchHistory(const QString& dbPath, QTextStream& out, double bareReadMs);
