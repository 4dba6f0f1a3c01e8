/*
 * Tests DocumentNodes, a store of department, category and document nodes numbered in the order
 * they are added, and DocumentTree, which shows such a store as a one-column item model. init
 * gives every test a new tree over fixture(), and byName finds an index by its caption by walking
 * the model in pre-order. The node tests check parents, rows and children for many shapes,
 * including nodes reserved by addChildren or replaceChildren and filled later by fillNode. The
 * tree tests check recordOf, findNode against matchesKey from every start, nodeBefore, caption
 * edits, resets and the expansion left by selectNode.
 */
#include <QtTest>
#include <array>

#include "documents/documenttree.h"
#include "documents/treeimages.h"
#include "widgetkit.h"

using namespace paper;

namespace {

// d1: c1 (f1, f2), c2 (f3)      d2      d3: c3 (f4)
// c3 and f1 share the id "1"/"3" texts with nodes of other kinds on purpose.
DocumentNodes fixture() {
    // addNode returns the new node's number, counting from 0 in the order added: d1 is 0, c1 1, f1
    // 2, f2 3, c2 4, f3 5, d2 6, d3 7, c3 8 and f4 9. addNodeRefusesAParentOffThePath relies on
    // these numbers.
    DocumentNodes n;
    const int none = DocumentNodes::None;
    const int d1 = n.addNode(NodeKind::Dep, 1, "d1", none);
    const int c1 = n.addNode(NodeKind::Cat, 1, "c1", d1);
    // The last argument gives the document's image. Nodes given none show the defaults, such as
    // the folder image that imageIndex gives for c1.
    n.addNode(NodeKind::File, 1, "f1", c1, TreeImages::LetterW);
    n.addNode(NodeKind::File, 2, "f2", c1, TreeImages::LetterX);
    const int c2 = n.addNode(NodeKind::Cat, 2, "c2", d1);
    n.addNode(NodeKind::File, 3, "f3", c2);
    n.addNode(NodeKind::Dep, 2, "d2", none);
    const int d3 = n.addNode(NodeKind::Dep, 3, "d3", none);
    const int c3 = n.addNode(NodeKind::Cat, 3, "c3", d3);
    n.addNode(NodeKind::File, 4, "f4", c3);
    return n;
}

// d1: c1, c2     d2     d3: c3, each category with the given number of documents.
DocumentNodes withDocuments(const std::array<int, 3>& documents) {
    // The documents array is indexed by category in the order the categories are made. Categories
    // get ids 1 to 3, their documents get ids 100 × category + i with names such as "c0f1", and
    // images cycle through 0, 1, 2.
    DocumentNodes n;
    const int none = DocumentNodes::None;
    int category = 0;
    const auto addCategory = [&](int dep) {
        const int c = n.addNode(NodeKind::Cat, category + 1, "c", dep);
        for (int i = 0; i < documents[size_t(category)]; ++i)
            n.addNode(NodeKind::File, 100 * category + i,
                      QByteArray("c") + QByteArray::number(category) + "f" + QByteArray::number(i),
                      c, i % 3);
        // Incremented after the documents, so the array index and the next category id move on
        // together.
        ++category;
    };
    const int d1 = n.addNode(NodeKind::Dep, 1, "d1", none);
    addCategory(d1);
    addCategory(d1);
    n.addNode(NodeKind::Dep, 2, "d2", none);
    // d3 is added only after both categories of d1 and their documents, so its node number grows
    // with their counts.
    addCategory(n.addNode(NodeKind::Dep, 3, "d3", none));
    return n;
}

}  // namespace

// The tree without the window: adding nodes, the model over them, the pre-order search and the
// node before another.
using paper::test::preOrder;

class TestDocumentTree : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void addNodeBuildsTheShape();
    void addNodeRefusesAParentOffThePath();
    void childrenOfEveryShape();
    void recordsAreMadeFromTheNodes();
    void replaceChildren_data();
    void replaceChildren();
    void replaceChildrenRefuses();
    void findNode_data();
    void findNode();
    void findNodeAgreesWithMatchesKey();
    void findNodeFromALaterStart();
    void nodeBefore_data();
    void nodeBefore();
    void captionEditLeavesRecord();
    void resetDropsEditedCaptionsAndSelection();
    void selectNodeExpandsOnlyThePath();

private:
    // Returns the first index in pre-order whose caption is name, or an invalid index. The fixture
    // captions are unique.
    QModelIndex byName(const QString& name) const;

    // Replaced by init before each test and released by cleanup after it, so no test sees
    // another's edits or selection.
    std::unique_ptr<DocumentTree> m_tree;
};

void TestDocumentTree::init() {
    m_tree = std::make_unique<DocumentTree>();
    m_tree->setNodes(fixture());
}

void TestDocumentTree::cleanup() { m_tree.reset(); }

QModelIndex TestDocumentTree::byName(const QString& name) const {
    for (const QModelIndex& index : preOrder(m_tree->model()))
        if (index.data().toString() == name) return index;
    return {};
}

void TestDocumentTree::addNodeBuildsTheShape() {
    const QAbstractItemModel* model = m_tree->model();
    // Three departments at the top, and one column throughout.
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->columnCount(), 1);
    QStringList order;
    for (const QModelIndex& index : preOrder(model)) {
        order << index.data().toString();
        // Every index leads back to itself through its parent.
        QCOMPARE(model->index(index.row(), 0, index.parent()), index);
    }
    QCOMPARE(order, QStringList({"d1", "c1", "f1", "f2", "c2", "f3", "d2", "d3", "c3", "f4"}));
    QCOMPARE(model->rowCount(byName("c1")), 2);
    QCOMPARE(model->rowCount(byName("d2")), 0);
    QVERIFY(!model->hasChildren(byName("f1")));
    QCOMPARE(byName("f3").parent(), byName("c2"));
    QVERIFY(!byName("d3").parent().isValid());
    // Row 3 lies past the last department and column 1 past the only column, so both give invalid
    // indexes.
    QVERIFY(!model->index(3, 0).isValid());
    QVERIFY(!model->index(0, 1).isValid());

    const QModelIndex f1 = byName("f1");
    QCOMPARE(m_tree->imageIndex(f1), TreeImages::LetterW);
    // Only one image is given for f1, so the selected image equals it.
    QCOMPARE(m_tree->selectedIndex(f1), TreeImages::LetterW);
    QCOMPARE(m_tree->imageIndex(byName("c1")), TreeImages::Folder);
    QVERIFY(model->flags(f1) & Qt::ItemIsEditable);
    QVERIFY(model->flags(f1) & Qt::ItemIsSelectable);
    QCOMPARE(f1.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage(),
             TreeImages::icon(TreeImages::LetterW).pixmap(16, 16).toImage());
    // An invalid index has no record and image -1.
    QVERIFY(!m_tree->recordOf(QModelIndex()));
    QCOMPARE(m_tree->imageIndex(QModelIndex()), -1);
}

void TestDocumentTree::addNodeRefusesAParentOffThePath() {
    DocumentNodes n = fixture();
    // c1 is closed once c2 was added: a node may only go under the last node or its ancestors.
    QCOMPARE(n.addNode(NodeKind::File, 9, "late", 1), DocumentNodes::None);
    // 1 is c1, which closed once c2 followed it, and 42 is no node at all. Both calls return None
    // and add nothing, so the count stays 10.
    QCOMPARE(n.addNode(NodeKind::File, 9, "late", 42), DocumentNodes::None);
    QCOMPARE(n.count(), 10);
    // 7 is d3, an ancestor of the last node f4, so the node is accepted as number 10, in row 1
    // after c3.
    const int last = n.addNode(NodeKind::Cat, 9, "c9", 7);  // under d3, beside c3
    QCOMPARE(last, 10);
    QCOMPARE(n.row(last), 1);
    QCOMPARE(n.childCount(7), 2);
    QCOMPARE(n.child(7, 1), last);
}

// Children are found by position where they follow their parent and through an index where
// they do not: every shape of department, and categories made by addChildren.
void TestDocumentTree::childrenOfEveryShape() {
    // The add lambda records each node's parent and the row it should take, read from childCount
    // before adding. Its id is the count so far.
    DocumentNodes n;
    const int none = DocumentNodes::None;
    QList<QPair<int, int>> parentAndRow;  // of every node, as added
    const auto add = [&](NodeKind kind, int parent) {
        const int row = n.childCount(parent);
        const int node = n.addNode(kind, n.count(), "n", parent);
        parentAndRow.append({parent, row});
        return node;
    };
    const auto addChildren = [&](int parent, int count) {
        const int row = n.childCount(parent);
        // addChildren reserves count documents in one step and returns the first number. fillNode
        // then gives each an id, name and image, and each must take the next row.
        const int first = n.addChildren(NodeKind::File, parent, count);
        for (int i = 0; i < count; ++i) {
            n.fillNode(first + i, first + i, "f", 0);
            parentAndRow.append({parent, row + i});
        }
    };
    // An empty category before a full one; a full one before an empty one; only empty ones; a
    // department of one full category; an empty department; a full one before two empty ones.
    const int d1 = add(NodeKind::Dep, none);
    add(NodeKind::Cat, d1);
    addChildren(add(NodeKind::Cat, d1), 3);
    const int d2 = add(NodeKind::Dep, none);
    addChildren(add(NodeKind::Cat, d2), 2);
    add(NodeKind::Cat, d2);
    const int d3 = add(NodeKind::Dep, none);
    add(NodeKind::Cat, d3);
    add(NodeKind::Cat, d3);
    const int d4 = add(NodeKind::Dep, none);
    const int c = add(NodeKind::Cat, d4);
    add(NodeKind::File, c);
    addChildren(c, 2);
    add(NodeKind::Dep, none);
    // A child stands where the last would if the children followed.
    const int d6 = add(NodeKind::Dep, none);
    add(NodeKind::File, add(NodeKind::Cat, d6));
    add(NodeKind::Cat, d6);
    add(NodeKind::Cat, d6);

    // Every node is checked both ways: parent(node) names its parent and child(parent, row) leads
    // back to it.
    QCOMPARE(n.count(), parentAndRow.size());
    for (int node = 0; node < n.count(); ++node) {
        const auto [parent, row] = parentAndRow.at(node);
        QCOMPARE(n.parent(node), parent);
        QCOMPARE(n.child(parent, row), node);
    }
    // Six departments stand at the top, the fifth with no categories.
    QCOMPARE(n.childCount(none), 6);
    // d1 has only rows 0 and 1, and a negative row is never a child.
    QCOMPARE(n.child(d1, 2), none);
    QCOMPARE(n.child(c, -1), none);
}

void TestDocumentTree::replaceChildren_data() {
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    // Each row picks a category by position, its document count before replacing, and its count
    // after.
    QTest::newRow("first category, same count") << 0 << 2 << 2;
    QTest::newRow("first category, one more") << 0 << 2 << 3;
    QTest::newRow("first category, one fewer") << 0 << 2 << 1;
    QTest::newRow("first category, emptied") << 0 << 2 << 0;
    QTest::newRow("empty category filled") << 1 << 0 << 4;
    QTest::newRow("middle category, many fewer") << 1 << 5 << 1;
    QTest::newRow("last category, more") << 2 << 1 << 3;
    QTest::newRow("last category, emptied") << 2 << 3 << 0;
}

// Documents put in place of a category's are the tree that adding them gives, node by node and
// as a view walks it; the names they replaced stay as unused bytes.
void TestDocumentTree::replaceChildren() {
    QFETCH(int, category);
    QFETCH(int, before);
    QFETCH(int, after);
    // Both trees use counts 2, 1, 2 except for the chosen category, so expected is built directly
    // with the after count.
    std::array<int, 3> counts{2, 1, 2};
    counts[size_t(category)] = before;
    DocumentNodes n = withDocuments(counts);
    counts[size_t(category)] = after;
    const DocumentNodes expected = withDocuments(counts);
    int node = 0;
    while (n.kind(node) != NodeKind::Cat || n.id(node) != category + 1) ++node;
    // The category is found by kind as well as id, since document ids 0 to 2 can equal category
    // ids.
    qsizetype replacedNames = 0;
    // The old documents follow the category directly, so summing their name lengths gives the
    // bytes the replacement leaves unused. For category 0 with 2 documents, "c0f0" and "c0f1" give
    // 8.
    for (int i = 1; i <= before; ++i) replacedNames += n.nameUtf8(node + i).size();
    // The old index of the children is asked for before: it must not survive the change.
    // d3 stands after the first two categories' documents.
    const int d3Moves = category < 2 ? before - after : 0;
    // Example: taking category 0 from 2 to 3 documents puts d3 one node earlier in n than in
    // expected, so d3Moves is -1. A change under d3 itself does not move d3.
    QCOMPARE(n.child(DocumentNodes::None, 2), expected.child(DocumentNodes::None, 2) + d3Moves);

    // On success the new slots start right after the category, and they are then filled the way
    // withDocuments fills them.
    QVERIFY(n.replaceChildren(node, NodeKind::File, after));
    for (int i = 0; i < after; ++i)
        n.fillNode(node + 1 + i, 100 * category + i,
                   QByteArray("c") + QByteArray::number(category) + "f" + QByteArray::number(i),
                   i % 3);
    QCOMPARE(n.unusedNameBytes(), replacedNames);
    QCOMPARE(n.count(), expected.count());
    for (int i = 0; i < n.count(); ++i) {
        QCOMPARE(n.kind(i), expected.kind(i));
        QCOMPARE(n.id(i), expected.id(i));
        QCOMPARE(n.parent(i), expected.parent(i));
        QCOMPARE(n.row(i), expected.row(i));
        QCOMPARE(n.childCount(i), expected.childCount(i));
        QCOMPARE(n.name(i), expected.name(i));
        QCOMPARE(n.imageIndex(i), expected.imageIndex(i));
        QCOMPARE(n.selectedIndex(i), expected.selectedIndex(i));
    }
    // Starting from None also compares the departments as children of the top.
    for (int parent = DocumentNodes::None; parent < n.count(); ++parent)
        for (int row = 0; row < expected.childCount(parent); ++row)
            QCOMPARE(n.child(parent, row), expected.child(parent, row));
}

// Only children that follow their parent and have none of their own can be replaced.
void TestDocumentTree::replaceChildrenRefuses() {
    DocumentNodes n = withDocuments({2, 1, 2});
    const int count = n.count();
    // Each call breaks one rule. Node 0 is d1, whose categories have documents; None is not a
    // node; count is one past the last node; and a child count cannot be negative.
    QVERIFY(!n.replaceChildren(0, NodeKind::Cat, 1));  // d1: its categories have documents
    QVERIFY(!n.replaceChildren(DocumentNodes::None, NodeKind::Dep, 1));
    QVERIFY(!n.replaceChildren(count, NodeKind::File, 1));
    QVERIFY(!n.replaceChildren(1, NodeKind::File, -1));
    // Refused calls leave the count, the unused bytes and node 1's two documents unchanged.
    QCOMPARE(n.count(), count);
    QCOMPARE(n.unusedNameBytes(), 0);
    QCOMPARE(n.childCount(1), 2);
}

void TestDocumentTree::recordsAreMadeFromTheNodes() {
    // recordOf gives kind and table name as lower-case text, level as depth counted from 1, and id
    // and parentid as the text of the numeric ids. A department's parentid is invalid.
    const std::optional<tp> dep = m_tree->recordOf(byName("d3"));
    QVERIFY(dep);
    QCOMPARE(dep->kind, QStringLiteral("dep"));
    QCOMPARE(dep->tablename, QStringLiteral("dep"));
    QCOMPARE(dep->level, 1);
    QCOMPARE(dep->id, QVariant(QStringLiteral("3")));
    QVERIFY(!dep->parentid.isValid());
    QCOMPARE(dep->name, QStringLiteral("d3"));

    const std::optional<tp> file = m_tree->recordOf(byName("f3"));
    QVERIFY(file);
    QCOMPARE(file->kind, QStringLiteral("file"));
    QCOMPARE(file->tablename, QStringLiteral("file"));
    QCOMPARE(file->level, 3);
    QCOMPARE(file->id, QVariant(QStringLiteral("3")));
    // parentid is c2's id, "2", not its node number 4.
    QCOMPARE(file->parentid, QVariant(QStringLiteral("2")));
    QCOMPARE(file->name, QStringLiteral("f3"));

    const std::optional<tp> cat = m_tree->recordOf(byName("c3"));
    QCOMPARE(cat->level, 2);
    QCOMPARE(cat->parentid, QVariant(QStringLiteral("3")));
}

void TestDocumentTree::findNode_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("id");
    QTest::addColumn<QVariant>("parentid");
    QTest::addColumn<QString>("found");

    // Department keys match with this invalid variant as parentid. The rows also show that kind
    // must match exactly and that the integer 3 finds the text "3" while "03" does not. An empty
    // parent text matches a department, but the number 0 does not.
    const QVariant none;
    QTest::newRow("department") << "dep" << QVariant("3") << none << "d3";
    QTest::newRow("category with a department's id")
        << "cat" << QVariant("3") << QVariant("3") << "c3";
    QTest::newRow("document under the second category")
        << "file" << QVariant("3") << QVariant("2") << "f3";
    QTest::newRow("document in a collapsed last node")
        << "file" << QVariant("4") << QVariant("3") << "f4";
    QTest::newRow("wrong parent") << "file" << QVariant("3") << QVariant("1") << "";
    QTest::newRow("kind matters") << "dep" << QVariant("1") << QVariant("1") << "";
    QTest::newRow("department key, empty parent text")
        << "dep" << QVariant("2") << QVariant(QString()) << "d2";
    QTest::newRow("no such row") << "file" << QVariant("9") << QVariant("1") << "";
    QTest::newRow("integer key against the text") << "file" << QVariant(3) << QVariant(2LL) << "f3";
    QTest::newRow("other digits of the same number")
        << "file" << QVariant("03") << QVariant("2") << "";
    QTest::newRow("department with a number for parent")
        << "dep" << QVariant("2") << QVariant(0) << "";
    QTest::newRow("kind in capitals") << "DEP" << QVariant("2") << none << "";
}

void TestDocumentTree::findNode() {
    QFETCH(QString, kind);
    QFETCH(QVariant, id);
    QFETCH(QVariant, parentid);
    QFETCH(QString, found);
    tp key;
    key.kind = kind;
    key.id = id;
    key.parentid = parentid;
    // The search starts at d1, the first top-level index. From an invalid start it finds nothing.
    const QModelIndex result = m_tree->findNode(key, m_tree->model()->index(0, 0));
    QCOMPARE(result, found.isEmpty() ? QModelIndex() : byName(found));
    QVERIFY(!m_tree->findNode(key, QModelIndex()).isValid());
}

// The search gives, from every start, the first node in pre-order whose record matchesKey
// names, for keys of every kind of variant.
void TestDocumentTree::findNodeAgreesWithMatchesKey() {
    // Keys mix invalid and empty variants, text with padding or a leading zero, integers of two
    // widths, a double and a non-number. findNode's own comparison is checked against matchesKey
    // for each of these.
    const QList<QVariant> values = {
        QVariant(),     QVariant(QString()), QVariant("1"), QVariant("3"), QVariant("03"),
        QVariant(" 3"), QVariant(3),         QVariant(2LL), QVariant(3.0), QVariant("x")};
    const QStringList kinds = {"dep", "cat", "file", "DEP", ""};
    const QModelIndexList nodes = preOrder(m_tree->model());
    int matches = 0;
    for (const QString& kind : kinds) {
        for (const QVariant& id : values) {
            for (const QVariant& parentid : values) {
                tp key;
                key.kind = kind;
                key.id = id;
                key.parentid = parentid;
                // For each start, expected is the first node from start on, in pre-order, whose
                // record matchesKey accepts. 5 kinds × 10 ids × 10 parent ids × 10 starts give
                // 5000 searches.
                for (int start = 0; start < nodes.size(); ++start) {
                    QModelIndex expected;
                    for (int i = start; i < nodes.size() && !expected.isValid(); ++i)
                        if (matchesKey(*m_tree->recordOf(nodes.at(i)), key)) expected = nodes.at(i);
                    const QModelIndex result = m_tree->findNode(key, nodes.at(start));
                    if (result != expected)
                        QFAIL(qPrintable(QStringLiteral("kind %1 id %2 parentid %3 from %4")
                                             .arg(kind, id.toString(), parentid.toString())
                                             .arg(start)));
                    if (result.isValid()) ++matches;
                }
            }
        }
    }
    // Guards against the comparison passing only because nothing ever matches.
    QVERIFY(matches > 0);
}

void TestDocumentTree::findNodeFromALaterStart() {
    tp key;
    key.kind = QStringLiteral("file");
    key.id = QStringLiteral("4");
    key.parentid = QStringLiteral("3");
    // From inside the first department on: the walk climbs out to the next departments.
    QCOMPARE(m_tree->findNode(key, byName("f2")), byName("f4"));
    // From f2 the walk climbs out of c1 and d1 into the later departments to reach f4.
    tp earlier = key;
    earlier.id = QStringLiteral("1");
    earlier.parentid = QStringLiteral("1");
    // f1 matches this key but lies before f2, so the search from f2 does not go back to it.
    QVERIFY(!m_tree->findNode(earlier, byName("f2")).isValid());
}

void TestDocumentTree::nodeBefore_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("before");
    // The node before is the previous one in pre-order: the parent of a first child, otherwise the
    // last node under the previous sibling. For example, d2's is f3, at the bottom of d1.
    QTest::newRow("second document") << "f2"
                                     << "f1";
    QTest::newRow("first document") << "f1"
                                    << "c1";
    QTest::newRow("second category: last document of the first") << "c2"
                                                                 << "f2";
    QTest::newRow("first category") << "c1"
                                    << "d1";
    QTest::newRow("department after a leaf department") << "d3"
                                                        << "d2";
    QTest::newRow("department after a deep one") << "d2"
                                                 << "f3";
    QTest::newRow("first department") << "d1"
                                      << "";
}

void TestDocumentTree::nodeBefore() {
    QFETCH(QString, node);
    QFETCH(QString, before);
    // An empty before stands for d1, which has no node before it, so an invalid index is expected.
    QCOMPARE(m_tree->nodeBefore(byName(node)), before.isEmpty() ? QModelIndex() : byName(before));
}

void TestDocumentTree::captionEditLeavesRecord() {
    const QModelIndex c1 = byName("c1");
    QSignalSpy changed(m_tree->model(), &QAbstractItemModel::dataChanged);
    // setData changes only the caption shown and emits dataChanged once. recordOf still gives the
    // name and id held by the nodes.
    QVERIFY(m_tree->model()->setData(c1, QStringLiteral("renamed")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(c1.data().toString(), QStringLiteral("renamed"));
    QCOMPARE(c1.data(Qt::EditRole).toString(), QStringLiteral("renamed"));
    QCOMPARE(m_tree->recordOf(c1)->name, QStringLiteral("c1"));
    QCOMPARE(m_tree->recordOf(c1)->id, QVariant(QStringLiteral("1")));
    // Only that node shows another caption.
    QCOMPARE(byName("c2").data().toString(), QStringLiteral("c2"));
}

void TestDocumentTree::resetDropsEditedCaptionsAndSelection() {
    m_tree->selectNode(byName("f3"));
    m_tree->model()->setData(byName("c1"), QStringLiteral("renamed"));
    // Setting the nodes again drops the selection and the edited caption, and clear leaves no
    // rows.
    m_tree->setNodes(fixture());
    QVERIFY(!m_tree->selectedNode().isValid());
    QVERIFY(byName("c1").isValid());
    QVERIFY(!byName("renamed").isValid());
    m_tree->clear();
    QCOMPARE(m_tree->model()->rowCount(), 0);
}

void TestDocumentTree::selectNodeExpandsOnlyThePath() {
    // Selecting f3 expands only its ancestors d1 and c2, while c1, d3 and c3 stay closed.
    m_tree->selectNode(byName("f3"));
    QCOMPARE(m_tree->selectedNode(), byName("f3"));
    QStringList expanded;
    for (const QModelIndex& index : preOrder(m_tree->model()))
        if (m_tree->isExpanded(index)) expanded << index.data().toString();
    QCOMPARE(expanded, QStringList({"d1", "c2"}));
}

// QTEST_MAIN, unlike the guiless form used for the search, sets up a GUI application, which the
// icon pixmaps compared above require.
QTEST_MAIN(TestDocumentTree)
#include "tst_documenttree.moc"
