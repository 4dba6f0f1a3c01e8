#include "documents/documentfinder.h"

#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <algorithm>
#include <climits>
#include <utility>

#include "app/application.h"
#include "cursor/field.h"
#include "cursor/tablecursor.h"
#include "documents/documentmodel.h"
#include "documents/documentnodes.h"
#include "documents/documenttree.h"
#include "documents/findbar.h"

namespace paper {

DocumentFinder::DocumentFinder(DocumentTree* tree, const TableCursor* dt3, FindBar* bar,
                               std::function<void()> click, QObject* parent)
    : QObject(parent), m_tree(tree), m_bar(bar), m_click(std::move(click)), m_dt3(dt3) {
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

void DocumentFinder::documentsChanging() {
    m_indexed = false;
    m_stale = true;
    m_matches.clear();
}

void DocumentFinder::documentsRebuilt() {
    documentsChanging();
    if (!m_bar || m_bar->isHidden()) return;
    recompute();
    showCount();
}

void DocumentFinder::index() {
    if (m_indexed || !m_tree || !m_dt3) return;
    const DocumentNodes& nodes = m_tree->nodeModel()->nodes();
    // Clearing keeps the memory of the texts taken last time.
    m_search.clear();
    // Document keys are mostly dense: a table from key to node, or a sorted list where they
    // are spread too thinly for one.
    std::vector<std::pair<qint64, int>> keyed;
    keyed.reserve(size_t(nodes.count()));
    for (int node = 0; node < nodes.count(); ++node)
        if (nodes.kind(node) == NodeKind::File) keyed.emplace_back(nodes.id(node), node);
    const auto [lowest, highest] = std::minmax_element(keyed.cbegin(), keyed.cend());
    const qint64 low = keyed.empty() ? 0 : lowest->first;
    const qint64 high = keyed.empty() ? -1 : highest->first;
    const bool dense =
        !keyed.empty() && quint64(high) - quint64(low) < quint64(keyed.size()) * 4 + 1024;
    std::vector<int, LargeAllocator<int>> table;
    if (dense) {
        table.assign(size_t(high - low) + 1, DocumentNodes::None);
        for (const auto& [key, node] : keyed) table[size_t(key - low)] = node;
    } else {
        std::sort(keyed.begin(), keyed.end());
    }
    const auto nodeOf = [&](qint64 key) {
        if (dense) return key < low || key > high ? DocumentNodes::None : table[size_t(key - low)];
        const auto at = std::lower_bound(keyed.cbegin(), keyed.cend(), std::pair(key, INT_MIN));
        return at != keyed.cend() && at->first == key ? at->second : DocumentNodes::None;
    };

    // The rows of dt3 while it is open (it holds every document, whichever category it
    // follows); a read of the document table of its own while dt3 is closed (a department is
    // selected). Either may be newer than the tree: rows are matched to nodes by their key.
    TableCursor own;
    const TableCursor* rows = m_dt3;
    if (!m_dt3->Active()) {
        own.setConnection(m_dt3->connection());
        own.setTableName(m_dt3->TableName());
        for (const char* name : {"fileid", "fileno", "filename", "filepath", "filememo"}) {
            const Field* field = m_dt3->FieldByName(QString::fromLatin1(name));
            own.addField(field->FieldName(), field->Kind(), field->Size());
        }
        own.Open();
        rows = &own;
    }
    std::vector<const Field*> fields;
    for (const char* name : {"fileid", "fileno", "filename", "filepath", "filememo"})
        fields.push_back(rows->FieldByName(QString::fromLatin1(name)));
    rows->visitRows(fields, [&](int, const RowStore::Cell* cells) {
        const int node = cells[0].type == RowStore::Cell::Integer ? nodeOf(cells[0].integer)
                                                                  : DocumentNodes::None;
        if (node == DocumentNodes::None) return;
        for (int i = 1; i < 5; ++i) {
            const RowStore::Cell& cell = cells[i];
            if (cell.type == RowStore::Cell::Text || cell.type == RowStore::Cell::Null) {
                m_search.addText(RowStore::bytes(cell));
                continue;
            }
            // A value stored as something else is searched as the field shows it.
            const QVariant value = cell.type == RowStore::Cell::Integer ? QVariant(cell.integer)
                                   : cell.type == RowStore::Cell::Real
                                       ? QVariant(cell.real)
                                       : QVariant(QByteArray(RowStore::bytes(cell).toByteArray()));
            m_search.addText(Field::textOf(value).toUtf8());
        }
        m_search.addDocument(node);
    });
    m_indexed = true;
}

const std::vector<int>& DocumentFinder::matches() {
    if (m_stale) recompute();
    return m_matches;
}

void DocumentFinder::recompute() {
    if (m_bar && !DocumentSearch::words(m_bar->text()).isEmpty()) index();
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
    const QPersistentModelIndex before = m_tree->selectedNode();
    m_tree->selectNode(m_tree->nodeModel()->indexOf(node));
    // Exactly a click on the node: a pending edit is settled, which may rebuild the tree and
    // recompute the matches before this returns. A refused post stops the move where it was:
    // the node of the row still being edited stays selected, and the failure goes on.
    try {
        m_click();
    } catch (...) {
        if (before.isValid()) m_tree->selectNode(before);
        showCount();
        throw;
    }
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
