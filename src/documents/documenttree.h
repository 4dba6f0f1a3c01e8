#pragma once

#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "noderecord.h"

namespace paper {

// A node of the document tree. It owns its record; its caption starts as the record's name
// and may then be edited in place without touching the record.
class NodeItem : public QTreeWidgetItem {
public:
    static constexpr int Type = QTreeWidgetItem::UserType + 1;

    NodeItem(tp record, const QString& caption);

    const tp& record() const { return m_record; }
    QString caption() const { return m_caption; }

    // Indexes into ImageList1; a new node shows the folder (0) both ways.
    int imageIndex() const { return m_image; }
    void setImageIndex(int index);
    int selectedIndex() const { return m_selectedImage; }
    void setSelectedIndex(int index);

    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant& value) override;

    // The node record of an item of the tree, or null.
    static const tp* recordOf(const QTreeWidgetItem* item);

private:
    tp m_record;
    QString m_caption;
    int m_image = 0;
    int m_selectedImage = 0;
};

// The tree view of the document window: departments, categories and documents. Only a mouse
// click tells the window to position its cursors (mouseClicked); moving the selection with the
// keyboard does not.
class DocumentTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit DocumentTree(QWidget* parent = nullptr);

    // The selected node, or null.
    QTreeWidgetItem* selectedNode() const;
    // Selects the node, expanding the collapsed nodes above it and nothing else.
    void selectNode(QTreeWidgetItem* node);

    // A new node for the record, attached as the last child of parent. Without a parent the
    // node is appended to topLevel, which the caller adds to the tree in one go.
    static NodeItem* AddNode(const tp& record, const QString& text, QTreeWidgetItem* parent,
                             QList<QTreeWidgetItem*>& topLevel);

    // The first node from start on, walking in pre-order (collapsed nodes included), whose
    // record matches the key; null when the walk ends without one.
    QTreeWidgetItem* findNode(const tp& key, QTreeWidgetItem* start) const;
    // The node before item in the tree's order: the previous sibling's last descendant, else
    // the parent; null for the first top-level node.
    QTreeWidgetItem* nodeBefore(QTreeWidgetItem* item) const;

signals:
    // The left mouse button was released over the tree (on a node or on empty space).
    void mouseClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
};

}  // namespace paper
