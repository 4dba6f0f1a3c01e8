#include "documents/treecursors.h"

#include "cursor/tablecursor.h"
#include "documents/documentnodes.h"
#include "documents/treeimages.h"

namespace paper {

namespace {

const QString& depKind() {
    static const QString text = DocumentNodes::kindText(NodeKind::Dep);
    return text;
}
const QString& catKind() {
    static const QString text = DocumentNodes::kindText(NodeKind::Cat);
    return text;
}
const QString& fileKind() {
    static const QString text = DocumentNodes::kindText(NodeKind::File);
    return text;
}

constexpr LocateOptions locateOptions = LocateOption::CaseInsensitive;

}  // namespace

std::optional<NodePosition> NodePosition::of(const DocumentNodes& nodes, int node) {
    if (!nodes.contains(node)) return std::nullopt;
    const tp record = nodes.record(node);
    NodePosition position{record.kind, record.id, record.parentid, {}, {}};
    if (const int parent = nodes.parent(node); parent != DocumentNodes::None) {
        const tp parentRecord = nodes.record(parent);
        position.parentNodeId = parentRecord.id;
        position.parentNodeParentid = parentRecord.parentid;
    }
    return position;
}

TreeCursors::TreeCursors(TableCursor* dt1, TableCursor* dt2, TableCursor* dt3)
    : m_dt1(dt1), m_dt2(dt2), m_dt3(dt3) {}

int TreeCursors::imageForType(int filetypeid) {
    if (filetypeid == 1) return TreeImages::LetterW;
    if (filetypeid == 2) return TreeImages::LetterX;
    return TreeImages::Folder;
}

void TreeCursors::openForRebuild() {
    // Departments and categories are read once per window; documents on every rebuild.
    if (!m_dt1->Active()) m_dt1->Open();
    if (!m_dt2->Active()) m_dt2->Open();
    m_dt3->Close();
    m_dt3->Open();
}

void TreeCursors::build(DocumentNodes& nodes) {
    if (buildFromRows(nodes)) return;
    // Values that the fields would convert, or fail to read: the walk does as they do.
    nodes.clear();
    walk(nodes);
}

void TreeCursors::walkCategories(DocumentNodes& nodes,
                                 const std::function<void(int category)>& eachCategory) {
    const Field* depid = m_dt1->FieldByName(QStringLiteral("depid"));
    const Field* depname = m_dt1->FieldByName(QStringLiteral("depname"));
    const Field* catid = m_dt2->FieldByName(QStringLiteral("catid"));
    const Field* catname = m_dt2->FieldByName(QStringLiteral("catname"));
    m_dt1->First();
    while (!m_dt1->Eof()) {
        const int dep = nodes.addNode(NodeKind::Dep, depid->AsInt64(), m_dt1->fieldUtf8(depname),
                                      DocumentNodes::None, TreeImages::Folder);
        m_dt2->First();
        while (!m_dt2->Eof()) {
            eachCategory(nodes.addNode(NodeKind::Cat, catid->AsInt64(), m_dt2->fieldUtf8(catname),
                                       dep, TreeImages::Folder));
            m_dt2->Next();
        }
        m_dt1->Next();
    }
}

bool TreeCursors::buildFromRows(DocumentNodes& nodes) {
    // The documents of a category are the rows dt3 shows when it follows the category, a run
    // of its index order. Their nodes take their places at once and are filled from one
    // front-to-back read of the document rows, in the order in which they lie in memory.
    m_nodeOfRow.assign(size_t(m_dt3->heldRows()), DocumentNodes::None);
    // Sized once: a window's first tree fills fresh memory, which is cheapest in one piece.
    nodes.reserve(m_dt1->heldRows() + m_dt2->heldRows() + m_dt3->heldRows());
    walkCategories(nodes, [&](int category) {
        const int documents = m_dt3->RecordCount();
        if (documents == 0) return;
        const int first = nodes.addChildren(NodeKind::File, category, documents);
        const int firstRow = m_dt3->firstShownRow();
        for (int i = 0; i < documents; ++i) m_nodeOfRow[size_t(firstRow + i)] = first + i;
    });

    using C = RowStore::Cell;
    const auto integer = [](const C& c) { return c.type == C::Integer || c.type == C::Null; };
    bool plain = true;
    m_dt3->visitRows({m_dt3->FieldByName(QStringLiteral("fileid")),
                      m_dt3->FieldByName(QStringLiteral("filename")),
                      m_dt3->FieldByName(QStringLiteral("filetypeid"))},
                     [&](int row, const C* cells) {
                         const int node = m_nodeOfRow[size_t(row)];
                         if (node == DocumentNodes::None || !plain) return;
                         if (!integer(cells[0]) ||
                             (cells[1].type != C::Text && cells[1].type != C::Null) ||
                             !integer(cells[2])) {
                             plain = false;
                             return;
                         }
                         nodes.fillNode(node, cells[0].integer, RowStore::bytes(cells[1]),
                                        imageForType(int(cells[2].integer)));
                     });
    if (!plain) return false;
    // Where the walk of the last category's documents leaves the cursor.
    m_dt3->Last();
    return true;
}

void TreeCursors::walk(DocumentNodes& nodes) {
    const Field* fileid = m_dt3->FieldByName(QStringLiteral("fileid"));
    const Field* filename = m_dt3->FieldByName(QStringLiteral("filename"));
    const Field* filetypeid = m_dt3->FieldByName(QStringLiteral("filetypeid"));
    walkCategories(nodes, [&](int category) {
        m_dt3->First();
        while (!m_dt3->Eof()) {
            const int file = nodes.addNode(NodeKind::File, fileid->AsInt64(),
                                           m_dt3->fieldUtf8(filename), category);
            // A type that cannot be read fails the walk with this node already added.
            const int image = imageForType(int(filetypeid->AsInt64()));
            nodes.setImages(file, image, image);
            m_dt3->Next();
        }
    });
}

void TreeCursors::position(const NodePosition& node) {
    const QString depidName = QStringLiteral("depid");
    const QString catidName = QStringLiteral("catid");
    if (node.kind == depKind()) {
        m_dt3->Close();
        return;
    }
    if (node.kind == catKind()) {
        m_dt1->Locate(depidName, node.parentid, locateOptions);
        m_dt2->Locate(catidName, node.id, locateOptions);
        if (!m_dt3->Active()) m_dt3->Open();
        return;
    }
    if (node.kind == fileKind()) {
        m_dt1->Locate(depidName, node.parentNodeParentid, locateOptions);
        m_dt2->Locate(catidName, node.parentNodeId, locateOptions);
        if (!m_dt3->Active()) m_dt3->Open();
        m_dt3->First();
        m_dt3->Locate(QStringLiteral("fileid"), node.id, locateOptions);
    }
}

}  // namespace paper
