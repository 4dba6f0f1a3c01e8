/*
 * Times the document window's find bar. With a module for the register installed as dm1, it
 * creates one window, then in each of five runs takes a bare read, rebuilds the tree and times
 * four searches: the first after the rebuild, the same one-percent word again, a word found
 * nowhere, and two words. Each time is kept beside that run's bare read. The counts and medians
 * are printed, then the window is dropped and the earlier dm1 put back.
 */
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
#include "register.h"
#include "register/datamodule.h"

using namespace paper;

namespace {

constexpr int kRuns = 5;

double elapsedMs(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

}  // namespace

void benchFind(const QString& dbPath, qint64 documents, QTextStream& out,
               const std::function<double()>& bareRead) {
    // The caller's dm1 is kept and restored at the end, so a module already installed stays in
    // place.
    Tdm1* previous = dm1;
    Tdm1 module;
    module.con1()->setConnectionString(Tdm1::connectionStringFor(QFileInfo(dbPath).absolutePath()));
    dm1 = &module;

    auto window = std::make_unique<Tfmpaper>();
    window->create();
    auto* finder = window->findChild<DocumentFinder*>(QStringLiteral("finder"));

    // A word that fill() placed in about 1% of the documents.
    const QString onePercent = bench::onePercentWord(documents);
    const QString nowhere = QStringLiteral("找不到的字");
    // A two-word query whose second word is built from the one-percent word.
    const QString twoWords = QStringLiteral("報告書 ") + onePercent + QLatin1Char('2');
    size_t found = 0, foundTwo = 0;
    bench::Runs first, word, none, two;
    for (int run = 0; run < kRuns; ++run) {
        const double bare = bareRead();
        // After a rebuild the first search takes the texts afresh and folds them.
        window->LoadTree(QModelIndex());
        QElapsedTimer timer;
        timer.start();
        // The search is fetched inside the timing, so whatever the rebuild left to do before a
        // search counts toward the first figure.
        const DocumentSearch& search = finder->search();
        found = search.find(onePercent).size();
        first.add(elapsedMs(timer), bare);

        timer.restart();
        found = finder->search().find(onePercent).size();
        word.add(elapsedMs(timer), bare);
        timer.restart();
        const size_t foundNone = finder->search().find(nowhere).size();
        none.add(elapsedMs(timer), bare);
        timer.restart();
        foundTwo = finder->search().find(twoWords).size();
        two.add(elapsedMs(timer), bare);
        if (foundNone != 0) out << "  (found a word that is nowhere)\n";
    }
    // found and foundTwo come from the last run. The divisor is at least 1, so an empty register
    // prints 0% rather than dividing by zero.
    const qint64 count = finder->search().documentCount();
    out << "find: " << count << " documents; \"" << onePercent << "\" in " << found << " ("
        << QString::number(100.0 * double(found) / double(std::max<qint64>(1, count)), 'f', 2)
        << "%), \"" << twoWords << "\" in " << foundTwo << "\n";
    using bench::printFigure;
    printFigure(out, QStringLiteral("find: first search after a rebuild"), first.typical());
    printFigure(out, QStringLiteral("find: a word in 1% of documents"), word.typical());
    printFigure(out, QStringLiteral("find: a word in no document"), none.typical());
    printFigure(out, QStringLiteral("find: two words"), two.typical());
    // The window goes before dm1 is restored, since it was made over this module.
    window.reset();
    dm1 = previous;
}
