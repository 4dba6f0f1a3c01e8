#include <QtTest>

#include "documenttree.h"

using namespace paper;

namespace {

tp record(const char* kind, const char* id, const char* parentid)
{
    tp r;
    r.kind = r.tablename = QString::fromLatin1(kind);
    r.id = QString::fromLatin1(id);
    if (parentid) r.parentid = QString::fromLatin1(parentid);
    r.name = QString::fromLatin1(kind) + QString::fromLatin1(id);
    return r;
}

}  // namespace

// The tree without the window: adding nodes, the pre-order search and the node before another.
//   d1: c1 (f1, f2), c2 (f3)      d2      d3: c3 (f4)
// c3 and f1 share the id "1"/"3" texts with nodes of other kinds on purpose.
class TestDocumentTree : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void addNodeBuildsTheShape();
    void findNode_data();
    void findNode();
    void findNodeFromALaterStart();
    void nodeBefore_data();
    void nodeBefore();
    void captionEditLeavesRecord();
    void selectNodeExpandsOnlyThePath();

private:
    QTreeWidgetItem* byName(const QString& name) const;

    std::unique_ptr<DocumentTree> m_tree;
};

void TestDocumentTree::init()
{
    m_tree = std::make_unique<DocumentTree>();
    QList<QTreeWidgetItem*> top;
    NodeItem* d1 = DocumentTree::AddNode(record("dep", "1", nullptr), "d1", nullptr, top);
    NodeItem* c1 = DocumentTree::AddNode(record("cat", "1", "1"), "c1", d1, top);
    DocumentTree::AddNode(record("file", "1", "1"), "f1", c1, top);
    DocumentTree::AddNode(record("file", "2", "1"), "f2", c1, top);
    NodeItem* c2 = DocumentTree::AddNode(record("cat", "2", "1"), "c2", d1, top);
    DocumentTree::AddNode(record("file", "3", "2"), "f3", c2, top);
    DocumentTree::AddNode(record("dep", "2", nullptr), "d2", nullptr, top);
    NodeItem* d3 = DocumentTree::AddNode(record("dep", "3", nullptr), "d3", nullptr, top);
    NodeItem* c3 = DocumentTree::AddNode(record("cat", "3", "3"), "c3", d3, top);
    DocumentTree::AddNode(record("file", "4", "3"), "f4", c3, top);
    m_tree->addTopLevelItems(top);
}

void TestDocumentTree::cleanup() { m_tree.reset(); }

QTreeWidgetItem* TestDocumentTree::byName(const QString& name) const
{
    for (QTreeWidgetItemIterator it(m_tree.get()); *it; ++it)
        if ((*it)->text(0) == name) return *it;
    return nullptr;
}

void TestDocumentTree::addNodeBuildsTheShape()
{
    QCOMPARE(m_tree->topLevelItemCount(), 3);
    QStringList order;
    for (QTreeWidgetItemIterator it(m_tree.get()); *it; ++it) order << (*it)->text(0);
    QCOMPARE(order, QStringList({"d1", "c1", "f1", "f2", "c2", "f3", "d2", "d3", "c3", "f4"}));
    auto* f1 = static_cast<NodeItem*>(byName("f1"));
    QCOMPARE(f1->imageIndex(), 0);
    QCOMPARE(f1->selectedIndex(), 0);
    QVERIFY(f1->flags() & Qt::ItemIsEditable);
    QCOMPARE(NodeItem::recordOf(f1)->name, QStringLiteral("file1"));
    QCOMPARE(f1->text(0), QStringLiteral("f1"));
    QVERIFY(!NodeItem::recordOf(nullptr));
}

void TestDocumentTree::findNode_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QVariant>("parentid");
    QTest::addColumn<QString>("found");

    const QVariant none;
    QTest::newRow("department") << "dep" << "3" << none << "d3";
    QTest::newRow("category with a department's id") << "cat" << "3" << QVariant("3") << "c3";
    QTest::newRow("document under the second category") << "file" << "3" << QVariant("2")
                                                        << "f3";
    QTest::newRow("document in a collapsed last node") << "file" << "4" << QVariant("3") << "f4";
    QTest::newRow("wrong parent") << "file" << "3" << QVariant("1") << "";
    QTest::newRow("kind matters") << "dep" << "1" << QVariant("1") << "";
    QTest::newRow("department key, empty parent text") << "dep" << "2" << QVariant(QString())
                                                       << "d2";
    QTest::newRow("no such row") << "file" << "9" << QVariant("1") << "";
}

void TestDocumentTree::findNode()
{
    QFETCH(QString, kind);
    QFETCH(QString, id);
    QFETCH(QVariant, parentid);
    QFETCH(QString, found);
    tp key;
    key.kind = kind;
    key.id = id;
    key.parentid = parentid;
    QTreeWidgetItem* result = m_tree->findNode(key, m_tree->topLevelItem(0));
    QCOMPARE(result, found.isEmpty() ? nullptr : byName(found));
    QVERIFY(!m_tree->findNode(key, nullptr));
}

void TestDocumentTree::findNodeFromALaterStart()
{
    tp key;
    key.kind = QStringLiteral("file");
    key.id = QStringLiteral("4");
    key.parentid = QStringLiteral("3");
    // From inside the first department on: the walk climbs out to the next departments.
    QCOMPARE(m_tree->findNode(key, byName("f2")), byName("f4"));
    tp earlier = key;
    earlier.id = QStringLiteral("1");
    earlier.parentid = QStringLiteral("1");
    QVERIFY(!m_tree->findNode(earlier, byName("f2")));
}

void TestDocumentTree::nodeBefore_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("before");
    QTest::newRow("second document") << "f2" << "f1";
    QTest::newRow("first document") << "f1" << "c1";
    QTest::newRow("second category: last document of the first") << "c2" << "f2";
    QTest::newRow("first category") << "c1" << "d1";
    QTest::newRow("department after a leaf department") << "d3" << "d2";
    QTest::newRow("department after a deep one") << "d2" << "f3";
    QTest::newRow("first department") << "d1" << "";
}

void TestDocumentTree::nodeBefore()
{
    QFETCH(QString, node);
    QFETCH(QString, before);
    QCOMPARE(m_tree->nodeBefore(byName(node)), before.isEmpty() ? nullptr : byName(before));
}

void TestDocumentTree::captionEditLeavesRecord()
{
    QTreeWidgetItem* c1 = byName("c1");
    c1->setText(0, QStringLiteral("renamed"));
    QCOMPARE(c1->text(0), QStringLiteral("renamed"));
    QCOMPARE(c1->data(0, Qt::EditRole).toString(), QStringLiteral("renamed"));
    QCOMPARE(NodeItem::recordOf(c1)->name, QStringLiteral("cat1"));
    QCOMPARE(NodeItem::recordOf(c1)->id, QVariant(QStringLiteral("1")));
}

void TestDocumentTree::selectNodeExpandsOnlyThePath()
{
    m_tree->selectNode(byName("f3"));
    QCOMPARE(m_tree->selectedNode(), byName("f3"));
    QStringList expanded;
    for (QTreeWidgetItemIterator it(m_tree.get()); *it; ++it)
        if ((*it)->isExpanded()) expanded << (*it)->text(0);
    QCOMPARE(expanded, QStringList({"d1", "c2"}));
}

QTEST_MAIN(TestDocumentTree)
#include "tst_documenttree.moc"
