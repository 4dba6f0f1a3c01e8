/*
 * Runs paperdb's init, check and copy commands against a PostgreSQL test database and checks both
 * the server state and the tool's output. Copies go SQLite to server to SQLite and must give back
 * every value and key, with new keys going on after the highest one copied. Other tests make
 * copies fail through a target that holds rows, a server that refuses inserts, or a missing
 * schema, and expect nothing to change. A URL with a password checks that the password never
 * appears in output.
 */
#include <QFile>
#include <QProcess>
#include <QtTest>

#include "paperdbrun.h"
#include "register/registercopy.h"
#include "storage/postgres/pgengine.h"
#include "storage/postgres/pgschema.h"
#include "testdb.h"

using namespace paper;

// paperdb on a PostgreSQL server, and copies between registers.
class TestPgCommands : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init before each test function, so every test here depends on what this macro
    // requires of the PostgreSQL backend.
    void init() { PAPER_REQUIRE_POSTGRES(); }

    void initMakesTheSchemaAndRefusesADatabaseWithAnyTable() {
        // The false argument gives a database without the register schema, as the bare target
        // below also shows.
        test::TestDb db(test::Backend::Postgres, false);
        const test::ToolRun made = test::runPaperdb({"init", db.location()});
        QCOMPARE(made.code, 0);
        QCOMPARE(test::runPaperdb({"check", db.location()}).code, 0);
        // Identity keys, widths counted in characters, the link indexes.
        const QVector<QVector<QVariant>> columns = db.rows(
            "SELECT column_name, data_type, character_maximum_length, is_identity "
            "FROM information_schema.columns WHERE table_name = 'file' ORDER BY ordinal_position");
        QStringList seen;
        for (const auto& c : columns)
            seen << QStringLiteral("%1 %2 %3 %4")
                        .arg(c.at(0).toString(), c.at(1).toString(), c.at(2).toString(),
                             c.at(3).toString());
        // Non-character columns have a NULL maximum length, which becomes an empty string, hence
        // the double space in entries like "depid integer  NO". Only fileid is an identity column.
        QCOMPARE(seen,
                 QStringList({"depid integer  NO", "catid integer  NO", "fileid integer  YES",
                              "fileno character varying 50 NO", "filename character varying 100 NO",
                              "filememo text  NO", "filetypeid integer  NO",
                              "createday timestamp without time zone  NO",
                              "editday timestamp without time zone  NO", "bmp bytea  NO",
                              "filepath character varying 255 NO"}));
        QCOMPARE(db.value("SELECT count(*) FROM pg_indexes WHERE indexname IN ('cat_depid', "
                          "'file_depid_catid')")
                     .toInt(),
                 2);

        // A second init on the now-complete schema must refuse and leave everything as it is.
        const test::ToolRun again = test::runPaperdb({"init", db.location()});
        QCOMPARE(again.code, 1);
        QVERIFY(again.err.contains("left as it is"));

        // One table of the four is enough to refuse, and nothing is added.
        test::TestDb other(test::Backend::Postgres, false);
        other.exec("CREATE TABLE cat (x integer)");
        QCOMPARE(test::runPaperdb({"init", other.location()}).code, 1);
        // Still one table in public, the foreign cat, so the refused init created none of the
        // others.
        QCOMPARE(other.value("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'").toInt(),
                 1);
    }

    // Three changes of three kinds: a table dropped, a column dropped, and a column's type
    // changed.
    void checkReportsEachDifference() {
        test::TestDb db(test::Backend::Postgres);
        db.exec("DROP TABLE filetype");
        db.exec("ALTER TABLE dep DROP COLUMN depname");
        db.exec("ALTER TABLE cat ALTER COLUMN depid TYPE varchar(20)");
        const test::ToolRun r = test::runPaperdb({"check", db.location()});
        QCOMPARE(r.code, 1);
        // Each difference is one line, and the order shown is the one that is checked.
        QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts),
                 QStringList({"missing column dep.depname",
                              "column cat.depid is WideString, expected Integer",
                              "missing table filetype"}));
    }

    // SQLite -> PostgreSQL -> SQLite gives back every value and every key, and new rows
    // get keys after the highest one copied.
    void copyRoundTripKeepsEveryValue() {
        test::TestDb source(test::Backend::Sqlite);
        // The parameter mixes a character outside the BMP, quotes, a percent sign and a backslash;
        // dep 9 has a NULL name.
        source.exec("INSERT INTO dep (depid, depname) VALUES (3, '總務部'), (7, ?), (9, NULL)",
                    {QStringLiteral("𠀋 O'Brien \"x\" 100% \\")});
        source.exec("INSERT INTO cat (catid, depid, catname) VALUES (5, 3, '公文'), (6, 7, '')");
        // exename is filled to 255 characters, and the icon holds a NUL and 0xff bytes.
        source.exec(
            "INSERT INTO filetype (filetypeid, filetypename, exename, ico) VALUES (2, 'txt', ?, ?)",
            {QString(255, QChar(0x6587)), QByteArray("\x00\x01\xff icon", 9)});
        // Row 40 has NULL in nearly every column, plus an empty blob, which must not become NULL.
        source.exec(
            "INSERT INTO file (depid, catid, fileid, fileno, filename, filememo, filetypeid, "
            "createday, editday, bmp, filepath) VALUES "
            "(3, 5, 11, 'A-1', '年度計畫', ?, 2, '2024-02-29T13:45:10', NULL, ?, '/srv/a b/c.txt'),"
            "(7, 6, 40, NULL, NULL, NULL, NULL, NULL, '1999-12-31T23:59:59', X'', NULL)",
            {QStringLiteral("第一行\n第二行\ttab"), QByteArray(300, '\xab')});
        test::TestDb middle(test::Backend::Postgres, false);
        QTemporaryDir dir;
        const QString back = dir.filePath("back.mdb");

        const test::ToolRun there = test::runPaperdb({"copy", source.path(), middle.location()});
        QCOMPARE(there.code, 0);
        // The row count is pluralised, as filetype's single row shows.
        QCOMPARE(there.out.split('\n', Qt::SkipEmptyParts),
                 QStringList({"dep: 3 rows copied", "cat: 2 rows copied", "file: 2 rows copied",
                              "filetype: 1 row copied"}));
        const test::ToolRun home = test::runPaperdb({"copy", middle.location(), back});
        QCOMPARE(home.code, 0);
        QCOMPARE(home.out.count('\n'), 4);

        test::TestDb result(test::Backend::Sqlite, false);
        QVERIFY(QFile::copy(back, result.path()));
        // Ordering by the first two columns makes the comparison independent of the order each
        // engine returns rows in.
        for (const char* table : {"dep", "cat", "file", "filetype"}) {
            const QString sql = QStringLiteral("SELECT * FROM \"%1\" ORDER BY 1, 2").arg(table);
            QCOMPARE(result.rows(sql), source.rows(sql));
        }
        // Keys continue after the highest copied, on the server as in the file.
        QCOMPARE(middle.insert("INSERT INTO file (fileno) VALUES ('new')"), 41);
        QCOMPARE(middle.insert("INSERT INTO dep (depname) VALUES ('new')"), 10);
        QCOMPARE(result.insert("INSERT INTO file (fileno) VALUES ('new')"), 41);
    }

    // A target that holds rows is refused and left as it was; a failure half-way leaves no
    // row and no new file behind.
    void copyIsAllOrNothing() {
        test::TestDb source(test::Backend::Sqlite);
        source.exec("INSERT INTO dep (depname) VALUES ('a'), ('b')");
        source.exec("INSERT INTO cat (depid, catname) VALUES (1, 'c')");

        // This target already has the schema and one department row, and it must keep both.
        test::TestDb full(test::Backend::Postgres);
        full.exec("INSERT INTO dep (depname) VALUES ('kept')");
        const test::ToolRun refused = test::runPaperdb({"copy", source.path(), full.location()});
        QCOMPARE(refused.code, 1);
        QVERIFY(refused.err.contains("holds rows already"));
        QCOMPARE(full.count("dep"), 1);

        // The server refuses the category rows: the departments copied before go too.
        test::TestDb target(test::Backend::Postgres);
        // The server refuses inserts into cat with this message, after the departments have
        // already been sent.
        target.refuse("cat", "INSERT", "no categories here");
        const test::ToolRun failed = test::runPaperdb({"copy", source.path(), target.location()});
        QCOMPARE(failed.code, 1);
        QVERIFY(failed.err.contains("no categories here"));
        // No department row remains, so the copy is undone as a whole.
        QCOMPARE(target.count("dep"), 0);

        // Into a new file, from a server register without the schema: no file is left.
        test::TestDb bare(test::Backend::Postgres, false);
        QTemporaryDir dir;
        const QString file = dir.filePath("never.mdb");
        // The source has no schema, so the copy fails and the new file must not be created.
        QCOMPARE(test::runPaperdb({"copy", bare.location(), file}).code, 1);
        QVERIFY(!QFile::exists(file));
    }

    // The same URL is given to each of the three commands, and each must fail with the .pgpass
    // hint without printing the password.
    void aPasswordNeverShows() {
        const QString url = QStringLiteral("postgresql://office:Wh1sper@%1/db").arg("localhost");
        for (const QStringList& args : {QStringList{"init", url}, QStringList{"check", url},
                                        QStringList{"copy", url, "/tmp/never-made.mdb"}}) {
            const test::ToolRun r = test::runPaperdb(args);
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains("~/.pgpass"), qPrintable(r.err));
            QVERIFY(!r.err.contains("Wh1sper"));
            QVERIFY(!r.out.contains("Wh1sper"));
        }
        // The copy that failed must not have created its target file either.
        QVERIFY(!QFile::exists("/tmp/never-made.mdb"));
    }
};

QTEST_GUILESS_MAIN(TestPgCommands)
#include "tst_pgcommands.moc"
