#pragma once

#include <QString>

class QTextStream;

// Figures of the document window over the register a connection string names: opening the
// window (its first tree), posting a changed document (post, rebuild, reselect) and a click on
// a category. Each is printed in ms and as a ratio to bareReadMs. Needs a QApplication.
void benchDocumentWindow(const QString& connectionString, QTextStream& out, double bareReadMs,
                         const QString& label = QStringLiteral("document window"));
