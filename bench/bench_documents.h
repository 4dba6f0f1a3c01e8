#pragma once

#include <QString>
#include <functional>

#include "figures.h"

class QWidget;

namespace paper {
class TableCursor;
}

namespace paper::bench {

// The document cursor as the document window declares it, ordered by department and category.
void declareDocuments(TableCursor& c);

// Figures of the document window over a register, in ms; memory in kB.
struct WindowFigures {
    Runs open;   // construction to the first paint of the tree, with its first tree
    Runs click;  // a mouse click on a category until the grid has painted its documents
    // A click on the save button after a name was typed: store, rebuild the tree, select again,
    // until the tree and the grid have painted.
    Runs post;
    // What the file checks cost the user interface's thread: the paths that a save hands over
    // once the documents were all checked, and all documents' paths handed over (as at open).
    Runs handOver;
    Runs handOverAll;
    qint64 peakAfterOpenKb = 0;
    // After the window is first used: a category shown, a document posted (text drawn and
    // stored for the first time).
    qint64 peakAfterUseKb = 0;
    qint64 peakAfterPostsKb = 0;
    int nodes = 0;  // nodes in the first tree
};

// Shows the program's main window as the program does at start, at the size of a usual
// screen, and waits for its first paint. The caller owns the window.
QWidget* showMainWindow();

// Opens the document window over the register that connectionString names runs times (each a new
// window), in the main window's client area as the program does (the main window is shown
// first when there is none), clicks a category and saves a document in each, as a user does
// with mouse and keys; then saves posts more documents in the last window and notes the peak
// resident size. Before each run bareRead takes a bare read, beside which the run's figures
// are kept (none when it returns 0). Needs a QApplication.
// With timeFileChecks, each run also waits (before the save) for the checks of every document
// that the open started, hands the save's documents to the checks at once after the save
// (timed; a run whose checks had not finished is missed), then every document's (timed).
WindowFigures measureWindow(const QString& connectionString, int runs, int posts,
                            const std::function<double()>& bareRead, bool timeFileChecks = false);

}  // namespace paper::bench

class QTextStream;

// The warm figures of measureWindow printed under label, each beside the bare reads that
// bareRead takes, one before each run.
void benchDocumentWindow(const QString& connectionString, QTextStream& out,
                         const std::function<double()>& bareRead,
                         const QString& label = QStringLiteral("document window"));
