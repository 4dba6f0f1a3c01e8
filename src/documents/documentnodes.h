#pragma once

#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <utility>
#include <vector>

#include "documents/noderecord.h"
#include "support/largememory.h"

namespace paper {

// What a node stands for; the value is also its level in the tree.
enum class NodeKind : quint8 { Dep = 1, Cat = 2, File = 3 };

// The nodes of the document tree in compact arrays, in the tree's pre-order: one small entry
// per node and the names as UTF-8 in one buffer. A rebuild makes a new set and the old one goes
// away whole. Nodes are numbered by the order in which they were added; a node's record (tp) is
// made on demand.
class DocumentNodes {
public:
    static constexpr int None = -1;

    // Adds a node as the last child of parent (None: a top-level node). Nodes are added in
    // pre-order, so parent must be the last node added or one of its ancestors; otherwise
    // nothing is added and None is returned. The image is shown both selected and not.
    int addNode(NodeKind kind, qint64 id, QByteArrayView nameUtf8, int parent, int image = 0);

    // Adds count nodes of kind as the last children of parent, under the same rule as addNode,
    // each to be given its id, name and image by fillNode; returns the first, or None.
    int addChildren(NodeKind kind, int parent, int count);
    // Gives a node made by addChildren its id, name and image (shown selected and not).
    void fillNode(int node, qint64 id, QByteArrayView nameUtf8, int image);
    // Puts count new nodes of kind, parent + 1 on, in place of the children of parent, which
    // must follow it and have none of their own (a category's documents); each to be given
    // its id, name and image by fillNode. The nodes after them move by the difference; the old
    // names stay as unused bytes. False, and nothing changed, when parent is no such node.
    bool replaceChildren(int parent, NodeKind kind, int count);
    // Bytes of names that no node uses any more.
    qsizetype unusedNameBytes() const { return m_unusedNameBytes; }
    qsizetype nameBytes() const { return qsizetype(m_names.size()); }
    // Takes every node away, keeping the memory.
    void clear();
    // Makes room for this many nodes in all.
    void reserve(int nodes) { m_nodes.reserve(size_t(std::max(nodes, 0))); }

    int count() const { return int(m_nodes.size()); }
    bool isEmpty() const { return m_nodes.empty(); }
    bool contains(int node) const { return node >= 0 && node < count(); }

    NodeKind kind(int node) const { return m_nodes[size_t(node)].kind; }
    qint64 id(int node) const { return m_nodes[size_t(node)].id; }
    int parent(int node) const { return m_nodes[size_t(node)].parent; }
    // Index among its siblings.
    int row(int node) const { return m_nodes[size_t(node)].row; }
    int imageIndex(int node) const { return m_nodes[size_t(node)].image; }
    int selectedIndex(int node) const { return m_nodes[size_t(node)].selectedImage; }
    void setImages(int node, int image, int selectedImage);
    // The stored name, decoded.
    QString name(int node) const;
    QByteArrayView nameUtf8(int node) const;

    // Children of node (None: the top-level nodes).
    int childCount(int node) const;
    int child(int node, int row) const;

    // The node's record: kind, level, tablename, id and parentid as decimal text (a top-level
    // node's parentid unassigned), name.
    tp record(int node) const;

    // The first node from start on, walking in pre-order (collapsed nodes included), whose
    // record matches the key as matchesKey says; None when the walk ends without one.
    int findNode(const tp& key, int start) const;
    // The node before node in the tree's order: the previous sibling's last descendant, else
    // the parent; None for the first top-level node.
    int nodeBefore(int node) const;

    static QString kindText(NodeKind kind);

private:
    struct Node {
        qint64 id;
        int parent;
        int row;
        int childCount;
        quint32 nameOffset;
        quint32 nameLength;
        NodeKind kind;
        qint8 image;
        qint8 selectedImage;
    };

    bool childrenFollow(int node) const;
    void indexChildren() const;
    int firstSlot(int parent) const;
    void appendName(QByteArrayView bytes);

    LargeArray<Node> m_nodes;
    LargeArray<char> m_names;  // UTF-8
    int m_topLevelCount = 0;
    qsizetype m_unusedNameBytes = 0;
    // The children of the parents whose children do not simply follow them (the top level and
    // departments), grouped by parent, top-level nodes first; made when first asked for.
    mutable std::vector<int> m_children;
    mutable std::vector<std::pair<int, int>> m_firstChild;  // (parent, its first slot), by parent
    mutable bool m_childrenIndexed = false;
};

}  // namespace paper
