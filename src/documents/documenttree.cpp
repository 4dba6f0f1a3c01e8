#include "documenttree.h"

#include <QMouseEvent>
#include <QPainter>

#include "treeimages.h"

namespace paper {

// ---------------------------------------------------------------- NodeItem

NodeItem::NodeItem(tp record, const QString& caption)
    : QTreeWidgetItem(Type), m_record(std::move(record)), m_caption(caption)
{
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
}

void NodeItem::setImageIndex(int index)
{
    if (m_image == index) return;
    m_image = index;
    if (treeWidget()) emitDataChanged();
}

void NodeItem::setSelectedIndex(int index)
{
    if (m_selectedImage == index) return;
    m_selectedImage = index;
    if (treeWidget()) emitDataChanged();
}

QVariant NodeItem::data(int column, int role) const
{
    if (column == 0) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: return m_caption;
        case Qt::DecorationRole: return TreeImages::icon(m_image, m_selectedImage);
        default: break;
        }
    }
    return QTreeWidgetItem::data(column, role);
}

void NodeItem::setData(int column, int role, const QVariant& value)
{
    // An edited caption changes what is shown, never the record or the database.
    if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        const QString caption = value.toString();
        if (caption == m_caption) return;
        m_caption = caption;
        if (treeWidget()) emitDataChanged();
        return;
    }
    QTreeWidgetItem::setData(column, role, value);
}

const tp* NodeItem::recordOf(const QTreeWidgetItem* item)
{
    if (!item || item->type() != Type) return nullptr;
    return &static_cast<const NodeItem*>(item)->record();
}

// ---------------------------------------------------------------- DocumentTree

DocumentTree::DocumentTree(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(1);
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

QTreeWidgetItem* DocumentTree::selectedNode() const
{
    QTreeWidgetItem* current = currentItem();
    if (current && current->isSelected()) return current;
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void DocumentTree::selectNode(QTreeWidgetItem* node)
{
    for (QTreeWidgetItem* above = node->parent(); above; above = above->parent())
        above->setExpanded(true);
    setCurrentItem(node);
    scrollToItem(node);
}

NodeItem* DocumentTree::AddNode(const tp& record, const QString& text, QTreeWidgetItem* parent,
                                QList<QTreeWidgetItem*>& topLevel)
{
    auto* node = new NodeItem(record, text);
    if (parent)
        parent->addChild(node);
    else
        topLevel.append(node);
    return node;
}

namespace {

QTreeWidgetItem* searchSubtree(QTreeWidgetItem* item, const tp& key)
{
    const tp* record = NodeItem::recordOf(item);
    if (record && matchesKey(*record, key)) return item;
    for (int i = 0, n = item->childCount(); i < n; ++i)
        if (QTreeWidgetItem* found = searchSubtree(item->child(i), key)) return found;
    return nullptr;
}

}  // namespace

QTreeWidgetItem* DocumentTree::findNode(const tp& key, QTreeWidgetItem* start) const
{
    for (QTreeWidgetItem* at = start; at;) {
        if (QTreeWidgetItem* found = searchSubtree(at, key)) return found;
        // On to the next sibling of at or of its nearest ancestor that has one.
        QTreeWidgetItem* from = at;
        at = nullptr;
        while (from && !at) {
            QTreeWidgetItem* parent = from->parent();
            const int count = parent ? parent->childCount() : topLevelItemCount();
            const int index = parent ? parent->indexOfChild(from) : indexOfTopLevelItem(from);
            if (index + 1 < count)
                at = parent ? parent->child(index + 1) : topLevelItem(index + 1);
            from = parent;
        }
    }
    return nullptr;
}

QTreeWidgetItem* DocumentTree::nodeBefore(QTreeWidgetItem* item) const
{
    if (!item) return nullptr;
    QTreeWidgetItem* parent = item->parent();
    const int index = parent ? parent->indexOfChild(item) : indexOfTopLevelItem(item);
    if (index <= 0) return parent;
    QTreeWidgetItem* before = parent ? parent->child(index - 1) : topLevelItem(index - 1);
    while (before->childCount() > 0) before = before->child(before->childCount() - 1);
    return before;
}

void DocumentTree::mousePressEvent(QMouseEvent* event)
{
    // A press on empty space keeps the selection as it is.
    if (!itemAt(event->position().toPoint())) {
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void DocumentTree::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && viewport()->rect().contains(event->position().toPoint()))
        emit mouseClicked();
}

// Dotted lines between the nodes and boxed plus and minus buttons, as a file tree shows them.
void DocumentTree::drawBranches(QPainter* painter, const QRect& rect,
                                const QModelIndex& index) const
{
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

    const bool hasNext = index.row() + 1 < m->rowCount(index.parent());
    const bool firstRoot = depth == 0 && index.row() == 0;
    const int x = columnX(depth);
    painter->drawLine(x, firstRoot ? midY : rect.top(), x, hasNext ? rect.bottom() : midY);
    painter->drawLine(x, midY, rect.left() + (depth + 1) * indent - 2, midY);
    int level = depth - 1;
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
        if (!isExpanded(index)) painter->drawLine(x, box.top() + 2, x, box.bottom() - 2);
    }
    painter->restore();
}

}  // namespace paper
