/*
 * Checks two comparisons on node records: variantEquals, which compares QVariant values across
 * text, integers and unassigned, and matchesKey, which decides whether a node's record is the one
 * a key record points at. Both are table-driven: each _data slot adds rows, and the slot of the
 * same name runs once per row.
 */
#include <QtTest>

#include "documents/noderecord.h"

using namespace paper;

class TestNodeRecord : public QObject {
    Q_OBJECT
private slots:
    void variantEquals_data();
    void variantEquals();
    void matchesKey_data();
    void matchesKey();
};

// The rows fix the rule: texts compare exactly, case and leading zeros included; text against an
// integer compares as numbers, so '012' equals 12 and 'abc' does not equal 0; integers of
// different widths compare by value; unassigned equals only unassigned or empty text, and not
// integer 0.
void TestNodeRecord::variantEquals_data() {
    QTest::addColumn<QVariant>("left");
    QTest::addColumn<QVariant>("right");
    QTest::addColumn<bool>("equal");

    const QVariant none;
    QTest::newRow("text = same text") << QVariant("12") << QVariant("12") << true;
    QTest::newRow("text != other text") << QVariant("12") << QVariant("13") << false;
    QTest::newRow("text case matters") << QVariant("dep") << QVariant("DEP") << false;
    QTest::newRow("text '012' != text '12'") << QVariant("012") << QVariant("12") << false;
    QTest::newRow("text 12 != integer 0") << QVariant("12") << QVariant(0) << false;
    QTest::newRow("text 0 = integer 0") << QVariant("0") << QVariant(0) << true;
    QTest::newRow("integer 0 = text 0") << QVariant(0) << QVariant("0") << true;
    QTest::newRow("text 012 = integer 12") << QVariant("012") << QVariant(12) << true;
    QTest::newRow("text not a number != integer") << QVariant("abc") << QVariant(0) << false;
    QTest::newRow("integer = integer") << QVariant(7) << QVariant(qint64(7)) << true;
    QTest::newRow("integer != integer") << QVariant(7) << QVariant(8) << false;
    QTest::newRow("unassigned = unassigned") << none << none << true;
    QTest::newRow("unassigned = empty text") << none << QVariant(QString()) << true;
    QTest::newRow("empty text = unassigned") << QVariant(QString("")) << none << true;
    QTest::newRow("unassigned != text") << none << QVariant("3") << false;
    QTest::newRow("text != unassigned") << QVariant("3") << none << false;
    QTest::newRow("unassigned != integer 0") << none << QVariant(0) << false;
}

void TestNodeRecord::variantEquals() {
    QFETCH(QVariant, left);
    QFETCH(QVariant, right);
    QFETCH(bool, equal);
    QCOMPARE(paper::variantEquals(left, right), equal);
}

namespace {

// Kind and table name are set alike; level is 1 for 'dep', 2 for 'cat' and 3 for anything else,
// the empty kind included. The name is the same in every record, so it never tells two records
// apart.
tp record(const QString& kind, const QVariant& id, const QVariant& parentid) {
    tp r;
    r.kind = r.tablename = kind;
    r.level = kind == "dep" ? 1 : kind == "cat" ? 2 : 3;
    r.id = id;
    r.parentid = parentid;
    r.name = QStringLiteral("caption");
    return r;
}

// A case of matchesKey: a node's record, the key looked for, and whether they match.
struct MatchCase {
    tp node;
    tp key;
    bool match;
};

}  // namespace

// Lets QTest store a MatchCase in a data column and QFETCH take it back out.
Q_DECLARE_METATYPE(MatchCase)

void TestNodeRecord::matchesKey_data() {
    // Kind, id and parent must all agree: the same id under another kind, or a category under
    // another department, is no match. An empty-kind key with integer id 0 matches nothing, not
    // even a department whose id is text '0', though variantEquals holds those two ids equal.
    QTest::addColumn<MatchCase>("matchCase");

    const QVariant none;
    // clang-format off
    QTest::newRow("department")
        << MatchCase{.node = record("dep", QVariant("2"), none),
                     .key = record("dep", QVariant("2"), none), .match = true};
    QTest::newRow("department key vs category, same id")
        << MatchCase{.node = record("cat", QVariant("2"), QVariant("1")),
                     .key = record("dep", QVariant("2"), none), .match = false};
    QTest::newRow("category key vs department, same id")
        << MatchCase{.node = record("dep", QVariant("2"), none),
                     .key = record("cat", QVariant("2"), QVariant("1")), .match = false};
    QTest::newRow("category")
        << MatchCase{.node = record("cat", QVariant("5"), QVariant("1")),
                     .key = record("cat", QVariant("5"), QVariant("1")), .match = true};
    QTest::newRow("category under another department")
        << MatchCase{.node = record("cat", QVariant("5"), QVariant("2")),
                     .key = record("cat", QVariant("5"), QVariant("1")), .match = false};
    QTest::newRow("document vs category of same ids")
        << MatchCase{.node = record("cat", QVariant("5"), QVariant("5")),
                     .key = record("file", QVariant("5"), QVariant("5")), .match = false};
    QTest::newRow("document")
        << MatchCase{.node = record("file", QVariant("9"), QVariant("5")),
                     .key = record("file", QVariant("9"), QVariant("5")), .match = true};
    QTest::newRow("no key (integer 0)")
        << MatchCase{.node = record("dep", QVariant("0"), none),
                     .key = record("", QVariant(0), none), .match = false};
    // clang-format on
}

void TestNodeRecord::matchesKey() {
    QFETCH(MatchCase, matchCase);
    QCOMPARE(paper::matchesKey(matchCase.node, matchCase.key), matchCase.match);
}

// Runs without a QApplication, since nothing here needs one.
QTEST_APPLESS_MAIN(TestNodeRecord)
#include "tst_noderecord.moc"
