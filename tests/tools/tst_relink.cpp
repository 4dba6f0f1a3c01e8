/*
 * Runs paperdb relink on both storage engines over four stored file paths and checks which paths
 * change. Paths under the old folder prefix get the new prefix, and the rest of each path takes
 * the new prefix's separators. The tool counts how many new paths point at an existing file.
 * Refusals and a database error part-way must leave every path unchanged.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "paperdbrun.h"
#include "testdb.h"

using namespace paper;

// paperdb relink on both engines: a moved folder's prefix rewritten, all or nothing.
class TestRelink : public QObject {
    Q_OBJECT
private slots:
    // Adds one data row per engine, so every test below runs once for each.
    void initTestCase_data() { test::addEngineRows(); }
    // Before each test, selects the engine for the current data row, which the default TestDb then
    // uses.
    void init() { test::useEngineOfThisRow(); }

    void relinksEveryPathUnderThePrefix();
    void dryRunWritesNothing();
    void refusesAFolderThatIsNotThere();
    void refusesAPathThatWouldNotFit();
    void failureHalfWayChangesNothing();

private:
    // Documents 1..4: two under D:\公文 (in two letter cases), one under D:\公文2 (not the same
    // folder), one elsewhere.
    void fill(const test::TestDb& db);
    // Returns filepath in fileid order, which is the order fill inserts the rows in.
    QStringList paths(const test::TestDb& db) const;
};

void TestRelink::fill(const test::TestDb& db) {
    const qint64 dep = db.insert(QStringLiteral("INSERT INTO dep (depname) VALUES ('總務部')"));
    const qint64 cat =
        db.insert(QStringLiteral("INSERT INTO cat (depid, catname) VALUES (?, '公文')"), {dep});
    const QString insert =
        QStringLiteral("INSERT INTO file (depid, catid, filename, filepath) VALUES (?,?,?,?)");
    db.insert(insert, {dep, cat, "a", QStringLiteral("D:\\公文\\2019\\a.doc")});
    // Lower case and forward slashes: this path still counts as under D:\公文.
    db.insert(insert, {dep, cat, "b", QStringLiteral("d:/公文/b.doc")});
    // This path shares the characters but not the folder, so the prefix must end at a separator to
    // match.
    db.insert(insert, {dep, cat, "c", QStringLiteral("D:\\公文2\\c.doc")});
    db.insert(insert, {dep, cat, "d", QStringLiteral("/srv/other/d.doc")});
}

QStringList TestRelink::paths(const test::TestDb& db) const {
    QStringList all;
    for (const auto& row : db.rows(QStringLiteral("SELECT filepath FROM file ORDER BY fileid")))
        all << row.at(0).toString();
    return all;
}

void TestRelink::relinksEveryPathUnderThePrefix() {
    test::TestDb db;
    fill(db);
    QTemporaryDir files;
    // Only a.doc exists under the new folder, so one of the two changed paths finds its file.
    QVERIFY(QDir(files.path()).mkpath(QStringLiteral("2019")));
    QFile a(files.filePath(QStringLiteral("2019/a.doc")));
    QVERIFY(a.open(QIODevice::WriteOnly));
    a.close();

    const test::ToolRun r = test::runPaperdb({"relink", db.location(), "D:\\公文", files.path()});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.code, 0);
    // Paths 1 and 2 change; c and d do not.
    QCOMPARE(r.out, QStringLiteral("2 paths change, 1 of them find their file\n"));
    // The new prefix is a native path, so the rest of each path now uses forward slashes.
    QCOMPARE(paths(db), QStringList({files.filePath("2019/a.doc"), files.filePath("b.doc"),
                                     "D:\\公文2\\c.doc", "/srv/other/d.doc"}));

    // And back to a Windows prefix: the rest takes its separators.
    const test::ToolRun back =
        test::runPaperdb({"relink", db.location(), files.path(), "\\\\server\\公文"});
    QCOMPARE(back.code, 0);
    // Neither file exists under the server path, hence 0.
    QCOMPARE(back.out, QStringLiteral("2 paths change, 0 of them find their file\n"));
    QCOMPARE(paths(db).mid(0, 2),
             QStringList({"\\\\server\\公文\\2019\\a.doc", "\\\\server\\公文\\b.doc"}));
}

void TestRelink::dryRunWritesNothing() {
    test::TestDb db;
    fill(db);
    const QStringList before = paths(db);
    QTemporaryDir files;
    const test::ToolRun r =
        test::runPaperdb({"relink", db.location(), "D:\\", files.path(), "--dry-run"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QStringLiteral("3 paths change, 0 of them find their file (dry run: nothing "
                                   "written)\n"));
    QCOMPARE(paths(db), before);
}

void TestRelink::refusesAFolderThatIsNotThere() {
    test::TestDb db;
    fill(db);
    const QStringList before = paths(db);
    // The new folder must exist, and the error names it.
    const test::ToolRun r =
        test::runPaperdb({"relink", db.location(), "D:\\公文", "/nonexistent/公文"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("/nonexistent/公文")), qPrintable(r.err));
    QCOMPARE(r.out, QString());
    QCOMPARE(paths(db), before);
}

void TestRelink::refusesAPathThatWouldNotFit() {
    test::TestDb db;
    fill(db);
    const QStringList before = paths(db);
    // One path would fit, the other not: neither changes.
    const QString longPrefix = "E:\\" + QString(243, QChar(0x5b57));
    // The prefix is 3 + 243 = 246 characters. a's rest "\2019\a.doc" has 11, giving 257 > 255,
    // while b's rest "\b.doc" has 6, giving 252, which fits.
    const test::ToolRun r = test::runPaperdb({"relink", db.location(), "D:\\公文", longPrefix});
    QCOMPARE(r.code, 1);
    // The message must name the 255-character limit.
    QVERIFY2(r.err.contains(QStringLiteral("255")), qPrintable(r.err));
    QCOMPARE(paths(db), before);
}

void TestRelink::failureHalfWayChangesNothing() {
    test::TestDb db;
    fill(db);
    const QStringList before = paths(db);
    // The database refuses the second document's new path only, after the first was written.
    if (db.backend() == test::Backend::Sqlite) {
        // SQLite aborts the statement from a trigger; the server needs a plpgsql function that
        // raises.
        db.exec(
            QStringLiteral("CREATE TRIGGER refuse_b BEFORE UPDATE ON file WHEN "
                           "NEW.filename = 'b' BEGIN SELECT RAISE(ABORT, 'refused b'); END"));
    } else {
        db.exec(
            QStringLiteral("CREATE FUNCTION refuse_b() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$ BEGIN IF NEW.filename = 'b' THEN RAISE EXCEPTION 'refused b'; "
                           "END IF; RETURN NEW; END $$"));
        db.exec(
            QStringLiteral("CREATE TRIGGER refuse_b BEFORE UPDATE ON file FOR EACH ROW "
                           "EXECUTE FUNCTION refuse_b()"));
    }
    QTemporaryDir files;
    const test::ToolRun r = test::runPaperdb({"relink", db.location(), "D:\\公文", files.path()});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("refused b")), qPrintable(r.err));
    // The trigger fired on b after a was updated, yet a is back to its old path too.
    QCOMPARE(paths(db), before);
}

QTEST_GUILESS_MAIN(TestRelink)
#include "tst_relink.moc"
