// The decision behind the conflict dialog, without a window: which columns the user is asked
// about, and what is posted after the choices.

#include <QtTest>

#include "cursor/postconflict.h"

using namespace paper;

// Choices in a test table: 0 the user's value, 1 the stored one.
using Choices = QList<int>;
constexpr int Mine = 0;
constexpr int Theirs = 1;

class TestPostConflict : public QObject {
    Q_OBJECT
private slots:
    // Columns: key, name, memo, type. read / stored / mine / changed describe the row; asked
    // lists the fields asked about; posted and written what the choices lead to.
    void asksOnlyAboutColumnsBothChanged_data() {
        // read is the row as the cursor first read it, stored what the table holds now, and mine
        // the user's edit; changed flags the columns the user edited.
        QTest::addColumn<Row>("read");
        QTest::addColumn<Row>("stored");
        QTest::addColumn<Row>("mine");
        QTest::addColumn<QList<bool>>("changed");
        QTest::addColumn<QList<int>>("asked");
        QTest::addColumn<Choices>("choices");
        QTest::addColumn<Row>("posted");
        QTest::addColumn<QList<bool>>("written");
        // A default QVariant is null and stands for an emptied column; same() tells it apart from
        // an empty string or zero.
        const QVariant null;
        QTest::newRow("both changed the name, mine kept")
            << Row{1, "a", "m", 1} << Row{1, "theirs", "m", 1} << Row{1, "mine", "m", 1}
            << QList<bool>{false, true, false, false} << QList<int>{1} << Choices{Mine}
            << Row{1, "mine", "m", 1} << QList<bool>{false, true, false, false};
        // Taking the stored value leaves nothing to write for the name, so written is all false
        // even though changed marks the name.
        QTest::newRow("both changed the name, theirs taken")
            << Row{1, "a", "m", 1} << Row{1, "theirs", "m", 1} << Row{1, "mine", "m", 1}
            << QList<bool>{false, true, false, false} << QList<int>{1} << Choices{Theirs}
            << Row{1, "theirs", "m", 1} << QList<bool>{false, false, false, false};
        // Only the user changed the name and only the other side the memo, so the posted row joins
        // both and writes just the name.
        QTest::newRow("they changed the memo, I the name: merged without a question")
            << Row{1, "a", "m", 1} << Row{1, "a", "their memo", 1} << Row{1, "mine", "m", 1}
            << QList<bool>{false, true, false, false} << QList<int>{} << Choices{}
            << Row{1, "mine", "their memo", 1} << QList<bool>{false, true, false, false};
        QTest::newRow("both typed the same: nothing to ask, nothing to write")
            << Row{1, "a", "m", 1} << Row{1, "same", "m", 1} << Row{1, "same", "m", 1}
            << QList<bool>{false, true, false, false} << QList<int>{} << Choices{}
            << Row{1, "same", "m", 1} << QList<bool>{false, false, false, false};
        // Name, memo and type each differ from read in both stored and mine, so all three are
        // asked about; choosing Theirs, Mine, Theirs posts b, my memo and 2, and writes only the
        // memo.
        QTest::newRow("two columns, one choice each")
            << Row{1, "a", null, 1} << Row{1, "b", "their memo", 2} << Row{1, "mine", "my memo", 3}
            << QList<bool>{false, true, true, true} << QList<int>{1, 2, 3}
            << Choices{Theirs, Mine, Theirs} << Row{1, "b", "my memo", 2}
            << QList<bool>{false, false, true, false};
        // A stored null against the read m counts as their change, so the memo the user edited is
        // asked about.
        QTest::newRow("they emptied what I changed")
            << Row{1, "a", "m", 1} << Row{1, "a", null, 1} << Row{1, "a", "mine", 1}
            << QList<bool>{false, false, true, false} << QList<int>{2} << Choices{Mine}
            << Row{1, "a", "mine", 1} << QList<bool>{false, false, true, false};
        // qint64 1 and 1.0 compare the same, so the stored type counts as unchanged and the user's
        // 5 goes in without a question.
        QTest::newRow("numbers of other types are the same number")
            << Row{1, "a", "m", qint64(1)} << Row{1, "a", "m", 1.0} << Row{1, "a", "m", 5}
            << QList<bool>{false, false, false, true} << QList<int>{} << Choices{}
            << Row{1, "a", "m", 5} << QList<bool>{false, false, false, true};
    }
    void asksOnlyAboutColumnsBothChanged() {
        QFETCH(Row, read);
        QFETCH(Row, stored);
        QFETCH(Row, mine);
        QFETCH(QList<bool>, changed);
        QFETCH(QList<int>, asked);
        QFETCH(Choices, choices);
        QFETCH(Row, posted);
        QFETCH(QList<bool>, written);
        // Labels are looked up by field index, and the changed flags are handed over as the
        // std::vector<bool> the constructor takes.
        const PostConflict conflict({"key", "名稱", "備註", "類型"}, read, stored, mine,
                                    std::vector<bool>(changed.cbegin(), changed.cend()));
        QVERIFY(!conflict.deleted());
        QList<int> fields;
        // Each asked column must carry its own field index, the label at that index and the three
        // values of that field.
        for (const PostConflict::Column& c : conflict.columns()) {
            fields << c.field;
            QCOMPARE(c.label, QStringList({"key", "名稱", "備註", "類型"}).at(c.field));
            QVERIFY(PostConflict::same(c.read, read.at(c.field)));
            QVERIFY(PostConflict::same(c.stored, stored.at(c.field)));
            QVERIFY(PostConflict::same(c.mine, mine.at(c.field)));
        }
        // The fields are compared as lists, so the columns must come back in the order the asked
        // lists give.
        QCOMPARE(fields, asked);
        QVector<PostConflict::Choice> chosen;
        // One choice goes in per asked column, in the order of columns(); any value other than
        // Theirs maps to Mine.
        for (int c : choices)
            chosen << (c == Theirs ? PostConflict::Choice::Theirs : PostConflict::Choice::Mine);
        const PostConflict::Resolution r = conflict.resolve(chosen);
        QCOMPARE(r.row.size(), posted.size());
        for (qsizetype i = 0; i < posted.size(); ++i)
            QVERIFY2(PostConflict::same(r.row.at(i), posted.at(i)),
                     qPrintable(QStringLiteral("field %1: %2").arg(i).arg(r.row.at(i).toString())));
        QCOMPARE(QList<bool>(r.changed.cbegin(), r.changed.cend()), written);
        // What the next post expects to find is what is stored now.
        for (qsizetype i = 0; i < stored.size(); ++i)
            QVERIFY(PostConflict::same(r.base.at(i), stored.at(i)));
    }

    void aDeletedRowAsksNothingPerColumn() {
        // A std::nullopt stored row marks the row as deleted elsewhere: there is no column to
        // weigh, yet the user's values stay readable through mine().
        const PostConflict conflict({"key", "名稱"}, Row{1, "a"}, std::nullopt, Row{1, "mine"},
                                    {false, true});
        QVERIFY(conflict.deleted());
        QVERIFY(conflict.columns().isEmpty());
        QCOMPARE(conflict.mine().at(1).toString(), QStringLiteral("mine"));
    }

    void sameTellsNullFromEmpty() {
        // Null equals only null, and numbers and strings compare by value, so "7" meets qint64 7,
        // while letters keep their case.
        QVERIFY(PostConflict::same(QVariant(), QVariant()));
        QVERIFY(!PostConflict::same(QVariant(), QString("")));
        QVERIFY(!PostConflict::same(QVariant(), 0));
        QVERIFY(PostConflict::same(QString("7"), qint64(7)));
        QVERIFY(!PostConflict::same(QString("a"), QString("A")));
    }
};

QTEST_GUILESS_MAIN(TestPostConflict)
#include "tst_postconflict.moc"
