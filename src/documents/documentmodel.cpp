/*
 * Presents the compact DocumentNodes as a one-column Qt item model, each index carrying its node
 * number as its internal id so that lookups go straight to the nodes. Captions come from the
 * stored names unless edited in place, and edits live only in a side table that every reset
 * empties. Missing-file greying and tooltips come from two optional callbacks set by
 * setMissingMarks.
 */
#include "documents/documentmodel.h"

#include <QColor>

#include "documents/treeimages.h"

namespace paper {

DocumentModel::DocumentModel(QObject* parent) : QAbstractItemModel(parent) {}

void DocumentModel::reset(DocumentNodes nodes) {
    beginResetModel();
    m_nodes = std::move(nodes);
    m_editedCaptions.clear();
    endResetModel();
}

// The reset stays open: the caller fills the returned nodes and must then call endRebuild, or
// views stay detached from the model.
DocumentNodes& DocumentModel::beginRebuild() {
    beginResetModel();
    m_editedCaptions.clear();
    return m_nodes;
}

// The row is the node's index among its siblings; None or a number past the end gives an invalid
// index, which parent() relies on for top-level nodes.
QModelIndex DocumentModel::indexOf(int node) const {
    if (!m_nodes.contains(node)) return {};
    return createIndex(m_nodes.row(node), 0, quintptr(node));
}

int DocumentModel::nodeOf(const QModelIndex& index) const {
    // An index from another model, or one whose number no longer exists after a rebuild, yields
    // None rather than reading past the array.
    if (!index.isValid() || index.model() != this) return DocumentNodes::None;
    const int node = int(index.internalId());
    return m_nodes.contains(node) ? node : DocumentNodes::None;
}

QModelIndex DocumentModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0) return {};
    const int parentNode = parent.isValid() ? nodeOf(parent) : DocumentNodes::None;
    // A parent index that is valid but no longer names a node has no children, instead of being
    // treated as the top level.
    if (parent.isValid() && parentNode == DocumentNodes::None) return {};
    const int node = m_nodes.child(parentNode, row);
    return node == DocumentNodes::None ? QModelIndex() : createIndex(row, 0, quintptr(node));
}

QModelIndex DocumentModel::parent(const QModelIndex& child) const {
    const int node = nodeOf(child);
    // A top-level node's parent is None, so indexOf returns the invalid root index.
    return node == DocumentNodes::None ? QModelIndex() : indexOf(m_nodes.parent(node));
}

int DocumentModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return m_nodes.childCount(DocumentNodes::None);
    if (parent.column() != 0) return 0;
    const int node = nodeOf(parent);
    return node == DocumentNodes::None ? 0 : m_nodes.childCount(node);
}

int DocumentModel::columnCount(const QModelIndex&) const { return 1; }

bool DocumentModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant DocumentModel::data(const QModelIndex& index, int role) const {
    const int node = nodeOf(index);
    if (node == DocumentNodes::None) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: {
            const auto edited = m_editedCaptions.constFind(node);
            return edited != m_editedCaptions.cend() ? *edited : m_nodes.name(node);
        }
        case Qt::DecorationRole:
            return TreeImages::icon(m_nodes.imageIndex(node), m_nodes.selectedIndex(node));
        case Qt::ForegroundRole:
            // Greyed only for File nodes and only once a missing callback was set; other kinds are
            // never asked.
            if (m_missing && m_nodes.kind(node) == NodeKind::File && m_missing(m_nodes.id(node)))
                return QColor(Qt::gray);
            return {};
        case Qt::ToolTipRole:
            if (m_missing && m_why && m_nodes.kind(node) == NodeKind::File &&
                m_missing(m_nodes.id(node)))
                return m_why(m_nodes.id(node));
            return {};
        default:
            return {};
    }
}

void DocumentModel::setMissingMarks(std::function<bool(qint64)> missing,
                                    std::function<QString(qint64)> why) {
    m_missing = std::move(missing);
    m_why = std::move(why);
}

bool DocumentModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const int node = nodeOf(index);
    if (node == DocumentNodes::None || (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    // Only what is shown changes; the record keeps the stored name.
    const QString caption = value.toString();
    // An unchanged caption stores nothing and emits no signal, yet still reports success.
    if (caption == data(index, Qt::DisplayRole).toString()) return true;
    m_editedCaptions.insert(node, caption);
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags DocumentModel::flags(const QModelIndex& index) const {
    if (nodeOf(index) == DocumentNodes::None) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
}

}  // namespace paper
