// The document window's find bar, file drops and node tooltips.
#include <QAction>
#include <QBoxLayout>
#include <QScrollArea>

#include "app/application.h"
#include "controls/dbgrid.h"
#include "data/tablecursor.h"
#include "documents/documentfinder.h"
#include "documents/documenttree.h"
#include "documents/filedrop.h"
#include "documents/findbar.h"
#include "documents/nametooltip.h"
#include "documents/ufmpaper.h"

namespace paper {

// Adds the find bar under the client's other widgets, a finder over tv and dt3 that is given
// tvClick as its callback, the find shortcuts, a name tooltip on tv, and a file drop on both
// grids.
void Tfmpaper::buildFind(QBoxLayout* clientLayout) {
    m_findBar = new FindBar(m_client);
    clientLayout->addWidget(m_findBar);
    m_finder = new DocumentFinder(
        tv, dt3, m_findBar, [this] { tvClick(); }, this);

    // Each shortcut is an action on this window, limited to focus inside it by
    // WidgetWithChildrenShortcut, and its handler runs through Application::guarded.
    const auto key = [this](const char* name, const QKeySequence& keys, auto handler) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, [handler] { Application::guarded(handler); });
        addAction(action);
    };
    key("acfind", QKeySequence(Qt::CTRL | Qt::Key_F), [this] { showFind(); });
    // F3 goes through the matches while the bar is open, wherever the focus is in the window.
    key("acfindnext", QKeySequence(Qt::Key_F3), [this] {
        // Nothing happens while the bar is hidden; when flush returns true, this press does not
        // move to another match.
        if (m_findBar->isVisible() && !m_findBar->flush()) m_finder->next();
    });
    key("acfindprevious", QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] {
        if (m_findBar->isVisible() && !m_findBar->flush()) m_finder->previous();
    });

    new NameToolTip(tv);

    // The first callback reports whether dt3 is active; the second passes each dropped path to
    // takeFilePath.
    auto* drop = new FileDrop([this] { return dt3->Active(); },
                              [this](const QString& path) { takeFilePath(path); }, this);
    drop->setObjectName(QStringLiteral("fileDrop"));
    drop->watch(DBGrid1);
    drop->watch(dt311);
}

void Tfmpaper::showFind() { m_finder->open(); }

}  // namespace paper
