#include "bench_documents.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <functional>
#include <memory>

#include "app/activation.h"
#include "app/mainwindow.h"
#include "app/windowregistry.h"
#include "cursor/tablecursor.h"
#include "documents/documenttree.h"
#include "documents/documentwindow.h"
#include "figures.h"
#include "memory.h"
#include "register/datamodule.h"
#include "timer.h"

namespace paper::bench {

namespace {

// Notes the first paint of a widget that which accepts, wherever it is made.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(std::function<bool(const QWidget*)> which) : m_which(std::move(which)) {
        qApp->installEventFilter(this);
    }
    ~FirstPaint() override { qApp->removeEventFilter(this); }
    // Runs the event loop until the paint has happened (or a few seconds have passed).
    void wait() {
        QElapsedTimer limit;
        limit.start();
        while (!m_painted && limit.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_painted && event->type() == QEvent::Paint && watched->isWidgetType())
            m_painted = m_which(static_cast<const QWidget*>(watched));
        return false;
    }

private:
    std::function<bool(const QWidget*)> m_which;
    bool m_painted = false;
};

bool isTreeViewport(const QWidget* widget) {
    return qobject_cast<const DocumentTree*>(widget->parentWidget()) != nullptr;
}

// A category node in the middle of the tree (the tree keeps departments collapsed).
QModelIndex middleCategory(DocumentTree* tree, int offset) {
    const QAbstractItemModel* model = tree->model();
    const QModelIndex dep = model->index(model->rowCount() / 2, 0);
    const int categories = model->rowCount(dep);
    if (!dep.isValid() || categories == 0) return {};
    return model->index((categories / 2 + offset) % categories, 0, dep);
}

// Clicks a category and posts a changed name of its current document; returns the ms of the
// post (its rebuild and reselection included), or a negative value when there is nothing to
// post.
double postOne(Tfmpaper& window, int run) {
    auto* tv = window.findChild<DocumentTree*>(QStringLiteral("tv"));
    auto* dt3 = window.findChild<TableCursor*>(QStringLiteral("dt3"));
    const QModelIndex category = middleCategory(tv, run);
    if (!category.isValid()) return -1;
    tv->setCurrentIndex(category);
    window.tvClick();
    if (!dt3->Active() || dt3->IsEmpty()) return -1;
    dt3->Edit();
    dt3->FieldByName(QStringLiteral("filename"))
        ->setAsString(QStringLiteral("改過的文件 %1").arg(run));
    Timer timer;
    dt3->Post();
    const double ms = timer.ms();
    QApplication::processEvents();
    return ms;
}

}  // namespace

QWidget* showMainWindow() {
    auto* main = new TfmMain();
    FirstPaint paint([main](const QWidget* widget) { return widget == main; });
    main->showAtStart();
    // The size of a usual screen; a screen without a display is 800 x 600.
    main->showNormal();
    main->setGeometry(0, 0, 1280, 860);
    paint.wait();
    return main;
}

WindowFigures measureWindow(const QString& connectionString, int runs, int posts,
                            const std::function<double()>& bareRead, bool timeFileChecks) {
    Tdm1* previous = dm1;
    Tdm1 module;
    module.con1()->setConnectionString(connectionString);
    dm1 = &module;
    if (!WindowRegistry::find(Tfmpaper::staticMetaObject)) registerWindowClass<Tfmpaper>();
    // The window opens in the main window's client area, as the navigation bar opens it.
    const std::unique_ptr<QWidget> main(fmMain ? nullptr : showMainWindow());

    WindowFigures figures;
    QPointer<Tfmpaper> window;
    for (int run = 0; run < runs; ++run) {
        delete window;
        QApplication::processEvents();
        const double bare = bareRead();

        FirstPaint paint(isTreeViewport);
        Timer timer;
        ShowFormByName(QStringLiteral("tfmpaper"));
        paint.wait();
        figures.open.add(timer.ms(), bare);
        figures.peakAfterOpenKb = std::max(figures.peakAfterOpenKb, peakResidentKb());
        window = fmMain->findChild<Tfmpaper*>();
        if (!window) break;
        auto* tv = window->findChild<DocumentTree*>(QStringLiteral("tv"));
        figures.nodes = tv->nodeModel()->nodes().count();

        // A click on a category: LocateNode moves the department and category cursors.
        const QModelIndex first = middleCategory(tv, 0);
        const QModelIndex other = middleCategory(tv, 1);
        if (!first.isValid()) break;
        tv->setCurrentIndex(first);
        window->tvClick();
        tv->setCurrentIndex(other);
        timer.restart();
        window->tvClick();
        figures.click.add(timer.ms(), bare);

        const double post = postOne(*window, run);
        if (post >= 0) figures.post.add(post, bare);
        if (timeFileChecks) {
            timer.restart();
            window->checkFiles();
            figures.handOver.add(timer.ms(), bare);
        }
    }
    if (window) {
        figures.peakAfterUseKb = peakResidentKb();
        for (int i = 0; i < posts; ++i) postOne(*window, runs + i);
        figures.peakAfterPostsKb = peakResidentKb();
    }
    delete window;
    dm1 = previous;
    return figures;
}

void declareDocuments(TableCursor& c) {
    c.setObjectName(QStringLiteral("dt3"));
    c.setConnection(dm1->con1());
    c.declareTable(schema::file());
    c.setIndexFieldNames(QStringLiteral("depid;catid"));
}

}  // namespace paper::bench

void benchDocumentWindow(const QString& connectionString, QTextStream& out,
                         const std::function<double()>& bareRead, const QString& label) {
    const paper::bench::WindowFigures w =
        paper::bench::measureWindow(connectionString, 5, 0, bareRead);
    printFigure(out, label + QStringLiteral(": open to first paint"), w.open.best());
    printFigure(out, label + QStringLiteral(": post a document"), w.post.best());
    printFigure(out, label + QStringLiteral(": click a category"), w.click.best());
}
