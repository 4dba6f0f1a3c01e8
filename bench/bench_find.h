#pragma once

#include <QString>
#include <functional>

class QTextStream;

// Figures of the document window's find bar over the register in dbPath (made by fill() with
// documents documents): the first search after a rebuild (which folds the texts), and a search
// for a word found in 1% of the documents and for one found in none. Each run follows a bare
// read of its own (bareRead); each figure is printed as the median in ms and of the ratios.
// Needs a QApplication.
void benchFind(const QString& dbPath, qint64 documents, QTextStream& out,
               const std::function<double()>& bareRead);
