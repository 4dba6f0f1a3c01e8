#include "bench_documents.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <algorithm>
#include <memory>

#include "documents/documenttree.h"
#include "figures.h"
#include "documents/noderecord.h"
#include "data/tablecursor.h"
#include "data/udm1.h"
#include "documents/ufmpaper.h"

using namespace paper;

namespace {

constexpr int kRuns = 5;

double elapsedMs(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

// A category node in the middle of the tree (the tree keeps departments collapsed).
QModelIndex middleCategory(paper::DocumentTree* tree, int offset)
{
    const QAbstractItemModel* model = tree->model();
    const QModelIndex dep = model->index(model->rowCount() / 2, 0);
    const int categories = model->rowCount(dep);
    if (!dep.isValid() || categories == 0) return {};
    return model->index((categories / 2 + offset) % categories, 0, dep);
}

}  // namespace

void benchDocumentWindow(const QString& connectionString, QTextStream& out, double bareReadMs,
                         const QString& label) {
    Tdm1* previous = dm1;
    Tdm1 module;
    module.con1->setConnectionString(connectionString);
    dm1 = &module;

    double open = 1e300, post = 1e300, click = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        auto window = std::make_unique<Tfmpaper>();
        window->resize(1024, 700);
        window->show();
        QApplication::processEvents();

        QElapsedTimer timer;
        timer.start();
        window->create();
        open = std::min(open, elapsedMs(timer));

        auto* tv = window->findChild<paper::DocumentTree*>(QStringLiteral("tv"));
        auto* dt3 = window->findChild<paper::TableCursor*>(QStringLiteral("dt3"));
        const QModelIndex first = middleCategory(tv, 0);
        if (!first.isValid()) {
            out << label << ": the register has no category to click\n";
            dm1 = previous;
            return;
        }

        // A click on a category: LocateNode moves the department and category cursors.
        tv->setCurrentIndex(first);
        window->tvClick();
        const QModelIndex other = middleCategory(tv, 1);
        tv->setCurrentIndex(other);
        timer.restart();
        window->tvClick();
        click = std::min(click, elapsedMs(timer));

        // Posting a changed document: stored, tree rebuilt, category selected again.
        if (dt3->IsEmpty()) continue;
        dt3->Edit();
        dt3->FieldByName(QStringLiteral("filename"))
            ->setAsString(QStringLiteral("改過的文件 %1").arg(run));
        timer.restart();
        dt3->Post();
        post = std::min(post, elapsedMs(timer));
        QApplication::processEvents();
    }

    printFigure(out, label + QStringLiteral(": open (first tree)"), open, bareReadMs);
    printFigure(out, label + QStringLiteral(": post a document"), post, bareReadMs);
    printFigure(out, label + QStringLiteral(": click a category"), click, bareReadMs);
    dm1 = previous;
}
