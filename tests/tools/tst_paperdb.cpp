/*
 * Runs the paperdb command-line tool against temporary SQLite registers and checks its exit codes,
 * its standard output and error, and the files it leaves behind. Each test builds a register
 * through TestDb, often filled by addAwkwardRows, calls runPaperdb, and then reads the results
 * back. It reads them through TestDb queries, a SHA-256 checksum, folder listings, or the strict
 * CSV reader readCsv and readTable. The exit codes expected here are 0 for success, 1 for a
 * failure, 2 for wrong use with the usage on standard error, and 3 when missing finds documents
 * without their file. One test starts groff and another starts an inserter process, and
 * missingMapsPrefixes points XDG_CONFIG_HOME at a temporary folder until it ends.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include "paperdbrun.h"
#include "storage/sqlite/sqliteschema.h"
#include "testdb.h"

namespace {

QByteArray checksum(const QString& path) {
    QFile f(path);
    // A file that cannot be opened gives an empty array, so two unreadable files compare equal.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The files of a folder, so that a read-only command is seen to leave no journal behind.
QStringList entries(const QString& folder) {
    // Hidden is included so that dot files count too, and sorting by name lets two listings be
    // compared as lists.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A CSV field as a reader that follows RFC 4180 sees it; quoted tells "" from an empty field.
struct CsvField {
    QByteArray text;
    // Set only when the field began with a quote, so "" gives empty text with quoted true, while
    // nothing between two commas gives empty text with quoted false.
    bool quoted = false;
};
using CsvRecord = QVector<CsvField>;

// A strict reader: fails the test on anything RFC 4180 does not allow.
QVector<CsvRecord> readCsv(const QByteArray& data) {
    // Any rule broken gives an empty vector after a warning, which then fails the test's
    // comparisons. A final record without its CRLF also fails.
    QVector<CsvRecord> records;
    CsvRecord record;
    CsvField field;
    qsizetype i = 0;
    const qsizetype n = data.size();
    while (i < n) {
        if (data.at(i) == '"') {
            field.quoted = true;
            ++i;
            // Inside quotes every byte is taken as it stands, commas and line breaks included; a
            // doubled quote adds one quote. Example: "a""b", gives the text a"b and stops before
            // the comma.
            for (;;) {
                if (i >= n) {
                    qWarning("unterminated quoted field");
                    return {};
                }
                if (data.at(i) == '"') {
                    if (i + 1 < n && data.at(i + 1) == '"') {
                        field.text.append('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field.text.append(data.at(i++));
            }
        } else {
            // An unquoted field ends at a comma or a CR; a bare LF or a quote inside it is an
            // error.
            while (i < n && data.at(i) != ',' && data.at(i) != '\r') {
                if (data.at(i) == '"' || data.at(i) == '\n') {
                    qWarning("quote or line feed in an unquoted field");
                    return {};
                }
                field.text.append(data.at(i++));
            }
        }
        record.append(field);
        field = CsvField();
        // After a field, only a comma or CRLF may follow. So "a"b fails here, because b comes
        // straight after the closing quote.
        if (i < n && data.at(i) == ',') {
            ++i;
            continue;
        }
        if (i + 1 < n && data.at(i) == '\r' && data.at(i + 1) == '\n') {
            i += 2;
            records.append(record);
            record.clear();
            continue;
        }
        qWarning("record not ended by CRLF");
        return {};
    }
    return records;
}

// Rows of a CSV file by column name.
QVector<QHash<QString, CsvField>> readTable(const QString& path) {
    // The first record is the header. Each later record becomes a hash from column name to field.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QVector<CsvRecord> records = readCsv(f.readAll());
    QVector<QHash<QString, CsvField>> rows;
    if (records.isEmpty()) return rows;
    for (int r = 1; r < records.size(); ++r) {
        QHash<QString, CsvField> row;
        // A record whose field count differs from the header empties the whole result, so a ragged
        // file fails the caller's size check.
        if (records.at(r).size() != records.at(0).size()) return {};
        for (int c = 0; c < records.at(0).size(); ++c)
            row.insert(QString::fromUtf8(records.at(0).at(c).text), records.at(r).at(c));
        rows.append(row);
    }
    return rows;
}

// The explicit length 14 keeps the embedded zero bytes. The head holds a CR LF, zero bytes, a
// comma, a quote and a LF, so a binary column that leaks raw bytes would break the CSV. The 300
// 0xff bytes add bytes that are not valid UTF-8.
const QByteArray kPicture = QByteArray("\x89PNG\r\n\x1a\n\0\0,\"\n", 14) + QByteArray(300, '\xff');

// The rows that trouble exporters: Chinese text, quotes and commas, line breaks in a remark,
// nulls, empty texts, a picture, dates, and a document whose type and category are gone.
void addAwkwardRows(const paper::test::TestDb& db) {
    // The department name carries a comma and quotes, and the category name a line feed, so both
    // must be quoted in CSV and flattened elsewhere.
    const qint64 dep = db.insert(QStringLiteral("INSERT INTO dep (depname) VALUES (?)"),
                                 {QStringLiteral("總務部, \"甲\"")});
    const qint64 cat = db.insert(QStringLiteral("INSERT INTO cat (depid, catname) VALUES (?, ?)"),
                                 {dep, QStringLiteral("公文\n第二行")});
    const qint64 type = db.insert(
        QStringLiteral("INSERT INTO filetype (filetypename, exename, ico) VALUES (?, ?, ?)"),
        {QStringLiteral("文書"), QStringLiteral("/usr/bin/xdg-open"), kPicture});
    // The first document fills every column. It has a CRLF and a lone LF in filememo, a
    // space-separated and a T-separated date-time, the picture in bmp, and a Windows drive path.
    db.insert(
        QStringLiteral("INSERT INTO file (depid, catid, fileno, filename, filememo, filetypeid,"
                       " createday, editday, bmp, filepath) VALUES (?,?,?,?,?,?,?,?,?,?)"),
        {dep, cat, QStringLiteral("A-\"1\""), QStringLiteral("年度, 計畫"),
         QStringLiteral("第一行\r\n第二行\n\"引號\",逗號"), type,
         QStringLiteral("2024-03-01 09:30:00"), QStringLiteral("2024-03-02T10:00:05"), kPicture,
         QStringLiteral("D:\\公文\\a.doc")});
    // The second document has NULL fileno, filememo, filetypeid and filepath, but an empty,
    // non-NULL filename, so exporters must keep "" apart from NULL.
    db.insert(
        QStringLiteral("INSERT INTO file (depid, catid, fileno, filename, filememo, filetypeid,"
                       " filepath) VALUES (?,?,?,?,?,?,?)"),
        {dep, cat, QVariant(), QString(""), QVariant(), QVariant(), QVariant()});
    // catid and typeid point 100 past the rows just made, so this document's category and type do
    // not exist.
    db.insert(
        QStringLiteral("INSERT INTO file (depid, catid, fileno, filename, filetypeid, filepath)"
                       " VALUES (?,?,?,?,?,?)"),
        {dep, cat + 100, QStringLiteral("X-9"), QStringLiteral("無類別"), type + 100,
         QStringLiteral("/nonexistent/無類別.doc")});
}

}  // namespace

class TestPaperdb : public QObject {
    Q_OBJECT

private slots:
    // The name contains a space and Chinese characters, so quoting and encoding of the path are
    // exercised.
    void initMakesAMatchingFileAndRefusesAnExistingOne() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("新 資料.mdb"));
        QCOMPARE(paper::test::runPaperdb({"init", file, "--demo"}).code, 0);
        QCOMPARE(paper::test::runPaperdb({"check", file}).code, 0);

        // The register is copied into a TestDb only to run queries on it. The copy leaves the
        // tool's file untouched for the checksum below.
        paper::test::TestDb probe(false);
        QFile::copy(file, probe.path());
        QVERIFY(probe.count(QStringLiteral("dep")) > 0);
        QVERIFY(probe.count(QStringLiteral("file")) > 0);
        QCOMPARE(
            probe.value(QStringLiteral("SELECT count(*) FROM filetype WHERE exename = ''")).toInt(),
            0);

        // A second init on an existing file must exit 1 with a single error line and leave the
        // bytes unchanged, even without --demo.
        const QByteArray before = checksum(file);
        const paper::test::ToolRun again = paper::test::runPaperdb({"init", file});
        QCOMPARE(again.code, 1);
        QCOMPARE(again.err.count(QLatin1Char('\n')), 1);
        QCOMPARE(checksum(file), before);
    }

    void checkReportsEachDifference() {
        paper::test::TestDb db;
        // This makes three kinds of difference: a whole table gone, a column gone, and a column
        // whose type no longer matches.
        db.exec(QStringLiteral("DROP TABLE filetype"));
        db.exec(QStringLiteral("ALTER TABLE dep DROP COLUMN depname"));
        db.exec(QStringLiteral("DROP TABLE cat"));
        // depid is recreated as VARCHAR so that check must report it as WideString against the
        // expected Integer.
        db.exec(
            QStringLiteral("CREATE TABLE cat (catid INTEGER PRIMARY KEY AUTOINCREMENT, depid "
                           "VARCHAR(20), catname VARCHAR(50))"));
        const paper::test::ToolRun r = paper::test::runPaperdb({"check", db.path()});
        QCOMPARE(r.code, 1);
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The lines are compared in order, so check must report them in this order: the column
        // problems first, then the missing table.
        QCOMPARE(lines, QStringList({"missing column dep.depname",
                                     "column cat.depid is WideString, expected Integer",
                                     "missing table filetype"}));
    }

    void helpAndVersion_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("--help") << QStringList{"--help"} << "usage: paperdb COMMAND ARGUMENTS...";
        // PAPER_VERSION is a string literal joined at compile time, so the first line is paperdb
        // followed by the version.
        QTest::newRow("--version") << QStringList{"--version"} << "paperdb " PAPER_VERSION;
        QTest::newRow("export --help")
            << QStringList{"export", "--help"} << "usage: paperdb export REGISTER FOLDER";
        QTest::newRow("missing --help")
            << QStringList{"missing", "--help"}
            << "usage: paperdb missing REGISTER [--base FOLDER] [--map PREFIX=FOLDER]";
        // --help is honoured even after the command's arguments and gives that command's usage,
        // not an error.
        QTest::newRow("help after arguments")
            << QStringList{"backup", "a.mdb", "--help"} << "usage: paperdb backup REGISTER FILE";
    }
    void helpAndVersion() {
        QFETCH(QStringList, args);
        QFETCH(QString, firstLine);
        const paper::test::ToolRun r = paper::test::runPaperdb(args);
        QCOMPARE(r.code, 0);
        // Only the first line of standard output is compared; standard error must stay empty.
        QCOMPARE(r.out.section(QLatin1Char('\n'), 0, 0), firstLine);
        QCOMPARE(r.err, QString());
    }

    void helpListsEveryCommandAndTheManPageToo() {
        const paper::test::ToolRun r = paper::test::runPaperdb({"--help"});
        // The command names are the first words of the lines between "Commands:" and the next
        // blank line.
        const QString commands =
            r.out.section(QStringLiteral("Commands:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
        QStringList names;
        for (const QString& line : commands.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            names << line.simplified().section(QLatin1Char(' '), 0, 0);
        for (const char* expected : {"init", "check", "stats", "export", "backup", "missing",
                                     "relink", "copy", "import", "upgrade", "history", "prune"})
            QVERIFY2(names.contains(QLatin1String(expected)), expected);
        QVERIFY(r.out.contains(QStringLiteral("or the postgresql:// URL")));

        // For every listed command, the man page must hold a .B paperdb NAME line, and NAME --help
        // must exit 0.
        QFile man(QStringLiteral(PAPERDB_MANPAGE));
        QVERIFY(man.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(man.readAll());
        QVERIFY(page.contains(QStringLiteral("postgresql://")));
        QVERIFY(page.contains(QStringLiteral("exits with 3 when a document")));
        for (const QString& name : names) {
            QVERIFY2(page.contains(QStringLiteral(".B paperdb ") + name + QLatin1Char('\n')),
                     qPrintable(name));
            QCOMPARE(paper::test::runPaperdb({name, "--help"}).code, 0);
        }
        // groff, where it is installed, reads the page without a warning.
        const QString groff = QStandardPaths::findExecutable(QStringLiteral("groff"));
        // QSKIP comes after all other checks, so they still run where groff is absent.
        if (groff.isEmpty()) QSKIP("groff is not installed");
        QProcess p;
        // -ww turns on all groff warnings and -z drops the formatted output, so any text on
        // standard error is a warning.
        p.start(groff, {"-man", "-Tutf8", "-ww", "-z", man.fileName()});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString());
    }

    void wrongUseGivesOneLineAndTheUsage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("nothing") << QStringList() << "paperdb: no command given";
        QTest::newRow("unknown command")
            << QStringList({"drop", "x.mdb"}) << "paperdb: unknown command 'drop'";
        // The register path here must never be created. The test checks this after every row, so a
        // rejected init writes nothing.
        QTest::newRow("init with a stray flag")
            << QStringList({"init", "/tmp/never-made.mdb", "--force"})
            << "paperdb: init: Unknown option 'force'.";
        QTest::newRow("too few") << QStringList({"export", "x.mdb"})
                                 << "paperdb: export: missing FOLDER";
        QTest::newRow("too many") << QStringList({"stats", "x.mdb", "y"})
                                  << "paperdb: stats: unexpected argument 'y'";
        QTest::newRow("option without its value")
            << QStringList({"missing", "x.mdb", "--base"})
            << "paperdb: missing: Missing value after '--base'.";
    }
    void wrongUseGivesOneLineAndTheUsage() {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        const paper::test::ToolRun r = paper::test::runPaperdb(args);
        // Wrong use exits 2 with nothing on standard output. Standard error holds the error line
        // first and a usage line second.
        QCOMPARE(r.code, 2);
        QCOMPARE(r.out, QString());
        const QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), error);
        QVERIFY(lines.size() >= 2);
        QVERIFY(lines.at(1).startsWith(QLatin1String("usage: paperdb ")));
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/never-made.mdb")));
    }

    void failuresGiveOneLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("check a missing file") << QStringList({"check", "/nonexistent/paper.mdb"});
        QTest::newRow("check a folder") << QStringList({"check", "/tmp"});
        QTest::newRow("stats of a missing file")
            << QStringList({"stats", "/nonexistent/paper.mdb"});
        QTest::newRow("export of a missing file")
            << QStringList({"export", "/nonexistent/paper.mdb", "/tmp/never-made"});
        QTest::newRow("backup of a missing file")
            << QStringList({"backup", "/nonexistent/paper.mdb", "/tmp/never-made.mdb"});
        QTest::newRow("missing of a missing file")
            << QStringList({"missing", "/nonexistent/paper.mdb"});
        QTest::newRow("missing of a register without its table of documents")
            << QStringList({"missing", "NOFILETABLE"});
        QTest::newRow("stats of a register without its table of documents")
            << QStringList({"stats", "NOFILETABLE"});
        QTest::newRow("check of an Access file") << QStringList({"check", "ACCESS"});
        QTest::newRow("missing with a base that is no folder")
            << QStringList({"missing", "/nonexistent/paper.mdb", "--base", "/nonexistent"});
    }
    // Exit code 1 whatever the command: for missing apart from files that are missing (3);
    // nothing printed on standard output before the failure.
    void failuresGiveOneLine() {
        QFETCH(QStringList, args);
        paper::test::TestDb db;
        // NOFILETABLE and ACCESS are placeholders. They are swapped for a register without its
        // file table and for an Access fixture file.
        if (args.at(1) == QLatin1String("NOFILETABLE")) {
            db.exec(QStringLiteral("DROP TABLE file"));
            args[1] = db.path();
        }
        if (args.at(1) == QLatin1String("ACCESS"))
            args[1] = QStringLiteral(FIXTURES_DIR "/mdb/jet4_test2V2000.mdb");
        const paper::test::ToolRun r = paper::test::runPaperdb(args);
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QString());
        // For the Access file, the one-line error must name the import command with that same
        // path.
        if (args.at(0) == QLatin1String("check") && args.at(1).endsWith(QLatin1String(".mdb")) &&
            args.at(1).contains(QLatin1String("jet4")))
            QVERIFY2(r.err.contains(QStringLiteral("paperdb import ") + args.at(1)),
                     qPrintable(r.err));
        // Exactly one newline on standard error: a single message and no trace.
        QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
        QVERIFY(r.err.startsWith(QLatin1String("paperdb: ")));
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/never-made.mdb")));
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/never-made")));
    }

    // Every command that only reads leaves the register's bytes, and its folder, as they were;
    // off a terminal no progress reaches standard error.
    void readingCommandsChangeNothing_data() {
        // Two kinds of register times five reading commands give ten rows, named like "demo check"
        // or "awkward export".
        QTest::addColumn<bool>("awkward");
        QTest::addColumn<QString>("command");
        for (const bool awkward : {false, true})
            for (const char* command : {"check", "stats", "export", "backup", "missing"})
                QTest::addRow("%s %s", awkward ? "awkward" : "demo", command) << awkward << command;
    }
    void readingCommandsChangeNothing() {
        QFETCH(bool, awkward);
        QFETCH(QString, command);
        // The demo register comes from init --demo; the awkward one comes from addAwkwardRows.
        paper::test::TestDb db(awkward);
        if (awkward)
            addAwkwardRows(db);
        else
            QCOMPARE(paper::test::runPaperdb({"init", db.path(), "--demo"}).code, 0);
        // Older files than now, so that even a write of the same bytes would show in the time.
        {
            QFile f(db.path());
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The file is opened only because setFileTime works on an open file. The time is set
            // one day back.
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-1),
                                  QFileDevice::FileModificationTime));
        }
        const QDateTime modified = QFileInfo(db.path()).lastModified();
        const QByteArray before = checksum(db.path());
        // The folder listing catches journal or lock files that a read leaves behind, which the
        // checksum of the register alone would not show.
        const QStringList filesBefore = entries(db.folder());

        QTemporaryDir out;
        QStringList args{command, db.path()};
        // export and backup take a second argument, so their output goes to a fresh temporary
        // folder, outside the register's folder.
        if (command == QLatin1String("export")) args << out.filePath(QStringLiteral("csv"));
        if (command == QLatin1String("backup")) args << out.filePath(QStringLiteral("copy.mdb"));
        const paper::test::ToolRun r = paper::test::runPaperdb(args);
        // missing may exit 3, because both registers hold documents whose files are absent here.
        QVERIFY2(r.code == 0 || (command == QLatin1String("missing") && r.code == 3),
                 qPrintable(r.err));
        QCOMPARE(r.err, QString());
        QVERIFY(!r.out.isEmpty());

        QCOMPARE(checksum(db.path()), before);
        QCOMPARE(QFileInfo(db.path()).lastModified(), modified);
        QCOMPARE(entries(db.folder()), filesBefore);
    }

    void statsCountsRowsDepartmentsAndOrphans() {
        paper::test::TestDb db;
        addAwkwardRows(db);
        // The second department has no documents. The category with depid 99 has no department, so
        // the orphan counts are non-zero.
        db.insert(QStringLiteral("INSERT INTO dep (depname) VALUES ('人事部')"));
        db.insert(QStringLiteral("INSERT INTO cat (depid, catname) VALUES (99, '孤兒')"));
        const paper::test::ToolRun r = paper::test::runPaperdb({"stats", db.path()});
        QCOMPARE(r.code, 0);
        // The counts follow from addAwkwardRows. Documents without a type is 2: the NULL
        // filetypeid and the one pointing past every type. Documents without a category is 1, and
        // the new department is listed with 0.
        QCOMPARE(r.out, QStringLiteral("rows per table\n"
                                       "  dep        2\n"
                                       "  cat        2\n"
                                       "  file       3\n"
                                       "  filetype   1\n"
                                       "documents per department\n"
                                       "  3\t總務部, \"甲\"\n"
                                       "  0\t人事部\n"
                                       "documents without a type: 2\n"
                                       "documents without a category: 1\n"
                                       "categories without a department: 1\n"));
    }

    void exportGivesEveryValueBack() {
        paper::test::TestDb db;
        addAwkwardRows(db);
        QTemporaryDir out;
        const QString folder = out.filePath(QStringLiteral("匯出 資料"));
        const paper::test::ToolRun r = paper::test::runPaperdb({"export", db.path(), folder});
        QCOMPARE(r.code, 0);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 QStringList({"cat.csv", "dep.csv", "file.csv", "filetype.csv"}));

        // Every column of every schema table is compared against the register, read in rowid
        // order. This order must match the order of the CSV rows.
        for (const paper::schema::Table& t : paper::schema::tables()) {
            const auto csv = readTable(QDir(folder).filePath(t.name + QStringLiteral(".csv")));
            QStringList columns;
            for (const auto& c : t.columns) columns << c.name;
            const auto rows = db.rows(QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid")
                                          .arg(columns.join(QLatin1String(", ")), t.name));
            QCOMPARE(csv.size(), rows.size());
            for (int r = 0; r < rows.size(); ++r) {
                for (int c = 0; c < columns.size(); ++c) {
                    const CsvField field = csv.at(r).value(columns.at(c));
                    const QVariant stored = rows.at(r).at(c);
                    const QString where = t.name + QLatin1Char('.') + columns.at(c);
                    // NULL must export as an empty field without quotes; any quoting would read
                    // back as an empty string.
                    if (stored.isNull()) {
                        QVERIFY2(field.text.isEmpty() && !field.quoted, qPrintable(where));
                    } else if (t.columns.at(c).kind == paper::ColumnKind::Binary) {
                        // Binary columns must be strict Base64, so any stray character fails the
                        // decode instead of being skipped.
                        QCOMPARE(QByteArray::fromBase64(field.text,
                                                        QByteArray::AbortOnBase64DecodingErrors),
                                 stored.toByteArray());
                    } else if (t.columns.at(c).kind == paper::ColumnKind::DateTime) {
                        // Stored date-times may use a space or a T. The export must write the T
                        // form and still mean the same moment.
                        QCOMPARE(QDateTime::fromString(QString::fromUtf8(field.text), Qt::ISODate),
                                 QDateTime::fromString(stored.toString().replace(' ', 'T'),
                                                       Qt::ISODate));
                        QVERIFY2(field.text.contains('T'), field.text.constData());
                    } else {
                        QCOMPARE(QString::fromUtf8(field.text), stored.toString());
                    }
                }
            }
        }
        // The picture went through whole, and the empty name stayed empty but not null.
        const auto files = readTable(QDir(folder).filePath(QStringLiteral("file.csv")));
        // The first document's space-separated createday must come out as the ISO form with T.
        QCOMPARE(QByteArray::fromBase64(files.at(0).value("bmp").text), kPicture);
        QCOMPARE(files.at(0).value("createday").text, QByteArray("2024-03-01T09:30:00"));
        QVERIFY(files.at(1).value("filename").quoted);
        QVERIFY(files.at(1).value("filename").text.isEmpty());
        QVERIFY(!files.at(1).value("fileno").quoted);
    }

    void exportReplacesAnOlderExportWhole() {
        paper::test::TestDb db;
        addAwkwardRows(db);
        QTemporaryDir out;
        QFile old(out.filePath(QStringLiteral("dep.csv")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old file is far longer than the new export. Writing over it without truncating would
        // leave trailing x bytes that readCsv rejects, giving zero rows instead of one.
        old.write(QByteArray(100000, 'x'));
        old.close();
        QCOMPARE(paper::test::runPaperdb({"export", db.path(), out.path()}).code, 0);
        QCOMPARE(readTable(old.fileName()).size(), 1);
        // Four files mean that only the tables were written, with no temporary files left over.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
    }

    void missingListsDocumentsWithoutTheirFile() {
        paper::test::TestDb db;
        addAwkwardRows(db);
        QTemporaryDir files;
        const QDir base(files.path());
        QVERIFY(base.mkpath(QStringLiteral("D/公文")));
        QVERIFY(base.mkpath(QStringLiteral("here")));
        const auto touch = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly);
        };
        // With --base, D:\公文\a.doc is looked up as base/D/公文/a.doc. The drive letter becomes a
        // folder and the backslashes become separators.
        QVERIFY(touch(base.filePath(QStringLiteral("D/公文/a.doc"))));
        QVERIFY(touch(base.filePath(QStringLiteral("here/present.txt"))));
        const qint64 dep = db.value(QStringLiteral("SELECT depid FROM dep")).toLongLong();
        const qint64 cat = db.value(QStringLiteral("SELECT catid FROM cat")).toLongLong();
        const QString insert = QStringLiteral(
            "INSERT INTO file (depid, catid, fileno, filename, filepath) VALUES (?,?,?,?,?)");
        db.insert(insert,
                  {dep, cat, "H-1", "在此", base.filePath(QStringLiteral("here/present.txt"))});
        db.insert(insert, {dep, cat, "W-2", "另一槽", QStringLiteral("E:\\x.doc")});
        // A UNC path \\server\share\y.doc maps under --base to base/server/share/y.doc.
        db.insert(insert, {dep, cat, "U-3", "網路", QStringLiteral("\\\\server\\share\\y.doc")});

        const paper::test::ToolRun mapped =
            paper::test::runPaperdb({"missing", db.path(), "--base", files.path()});
        QCOMPARE(mapped.code, 3);  // files are missing
        const QStringList lines = mapped.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Each line gives department, category, number, name and path, joined by tabs. The line
        // feed in the category name shows as a space and NULLs show as empty. Missing are the NULL
        // path, the /nonexistent path, E: and the UNC path, so 4 of 6; H-1 and the mapped D: file
        // are found.
        QCOMPARE(lines, QStringList({
                            "總務部, \"甲\"\t公文 第二行\t\t\t",
                            "總務部, \"甲\"\t\tX-9\t無類別\t/nonexistent/無類別.doc",
                            "總務部, \"甲\"\t公文 第二行\tW-2\t另一槽\tE:\\x.doc",
                            "總務部, \"甲\"\t公文 第二行\tU-3\t網路\t\\\\server\\share\\y.doc",
                            "4 of 6 documents missing",
                        }));

        // Without --base a Windows path is not found on this machine.
        const paper::test::ToolRun plain = paper::test::runPaperdb({"missing", db.path()});
        // Without --base the D: document is missing too, which gives 5 of 6.
        QCOMPARE(plain.code, 3);
        QVERIFY(plain.out.contains(QStringLiteral("\tD:\\公文\\a.doc\n")));
        QVERIFY(plain.out.endsWith(QStringLiteral("5 of 6 documents missing\n")));

        // Once every file is there the answer is 0.
        QVERIFY(base.mkpath(QStringLiteral("E")));
        QVERIFY(base.mkpath(QStringLiteral("server/share")));
        QVERIFY(touch(base.filePath(QStringLiteral("E/x.doc"))));
        QVERIFY(touch(base.filePath(QStringLiteral("server/share/y.doc"))));
        // This removes the NULL-path and /nonexistent rows that no folder can satisfy, leaving 4
        // documents.
        db.exec(QStringLiteral(
            "DELETE FROM file WHERE filepath IS NULL OR filepath LIKE '/nonexistent/%'"));
        const paper::test::ToolRun none =
            paper::test::runPaperdb({"missing", db.path(), "--base", files.path()});
        QCOMPARE(none.code, 0);
        QCOMPARE(none.out, QStringLiteral("0 of 4 documents missing\n"));
    }

    // --map reads a prefix as a folder here, in any letter case, the longest prefix first;
    // paths that no prefix covers still go under --base.
    void missingMapsPrefixes() {
        paper::test::TestDb db;
        QTemporaryDir files;
        const QDir root(files.path());
        for (const char* file :
             {"office/D/公文/a.doc", "office/D2019/b.doc", "share/人事/c.doc", "base/E/d.doc"}) {
            QVERIFY(root.mkpath(QFileInfo(root.filePath(QString::fromUtf8(file))).path()));
            QFile f(root.filePath(QString::fromUtf8(file)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const qint64 dep = db.insert(QStringLiteral("INSERT INTO dep (depname) VALUES ('總務部')"));
        const qint64 cat =
            db.insert(QStringLiteral("INSERT INTO cat (depid, catname) VALUES (?, '公文')"), {dep});
        const QString insert = QStringLiteral(
            "INSERT INTO file (depid, catid, fileno, filename, filepath) VALUES (?,?,?,?,?)");
        db.insert(insert, {dep, cat, "1", "磁碟", QStringLiteral("d:\\公文\\a.doc")});
        db.insert(insert, {dep, cat, "2", "較長的前綴", QStringLiteral("D:\\公文\\2019\\b.doc")});
        db.insert(insert,
                  {dep, cat, "3", "網路", QStringLiteral("\\\\SERVER\\Share\\人事\\c.doc")});
        db.insert(insert, {dep, cat, "4", "其他槽", QStringLiteral("E:\\d.doc")});
        db.insert(insert, {dep, cat, "5", "不在", QStringLiteral("D:\\公文\\gone.doc")});

        // Spaces around = in a --map value are allowed, as the second mapping shows.
        const paper::test::ToolRun r = paper::test::runPaperdb(
            {"missing", db.path(), "--map", "D:\\=" + root.filePath("office/D"), "--map",
             "D:\\公文\\2019 = " + root.filePath("office/D2019"), "--map",
             "\\\\server\\share=" + root.filePath("share"), "--base", root.filePath("base")});
        QCOMPARE(r.code, 3);  // files are missing
        // Only gone.doc is missing. E:\d.doc matches no prefix and is found under --base as
        // base/E/d.doc.
        QCOMPARE(r.out,
                 QStringLiteral(
                     "總務部\t公文\t5\t不在\tD:\\公文\\gone.doc\n1 of 5 documents missing\n"));

        // The user's paper.ini [paths] counts as it does for the program; --map adds to it.
        QTemporaryDir config;
        QVERIFY(QDir(config.path()).mkpath(QStringLiteral("文件管理系統")));
        QFile ini(QDir(config.path()).filePath(QStringLiteral("文件管理系統/paper.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The ini gives the two short prefixes, and --map below adds only the longest one. The
        // same output proves the two sources are combined.
        ini.write(QStringLiteral("[paths]\nD:\\ = %1\n\\\\server\\share = %2\n")
                      .arg(root.filePath("office/D"), root.filePath("share"))
                      .toUtf8());
        ini.close();
        const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        // The guard puts XDG_CONFIG_HOME back, or removes it, when the test ends, so later tests
        // do not see the temporary config folder.
        const auto restore = qScopeGuard([&] {
            if (configBefore.isNull())
                qunsetenv("XDG_CONFIG_HOME");
            else
                qputenv("XDG_CONFIG_HOME", configBefore);
        });
        const paper::test::ToolRun fromIni = paper::test::runPaperdb(
            {"missing", db.path(), "--map", "D:\\公文\\2019 = " + root.filePath("office/D2019"),
             "--base", root.filePath("base")});
        QCOMPARE(fromIni.code, 3);
        QCOMPARE(fromIni.out, r.out);

        const paper::test::ToolRun wrong =
            paper::test::runPaperdb({"missing", db.path(), "--map", "D:\\"});
        QCOMPARE(wrong.code, 2);
        QVERIFY(wrong.err.contains(QStringLiteral("PREFIX=FOLDER")));
    }

    // Every document of the demo register names a file that this system has.
    void demoRegisterFindsEveryFile() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("paper.mdb"));
        QCOMPARE(paper::test::runPaperdb({"init", file, "--demo"}).code, 0);
        const paper::test::ToolRun r = paper::test::runPaperdb({"missing", file});
        // The output is compared before the code, so that a failure shows which documents were not
        // found.
        QCOMPARE(r.out, QStringLiteral("0 of 6 documents missing\n"));
        QCOMPARE(r.code, 0);
    }

    void backupRefusesToOverwrite() {
        paper::test::TestDb db;
        addAwkwardRows(db);
        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("copy.mdb"));
        QFile existing(target);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("keep me");
        existing.close();
        const paper::test::ToolRun r = paper::test::runPaperdb({"backup", db.path(), target});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
        // The target keeps its bytes, and the folder holds only that file, so a refused backup
        // leaves no partial copy.
        QCOMPARE(checksum(target), QCryptographicHash::hash("keep me", QCryptographicHash::Sha256));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"copy.mdb"});
    }

    // A copy made while another process keeps adding rows is whole: it passes the integrity
    // check, and holds a prefix of the rows that the writer added.
    void backupWhileAnotherProcessWrites() {
        paper::test::TestDb db;
        addAwkwardRows(db);
        // Enough pages that the copy takes several steps.
        for (int i = 0; i < 200; ++i)
            db.insert(QStringLiteral("INSERT INTO file (filememo, bmp) VALUES (?, ?)"),
                      {QString(2000, QChar(0x6587)), QByteArray(4000, char(i))});
        const int before = db.count(QStringLiteral("dep"));
        // Writes until its input is closed, so it is writing during every copy.
        QProcess writer;
        writer.start(QStringLiteral(INSERTER_PATH),
                     {db.path(), QStringLiteral("w"), QStringLiteral("0"), QStringLiteral("3")});
        QVERIFY(writer.waitForStarted());
        // The test waits up to 60 seconds until the writer has added more than 20 departments, so
        // writing is under way before the first backup.
        QTRY_VERIFY_WITH_TIMEOUT(db.count(QStringLiteral("dep")) > before + 20, 60000);

        QTemporaryDir out;
        QVector<int> copied;
        for (int i = 0; i < 3; ++i) {
            const QString target = out.filePath(QStringLiteral("copy%1.mdb").arg(i));
            const paper::test::ToolRun r = paper::test::runPaperdb({"backup", db.path(), target});
            QVERIFY2(r.code == 0, qPrintable(r.err));
            QCOMPARE(r.err, QString());
            // Each copy is queried through its own TestDb, so the live register is never opened by
            // these checks.
            paper::test::TestDb copy(false);
            QVERIFY(QFile::copy(target, copy.path()));
            QCOMPARE(copy.value(QStringLiteral("PRAGMA integrity_check")).toString(),
                     QStringLiteral("ok"));
            // The copy must also match the expected schema, not just be a valid SQLite file.
            QCOMPARE(paper::schema::check(copy.path()), QStringList());
            const int deps = copy.count(QStringLiteral("dep"));
            // Rows come in key order: a copy holds the first n of them, no gap.
            QCOMPARE(copy.value(QStringLiteral("SELECT max(depid) FROM dep")).toInt(), deps);
            // The writer adds only departments, so every copy holds the 3 awkward documents plus
            // the 200 large ones.
            QCOMPARE(copy.count(QStringLiteral("file")), 203);
            copied << deps;
        }
        // The writer still running after the last copy proves that every copy overlapped its
        // writes.
        QCOMPARE(writer.state(), QProcess::Running);
        writer.closeWriteChannel();
        QVERIFY(writer.waitForFinished(60000));
        QCOMPARE(writer.exitCode(), 0);
        // The writer prints how many rows it added, once its input is closed.
        const int written = writer.readAllStandardOutput().trimmed().toInt();
        QCOMPARE(db.count(QStringLiteral("dep")), before + written);
        // The first copy holds more than the rows present at the start, and the copies never
        // shrink. The last copy holds fewer than the final total, since writing went on after it.
        QVERIFY(copied.constFirst() > before);
        QVERIFY(copied.constFirst() <= copied.constLast());
        QVERIFY(copied.constLast() < before + written);
    }
};

// Runs the tests without a GUI application object; the moc include after it supplies the Q_OBJECT
// code for a class declared in this .cpp.
QTEST_GUILESS_MAIN(TestPaperdb)
#include "tst_paperdb.moc"
