#include "documents/documentfinder.h"

#include <QItemSelectionModel>
#include <algorithm>

#include "app/application.h"
#include "data/tablecursor.h"
#include "documents/documenttree.h"
#include "documents/findbar.h"

namespace paper {

DocumentFinder::DocumentFinder(DocumentTree* tree, FindBar* bar, std::function<void()> click,
                               QObject* parent)
    : QObject(parent), m_tree(tree), m_bar(bar), m_click(std::move(click)) {
    setObjectName(QStringLiteral("finder"));
    connect(bar, &FindBar::searchChanged, this,
            [this](const QString& text) { Application::guarded([&] { searchFor(text); }); });
    connect(bar, &FindBar::nextRequested, this,
            [this] { Application::guarded([this] { next(); }); });
    connect(bar, &FindBar::previousRequested, this,
            [this] { Application::guarded([this] { previous(); }); });
    // The count tells on which match the user stands, however he got there.
    connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_bar && m_bar->isVisible()) showCount();
    });
}

void DocumentFinder::beginDocuments(const TableCursor* dt3) {
    const int documents = m_search.documentCount();
    restart();
    // The register is most likely the size it was.
    m_search.reserve(documents + documents / 16, 0);
    if (m_dt3 != dt3 || m_fields.empty()) {
        m_dt3 = dt3;
        m_fields.clear();
        for (const char* name : {"fileno", "filename", "filepath", "filememo"})
            m_fields.push_back(dt3->FieldByName(QString::fromLatin1(name)));
    }
}

void DocumentFinder::restart() {
    m_search.clear();
    m_stale = true;
    m_matches.clear();
}

void DocumentFinder::add(int node, const QByteArrayView* texts) {
    for (size_t i = 0; i < m_fields.size(); ++i) m_search.addText(texts[i]);
    m_search.addDocument(node);
}

void DocumentFinder::documentsRebuilt() {
    if (!m_bar || m_bar->isHidden()) return;
    if (m_stale) recompute();
    showCount();
}

const std::vector<int>& DocumentFinder::matches() {
    if (m_stale) recompute();
    return m_matches;
}

void DocumentFinder::recompute() {
    m_matches = m_bar ? m_search.find(m_bar->text()) : std::vector<int>();
    // Documents are taken in the order in which they are stored; nodes number the tree's order.
    std::sort(m_matches.begin(), m_matches.end());
    m_stale = false;
}

void DocumentFinder::open() {
    if (!m_bar) return;
    const bool wasHidden = m_bar->isHidden();
    m_bar->open();
    if (wasHidden) {
        // The documents may have changed while the bar was closed.
        recompute();
        showCount();
    }
}

void DocumentFinder::searchFor(const QString& text) {
    Q_UNUSED(text);
    recompute();
    const int selected = selectedNode();
    if (!m_matches.empty() && !std::binary_search(m_matches.cbegin(), m_matches.cend(), selected)) {
        next();
        return;
    }
    showCount();
}

void DocumentFinder::next() {
    const std::vector<int>& found = matches();
    if (found.empty()) {
        showCount();
        return;
    }
    // Nodes are numbered in the tree's order; no selection (-1) comes before every node.
    const auto after = std::upper_bound(found.cbegin(), found.cend(), selectedNode());
    goTo(after == found.cend() ? found.front() : *after);
}

void DocumentFinder::previous() {
    const std::vector<int>& found = matches();
    if (found.empty()) {
        showCount();
        return;
    }
    const int selected = selectedNode();
    const auto at = std::lower_bound(found.cbegin(), found.cend(), selected);
    goTo(selected < 0 || at == found.cbegin() ? found.back() : *(at - 1));
}

void DocumentFinder::goTo(int node) {
    if (!m_tree) return;
    m_tree->selectNode(m_tree->nodeModel()->indexOf(node));
    // Exactly a click on the node: a pending edit is settled, which may rebuild the tree and
    // recompute the matches before this returns.
    m_click();
    showCount();
}

int DocumentFinder::selectedNode() const {
    if (!m_tree) return -1;
    return m_tree->nodeModel()->nodeOf(m_tree->selectedNode());
}

void DocumentFinder::showCount() {
    if (!m_bar) return;
    if (DocumentSearch::words(m_bar->text()).isEmpty()) {
        m_bar->clearCount();
        return;
    }
    const std::vector<int>& found = matches();
    const auto at = std::lower_bound(found.cbegin(), found.cend(), selectedNode());
    const bool onMatch = at != found.cend() && *at == selectedNode();
    m_bar->showCount(onMatch ? int(at - found.cbegin()) + 1 : 0, int(found.size()));
}

}  // namespace paper
