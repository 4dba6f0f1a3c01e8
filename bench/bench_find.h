#pragma once

#include <QString>

class QTextStream;

// Figures of the document window's find bar over the register in dbPath: the first search
// after a rebuild (which folds the texts), and a search for a word found in 1% of the documents
// and for one found in none. Each is printed in ms and as a ratio to bareReadMs. Needs a
// QApplication.
void benchFind(const QString& dbPath, QTextStream& out, double bareReadMs);
