#include "bench_find.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QModelIndex>
#include <QTextStream>
#include <algorithm>
#include <memory>

#include "documents/documentfinder.h"
#include "documents/documentwindow.h"
#include "figures.h"
#include "register/datamodule.h"

using namespace paper;

namespace {

constexpr int kRuns = 5;

double elapsedMs(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

}  // namespace

void benchFind(const QString& dbPath, QTextStream& out, double bareReadMs) {
    Tdm1* previous = dm1;
    Tdm1 module;
    module.con1()->setConnectionString(Tdm1::connectionStringFor(QFileInfo(dbPath).absolutePath()));
    dm1 = &module;

    auto window = std::make_unique<Tfmpaper>();
    window->create();
    auto* finder = window->findChild<DocumentFinder*>(QStringLiteral("finder"));

    // "no-001" is in the numbers NO-001000 to NO-001999: 1% of 100,000 documents.
    const QString onePercent = QStringLiteral("no-001");
    const QString nowhere = QStringLiteral("找不到的字");
    const QString twoWords = QStringLiteral("報告書 no-0012");
    size_t found = 0, foundTwo = 0;
    double first = 1e300, word = 1e300, none = 1e300, two = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        // After a rebuild the first search takes the texts afresh and folds them.
        window->LoadTree(QModelIndex());
        QElapsedTimer timer;
        timer.start();
        const DocumentSearch& search = finder->search();
        found = search.find(onePercent).size();
        first = std::min(first, elapsedMs(timer));

        timer.restart();
        found = finder->search().find(onePercent).size();
        word = std::min(word, elapsedMs(timer));
        timer.restart();
        const size_t foundNone = finder->search().find(nowhere).size();
        none = std::min(none, elapsedMs(timer));
        timer.restart();
        foundTwo = finder->search().find(twoWords).size();
        two = std::min(two, elapsedMs(timer));
        if (foundNone != 0) out << "  (found a word that is nowhere)\n";
    }
    out << "find: " << finder->search().documentCount() << " documents; \"" << onePercent
        << "\" in " << found << ", \"" << twoWords << "\" in " << foundTwo << "\n";
    printFigure(out, QStringLiteral("find: first search after a rebuild"), first, bareReadMs);
    printFigure(out, QStringLiteral("find: a word in 1% of documents"), word, bareReadMs);
    printFigure(out, QStringLiteral("find: a word in no document"), none, bareReadMs);
    printFigure(out, QStringLiteral("find: two words"), two, bareReadMs);
    window.reset();
    dm1 = previous;
}
