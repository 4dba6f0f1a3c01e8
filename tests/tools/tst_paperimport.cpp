/*
 * Runs the paperdb tool's import command on an Access fixture and checks what it writes and
 * prints. The main test rebuilds each table from mdb-export CSV dumps and a Jackcess NULL listing,
 * then compares every stored value by key and column kind. Other tests change the fixture's bytes
 * to change the stored key counter or to damage it, and expect the source, the folder and any
 * existing target to stay as they were. One test drives AccessImport directly and cancels it.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "import/accessimport.h"
#include "paperdbrun.h"
#include "storage/dberror.h"
#include "storage/sqlite/sqliteengine.h"
#include "storage/sqlite/sqliteschema.h"
#include "testdb.h"

using paper::Row;

namespace {

// Fixture paths are joined onto the FIXTURES_DIR macro that the build passes in.
QString fixture(const QString& name) { return QStringLiteral(FIXTURES_DIR "/") + name; }

// A file that cannot be opened reads as an empty array, so a missing fixture shows up as a failed
// comparison later, not here.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed QVERIFY returns only from this helper, so the calling test goes on and fails at its
// next check.
void write(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// One field of mdb-export's CSV: its text and whether it was quoted (an unquoted empty field
// is NULL or empty text).
struct CsvField {
    QString text;
    bool quoted = false;
};

// Splits the whole file into rows of fields, tracking whether the scan is inside quotes; commas
// and newlines inside quotes stay in the text. For example, the line a,"b ""c""", gives three
// fields: a, then b "c" (quoted), then an empty unquoted one.
QVector<QVector<CsvField>> readCsv(const QString& path) {
    const QString all = QString::fromUtf8(contents(path));
    // The first row is open before any character is read; each newline closes the current row and
    // opens the next.
    QVector<QVector<CsvField>> rows(1);
    CsvField field;
    bool inQuotes = false;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all.at(i);
        if (inQuotes) {
            // Inside quotes a doubled quote is one literal quote, and the second one is skipped.
            if (c == QLatin1Char('"') && i + 1 < all.size() && all.at(i + 1) == QLatin1Char('"')) {
                field.text += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else {
                field.text += c;
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            // Set as soon as a quote opens, so "" gives an empty field that is still marked
            // quoted.
            field.quoted = true;
        } else if (c == QLatin1Char(',')) {
            rows.last().append(field);
            field = {};
        } else if (c == QLatin1Char('\n')) {
            rows.last().append(field);
            field = {};
            rows.append(QVector<CsvField>());
        } else {
            field.text += c;
        }
    }
    // Keeps the last field of a final line that has no closing newline.
    if (!rows.last().isEmpty() || !field.text.isEmpty()) rows.last().append(field);
    while (!rows.isEmpty() && rows.last().isEmpty()) rows.removeLast();
    return rows;
}

// The columns that hold NULL, per table and key, as the Jackcess read-back shows them.
QHash<QString, QSet<QString>> nullsByRow() {
    // Tracks the current table from each header line, then for each row line records the names
    // whose value is NULL under "table/key". For example, the line "  depid=[2] depname=NULL"
    // under table dep gives nulls["dep/2"] = {"depname"}.
    QHash<QString, QSet<QString>> nulls;
    const QStringList lines = QString::fromUtf8(contents(fixture("paper/paper.jackcess-dump.txt")))
                                  .split(QLatin1Char('\n'));
    static const QRegularExpression tableLine(QStringLiteral("^== (\\w+) rows="));
    static const QRegularExpression firstValue(QStringLiteral("^  (\\w+)=\\[(\\d+)\\]"));
    static const QRegularExpression nullValue(QStringLiteral(" (\\w+)=NULL"));
    QString table;
    for (const QString& line : lines) {
        // A header line starts with "==", so it never also matches the row pattern below.
        if (const auto m = tableLine.match(line); m.hasMatch()) table = m.captured(1);
        const auto first = firstValue.match(line);
        if (!first.hasMatch()) continue;
        // The key is the row's first value in dep, cat and filetype; in file it is fileid.
        static const QRegularExpression fileKey(QStringLiteral(" fileid=\\[(\\d+)\\]"));
        const QString key =
            table == QLatin1String("file") ? fileKey.match(line).captured(1) : first.captured(2);
        // Any row line creates an entry, even one with no NULL column, which then stays empty.
        QSet<QString>& set = nulls[table + QLatin1Char('/') + key];
        for (auto it = nullValue.globalMatch(line); it.hasNext();)
            set.insert(it.next().captured(1));
    }
    return nulls;
}

// Used to show that the import never changes its source file.
QByteArray sha256(const QString& path) {
    return QCryptographicHash::hash(contents(path), QCryptographicHash::Sha256);
}

}  // namespace

// Each slot starts the paperdb tool or AccessImport on its own copy inside a temporary folder.
class TestPaperImport : public QObject {
    Q_OBJECT

private slots:
    void copiesEveryValueOfEveryRow() {
        QTemporaryDir dir;
        // A space in the source name and non-ASCII in the target name check that paths reach the
        // tool unchanged.
        const QString source = dir.filePath("old paper.mdb");
        QVERIFY(QFile::copy(fixture("paper/paper.mdb"), source));
        const QByteArray before = sha256(source);
        const QString target = dir.filePath("新 paper.mdb");

        const paper::test::ToolRun r = paper::test::runPaperdb({"import", source, target});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        QCOMPARE(sha256(source), before);
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The counts here are also the per-table row counts that the value comparison at the end
        // relies on.
        QCOMPARE(lines.mid(0, 4), QStringList({"dep: 3 rows read, 3 rows written",
                                               "cat: 7 rows read, 7 rows written",
                                               "filetype: 4 rows read, 4 rows written",
                                               "file: 12 rows read, 12 rows written"}));
        QVERIFY(r.out.contains("file 11: department 1 differs from category 6's department 3"));
        QVERIFY(r.out.contains("file 12: type 99 does not exist"));
        QVERIFY(!r.out.contains("file 6:"));  // a NULL type is no finding
        // An empty list from the schema check means the new register has every table and column it
        // expects.
        QVERIFY(paper::schema::check(target).isEmpty());
        {
            // The indexes are there too, built after the rows.
            paper::test::TestDb probe(false);
            // The target is copied to the probe's own path so plain SQL can query it.
            QVERIFY(QFile::copy(target, probe.path()));
            // The condition sql IS NOT NULL leaves out indexes that SQLite makes itself for
            // constraints, so only the two declared indexes count.
            QCOMPARE(
                probe
                    .rows("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT "
                          "NULL AND tbl_name IN ('dep', 'cat', 'file', 'filetype') ORDER BY name")
                    .size(),
                2);
            QCOMPARE(probe.value("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
        }
        // Only the new register and the source are left in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

        // The CSV dumps cannot tell NULL from an unquoted empty field, so NULLs come from the
        // Jackcess listing instead.
        const auto nulls = nullsByRow();
        paper::SqliteEngine engine;
        engine.open(target);
        int compared = 0;
        for (const paper::schema::Table& table : paper::schema::tables()) {
            const auto csv = readCsv(fixture(QStringLiteral("paper/paper.%1.csv").arg(table.name)));
            QStringList columns;
            // Only the header row gives the column names, in the CSV's order.
            for (const QVector<CsvField>& header : csv.mid(0, 1))
                for (const CsvField& f : header) columns << f.text;
            // Records where the table's AutoKey column sits among the CSV columns, so stored rows
            // and CSV lines can be matched by key rather than by order.
            int keyColumn = -1;
            for (int i = 0; i < table.columns.size(); ++i)
                if (table.columns.at(i).kind == paper::ColumnKind::AutoKey)
                    keyColumn = int(columns.indexOf(table.columns.at(i).name));
            // Reading in the CSV's column order lets row.at(c) line up with CSV field c.
            const paper::RowStore stored = engine.readAll(table.name, columns);
            // One stored row is expected for each CSV line after the header.
            QCOMPARE(stored.rowCount(), csv.size() - 1);
            QHash<qint64, Row> byKey;
            for (int i = 0; i < stored.rowCount(); ++i)
                byKey.insert(stored.value(i, keyColumn).toLongLong(), stored.row(i));
            for (const QVector<CsvField>& line : csv.mid(1)) {
                const qint64 key = line.at(keyColumn).text.toLongLong();
                QVERIFY2(byKey.contains(key), qPrintable(table.name + QString::number(key)));
                const Row& row = byKey.value(key);
                const QSet<QString> nullHere = nulls.value(table.name + '/' + QString::number(key));
                for (int c = 0; c < columns.size(); ++c) {
                    const QString where =
                        QStringLiteral("%1 %2 %3").arg(table.name).arg(key).arg(columns.at(c));
                    // Every CSV column must be a schema column, since the find_if result is
                    // dereferenced without a check.
                    const paper::ColumnKind kind =
                        std::find_if(table.columns.cbegin(), table.columns.cend(),
                                     [&](const paper::schema::Column& col) {
                                         return col.name == columns.at(c);
                                     })
                            ->kind;
                    const CsvField& want = line.at(c);
                    const QVariant got = row.at(c);
                    ++compared;
                    // A column that the listing shows as NULL must be stored as an invalid
                    // QVariant, and it is not compared as text.
                    if (nullHere.contains(columns.at(c))) {
                        QVERIFY2(!got.isValid(), qPrintable(where));
                        continue;
                    }
                    QVERIFY2(got.isValid(), qPrintable(where));
                    switch (kind) {
                        case paper::ColumnKind::AutoKey:
                        case paper::ColumnKind::Integer:
                            QCOMPARE(got.toLongLong(), want.text.toLongLong());
                            break;
                        case paper::ColumnKind::DateTime:
                            // mdb-export writes a space between date and time, while the register
                            // stores ISO form with 'T'.
                            QCOMPARE(got.toString(), QString(want.text).replace(' ', 'T'));
                            break;
                        case paper::ColumnKind::Binary:
                            // The CSV holds binary columns as hex.
                            QCOMPARE(got.toByteArray(), QByteArray::fromHex(want.text.toLatin1()));
                            break;
                        default:
                            // Text kinds must be stored as strings, not as a number or other type
                            // that happens to convert to the same text.
                            QVERIFY2(got.typeId() == QMetaType::QString, qPrintable(where));
                            QCOMPARE(got.toString(), want.text);
                    }
                }
            }
        }
        // Rows times columns per table: dep 3×2, cat 7×3, filetype 4×4, file 12×11, that is
        // 6+21+16+132 = 175 values. This proves that no table or column was skipped.
        QCOMPARE(compared, 3 * 2 + 7 * 3 + 4 * 4 + 12 * 11);
    }

    void keepsKeysAndNewKeysContinueAfterTheHighestEverHandedOut_data() {
        QTest::addColumn<quint32>("counter");
        QTest::addColumn<qint64>("nextDocument");
        // With the counter left alone, the file table's stored counter is 13, as checked below, so
        // the next key is 14; with 20 written in its place the next is 21, above any key a row
        // still holds.
        QTest::newRow("as the file keeps it") << 0u << qint64(14);
        // The last documents were deleted in Access: their keys are never handed out again.
        QTest::newRow("highest rows deleted") << 20u << qint64(21);
    }
    void keepsKeysAndNewKeysContinueAfterTheHighestEverHandedOut() {
        QFETCH(quint32, counter);
        QFETCH(qint64, nextDocument);
        QTemporaryDir dir;
        QByteArray data = contents(fixture("paper/paper.mdb"));
        if (counter) {
            // The file table's definition is page 31; its counter follows length and row count.
            constexpr int at = 31 * 4096 + 20;
            // Confirms that the offset really holds the counter before it is overwritten.
            QCOMPARE(qFromLittleEndian<quint32>(data.constData() + at), 13u);
            qToLittleEndian<quint32>(counter, data.data() + at);
        }
        write(dir.filePath("paper.mdb"), data);
        const QString target = dir.filePath("new.mdb");
        QCOMPARE(
            paper::test::runPaperdb({"import", dir.filePath("paper.mdb"), target, "--quiet"}).code,
            0);

        paper::SqliteEngine engine;
        engine.open(target);
        // Quotes, a semicolon and an apostrophe in a filename must come through as they are.
        QCOMPARE(engine.readRows("file", {"filename"}, "fileid", {5}).first().at(1).toString(),
                 QStringLiteral("採購單 \"急件\"; Bob's 第2版"));
        // Key 4 has no row in the source, and the gap stays; keys are not renumbered.
        QVERIFY(engine.readRows("file", {"filename"}, "fileid", {4}).isEmpty());
        QCOMPARE(engine.insert("file", {"filename"}, {QStringLiteral("新文件")}), nextDocument);
        // The other tables take one more than the 3, 7 and 4 rows they hold.
        QCOMPARE(engine.insert("dep", {"depname"}, {QStringLiteral("新部門")}), qint64(4));
        QCOMPARE(engine.insert("cat", {"catname"}, {QStringLiteral("新類別")}), qint64(8));
        QCOMPARE(engine.insert("filetype", {"filetypename"}, {QStringLiteral("新類型")}),
                 qint64(5));
    }

    void quietPrintsNothingAndProgressStaysOffAPipe() {
        QTemporaryDir dir;
        const paper::test::ToolRun quiet = paper::test::runPaperdb(
            {"import", "--quiet", fixture("paper/paper.mdb"), dir.filePath("a.mdb")});
        QCOMPARE(quiet.code, 0);
        QCOMPARE(quiet.out, QString());
        QCOMPARE(quiet.err, QString());
        const paper::test::ToolRun loud =
            paper::test::runPaperdb({"import", fixture("paper/paper.mdb"), dir.filePath("b.mdb")});
        QCOMPARE(loud.code, 0);
        QCOMPARE(loud.err, QString());
        // A carriage return would mean a progress line that redraws itself reached the captured
        // output.
        QVERIFY(!loud.out.contains(QLatin1Char('\r')));
    }

    // Each row gives a source that the import must refuse, with the text its one-line message must
    // contain.
    void refusesWithOneLineAndLeavesNoTarget_data() {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<QString>("message");
        const QByteArray paper = contents(fixture("paper/paper.mdb"));
        // Column names stand once each in the table definition, as UCS-2.
        const auto ucs2 = [](const char* name) {
            QByteArray bytes;
            for (const char* c = name; *c; ++c) bytes.append(*c).append('\0');
            return bytes;
        };
        // Each name must occur exactly once, so only the definition changes. All the names used
        // have the same length, so no byte after the change moves.
        const auto renamed = [&](QByteArray data, const char* from, const char* to) {
            if (data.count(ucs2(from)) != 1) qFatal("fixture: %s is not there once", from);
            return data.replace(ucs2(from), ucs2(to));
        };
        // filename (text) and filememo (memo) trade names.
        const QByteArray swapped =
            renamed(renamed(renamed(paper, "filename", "filenamX"), "filememo", "filename"),
                    "filenamX", "filememo");
        // A real Access file of another layout, which lacks the register's tables.
        QTest::newRow("missing table") << contents(fixture("mdb/jet3_testV1997.mdb"))
                                       << QStringList() << false << "has no table 'dep'";
        QTest::newRow("missing column") << renamed(paper, "filepath", "filepatx") << QStringList()
                                        << false << "has no column 'file.filepath'";
        QTest::newRow("column of another kind")
            << swapped << QStringList() << false << "Column 'file.filename' of";
        QTest::newRow("not an Access file")
            << contents(fixture("paper/paper.file.csv")) << QStringList() << false
            << "is not an Access database";
        // 150000 is not a multiple of the 4096-byte pages used above, while 188416 is, so the two
        // rows cut mid-page and at a page boundary.
        QTest::newRow("cut inside a page")
            << paper.left(150000) << QStringList() << false << "is cut short";
        QTest::newRow("cut at a page")
            << paper.left(188416) << QStringList() << false << "the file is damaged";
        // The target is made beforehand with the content "mine", which must survive.
        QTest::newRow("existing target") << paper << QStringList() << true << "exists already";
        QTest::newRow("unknown charset")
            << paper << QStringList({"--charset", "NO-SUCH"}) << false << "'NO-SUCH' is not known";
    }
    void refusesWithOneLineAndLeavesNoTarget() {
        QFETCH(QByteArray, source);
        QFETCH(QStringList, options);
        QFETCH(bool, targetExists);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString from = dir.filePath("paper.mdb");
        write(from, source);
        const QString target = dir.filePath("target.mdb");
        if (targetExists) write(target, "mine");
        // The listing taken before the run must equal the one after, so no temporary or partial
        // file may remain.
        const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

        const paper::test::ToolRun r =
            paper::test::runPaperdb(QStringList({"import", from, target}) + options);
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QString());
        // Exactly one newline means the whole refusal is a single line.
        QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
        QVERIFY2(r.err.startsWith("paperdb: ") && r.err.contains(message), qPrintable(r.err));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
        // The source must stay byte for byte the same, even when it is refused as damaged.
        QCOMPARE(contents(from), source);
        if (targetExists) QCOMPARE(contents(target), QByteArray("mine"));
    }

    void badArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no target") << QStringList({"import", "a.mdb"});
        QTest::newRow("three files") << QStringList({"import", "a.mdb", "b", "c"});
        QTest::newRow("charset without a name")
            << QStringList({"import", "a.mdb", "b", "--charset"});
        QTest::newRow("unknown option") << QStringList({"import", "a.mdb", "b", "--force"});
    }
    // Exit code 2 marks a usage error, apart from the exit code 1 of a refused import.
    void badArguments() {
        QFETCH(QStringList, args);
        const paper::test::ToolRun r = paper::test::runPaperdb(args);
        // One line saying what is wrong, then the command's usage.
        QCOMPARE(r.code, 2);
        const QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).startsWith("paperdb: import: "), qPrintable(r.err));
        QVERIFY2(lines.at(1).startsWith("usage: paperdb import SOURCE.mdb TARGET"),
                 qPrintable(r.err));
    }

    // The cancel callback says yes from the start, yet progress is still expected to reach all 12
    // rows of file before run throws. The target must be gone afterwards, and the folder empty.
    void anInterruptedImportLeavesNothing() {
        QTemporaryDir dir;
        const QString target = dir.filePath("paper.mdb");
        paper::AccessImport import(fixture("paper/paper.mdb"), target);
        QStringList seen;
        import.setProgress([&](const QString& table, qint64 done, qint64 total) {
            seen << QStringLiteral("%1 %2/%3").arg(table).arg(done).arg(total);
    });
        import.setCancelled([] { return true; });
// A cancelled run ends in DbError, not in a normal return.
QVERIFY_THROWS_EXCEPTION(paper::DbError, import.run());
QVERIFY(!QFile::exists(target));
QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
QVERIFY(seen.contains("file 12/12"));
}
}
;

QTEST_GUILESS_MAIN(TestPaperImport)
#include "tst_paperimport.moc"
