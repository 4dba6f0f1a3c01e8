// The document tree after a save, a delete or other desktops' changes is built again only for
// the categories whose documents changed; it must be, node by node, the tree that a build from
// cursors that read everything anew makes, and leave the cursors where that build leaves them.
// Seeded random sequences of the window's own writes, other connections' writes, moves between
// departments and categories and reopens from elsewhere, on registers with and without the
// change feed.

#include <QtTest>
#include <random>

#include "cursor/datasource.h"
#include "cursor/tablecursor.h"
#include "documents/documentnodes.h"
#include "documents/treecursors.h"
#include "register/connection.h"
#include "register/registercopy.h"
#include "storage/schema.h"
#include "testdb.h"

using namespace paper;
using test::Backend;
using test::TestDb;

namespace {

constexpr int kDepartments = 3;
constexpr int kCategories = 4;  // per department

// The document window's three cursors, as it declares them.
struct WindowCursors {
    TableCursor dt1, dt2, dt3;
    DataSource ds1, ds2;
    TreeCursors tree{&dt1, &dt2, &dt3};

    explicit WindowCursors(const TestDb& db) {
        dt1.setConnection(db.connection());
        dt1.declareTable(schema::dep());
        dt2.setConnection(db.connection());
        dt2.declareTable(schema::cat());
        dt2.setIndexFieldNames(QStringLiteral("depid"));
        dt2.setMasterFields(QStringLiteral("depid"));
        dt2.setMasterSource(&ds1);
        dt3.setConnection(db.connection());
        dt3.declareTable(schema::file());
        dt3.setIndexFieldNames(QStringLiteral("depid;catid"));
        dt3.setMasterFields(QStringLiteral("depid;catid"));
        dt3.setMasterSource(&ds2);
        dt3.setCursorType(CursorType::Static);
        ds1.setDataSet(&dt1);
        ds2.setDataSet(&dt2);
    }
};

// The first difference between two trees, node by node; empty when there is none.
QString difference(const DocumentNodes& actual, const DocumentNodes& expected) {
    if (actual.count() != expected.count())
        return QStringLiteral("%1 nodes instead of %2").arg(actual.count()).arg(expected.count());
    for (int n = 0; n < expected.count(); ++n) {
        const auto describe = [n](const DocumentNodes& nodes) {
            return QStringLiteral("%1 %2 under %3 at %4 with %5 children, %6, images %7/%8")
                .arg(DocumentNodes::kindText(nodes.kind(n)))
                .arg(nodes.id(n))
                .arg(nodes.parent(n))
                .arg(nodes.row(n))
                .arg(nodes.childCount(n))
                .arg(nodes.name(n))
                .arg(nodes.imageIndex(n))
                .arg(nodes.selectedIndex(n));
        };
        const QString a = describe(actual), e = describe(expected);
        if (a != e) return QStringLiteral("node %1: %2 instead of %3").arg(n).arg(a, e);
    }
    // The children as a view asks for them, through the index of the top level.
    for (int row = 0; row < expected.childCount(DocumentNodes::None); ++row)
        if (actual.child(DocumentNodes::None, row) != expected.child(DocumentNodes::None, row))
            return QStringLiteral("top-level node %1 differs").arg(row);
    return {};
}

QString cursorState(const TableCursor& c) {
    return QStringLiteral("%1/%2/%3/%4")
        .arg(c.Active())
        .arg(c.RecNo())
        .arg(c.Bof())
        .arg(c.Eof())
        .arg(c.RecordCount());
}

void fill(TestDb& db, bool feed) {
    if (feed) registercopy::upgrade(db.location());
    for (const char* type : {"Word", "Excel", "PDF"})
        db.exec(QStringLiteral("INSERT INTO filetype (filetypename) VALUES (?)"),
                {QString::fromLatin1(type)});
    db.addDepartments(kDepartments, kCategories);
    for (int i = 0; i < 40; ++i) {
        const int cat = i % (kDepartments * kCategories);
        // Every seventh document names another department than its category's: shown nowhere.
        const int dep =
            i % 7 == 0 ? (cat / kCategories + 1) % kDepartments + 1 : cat / kCategories + 1;
        db.exec(QStringLiteral("INSERT INTO file (depid, catid, filename, filetypeid) VALUES "
                               "(?, ?, ?, ?)"),
                {dep, cat + 1, QStringLiteral("文件%1").arg(i % 5),
                 i % 4 == 0 ? QVariant() : QVariant(i % 4)});
    }
}

class Sequence {
public:
    Sequence(TestDb& db, WindowCursors& w, DocumentNodes& nodes, quint32 seed)
        : m_db(db), m_w(w), m_nodes(nodes), m_random(seed) {}

    int between(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }

    // A click on a node: a category or a document positions the cursors on it, a department
    // closes the documents.
    void click() { clickOn(between(0, m_nodes.count() - 1)); }
    void click(NodeKind kind) {
        std::vector<int> all;
        for (int node = 0; node < m_nodes.count(); ++node)
            if (m_nodes.kind(node) == kind) all.push_back(node);
        if (!all.empty()) clickOn(all[size_t(between(0, int(all.size()) - 1))]);
    }
    // The window's own save or delete of the document the cursors stand on.
    void ownWrite() {
        TableCursor& c = m_w.dt3;
        if (!c.Active()) return;
        const int what = between(0, 5);
        if (what == 0 || c.IsEmpty()) {
            c.Append();
            c.FieldByName(QStringLiteral("depid"))->setValue(between(1, kDepartments));
            c.FieldByName(QStringLiteral("catid"))->setValue(between(1, 12));
            c.FieldByName(QStringLiteral("filename"))->setValue(name());
            c.Post();
            return;
        }
        c.First();
        c.MoveBy(between(0, c.RecordCount() - 1));
        if (what == 1) {
            c.Delete();
            return;
        }
        c.Edit();
        if (what == 2) c.FieldByName(QStringLiteral("catid"))->setValue(between(1, 12));
        if (what == 3) c.FieldByName(QStringLiteral("filetypeid"))->setValue(between(1, 3));
        c.FieldByName(QStringLiteral("filename"))->setValue(name());
        c.Post();
    }
    // Another desktop's write.
    void elsewhere() {
        const QString nth =
            QStringLiteral("(SELECT fileid FROM file ORDER BY fileid LIMIT 1 OFFSET %1)")
                .arg(between(0, 30));
        switch (between(0, 3)) {
            case 0:
                m_db.exec(QStringLiteral("INSERT INTO file (depid, catid, filename, filetypeid) "
                                         "VALUES (?, ?, ?, ?)"),
                          {between(1, kDepartments), between(1, 12), name(), between(1, 2)});
                break;
            case 1:
                m_db.exec(
                    QStringLiteral("UPDATE file SET depid = ?, catid = ? WHERE fileid IN ") + nth,
                    {between(1, kDepartments), between(1, 12)});
                break;
            case 2:
                m_db.exec(QStringLiteral("UPDATE file SET filename = ? WHERE fileid IN ") + nth,
                          {name()});
                break;
            default:
                m_db.exec(QStringLiteral("DELETE FROM file WHERE fileid IN ") + nth);
                break;
        }
    }

private:
    QString name() { return QStringLiteral("名%1").arg(between(0, 9)); }
    void clickOn(int node) {
        if (const std::optional<NodePosition> p = NodePosition::of(m_nodes, node))
            m_w.tree.position(*p);
    }

    TestDb& m_db;
    WindowCursors& m_w;
    DocumentNodes& m_nodes;
    std::mt19937 m_random;
};

}  // namespace

class TestTreePatch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data() { test::addEngineRows(); }
    void init() { test::useEngineOfThisRow(); }

    void rebuildGivesWhatAFullBuildGives_data();
    void rebuildGivesWhatAFullBuildGives();
    void departmentsReadAgainMeanAFullBuild();
};

void TestTreePatch::rebuildGivesWhatAFullBuildGives_data() {
    QTest::addColumn<bool>("feed");
    QTest::addColumn<quint32>("seed");
    for (const quint32 seed : {1u, 2u, 3u}) {
        QTest::addRow("change feed, seed %u", seed) << true << seed;
        QTest::addRow("no change feed, seed %u", seed) << false << seed;
    }
}

void TestTreePatch::rebuildGivesWhatAFullBuildGives() {
    QFETCH(bool, feed);
    QFETCH(quint32, seed);
    TestDb db;
    fill(db, feed);
    WindowCursors w(db);
    DocumentNodes nodes;
    w.tree.rebuild(nodes);
    QVERIFY(!w.tree.patchedLast());
    Sequence s(db, w, nodes, seed);

    int patched = 0, built = 0;
    for (int step = 0; step < 60; ++step) {
        const QString where = QStringLiteral("step %1").arg(step);
        for (int n = s.between(0, 2); n > 0; --n) s.click();
        if (s.between(0, 2) > 0) s.ownWrite();
        // Then other desktops' writes now and then (so that the own ones never meet a row
        // changed under them); on a register without the feed each means a full read and a
        // full build.
        if (s.between(0, feed ? 1 : 4) == 0)
            for (int n = s.between(1, 3); n > 0; --n) s.elsewhere();
        if (s.between(0, 2) == 0) {
            // The documents closed, then opened again: that open takes in what changed.
            s.click(NodeKind::Dep);
            s.elsewhere();
            s.click(NodeKind::Cat);
        }
        const bool foreignOpen = s.between(0, 9) == 0;
        if (foreignOpen) {
            // Opened by someone else than the tree: what that open took in is unknown to it.
            w.dt3.Close();
            w.dt3.Open();
        }
        w.tree.rebuild(nodes);
        (w.tree.patchedLast() ? patched : built) += 1;
        if (foreignOpen) QVERIFY2(!w.tree.patchedLast(), qPrintable(where));

        WindowCursors fresh(db);
        DocumentNodes expected;
        fresh.tree.rebuild(expected);
        const QString diff = difference(nodes, expected);
        QVERIFY2(diff.isEmpty(), qPrintable(where + QStringLiteral(": ") + diff));
        for (const auto& [mine, theirs] :
             {std::pair{&w.dt1, &fresh.dt1}, std::pair{&w.dt2, &fresh.dt2},
              std::pair{&w.dt3, &fresh.dt3}})
            QCOMPARE(cursorState(*mine), cursorState(*theirs));
    }
    if (!feed && db.backend() == Backend::Postgres) {
        // A shared register without the feed reads the documents whole every time.
        QCOMPARE(patched, 0);
        return;
    }
    // Both ways were taken: a sequence of only full builds would prove nothing.
    QVERIFY2(patched >= 20, qPrintable(QString::number(patched)));
    QVERIFY(built >= 3);
}

// Departments and categories are read once per window; when they were read again (closed by
// someone), the tree is built anew from them.
void TestTreePatch::departmentsReadAgainMeanAFullBuild() {
    TestDb db;
    fill(db, true);
    WindowCursors w(db);
    DocumentNodes nodes;
    w.tree.rebuild(nodes);
    w.tree.rebuild(nodes);
    QVERIFY(w.tree.patchedLast());
    db.exec(QStringLiteral("UPDATE dep SET depname = ? WHERE depid = 2"), {QStringLiteral("新名")});
    w.dt1.Close();
    w.tree.rebuild(nodes);
    QVERIFY(!w.tree.patchedLast());
    QCOMPARE(nodes.name(nodes.child(DocumentNodes::None, 1)), QStringLiteral("新名"));
    // Nodes that are not what the tree made last (emptied by someone): built anew.
    nodes.clear();
    w.tree.rebuild(nodes);
    QVERIFY(!w.tree.patchedLast());
    WindowCursors fresh(db);
    DocumentNodes expected;
    fresh.tree.rebuild(expected);
    QCOMPARE(difference(nodes, expected), QString());
}

QTEST_MAIN(TestTreePatch)
#include "tst_treepatch.moc"
