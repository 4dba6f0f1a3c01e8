#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

#include "support/largememory.h"

namespace paper {

class DocumentNodes;
class Field;
class TableCursor;

// What positioning needs of a node, copied out of the node records before any cursor moves:
// a move may post a pending document, and that post rebuilds the tree and frees every node.
struct NodePosition {
    QString kind;
    QVariant id;
    QVariant parentid;
    // For a document node: its category node's id and parentid.
    QVariant parentNodeId;
    QVariant parentNodeParentid;

    // Null when node is no node of nodes.
    static std::optional<NodePosition> of(const DocumentNodes& nodes, int node);
};

// The walk of the document window's department, category and document cursors (dt1, dt2 as
// detail of dt1, dt3 as detail of dt2): building the tree from them, and positioning them on
// the rows that a node stands for.
class TreeCursors {
public:
    TreeCursors(TableCursor* dt1, TableCursor* dt2, TableCursor* dt3);

    // Opens dt1 and dt2 if they are closed and reads the documents afresh.
    void openForRebuild();
    // Adds a node for every department, its categories and their documents, in the cursors'
    // order, with the document images by type, to nodes; the walk leaves each cursor past its
    // last row. A failure on the way leaves the nodes added so far in nodes.
    void build(DocumentNodes& nodes);
    // Opens as openForRebuild and makes nodes what build makes from empty nodes. When nodes are
    // what this made last and the documents read afresh changed in only a few rows (the
    // cursor kept its rows), only the documents of the categories those rows were in or are in
    // now are built again. A failure while opening leaves nodes empty.
    void rebuild(DocumentNodes& nodes);
    // True when the last rebuild built only some categories' documents again.
    bool patchedLast() const { return m_patched; }
    // Moves the cursors onto the rows of the node; a department closes dt3. Locates that find
    // nothing leave their cursor where it was.
    void position(const NodePosition& node);

    // The image of a document of the given type: 1 → the W, 2 → the X, else the folder.
    static int imageForType(int filetypeid);

private:
    // Adds a node for every department and, under it, every category, as the cursors give
    // them; eachCategory is called with each category node while dt2 stands on its row.
    void walkCategories(DocumentNodes& nodes,
                        const std::function<void(int category)>& eachCategory);
    // Builds from one front-to-back read of the stored document rows; false when a value is
    // not what the fields would show without converting it.
    bool buildFromRows(DocumentNodes& nodes);
    // The same, every document read through the cursor as it moves.
    void walk(DocumentNodes& nodes);
    // Adds a node for each document dt3 shows, from first on (made by addChildren or
    // replaceChildren), as walk reads them.
    void fillDocuments(DocumentNodes& nodes, int first);
    // Builds again the documents of the categories that changed; false when that cannot be
    // sure to give what build gives, and nodes must be built anew.
    bool patch(DocumentNodes& nodes);
    // Opens dt3 and notes which documents that open changed.
    void openDocuments();
    void forgetChanges();

    TableCursor* m_dt1;
    TableCursor* m_dt2;
    TableCursor* m_dt3;
    // The node of each document row, kept from one rebuild to the next.
    std::vector<int, LargeAllocator<int>> m_nodeOfRow;

    // What a patch starts from: the department and category nodes of the tree made last, in
    // its order, each with its row in dt1 or among its department's rows in dt2; how many
    // nodes it had (none when it is not whole); how often dt1 and dt2 had been opened then.
    struct MasterNode {
        int node;
        int row;
    };
    std::vector<MasterNode> m_masterNodes;
    int m_nodeCount = -1;
    std::pair<quint64, quint64> m_masterOpens;
    bool m_patched = false;
    // Documents changed since then, as dt3's opens by this class told: their keys, and the
    // department and category each is in now. Opened elsewhere or read whole: no patch.
    bool m_changesKnown = false;
    quint64 m_opensSeen = 0;
    std::vector<qint64> m_changedKeys;
    std::vector<std::pair<qint64, qint64>> m_changedCategories;
};

}  // namespace paper
