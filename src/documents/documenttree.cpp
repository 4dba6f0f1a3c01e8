/*
 * A tree view that owns its DocumentModel and answers questions about nodes by turning each model
 * index into a node number with nodeOf. It then asks the model's nodes, giving none, -1 or an
 * invalid index when the index names no node. Mouse presses on empty space are swallowed, and a
 * left-button release inside the viewport signals a click. Each paint is followed by a painted
 * signal. Branches are drawn by hand as dotted lines with boxed expand buttons.
 */
#include "documents/documenttree.h"

#include <QMouseEvent>
#include <QPainter>

#include "documents/treeimages.h"

namespace paper {

// The model gets the view as its parent, so it lives as long as the view. drawBranches uses the
// indentation set here as its column width.
DocumentTree::DocumentTree(QWidget* parent) : QTreeView(parent), m_model(new DocumentModel(this)) {
    setModel(m_model);
    setHeaderHidden(true);
    setIndentation(19);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setSortingEnabled(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setIconSize(QSize(TreeImages::Size, TreeImages::Size));
    setExpandsOnDoubleClick(true);
}

std::optional<tp> DocumentTree::recordOf(const QModelIndex& node) const {
    const int n = m_model->nodeOf(node);
    if (n == DocumentNodes::None) return std::nullopt;
    return m_model->nodes().record(n);
}

int DocumentTree::imageIndex(const QModelIndex& node) const {
    const int n = m_model->nodeOf(node);
    return n == DocumentNodes::None ? -1 : m_model->nodes().imageIndex(n);
}

int DocumentTree::selectedIndex(const QModelIndex& node) const {
    const int n = m_model->nodeOf(node);
    return n == DocumentNodes::None ? -1 : m_model->nodes().selectedIndex(n);
}

// The current index is preferred while it is selected; otherwise the first selected index is
// taken.
QModelIndex DocumentTree::selectedNode() const {
    const QModelIndex current = currentIndex();
    if (current.isValid() && selectionModel()->isSelected(current)) return current;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QModelIndex() : selected.first();
}

void DocumentTree::selectNode(const QModelIndex& node) {
    // Every ancestor is expanded so that scrollTo can reach the node.
    for (QModelIndex above = node.parent(); above.isValid(); above = above.parent()) expand(above);
    setCurrentIndex(node);
    scrollTo(node);
}

QModelIndex DocumentTree::findNode(const tp& key, const QModelIndex& start) const {
    const int from = m_model->nodeOf(start);
    if (from == DocumentNodes::None) return {};
    return m_model->indexOf(m_model->nodes().findNode(key, from));
}

QModelIndex DocumentTree::nodeBefore(const QModelIndex& node) const {
    const int n = m_model->nodeOf(node);
    if (n == DocumentNodes::None) return {};
    return m_model->indexOf(m_model->nodes().nodeBefore(n));
}

void DocumentTree::mousePressEvent(QMouseEvent* event) {
    // A press on empty space keeps the selection as it is.
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void DocumentTree::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    // The base runs first so the selection is updated before mouseClicked; a release dragged
    // outside the viewport gives no click.
    if (event->button() == Qt::LeftButton &&
        viewport()->rect().contains(event->position().toPoint()))
        emit mouseClicked();
}

void DocumentTree::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    emit painted();
}

// Dotted lines between the nodes and boxed plus and minus buttons, as a file tree shows them.
void DocumentTree::drawBranches(QPainter* painter, const QRect& rect,
                                const QModelIndex& index) const {
    // depth counts the ancestors. With indent 19 and depth 1, columnX(1) is left + 19 + 9, so left
    // + 28.
    const int indent = indentation();
    int depth = 0;
    for (QModelIndex above = index.parent(); above.isValid(); above = above.parent()) ++depth;
    const QAbstractItemModel* m = model();
    const int midY = rect.top() + rect.height() / 2;
    const auto columnX = [&](int level) { return rect.left() + level * indent + indent / 2; };

    painter->save();
    QPen pen(QColor(128, 128, 128));
    pen.setStyle(Qt::DotLine);
    painter->setPen(pen);

    // The vertical line runs past the middle only when a later sibling follows. The first
    // top-level node starts at the middle because nothing is above it.
    const bool hasNext = index.row() + 1 < m->rowCount(index.parent());
    const bool firstRoot = depth == 0 && index.row() == 0;
    const int x = columnX(depth);
    painter->drawLine(x, firstRoot ? midY : rect.top(), x, hasNext ? rect.bottom() : midY);
    // This is the stub to the node. At depth 0 with indent 19, it runs from left + 9 to left + 17.
    painter->drawLine(x, midY, rect.left() + (depth + 1) * indent - 2, midY);
    int level = depth - 1;
    // Each ancestor with a later sibling still needs its line carried through this row, in that
    // ancestor's column.
    for (QModelIndex above = index.parent(); above.isValid(); above = above.parent(), --level) {
        if (above.row() + 1 < m->rowCount(above.parent()))
            painter->drawLine(columnX(level), rect.top(), columnX(level), rect.bottom());
    }

    if (m->hasChildren(index)) {
        const QRect box(x - 4, midY - 4, 8, 8);
        painter->setPen(QColor(128, 128, 128));
        painter->setBrush(Qt::white);
        painter->drawRect(box);
        painter->setPen(Qt::black);
        painter->drawLine(box.left() + 2, midY, box.right() - 2, midY);
        // The horizontal stroke is the minus sign; the vertical one, added only while collapsed,
        // turns it into a plus.
        if (!isExpanded(index)) painter->drawLine(x, box.top() + 2, x, box.bottom() - 2);
    }
    painter->restore();
}

}  // namespace paper
