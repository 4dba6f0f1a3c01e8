#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>
#include <algorithm>
#include <numeric>

#include "cursor/roworder.h"

using namespace paper;

namespace {

// A store of rows given as "(2, 1), (NULL, 3), ..." (integers) or "('b', 1), ..." (text):
// row i of the store is the i-th tuple.
void fill(RowStore& store, const QString& rows) {
    static const QRegularExpression tuple(QStringLiteral("\\(([^)]*)\\)"));
    bool first = true;
    for (const auto& match : tuple.globalMatch(rows)) {
        const QStringList values = match.captured(1).split(QLatin1Char(','));
        if (first) store.clear(int(values.size()));
        first = false;
        store.beginRow();
        for (QString value : values) {
            value = value.trimmed();
            if (value == QLatin1String("NULL")) {
                store.putNull();
            } else if (value.startsWith(QLatin1Char('\''))) {
                const QByteArray text = value.mid(1, value.size() - 2).toUtf8();
                store.putText(text.constData(), int(text.size()));
            } else {
                store.putInteger(value.toLongLong());
            }
        }
    }
}

// The rows in the order's order, numbered from 1 as the tuples were given.
QStringList numbers(const RowOrder& order) {
    QStringList result;
    for (int row : order) result << QString::number(row + 1);
    return result;
}

std::vector<int> columnsOf(const QString& index) {
    std::vector<int> columns;
    for (const QString& c : index.split(QLatin1Char(';'))) columns.push_back(c.toInt());
    return columns;
}

}  // namespace

class TestRowOrder : public QObject {
    Q_OBJECT

private slots:
    // NULL first, equal keys in the order of the store. Keys of a narrow range and of a wide
    // one take different ways to that order; text keys take a third.
    void ordersByIndex_data() {
        QTest::addColumn<QString>("index");  // store columns, most significant first
        QTest::addColumn<bool>("integers");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("narrow, equal keys keep their order")
            << "0;1" << true << "(2, 1), (1, 3), (1, 1), (2, 1), (1, 3)"
            << QStringList{"3", "2", "5", "1", "4"};
        QTest::newRow("in order already")
            << "0;1" << true << "(1, 1), (1, 2), (2, 1)" << QStringList{"1", "2", "3"};
        QTest::newRow("NULL first")
            << "0;1" << true << "(1, 1), (NULL, 2), (1, NULL), (NULL, NULL), (NULL, 1)"
            << QStringList{"4", "5", "2", "3", "1"};
        QTest::newRow("negative") << "0;1" << true << "(0, 5), (-3, 9), (-3, -9), (0, -1)"
                                  << QStringList{"3", "2", "4", "1"};
        QTest::newRow("wide range")
            << "0;1" << true
            << "(2000000000, 1), (-2000000000, 7), (5, 2000000000), (5, -2000000000), "
               "(2000000000, 0), (5, -2000000000)"
            << QStringList{"2", "4", "6", "3", "5", "1"};
        QTest::newRow("NULL to the largest integer")
            << "0;1" << true << "(9223372036854775807, 1), (NULL, 1), (-5, 2)"
            << QStringList{"2", "3", "1"};
        QTest::newRow("the smallest and the largest integer")
            << "0" << true << "(9223372036854775807), (-9223372036854775808), (0)"
            << QStringList{"2", "3", "1"};
        QTest::newRow("one column, equal keys keep their order")
            << "1" << true << "(9, 2), (1, 1), (8, 2), (7, NULL), (6, 1)"
            << QStringList{"4", "2", "5", "1", "3"};
        QTest::newRow("text, equal keys keep their order")
            << "0" << false << "('b', 1), ('a', 2), (NULL, 3), ('a', 4), ('B', 5)"
            << QStringList{"3", "5", "2", "4", "1"};
        QTest::newRow("three integer columns")
            << "0;1;2" << true << "(1, 1, 2), (1, 1, 1), (0, 9, 9), (1, 0, 5)"
            << QStringList{"3", "4", "2", "1"};
        QTest::newRow("no index: the order of the store")
            << "" << true << "(3), (1), (2)" << QStringList{"1", "2", "3"};
    }
    void ordersByIndex() {
        QFETCH(QString, index);
        QFETCH(bool, integers);
        QFETCH(QString, rows);
        RowStore store;
        fill(store, rows);
        RowOrder order(store);
        order.setIndex(index.isEmpty() ? std::vector<int>() : columnsOf(index), integers);
        order.orderAll();
        QTEST(numbers(order), "order");
    }

    // Counting into buckets and sorting the keys give the order that comparing the rows one
    // by one gives, on tables large enough to take each way.
    void ordersLikeComparing_data() {
        QTest::addColumn<quint64>("spread");  // keys are drawn from [0, spread)
        QTest::addColumn<int>("columns");
        QTest::newRow("narrow") << quint64(40) << 2;
        QTest::newRow("narrow, one column") << quint64(40) << 1;
        QTest::newRow("too many buckets") << quint64(5000) << 2;
        QTest::newRow("wide") << (quint64(1) << 40) << 2;
    }
    void ordersLikeComparing() {
        QFETCH(quint64, spread);
        QFETCH(int, columns);
        const int rows = 5000;
        QRandomGenerator random(quint32(spread % 1000003));
        RowStore store(2);
        for (int i = 0; i < rows; ++i) {
            store.beginRow();
            for (int c = 0; c < 2; ++c) {
                if (random.bounded(20) == 0)
                    store.putNull();
                else
                    store.putInteger(qint64(random.bounded(spread)));
            }
        }
        RowOrder order(store);
        order.setIndex(columns == 1 ? std::vector<int>{0} : std::vector<int>{0, 1}, true);
        order.orderAll();
        std::vector<int> expected(size_t(store.rowCount()));
        std::iota(expected.begin(), expected.end(), 0);
        std::stable_sort(expected.begin(), expected.end(),
                         [&](int a, int b) { return order.compare(a, b) < 0; });
        QVERIFY(std::equal(order.begin(), order.end(), expected.begin(), expected.end()));
    }

    // The rows that hold the link values, wherever the search starts: at the range itself
    // (a master walked in order), before it, after it, past the end.
    void findsTheLinkedRange() {
        // Key k holds k % 7 rows (none for 0 and 7), keys 0 to 40: ranges of every length
        // up to six, and gaps.
        RowStore store(1);
        std::vector<std::pair<qint64, std::pair<qsizetype, qsizetype>>> expected;
        qsizetype at = 0;
        for (qint64 key = 0; key <= 40; ++key) {
            const qsizetype count = key % 7;
            for (qsizetype i = 0; i < count; ++i) {
                store.beginRow();
                store.putInteger(key);
            }
            expected.push_back({key, {at, at + count}});
            at += count;
        }
        RowOrder order(store);
        order.setIndex({0}, true);
        order.orderAll();
        for (const auto& [key, range] : expected) {
            for (qsizetype hint = 0; hint <= order.size() + 1; ++hint) {
                const RowOrder::Range found = order.find({QVariant(key)}, hint);
                QVERIFY2(found.begin == range.first && found.end == range.second,
                         qPrintable(QStringLiteral("key %1 from %2: %3-%4, expected %5-%6")
                                        .arg(key)
                                        .arg(hint)
                                        .arg(found.begin)
                                        .arg(found.end)
                                        .arg(range.first)
                                        .arg(range.second)));
            }
        }
    }

    // Two link values, the second compared as a number also where the link gives it as text;
    // a key below or above every row finds an empty range at its place.
    void findsByTwoColumns_data() {
        QTest::addColumn<QVariantList>("link");
        QTest::addColumn<int>("begin");
        QTest::addColumn<int>("end");
        QTest::newRow("first pair") << QVariantList{1, 1} << 0 << 2;
        QTest::newRow("middle pair") << QVariantList{1, 2} << 2 << 3;
        QTest::newRow("second department") << QVariantList{2, 1} << 3 << 5;
        QTest::newRow("below every row") << QVariantList{0, 9} << 0 << 0;
        QTest::newRow("above every row") << QVariantList{3, 0} << 5 << 5;
        QTest::newRow("between") << QVariantList{1, 3} << 3 << 3;
        QTest::newRow("only the first column given") << QVariantList{2} << 3 << 5;
    }
    void findsByTwoColumns() {
        QFETCH(QVariantList, link);
        RowStore store;
        fill(store, QStringLiteral("(2, 1), (1, 1), (1, 2), (2, 1), (1, 1)"));
        RowOrder order(store);
        order.setIndex({0, 1}, true);
        order.orderAll();
        for (qsizetype hint : {qsizetype(0), qsizetype(2), qsizetype(5)}) {
            const RowOrder::Range found =
                order.find(QVector<QVariant>(link.begin(), link.end()), hint);
            QTEST(int(found.begin), "begin");
            QTEST(int(found.end), "end");
        }
    }

    // Where a changed or new row goes: it keeps its place while that keeps the order, and
    // otherwise goes after every row that sorts before it or with it.
    void placesARow_data() {
        QTest::addColumn<QString>("rows");  // in index order, the last one the row placed
        QTest::addColumn<int>("at");        // where it stands (held) or would be put
        QTest::addColumn<bool>("held");
        QTest::addColumn<int>("place");
        // The store holds 'a', 'b', 'c', 'd' in order, and then the row to place.
        QTest::newRow("held first, sorts third of four") << "'c2'" << 0 << true << 2;
        QTest::newRow("held first, stays first") << "'a0'" << 0 << true << 0;
        QTest::newRow("held last, sorts first") << "'0'" << 3 << true << 0;
        QTest::newRow("held last, stays last") << "'z'" << 3 << true << 3;
        QTest::newRow("held, equal to the next: stays") << "'c'" << 1 << true << 1;
        QTest::newRow("new at the end, sorts first") << "'0'" << 4 << false << 0;
        QTest::newRow("new at the front, sorts between") << "'bb'" << 0 << false << 2;
        QTest::newRow("new where it belongs") << "'bb'" << 2 << false << 2;
        QTest::newRow("new equal to a row: after it") << "'b'" << 0 << false << 2;
    }
    void placesARow() {
        QFETCH(QString, rows);
        QFETCH(int, at);
        QFETCH(bool, held);
        RowStore store;
        fill(store, QStringLiteral("('a'), ('b'), ('c'), ('d'), (%1)").arg(rows));
        RowOrder order(store);
        RowOrder::Rows rowsHeld = {0, 1, 2, 3};
        if (held) rowsHeld[size_t(at)] = 4;  // the row stands where the row it changed was
        order.order(rowsHeld);               // as given: no index yet
        order.setIndex({0}, false);
        QTEST(int(order.placeFor(4, at, held)), "place");
    }

    // Rows taken out come back in the order they stood; put back, each goes where a full read
    // puts it: by the index, rows of equal index values by their key.
    void takesAndPutsBackAsRead() {
        RowStore store;
        fill(store, QStringLiteral("(2, 10), (1, 11), (2, 12), (1, 13), (NULL, 14)"));
        RowOrder order(store);
        order.setIndex({0}, true);
        order.orderAll();
        const std::vector<int> taken = order.take({0, 3});
        QCOMPARE(taken, (std::vector<int>{3, 0}));
        QCOMPARE(numbers(order), (QStringList{"5", "2", "3"}));
        for (int row : taken) order.insertAsRead(row, 1);
        QCOMPARE(numbers(order), (QStringList{"5", "2", "4", "1", "3"}));
    }

    // Each row's place in the order, and -1 for a row of the store the order does not hold.
    void knowsEachRowsPlace() {
        RowStore store;
        fill(store, QStringLiteral("(3), (1), (2), (0)"));
        RowOrder order(store);
        order.setIndex({0}, true);
        order.order({0, 1, 2});
        const RowOrder::Rows& places = order.places();
        QCOMPARE(std::vector<int>(places.begin(), places.end()), (std::vector<int>{2, 0, 1, -1}));
        order.erase(0);
        order.insert(2, 3);
        const RowOrder::Rows& again = order.places();
        QCOMPARE(std::vector<int>(again.begin(), again.end()), (std::vector<int>{1, -1, 0, 2}));
    }
};

QTEST_GUILESS_MAIN(TestRowOrder)
#include "tst_roworder.moc"
