#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <functional>

#include "documents/documentnodes.h"

namespace paper {

// The document tree's nodes as an item model of one column. Captions are decoded only when a
// view asks for them; a caption edited in place is kept beside the nodes and changes neither
// the node's record nor the database. Every model index carries its node's number.
class DocumentModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit DocumentModel(QObject* parent = nullptr);

    const DocumentNodes& nodes() const { return m_nodes; }
    // Puts nodes in place of the current ones (the old ones go with their arrays).
    void reset(DocumentNodes nodes);
    void clear() { reset({}); }
    // The nodes to be built again, in their own memory or from what they are: between begin
    // and end the model is being reset, and views ask it nothing. Edited captions go.
    DocumentNodes& beginRebuild();
    void endRebuild() { endResetModel(); }

    // Document nodes whose file is missing show greyed, with why as their tooltip; why is
    // asked only for a tooltip.
    void setMissingMarks(std::function<bool(qint64 fileid)> missing,
                         std::function<QString(qint64 fileid)> why);

    QModelIndex indexOf(int node) const;
    // The node of an index of this model, or DocumentNodes::None.
    int nodeOf(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    DocumentNodes m_nodes;
    QHash<int, QString> m_editedCaptions;
    std::function<bool(qint64)> m_missing;
    std::function<QString(qint64)> m_why;
};

}  // namespace paper
