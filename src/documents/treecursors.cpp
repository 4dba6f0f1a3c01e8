#include "documents/treecursors.h"

#include <algorithm>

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

// Past these a patch is no cheaper than building anew.
constexpr size_t kMostChangedDocuments = 256;
constexpr int kMostChangedCategories = 32;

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
    openDocuments();
}

void TreeCursors::openDocuments() {
    // Another open since the last one of this class may have taken in changes not noted here.
    if (m_dt3->opens() != m_opensSeen) m_changesKnown = false;
    m_dt3->Open();
    m_opensSeen = m_dt3->opens();
    if (!m_changesKnown) return;
    if (m_dt3->rowsReadAgainAtOpen() < 0) {
        forgetChanges();
        return;
    }
    const std::vector<qint64>& keys = m_dt3->keysChangedAtOpen();
    m_changedKeys.insert(m_changedKeys.end(), keys.cbegin(), keys.cend());
    using C = RowStore::Cell;
    m_dt3->visitRowsReadAgainAtOpen(
        {m_dt3->FieldByName(QStringLiteral("depid")), m_dt3->FieldByName(QStringLiteral("catid"))},
        [&](int, const C* cells) {
            if (cells[0].type == C::Integer && cells[1].type == C::Integer)
                m_changedCategories.emplace_back(cells[0].integer, cells[1].integer);
            else if (cells[0].type != C::Null && cells[1].type != C::Null)
                m_changesKnown = false;  // a value the link would convert
        });
    if (m_changedKeys.size() > kMostChangedDocuments) m_changesKnown = false;
}

void TreeCursors::forgetChanges() {
    m_changesKnown = false;
    m_changedKeys.clear();
    m_changedCategories.clear();
}

void TreeCursors::build(DocumentNodes& nodes) {
    if (buildFromRows(nodes)) return;
    // Values that the fields would convert, or fail to read: the walk does as they do.
    nodes.clear();
    walk(nodes);
}

void TreeCursors::rebuild(DocumentNodes& nodes) {
    m_patched = false;
    m_patchedKeys.clear();
    const bool mastersRead = !m_dt1->Active() || !m_dt2->Active();
    try {
        openForRebuild();
    } catch (...) {
        forgetChanges();
        m_nodeCount = -1;
        nodes.clear();
        throw;
    }
    bool patched = false;
    // Departments and categories opened again since (also by someone else) may have changed.
    const bool mastersKept = !mastersRead && m_dt1->opens() == m_masterOpens.first &&
                             m_dt2->opens() == m_masterOpens.second;
    if (mastersKept && m_changesKnown && m_nodeCount >= 0 && nodes.count() == m_nodeCount) {
        try {
            patched = patch(nodes);
        } catch (...) {
            // The build that follows reads the same values and fails as the walk fails.
            patched = false;
        }
    }
    if (patched) {
        std::sort(m_changedKeys.begin(), m_changedKeys.end());
        m_changedKeys.erase(std::unique(m_changedKeys.begin(), m_changedKeys.end()),
                            m_changedKeys.end());
        m_patchedKeys.swap(m_changedKeys);
    }
    m_changedKeys.clear();
    m_changedCategories.clear();
    m_nodeCount = -1;
    m_changesKnown = false;
    if (!patched) {
        nodes.clear();
        build(nodes);
    }
    m_patched = patched;
    // Whole: the next rebuild may start from it.
    m_nodeCount = nodes.count();
    m_changesKnown = true;
    m_opensSeen = m_dt3->opens();
    m_masterOpens = {m_dt1->opens(), m_dt2->opens()};
}

bool TreeCursors::patch(DocumentNodes& nodes) {
    // The names of the documents built again are added to the names; a build starts afresh.
    if (nodes.unusedNameBytes() > nodes.nameBytes() / 2) return false;

    // Departments and categories are not read again while the cursors stay open: the tree's
    // are theirs. (Walking them with the cursors would cost a move of the category cursor per
    // category, most of a build.)
    struct Category {
        int node;
        int depRow, catRow;
        qint64 depid, catid;
        bool changed;
    };
    std::vector<Category> categories;
    categories.reserve(m_masterNodes.size());
    int dep = DocumentNodes::None, depRow = -1;
    for (const MasterNode& master : m_masterNodes) {
        if (!nodes.contains(master.node)) return false;
        if (nodes.kind(master.node) == NodeKind::Dep) {
            dep = master.node;
            depRow = master.row;
        } else if (nodes.kind(master.node) != NodeKind::Cat || dep == DocumentNodes::None ||
                   nodes.parent(master.node) != dep) {
            return false;
        } else {
            categories.push_back(
                {master.node, depRow, master.row, nodes.id(dep), nodes.id(master.node), false});
        }
    }

    // The categories the changed documents are in now, and those they were in.
    std::sort(m_changedCategories.begin(), m_changedCategories.end());
    for (Category& category : categories)
        category.changed =
            std::binary_search(m_changedCategories.cbegin(), m_changedCategories.cend(),
                               std::pair<qint64, qint64>{category.depid, category.catid});
    if (!m_changedKeys.empty()) {
        std::sort(m_changedKeys.begin(), m_changedKeys.end());
        const qint64 lowest = m_changedKeys.front(), highest = m_changedKeys.back();
        for (int node = 0; node < nodes.count(); ++node) {
            if (nodes.kind(node) != NodeKind::File) continue;
            const qint64 id = nodes.id(node);
            if (id < lowest || id > highest ||
                !std::binary_search(m_changedKeys.cbegin(), m_changedKeys.cend(), id))
                continue;
            const int parent = nodes.parent(node);
            const auto it = std::lower_bound(categories.begin(), categories.end(), parent,
                                             [](const Category& c, int n) { return c.node < n; });
            if (it == categories.end() || it->node != parent) return false;
            it->changed = true;
        }
    }
    if (std::count_if(categories.cbegin(), categories.cend(),
                      [](const Category& c) { return c.changed; }) > kMostChangedCategories)
        return false;

    // From the last, so that the nodes of the categories before stay where they are.
    const Field* depid = m_dt1->FieldByName(QStringLiteral("depid"));
    const Field* catid = m_dt2->FieldByName(QStringLiteral("catid"));
    for (auto it = categories.rbegin(); it != categories.rend(); ++it) {
        if (!it->changed) continue;
        m_dt1->First();
        m_dt1->MoveBy(it->depRow);
        m_dt2->First();
        m_dt2->MoveBy(it->catRow);
        if (m_dt1->Eof() || m_dt2->Eof() || depid->AsInt64() != it->depid ||
            catid->AsInt64() != it->catid)
            return false;
        const int documents = m_dt3->RecordCount();
        const int shift = documents - nodes.childCount(it->node);
        if (!nodes.replaceChildren(it->node, NodeKind::File, documents)) return false;
        fillDocuments(nodes, it->node + 1);
        if (shift != 0)
            for (MasterNode& master : m_masterNodes)
                if (master.node > it->node) master.node += shift;
    }
    // Where the walk of build leaves the cursors.
    m_dt1->Last();
    m_dt2->Last();
    m_dt3->Last();
    return true;
}

void TreeCursors::walkCategories(DocumentNodes& nodes,
                                 const std::function<void(int category)>& eachCategory) {
    const Field* depid = m_dt1->FieldByName(QStringLiteral("depid"));
    const Field* depname = m_dt1->FieldByName(QStringLiteral("depname"));
    const Field* catid = m_dt2->FieldByName(QStringLiteral("catid"));
    const Field* catname = m_dt2->FieldByName(QStringLiteral("catname"));
    m_masterNodes.clear();
    m_dt1->First();
    for (int depRow = 0; !m_dt1->Eof(); ++depRow) {
        const int dep = nodes.addNode(NodeKind::Dep, depid->AsInt64(), m_dt1->fieldUtf8(depname),
                                      DocumentNodes::None, TreeImages::Folder);
        m_masterNodes.push_back({dep, depRow});
        m_dt2->First();
        for (int catRow = 0; !m_dt2->Eof(); ++catRow) {
            const int cat = nodes.addNode(NodeKind::Cat, catid->AsInt64(),
                                          m_dt2->fieldUtf8(catname), dep, TreeImages::Folder);
            m_masterNodes.push_back({cat, catRow});
            eachCategory(cat);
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

void TreeCursors::fillDocuments(DocumentNodes& nodes, int first) {
    const Field* fileid = m_dt3->FieldByName(QStringLiteral("fileid"));
    const Field* filename = m_dt3->FieldByName(QStringLiteral("filename"));
    const Field* filetypeid = m_dt3->FieldByName(QStringLiteral("filetypeid"));
    m_dt3->First();
    for (int node = first; !m_dt3->Eof(); ++node) {
        const qint64 id = fileid->AsInt64();
        const int image = imageForType(int(filetypeid->AsInt64()));
        nodes.fillNode(node, id, m_dt3->fieldUtf8(filename), image);
        m_dt3->Next();
    }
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
        if (!m_dt3->Active()) openDocuments();
        return;
    }
    if (node.kind == fileKind()) {
        m_dt1->Locate(depidName, node.parentNodeParentid, locateOptions);
        m_dt2->Locate(catidName, node.parentNodeId, locateOptions);
        if (!m_dt3->Active()) openDocuments();
        m_dt3->First();
        m_dt3->Locate(QStringLiteral("fileid"), node.id, locateOptions);
    }
}

}  // namespace paper
