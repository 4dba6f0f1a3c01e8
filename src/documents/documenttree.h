#pragma once

#include <QTreeView>
#include <optional>

#include "documents/documentmodel.h"
#include "documents/noderecord.h"

namespace paper {

// The tree view of the document window: departments, categories and documents, shown from a
// DocumentModel that the view owns. Nodes are named by the view's model indexes. Only a mouse
// click tells the window to position its cursors (mouseClicked); moving the selection with the
// keyboard does not.
class DocumentTree : public QTreeView {
    Q_OBJECT
public:
    explicit DocumentTree(QWidget* parent = nullptr);

    DocumentModel* nodeModel() const { return m_model; }
    // Shows nodes in place of the current ones; selection and expansion go with the old ones.
    void setNodes(DocumentNodes nodes) { m_model->reset(std::move(nodes)); }
    void clear() { m_model->clear(); }

    // The record of a node, made now; none for an index that is no node of this tree.
    std::optional<tp> recordOf(const QModelIndex& node) const;
    int imageIndex(const QModelIndex& node) const;
    int selectedIndex(const QModelIndex& node) const;

    // The selected node, or an invalid index.
    QModelIndex selectedNode() const;
    // Selects the node, expanding the collapsed nodes above it and nothing else.
    void selectNode(const QModelIndex& node);

    // The first node from start on, walking in pre-order (collapsed nodes included), whose
    // record matches the key; invalid when the walk ends without one.
    QModelIndex findNode(const tp& key, const QModelIndex& start) const;
    // The node before node in the tree's order: the previous sibling's last descendant, else
    // the parent; invalid for the first top-level node.
    QModelIndex nodeBefore(const QModelIndex& node) const;

signals:
    // The left mouse button was released over the tree (on a node or on empty space).
    void mouseClicked();
    // The nodes were painted.
    void painted();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;

private:
    DocumentModel* m_model;
};

}  // namespace paper
