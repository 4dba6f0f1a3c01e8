/*
 * Tests AccessReader, which opens Jet 3 and Jet 4 files, lists their tables and columns, and
 * streams a table's rows through a reading object whose next(row) fills the row until it returns
 * false. Values come back as QVariants: an invalid variant stands for NULL, text, memo and OLE
 * values are read whole, and dates are UTC. Jet 3 text is decoded through a charset given to the
 * constructor. Anything the reader cannot open or find is reported as a DbError. While one reading
 * is alive, the reader refuses to start another.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "import/accessreader.h"
#include "storage/dberror.h"

using paper::AccessReader;
using paper::ColumnKind;
using paper::Row;

// FIXTURES_DIR is a string literal joined at compile time with the slash.
static QString fixture(const QString& name) { return QStringLiteral(FIXTURES_DIR "/") + name; }

// An empty column list reads every column, in table order. The reading lives only until the helper
// returns, so it never blocks a later read on the same reader.
static QVector<Row> allRows(const AccessReader& reader, const QString& table,
                            const QStringList& columns = {}) {
    QVector<Row> rows;
    const auto reading = reader.read(table, columns);
    // One Row is reused for every call; append stores a copy each time.
    Row row;
    while (reading->next(row)) rows.append(row);
    return rows;
}

class TestAccessReader : public QObject {
    Q_OBJECT

private slots:
    void recognisesAccessFilesByTheirHeader_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("access");
        QTest::newRow("Jet 4") << fixture("paper/paper.mdb") << true;
        QTest::newRow("Jet 3") << fixture("mdb/jet3_testV1997.mdb") << true;
        QTest::newRow("a text file") << fixture("paper/paper.dep.csv") << false;
        // A file that does not exist yields false rather than an exception.
        QTest::newRow("missing") << fixture("nothing.mdb") << false;
    }
    void recognisesAccessFilesByTheirHeader() {
        QFETCH(QString, file);
        QFETCH(bool, access);
        QCOMPARE(AccessReader::isAccessFile(file), access);
    }

    void readsTheRegistersTablesAndColumns() {
        const AccessReader reader(fixture("paper/paper.mdb"));
        QCOMPARE(reader.jetVersion(), 4);
        QCOMPARE(reader.tableNames(), QStringList({"dep", "cat", "file", "filetype"}));
        const auto columns = reader.columns("file");
        QCOMPARE(columns.size(), 11);
        QCOMPARE(columns.at(2).name, QStringLiteral("fileid"));
        QCOMPARE(columns.at(2).kind, ColumnKind::AutoKey);
        QCOMPARE(columns.at(0).kind, ColumnKind::Integer);
        QCOMPARE(columns.at(4).kind, ColumnKind::Text);
        // Jet 4 stores two bytes per character, yet the width is reported in characters.
        QCOMPARE(columns.at(4).width, 100);  // characters, not the bytes Jet 4 stores
        QCOMPARE(columns.at(5).kind, ColumnKind::Memo);
        QCOMPARE(columns.at(7).kind, ColumnKind::DateTime);
        QCOMPARE(columns.at(9).kind, ColumnKind::Binary);
        QCOMPARE(reader.rowCount("file"), 12);
        // Row 4 was deleted; the counter stands at 13 all the same.
        QCOMPARE(reader.lastAutoNumber("file"), 13);
        // Unknown tables and columns throw instead of returning empty results.
        QVERIFY_THROWS_EXCEPTION(paper::DbError, reader.columns("nothing"));
        QVERIFY_THROWS_EXCEPTION(paper::DbError, reader.read("file", {"nothing"}));
    }

    void keepsNullApartFromEmptyTextAndReadsLongValuesWhole() {
        const AccessReader reader(fixture("paper/paper.mdb"));
        const QVector<Row> rows =
            allRows(reader, "file", {"fileid", "fileno", "filememo", "bmp", "createday"});
        QCOMPARE(rows.size(), 12);
        QHash<qint64, Row> byKey;
        // Rows are keyed by fileid, since the test does not rely on the order the reader returns
        // them in.
        for (const Row& r : rows) byKey.insert(r.at(0).toLongLong(), r);
        QVERIFY(!byKey.contains(4));
        // An empty document number is text, not NULL; a missing memo is NULL.
        QCOMPARE(byKey[10].at(1).typeId(), QMetaType::QString);
        QCOMPARE(byKey[10].at(1).toString(), QString());
        QVERIFY(!byKey[2].at(2).isValid());
        // This memo is read in full, 2994 characters with 51 line breaks kept as CR LF, not cut to
        // a first part.
        QCOMPARE(byKey[3].at(2).toString().size(), 2994);
        QVERIFY(byKey[3].at(2).toString().startsWith(QStringLiteral("會議紀錄（全文）\r\n001.")));
        QCOMPARE(byKey[3].at(2).toString().count(QStringLiteral("\r\n")), 51);
        QCOMPARE(byKey[1].at(2).toString(), QStringLiteral("預算案\r\n第二行備註"));
        QCOMPARE(byKey[1].at(3).toByteArray(), QByteArray::fromHex("424D3E00000000000000"));
        QCOMPARE(byKey[1].at(4).toDateTime(), QDateTime(QDate(2019, 3, 1), QTime(9, 30), Qt::UTC));
        // An empty OLE value is NULL, as a missing memo is.
        QVERIFY(!byKey[3].at(3).isValid());
    }

    void readsJet3AndJet4AlikeWithMemoAndOleWhole() {
        const AccessReader jet3(fixture("mdb/jet3_test2V1997.mdb"));
        const AccessReader jet4(fixture("mdb/jet4_test2V2000.mdb"));
        QCOMPARE(jet3.jetVersion(), 3);
        const QStringList columns = {"PROJ_ID",
                                     "PROJ_NAME",
                                     "PROJ_PROP_AUTHOR",
                                     "PROJ_INFO_START_DATE",
                                     "RESERVED_BINARY_DATA",
                                     "PROJ_PROP_CATEGORY"};
        const QVector<Row> a = allRows(jet3, "MSP_PROJECTS", columns);
        const QVector<Row> b = allRows(jet4, "MSP_PROJECTS", columns);
        QCOMPARE(a.size(), 1);
        QCOMPARE(b.size(), 1);
        // The same project read from a Jet 3 and a Jet 4 file gives equal rows, with every value
        // compared.
        QCOMPARE(a, b);
        const Row& r = b.first();
        QCOMPARE(r.at(0).toLongLong(), 1);
        QCOMPARE(r.at(1).toString(), QStringLiteral("Project1"));
        QCOMPARE(r.at(2).toString().size(), 348);
        QVERIFY(r.at(2).toString().startsWith(QStringLiteral("Jon Iles this is a a vawesrasoih")));
        QCOMPARE(r.at(3).toDateTime(), QDateTime(QDate(2006, 2, 3), QTime(8, 0), Qt::UTC));
        const QByteArray ole = r.at(4).toByteArray();
        // The OLE value comes back whole as raw bytes, all 22970 of them.
        QCOMPARE(ole.size(), 22970);
        QVERIFY(ole.startsWith(QByteArray("\x15\x1c-\x00", 4)));
        QVERIFY(ole.contains("Word.Document.8"));
        QVERIFY(!r.at(5).isValid());
    }

    void readsEveryKindOfAJet3Table() {
        const AccessReader reader(fixture("mdb/jet3_testV1997.mdb"));
        const QVector<Row> rows = allRows(reader, "Table1");
        QCOMPARE(rows.size(), 2);
        // The second row in file order is the one with every column filled.
        const Row& r = rows.at(1);
        QCOMPARE(r.at(0).toString(), QStringLiteral("abcdefg"));
        QCOMPARE(r.at(1).toString(), QStringLiteral("hijklmnop"));
        QCOMPARE(r.at(2).toLongLong(), 2);
        QCOMPARE(r.at(3).toLongLong(), 222);
        QCOMPARE(r.at(4).toLongLong(), 333333333);
        QCOMPARE(r.at(5).toDouble(), 444.555);
        QCOMPARE(r.at(6).toDateTime(), QDateTime(QDate(1974, 9, 21), QTime(0, 0), Qt::UTC));
        // This value is returned as text with four decimals, not as a double.
        QCOMPARE(r.at(7).toString(), QStringLiteral("3.5000"));
        QCOMPARE(r.at(8).toBool(), true);
        QCOMPARE(rows.at(0).at(8).toBool(), false);
        QCOMPARE(reader.rowCount("Table2"), 0);
        // An empty table reports zero rows and its reading ends on the first next.
        QVERIFY(allRows(reader, "Table2").isEmpty());
    }

    void decodesUnicodeCompressedText() {
        const AccessReader reader(fixture("mdb/jet4_testUnicodeCompV2003.mdb"));
        const QVector<Row> rows = allRows(reader, "Table", {"ID", "Unicode"});
        QCOMPARE(rows.size(), 8);
        QCOMPARE(rows.at(2).at(1).toString(), QStringLiteral("Мир"));
        // Polytonic Greek, as stored (not normalised).
        QCOMPARE(rows.at(3).at(1).toString(),
                 QString::fromUtf16(u"\u03F0\u03B1\u1F76 \u03C4\u1F79\u03C4' \u1F10\u03B3\u1F7C "
                                    u"\u039A\u1F7B\u03F0\u03BB\u03C9\u03C0\u03B1"));
        QCOMPARE(rows.at(4).at(1).toString(), QStringLiteral("漢字仮名交じり文"));
        const QString every = rows.at(7).at(1).toString();
        QVERIFY(every.contains(QStringLiteral("\t\n")));
        QVERIFY(every.contains(
            QStringLiteral(" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ")));
        QVERIFY(every.endsWith(QStringLiteral("ýþÿ")));
    }

    void decodesJet3TextThroughTheCharsetItIsTold_data() {
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QString>("text");
        QTest::newRow("GBK") << "GBK" << QStringLiteral("GBK编码");
        // The same stored bytes decoded through another charset give different text, so the reader
        // relies on the charset it is given for Jet 3 text.
        QTest::newRow("what the header claims") << "CP1252" << QStringLiteral("GBK±àÂë");
    }
    void decodesJet3TextThroughTheCharsetItIsTold() {
        QFETCH(QString, charset);
        QFETCH(QString, text);
        const AccessReader reader(fixture("mdb/jet3_charsetGBK.mdb"), charset);
        const QVector<Row> rows = allRows(reader, "table1");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().at(1).toString(), text);
        QCOMPARE(reader.lastAutoNumber("table1"), 2);
    }

    // Dates count days from 1899-12-30. The whole part moves the day, backward when negative, and
    // the fraction always adds time forward: −1.25 is day −1, 1899-12-29, plus a quarter day,
    // 06:00. A fraction within rounding of a whole day gives midnight of the next day, as
    // 1.9999999999 becomes 1900-01-01.
    void datesComeFromTheDayCount_data() {
        QTest::addColumn<double>("days");
        QTest::addColumn<QDateTime>("when");
        const auto at = [](int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
            return QDateTime(QDate(y, m, d), QTime(h, mi, s), Qt::UTC);
        };
        QTest::newRow("day zero") << 0.0 << at(1899, 12, 30);
        QTest::newRow("before day zero, time counts forward") << -1.25 << at(1899, 12, 29, 6);
        QTest::newRow("first of 1900, noon") << 2.5 << at(1900, 1, 1, 12);
        QTest::newRow("2019-03-01 09:30") << 43525.395833333336 << at(2019, 3, 1, 9, 30);
        QTest::newRow("year 100") << -657434.0 << at(100, 1, 1);
        QTest::newRow("last second of 9999") << 2958465.999988426 << at(9999, 12, 31, 23, 59, 59);
        QTest::newRow("rounds up to midnight") << 1.9999999999 << at(1900, 1, 1);
    }
    void datesComeFromTheDayCount() {
        QFETCH(double, days);
        QFETCH(QDateTime, when);
        QCOMPARE(AccessReader::dateFromDays(days), when);
    }

    // The fixture is read in full once so the rows can offer it cut short, or whole with a charset
    // that does not exist.
    void refusesWhatItCannotRead_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("charset");
        QFile f(fixture("paper/paper.mdb"));
        f.open(QIODevice::ReadOnly);
        const QByteArray whole = f.readAll();
        QTest::newRow("not Access") << QByteArray("id,name\n1,x\n") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
        // The first 4096 bytes hold the header alone, and 100000 bytes stops inside a page; both
        // must be refused rather than read part way.
        QTest::newRow("cut inside a page") << whole.left(100000) << QString();
        QTest::newRow("only the header") << whole.left(4096) << QString();
        QTest::newRow("unknown charset") << whole << QStringLiteral("NO-SUCH-CHARSET");
    }
    void refusesWhatItCannotRead() {
        QFETCH(QByteArray, content);
        QFETCH(QString, charset);
        QTemporaryDir dir;
        const QString path = dir.filePath("bad.mdb");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        // The constructor itself must throw, so a reader that opens fails the row.
        try {
            AccessReader reader(path, charset);
            QFAIL("opened");
        } catch (const paper::DbError& e) {
            QVERIFY(!e.message().isEmpty());
            // The message must be non-empty and on one line.
            QVERIFY(!e.message().contains(QLatin1Char('\n')));
        }
    }

    void oneReadingAtATime() {
        const AccessReader reader(fixture("paper/paper.mdb"));
        {
            // The reading object is alive until the closing brace, so a second read during it
            // throws.
            const auto first = reader.read("dep");
            QVERIFY_THROWS_EXCEPTION(paper::DbError, reader.read("cat"));
        }
        // Once the first reading is destroyed, the same reader reads again.
        QCOMPARE(allRows(reader, "cat").size(), 7);
    }
};

QTEST_GUILESS_MAIN(TestAccessReader)
#include "tst_accessreader.moc"
