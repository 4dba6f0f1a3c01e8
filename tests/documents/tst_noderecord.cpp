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

tp record(const QString& kind, const QVariant& id, const QVariant& parentid) {
    tp r;
    r.kind = r.tablename = kind;
    r.level = kind == "dep" ? 1 : kind == "cat" ? 2 : 3;
    r.id = id;
    r.parentid = parentid;
    r.name = QStringLiteral("caption");
    return r;
}

}  // namespace

void TestNodeRecord::matchesKey_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("id");
    QTest::addColumn<QVariant>("parentid");
    QTest::addColumn<QString>("keyKind");
    QTest::addColumn<QVariant>("keyId");
    QTest::addColumn<QVariant>("keyParentid");
    QTest::addColumn<bool>("match");

    const QVariant none;
    QTest::newRow("department") << "dep" << QVariant("2") << none << "dep" << QVariant("2") << none
                                << true;
    QTest::newRow("department key vs category, same id")
        << "cat" << QVariant("2") << QVariant("1") << "dep" << QVariant("2") << none << false;
    QTest::newRow("category key vs department, same id")
        << "dep" << QVariant("2") << none << "cat" << QVariant("2") << QVariant("1") << false;
    QTest::newRow("category") << "cat" << QVariant("5") << QVariant("1") << "cat" << QVariant("5")
                              << QVariant("1") << true;
    QTest::newRow("category under another department")
        << "cat" << QVariant("5") << QVariant("2") << "cat" << QVariant("5") << QVariant("1")
        << false;
    QTest::newRow("document vs category of same ids")
        << "cat" << QVariant("5") << QVariant("5") << "file" << QVariant("5") << QVariant("5")
        << false;
    QTest::newRow("document") << "file" << QVariant("9") << QVariant("5") << "file" << QVariant("9")
                              << QVariant("5") << true;
    QTest::newRow("no key (integer 0)")
        << "dep" << QVariant("0") << none << "" << QVariant(0) << none << false;
}

void TestNodeRecord::matchesKey() {
    QFETCH(QString, kind);
    QFETCH(QVariant, id);
    QFETCH(QVariant, parentid);
    QFETCH(QString, keyKind);
    QFETCH(QVariant, keyId);
    QFETCH(QVariant, keyParentid);
    QFETCH(bool, match);
    QCOMPARE(paper::matchesKey(record(kind, id, parentid), record(keyKind, keyId, keyParentid)),
             match);
}

QTEST_APPLESS_MAIN(TestNodeRecord)
#include "tst_noderecord.moc"
