#include "bench_documents.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "app/activation.h"
#include "app/mainwindow.h"
#include "app/windowregistry.h"
#include "controls/dbgrid.h"
#include "cursor/tablecursor.h"
#include "documents/documenttree.h"
#include "documents/documentwindow.h"
#include "documents/filechecks.h"
#include "figures.h"
#include "memory.h"
#include "register/datamodule.h"
#include "timer.h"

namespace paper::bench {

namespace {

constexpr int kPaintLimitMs = 5000;

// Watches for paints, wherever the widgets are made: done once a widget that each predicate
// accepts has painted. wait() runs the event loop as the program does (it blocks when idle, so
// the command bars refresh as they would) until the last of those paints has been handled.
class Paints : public QObject {
public:
    explicit Paints(std::vector<std::function<bool(const QWidget*)>> which)
        : m_which(std::move(which)), m_seen(m_which.size(), false) {
        qApp->installEventFilter(this);
    }
    ~Paints() override { qApp->removeEventFilter(this); }
    // True when every paint happened within a few seconds.
    bool wait() {
        if (!m_done) {
            QTimer::singleShot(kPaintLimitMs, &m_loop, &QEventLoop::quit);
            m_loop.exec();
        }
        return m_done;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_done || event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        const auto* widget = static_cast<const QWidget*>(watched);
        for (size_t i = 0; i < m_which.size(); ++i)
            if (!m_seen[i] && m_which[i](widget)) m_seen[i] = true;
        if (std::all_of(m_seen.begin(), m_seen.end(), [](bool seen) { return seen; })) {
            m_done = true;
            // Quits once this paint has been handled.
            QTimer::singleShot(0, &m_loop, &QEventLoop::quit);
        }
        return false;
    }

private:
    std::vector<std::function<bool(const QWidget*)>> m_which;
    std::vector<bool> m_seen;
    bool m_done = false;
    QEventLoop m_loop;
};

// Runs the event loop for a moment, as an idle program: the command bars see the cursors' states.
void idle() {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

std::function<bool(const QWidget*)> is(const QWidget* which) {
    return [which](const QWidget* widget) { return widget == which; };
}

bool isTreeViewport(const QWidget* widget) {
    return qobject_cast<const DocumentTree*>(widget->parentWidget()) != nullptr;
}

// A category node in the middle of the tree, its department expanded as a user would.
QModelIndex middleCategory(DocumentTree* tree, int offset) {
    const QAbstractItemModel* model = tree->model();
    const QModelIndex dep = model->index(model->rowCount() / 2, 0);
    const int categories = model->rowCount(dep);
    if (!dep.isValid() || categories == 0) return {};
    tree->expand(dep);
    return model->index((categories / 2 + offset) % categories, 0, dep);
}

// A mouse click on a node of the tree, through Qt as a user's; returns the ms until the grid
// has painted the category's documents (negative when it did not).
double clickNode(Tfmpaper& window, const QModelIndex& node) {
    auto* tv = window.findChild<DocumentTree*>(QStringLiteral("tv"));
    auto* grid = window.findChild<DbGrid*>(QStringLiteral("DBGrid1"));
    tv->scrollTo(node);
    QApplication::processEvents();
    const QRect rect = tv->visualRect(node);
    if (!rect.isValid()) return -1;
    Paints painted({is(grid->viewport())});
    Timer timer;
    QTest::mouseClick(tv->viewport(), Qt::LeftButton, {}, rect.center());
    if (!painted.wait()) return -1;
    return timer.ms();
}

// Clicks a category, types a changed name into the name box of its current document and clicks
// the command bar's save button; returns the ms from that click until the tree (rebuilt) and the
// grid have painted, or a negative value when there is nothing to save or the save was not seen.
double saveOne(Tfmpaper& window, int run) {
    auto* tv = window.findChild<DocumentTree*>(QStringLiteral("tv"));
    auto* grid = window.findChild<DbGrid*>(QStringLiteral("DBGrid1"));
    auto* dt3 = window.findChild<TableCursor*>(QStringLiteral("dt3"));
    auto* name = window.findChild<QLineEdit*>(QStringLiteral("ed2"));
    auto* save = fmMain->findChild<QAbstractButton*>(QStringLiteral("DataSetPost1Button"));
    const QModelIndex category = middleCategory(tv, run);
    if (!category.isValid() || !name || !save) return -1;
    // A click on the node shown already would paint nothing.
    if (category != tv->currentIndex() && clickNode(window, category) < 0) return -1;
    if (!dt3->Active() || dt3->IsEmpty()) return -1;
    name->setFocus();
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name, QStringLiteral("edited %1").arg(run));
    idle();
    if (dt3->State() != DataSetState::Edit || !save->isEnabled()) return -1;
    Paints painted({is(tv->viewport()), is(grid->viewport())});
    Timer timer;
    QTest::mouseClick(save, Qt::LeftButton);
    if (!painted.wait() || dt3->State() != DataSetState::Browse) return -1;
    return timer.ms();
}

constexpr int kChecksLimitMs = 300000;

// Lets the checks that the window's open started run to their end, as they do while a person
// reads the tree; false when they had not ended within a few minutes.
bool allChecked(Tfmpaper& window) {
    const FileChecks* checks = window.fileChecks();
    QElapsedTimer waited;
    waited.start();
    while ((checks->lastGiven() == 0 || checks->isChecking()) && waited.elapsed() < kChecksLimitMs)
        QTest::qWait(100);
    return checks->lastGiven() > 0 && !checks->isChecking() && checks->lastWasWhole();
}

}  // namespace

QWidget* showMainWindow() {
    auto* main = new TfmMain();
    Paints paint({is(main)});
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

        Paints paint({isTreeViewport});
        Timer timer;
        ShowFormByName(QStringLiteral("tfmpaper"));
        paint.wait();
        figures.open.add(timer.ms(), bare);
        figures.peakAfterOpenKb = std::max(figures.peakAfterOpenKb, peakResidentKb());
        window = fmMain->findChild<Tfmpaper*>();
        if (!window) break;
        auto* tv = window->findChild<DocumentTree*>(QStringLiteral("tv"));
        figures.nodes = tv->nodeModel()->nodes().count();

        // A click on a category after a first one: the cursors move, the grid repaints.
        const QModelIndex first = middleCategory(tv, 0);
        if (!first.isValid()) break;
        clickNode(*window, first);
        figures.click.add(clickNode(*window, middleCategory(tv, 1)), bare);
        const bool checked = timeFileChecks && allChecked(*window);
        figures.post.add(saveOne(*window, run), bare);
        if (timeFileChecks) {
            timer.restart();
            window->checkFiles();
            const double ms = timer.ms();
            // Handed over whole: what a save hands over was not seen.
            const bool whole = window->fileChecks()->lastWasWhole();
            figures.handOver.add(checked && !whole ? ms : -1, bare);
            timer.restart();
            window->checkAllFiles();
            figures.handOverAll.add(timer.ms(), bare);
        }
    }
    if (window) {
        figures.peakAfterUseKb = peakResidentKb();
        for (int i = 0; i < posts; ++i) saveOne(*window, runs + i);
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
    using paper::bench::printFigure;
    printFigure(out, label + QStringLiteral(": open to first paint"), w.open.typical());
    printFigure(out, label + QStringLiteral(": save a document"), w.post.typical());
    printFigure(out, label + QStringLiteral(": click a category"), w.click.typical());
}
