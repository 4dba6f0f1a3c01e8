#include "treecursors.h"

#include "documenttree.h"
#include "tablecursor.h"
#include "treeimages.h"

namespace paper {

namespace {

const QString& depKind()
{
    static const QString text = QStringLiteral("dep");
    return text;
}
const QString& catKind()
{
    static const QString text = QStringLiteral("cat");
    return text;
}
const QString& fileKind()
{
    static const QString text = QStringLiteral("file");
    return text;
}

constexpr LocateOptions locateOptions = LocateOption::CaseInsensitive;

}  // namespace

std::optional<NodePosition> NodePosition::of(const QTreeWidgetItem* item)
{
    const tp* record = NodeItem::recordOf(item);
    if (!record) return std::nullopt;
    NodePosition position{record->kind, record->id, record->parentid, {}, {}};
    if (const tp* parent = NodeItem::recordOf(item->parent())) {
        position.parentNodeId = parent->id;
        position.parentNodeParentid = parent->parentid;
    }
    return position;
}

TreeCursors::TreeCursors(TableCursor* dt1, TableCursor* dt2, TableCursor* dt3)
    : m_dt1(dt1), m_dt2(dt2), m_dt3(dt3)
{
}

int TreeCursors::imageForType(int filetypeid)
{
    if (filetypeid == 1) return TreeImages::LetterW;
    if (filetypeid == 2) return TreeImages::LetterX;
    return TreeImages::Folder;
}

void TreeCursors::openForRebuild()
{
    // Departments and categories are read once per window; documents on every rebuild.
    if (!m_dt1->Active()) m_dt1->Open();
    if (!m_dt2->Active()) m_dt2->Open();
    m_dt3->Close();
    m_dt3->Open();
}

void TreeCursors::build(QList<QTreeWidgetItem*>& topLevel)
{
    const Field* depid = m_dt1->FieldByName(QStringLiteral("depid"));
    const Field* depname = m_dt1->FieldByName(QStringLiteral("depname"));
    const Field* catid = m_dt2->FieldByName(QStringLiteral("catid"));
    const Field* catname = m_dt2->FieldByName(QStringLiteral("catname"));
    const Field* fileid = m_dt3->FieldByName(QStringLiteral("fileid"));
    const Field* filename = m_dt3->FieldByName(QStringLiteral("filename"));
    const Field* filetypeid = m_dt3->FieldByName(QStringLiteral("filetypeid"));

    m_dt1->First();
    while (!m_dt1->Eof()) {
        tp dep;
        dep.level = 1;
        dep.id = depid->AsString();
        dep.tablename = dep.kind = depKind();
        dep.name = depname->AsString();
        NodeItem* depNode = DocumentTree::AddNode(dep, dep.name, nullptr, topLevel);
        depNode->setSelectedIndex(depNode->imageIndex());

        m_dt2->First();
        while (!m_dt2->Eof()) {
            tp cat;
            cat.level = 2;
            cat.id = catid->AsString();
            cat.parentid = dep.id;
            cat.tablename = cat.kind = catKind();
            cat.name = catname->AsString();
            NodeItem* catNode = DocumentTree::AddNode(cat, cat.name, depNode, topLevel);
            catNode->setSelectedIndex(catNode->imageIndex());

            m_dt3->First();
            while (!m_dt3->Eof()) {
                tp file;
                file.level = 3;
                file.parentid = cat.id;
                file.id = fileid->AsString();
                file.tablename = file.kind = fileKind();
                file.name = filename->AsString();
                NodeItem* fileNode = DocumentTree::AddNode(file, file.name, catNode, topLevel);
                const int image = imageForType(filetypeid->AsInteger());
                fileNode->setImageIndex(image);
                fileNode->setSelectedIndex(image);
                m_dt3->Next();
            }
            m_dt2->Next();
        }
        m_dt1->Next();
    }
}

void TreeCursors::position(const NodePosition& node)
{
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
