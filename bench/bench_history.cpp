/*
 * Compares posting a document in two copies of the register, one upgraded with the own history
 * tables and one left plain. In each of five rounds the same 200 documents are renamed in both
 * copies, one update each, and the medians per post are printed with their ratio. It then times
 * twenty reads of one document's history and reports how much the history copy's file grew per
 * recorded change. Every figure is set beside the single bare read the caller passes in.
 */
#include "bench_history.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

#include "figures.h"
#include "register/history.h"
#include "register/registercopy.h"
#include "timer.h"

using namespace paper;
using paper::bench::Figure;
using paper::bench::printFigure;
using paper::bench::Runs;
using paper::bench::Timer;

namespace {

constexpr int kPosts = 200;
constexpr int kRounds = 5;

// The ms of one post, the best round's average: each round changes the names of the same
// documents to new ones, one transaction each, as the program stores a post.
double postRound(Engine& engine, const RowStore& keys, int round) {
    Timer timer;
    for (int i = 0; i < kPosts; ++i) {
        // Spreads the posts over the table: with 1000 rows, i = 1 gives row 919 and i = 2 gives
        // row 838. The product is taken in qint64, and with fewer rows than posts some rows are
        // renamed more than once.
        const qint64 key = keys.integer(int((qint64(i) * 7919) % keys.rowCount()), 0);
        // Round and index make every name new, so each update really changes the column.
        engine.update(QStringLiteral("file"), QStringLiteral("fileid"), key,
                      {QStringLiteral("filename")},
                      {QStringLiteral("改名的文件 %1-%2").arg(round).arg(i)});
    }
    return timer.ms() / kPosts;
}

// The file's size in bytes, from SQLite's page count times page size.
qint64 fileBytes(Engine& engine) {
    return engine
        .query(QStringLiteral("SELECT page_count * page_size FROM pragma_page_count(), "
                              "pragma_page_size()"))
        .integer(0, 0);
}

}  // namespace

void benchHistory(const QString& dbPath, QTextStream& out, double bareReadMs) {
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.mdb"));
    const QString kept = dir.filePath(QStringLiteral("history.mdb"));
    // Both copies start from the same file, so the only difference is the upgrade.
    if (!QFile::copy(dbPath, plain) || !QFile::copy(dbPath, kept)) {
        out << "history: cannot copy the register\n";
        return;
    }
    // The register as made without the own tables, and the same with them.
    registercopy::upgrade(kept);
    const std::unique_ptr<Engine> without = registercopy::open(plain);
    const std::unique_ptr<Engine> with = registercopy::open(kept);
    const RowStore keys = without->readAll(QStringLiteral("file"), {QStringLiteral("fileid")});
    // An empty table stops here, before the modulo in postRound would divide by zero.
    if (keys.rowCount() == 0) return;
    // Measured before any post, so the growth reported at the end comes from the rounds' updates.
    const qint64 sizeBefore = fileBytes(*with);

    Runs postsWithout, postsWith;
    for (int round = 0; round < kRounds; ++round) {
        // Both copies get the same keys and names in the same round, the plain one first.
        postsWithout.add(postRound(*without, keys, round), bareReadMs);
        postsWith.add(postRound(*with, keys, round), bareReadMs);
    }
    const Figure noHistory = postsWithout.typical(), recorded = postsWith.typical();
    printFigure(out, QStringLiteral("post a document, register without history"), noHistory);
    printFigure(out, QStringLiteral("post a document, register with history"), recorded);
    out << "  post with history / without (medians): "
        << QString::number(recorded.ms / noHistory.ms, 'f', 2) << "\n";

    // One document's history, as its window reads it.
    History history(*with);
    // The first key, which i = 0 renames in every round.
    const qint64 key = keys.integer(0, 0);
    Runs reads;
    int entries = 0;
    for (int i = 0; i < 20; ++i) {
        Timer timer;
        entries = int(history.ofRow(QStringLiteral("file"), key).size());
        reads.add(timer.ms(), bareReadMs);
    }
    printFigure(out, QStringLiteral("history of one document (%1 entries)").arg(entries),
                reads.typical());

    const qint64 rows =
        with->query(QStringLiteral("SELECT count(*) FROM paper_history")).integer(0, 0);
    // Guarded so a history with no rows prints nothing instead of dividing by zero.
    if (rows > 0)
        out << "  history, its indexes and the feed: " << (fileBytes(*with) - sizeBefore) / rows
            << " bytes per changed column (" << rows << " changes)\n";
}
