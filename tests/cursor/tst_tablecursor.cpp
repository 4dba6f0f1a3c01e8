/*
 * Exercises TableCursor against a small register database on each engine named by the test rows:
 * opening, moving and Bof/Eof, the master–detail chain, insert, append, edit, post, cancel and
 * delete, notification of controls through DataSource and DataLink, width and type checks, and
 * posts that meet rows changed or deleted by another cursor or connection. Register builds the
 * department, category and document cursors that most cases share. runOperation turns the step
 * names used in data tables into cursor calls. RecordingLink and RowEventLink keep what a data
 * source tells its links, so cases can compare whole event lists. initTestCase_data and init run
 * every case once per engine.
 */
#include <QtTest>
#include <functional>
#include <memory>

#include "cursor/datasource.h"
#include "cursor/postconflict.h"
#include "cursor/tablecursor.h"
#include "cursorkit.h"
#include "register/datamodule.h"
#include "storage/dberror.h"
#include "storage/postgres/pgengine.h"
#include "storage/sqlite/sqliteengine.h"
#include "testdb.h"

using namespace paper;

namespace {

// Records what a data source tells its controls.
class RecordingLink : public DataLink {
public:
    // Appended in call order. Cases clear it after their setup, so only the events of the step
    // under test are compared.
    QStringList events;
    // Optional hook run inside updateData. It lets a case act like a control that writes its
    // pending text into a field when the cursor asks for input before settling.
    std::function<void()> onUpdateData;
    void activeChanged() override { events << "active"; }
    void dataSetChanged() override { events << "changed"; }
    void dataSetScrolled(int distance) override {
        events << QStringLiteral("scrolled %1").arg(distance);
    }
    // A null field stands for the whole record; it is logged as "record " with nothing after,
    // while a field write logs its name, as in "record fileno".
    void recordChanged(Field* f) override {
        events << "record " + (f ? f->FieldName() : QString());
    }
    void stateChanged() override { events << "state"; }
    // The event is logged before the hook runs, so the list shows the request even when the hook
    // writes a field and causes further events.
    void updateData() override {
        events << "update";
        if (onUpdateData) onUpdateData();
    }
};

// Records the row events alone, as a grid follows them.
class RowEventLink : public DataLink {
public:
    // Only row-level and reset notifications are overridden, so the list holds just those.
    // "reset?" and "reset" bracket a replacement of all rows, and each "insert?" or "remove?"
    // comes before the matching "inserted" or "removed".
    QStringList events;
    void dataSetAboutToChange() override { events << "reset?"; }
    void dataSetChanged() override { events << "reset"; }
    void rowAboutToBeInserted(int row) override { events << QStringLiteral("insert? %1").arg(row); }
    void rowInserted(int row) override { events << QStringLiteral("inserted %1").arg(row); }
    void rowAboutToBeRemoved(int row) override { events << QStringLiteral("remove? %1").arg(row); }
    void rowRemoved(int row) override { events << QStringLiteral("removed %1").arg(row); }
    void rowChanged(int row) override { events << QStringLiteral("changed %1").arg(row); }
};

// The department > category > document cursors of the document window, over a small register:
//   dep 1 總務部: cat 1 公文 (files 1, 2), cat 2 財產 (file 3)
//   dep 2 人事部: cat 3 規章 (file 4)
//   dep 3 資訊部: no categories
//   an orphan category (dep 99) and a document whose depid does not match its category.
struct Register {
    // Declared first, so it is built before the cursors that take its connection and destroyed
    // after them.
    test::TestDb db;
    // Declared before the data sources that point at them, so members are destroyed in the order
    // link3, ds3 to ds1, dt3 to dt1, and finally db.
    TableCursor dt1, dt2, dt3;
    DataSource ds1, ds2, ds3;
    RecordingLink link3;

    // Fills the register, then sets up dt2 to follow ds1 (dt1) by depid and dt3 to follow ds2
    // (dt2) by depid and catid. Nothing is opened here, so each case chooses which cursors to open
    // and in what order.
    Register() {
        // The cases take these keys to be 1, 2 and 3 in insertion order. Department 3 gets no
        // categories and is used wherever an empty detail is needed.
        db.exec("INSERT INTO dep (depname) VALUES ('總務部'), ('人事部'), ('資訊部')");
        // Category 4 names department 99, which does not exist, so it never shows under any master
        // row. deletePositions keeps it as proof that a department delete takes nothing else with
        // it.
        db.exec(
            "INSERT INTO cat (depid, catname) VALUES (1, '公文'), (1, '財產'), (2, '規章'), (99, "
            "'孤兒')");
        // File 3 has a NULL filetypeid, which readsWithoutVariant uses. File 5 has department 2
        // and category 1. dt3 links on both columns, so it matches neither 公文 under 總務部 nor the
        // only category of 人事部, and it shows nowhere.
        db.exec(
            "INSERT INTO file (depid, catid, fileno, filename, filetypeid) VALUES "
            "(1, 1, 'A-1', 'a1', 1), (1, 1, 'A-2', 'a2', 2), (1, 2, 'B-1', 'b1', NULL),"
            "(2, 3, 'P-1', 'p1', 1), (2, 1, 'X-1', 'mismatch', 1)");
        dt1.setObjectName("dt1");
        dt1.setConnection(db.connection());
        dt1.declareTable(schema::dep());
        dt2.setObjectName("dt2");
        dt2.setConnection(db.connection());
        dt2.declareTable(schema::cat());
        // The index and the link use the same column. RowOrder::find looks up a range of rows by
        // index values, which is how a detail finds its master's rows.
        dt2.setIndexFieldNames("depid");
        dt2.setMasterFields("depid");
        dt2.setMasterSource(&ds1);
        dt3.setObjectName("dt3");
        dt3.setConnection(db.connection());
        dt3.declareTable(schema::file());
        // Two link columns, most significant first. A file shows only when both depid and catid
        // equal the current category row's values.
        dt3.setIndexFieldNames("depid;catid");
        dt3.setMasterFields("depid;catid");
        dt3.setMasterSource(&ds2);
        // Only dt3 is given CursorType::Static here.
        dt3.setCursorType(CursorType::Static);
        ds1.setDataSet(&dt1);
        ds2.setDataSet(&dt2);
        ds3.setDataSet(&dt3);
        // link3 watches dt3 through ds3. Most event checks in this class read its list.
        link3.setDataSource(&ds3);
    }
    // Opens the cursors from master to detail, then clears link3's list so the events of opening
    // are not compared.
    void openAll() {
        dt1.Open();
        dt2.Open();
        dt3.Open();
        link3.events.clear();
    }
    // FieldByName matches names without regard to case, as the 'Fileno' and 'FILENO' lookups show,
    // and it fails for an unknown name.
    static QString s(TableCursor& c, const char* field) { return c.FieldByName(field)->AsString(); }
    // Reads row i by position through valueAt instead of stepping with Next, and turns each value
    // into text with Field::textOf. A NULL comes back as the empty string, as the inserted row in
    // insertPlacesTheRowAndCancelReturns shows.
    QStringList names(TableCursor& c, const char* field) {
        QStringList out;
        for (int i = 0; i < c.RecordCount(); ++i)
            out << Field::textOf(c.valueAt(i, c.FieldByName(field)));
        return out;
    }
};

// Runs the cursor operation that a table names: "first", "prior", "next", "last", "insert",
// "append", "edit", "post", "cancel", "delete", "refresh", "close", "disable" and "enable" (the
// controls). False for any other name.
bool runOperation(TableCursor& c, const QString& name) {
    // Built once and shared by all calls. Each name maps to a member of TableCursor, so "disable"
    // and "enable" can be written between steps in a data table like any other operation.
    static const QHash<QString, std::function<void(TableCursor&)>> operations = {
        {"first", &TableCursor::First},
        {"prior", &TableCursor::Prior},
        {"next", &TableCursor::Next},
        {"last", &TableCursor::Last},
        {"insert", &TableCursor::Insert},
        {"append", &TableCursor::Append},
        {"edit", &TableCursor::Edit},
        {"post", &TableCursor::Post},
        {"cancel", &TableCursor::Cancel},
        {"delete", &TableCursor::Delete},
        {"refresh", &TableCursor::Refresh},
        {"close", &TableCursor::Close},
        {"disable", &TableCursor::DisableControls},
        {"enable", &TableCursor::EnableControls},
    };
    // An unknown name returns false before any call, and callers turn that into a QVERIFY2 failure
    // that names the step.
    const auto operation = operations.constFind(name);
    if (operation == operations.cend()) return false;
    (*operation)(c);
    return true;
}

// The three ways to start a row, in a column "start" as runOperation names them; the edit row
// under the name given.
void addRowStarts(const char* editRow) {
    // The row tags become data tags. The tag of the edit row comes from the caller because the
    // meaning of "edit" differs between the cases that use this helper.
    QTest::addColumn<QString>("start");
    QTest::newRow("insert") << "insert";
    QTest::newRow("append") << "append";
    QTest::newRow(editRow) << "edit";
}

// An engine that refuses every change, as a file opened for reading only would.
template <typename E>
class ReadOnlyEngine : public E {
public:
    // Only the answer to canWrite is replaced. Every other member comes from the wrapped engine E,
    // so reads behave as on that engine.
    bool canWrite() const override { return false; }
};

}  // namespace

using test::messageOf;

// Each private slot is one case. A slot ending in _data fills the table that QTest runs the slot
// of the same name over, once per row.
class TestTableCursor : public QObject {
    Q_OBJECT
private slots:
    // Every case runs on each engine.
    void initTestCase_data() { test::addEngineRows(); }
    // Runs before each case and selects the engine of the current initTestCase_data row, so every
    // case and every data row runs on each backend.
    void init() { test::useEngineOfThisRow(); }

    // After openAll, dt1 stands on its first row with Bof set, dt2 shows only the categories of
    // 總務部, and dt3 shows only the files of 公文 under 總務部. The last two checks show that field
    // lookup ignores case while FieldName keeps the declared spelling.
    void openShowsFirstRowAndRestrictsDetails() {
        Register r;
        r.openAll();
        QCOMPARE(r.dt1.State(), DataSetState::Browse);
        QVERIFY(r.dt1.Bof());
        QVERIFY(!r.dt1.Eof());
        QCOMPARE(r.names(r.dt1, "depname"), QStringList({"總務部", "人事部", "資訊部"}));
        QCOMPARE(r.names(r.dt2, "catname"), QStringList({"公文", "財產"}));
        // 公文's documents of 總務部: not "mismatch", filed under 公文 with another department.
        QCOMPARE(r.names(r.dt3, "filename"), QStringList({"a1", "a2"}));
        QCOMPARE(r.s(r.dt3, "Fileno"), QStringLiteral("A-1"));
        QCOMPARE(r.dt3.FieldByName("FILENO")->FieldName(), QStringLiteral("fileno"));
    }

    // Open on a cursor that is already open reads nothing again, so the department added behind
    // its back shows only after a Close and a new Open: 3 rows first, then 4.
    void openTwiceReadsNothingAgain() {
        Register r;
        r.openAll();
        // Written straight to the database, so the open cursor is not told of it.
        r.db.exec("INSERT INTO dep (depname) VALUES ('新部門')");
        r.dt1.Open();
        QCOMPARE(r.dt1.RecordCount(), 3);
        r.dt1.Close();
        r.dt1.Open();
        QCOMPARE(r.dt1.RecordCount(), 4);
    }

    // RecNo counts from 0. With three departments, Last gives 2 with Eof set, Next past the end
    // stays at 2 with Eof, Prior on the first row stays at 0 with Bof, and MoveBy beyond either
    // end stops at the end row with that end's flag set.
    void movesSetBofAndEof_data() {
        QTest::addColumn<QStringList>("moves");
        QTest::addColumn<int>("recNo");
        QTest::addColumn<bool>("bof");
        QTest::addColumn<bool>("eof");
        QTest::newRow("open") << QStringList() << 0 << true << false;
        QTest::newRow("next") << QStringList({"next"}) << 1 << false << false;
        QTest::newRow("last") << QStringList({"last"}) << 2 << false << true;
        QTest::newRow("next past the end")
            << QStringList({"next", "next", "next"}) << 2 << false << true;
        QTest::newRow("prior on first") << QStringList({"prior"}) << 0 << true << false;
        QTest::newRow("last then prior") << QStringList({"last", "prior"}) << 1 << false << false;
        QTest::newRow("last then first") << QStringList({"last", "first"}) << 0 << true << false;
        QTest::newRow("moveby far") << QStringList({"by 10"}) << 2 << false << true;
        QTest::newRow("moveby back far") << QStringList({"last", "by -10"}) << 0 << true << false;
    }
    void movesSetBofAndEof() {
        QFETCH(QStringList, moves);
        QFETCH(int, recNo);
        QFETCH(bool, bof);
        QFETCH(bool, eof);
        Register r;
        r.openAll();
        // Any step other than the four named moves is a "by N" step. mid(3) drops "by ", so "by
        // -10" moves by -10.
        for (const QString& m : moves) {
            if (m == "next")
                r.dt1.Next();
            else if (m == "prior")
                r.dt1.Prior();
            else if (m == "first")
                r.dt1.First();
            else if (m == "last")
                r.dt1.Last();
            else
                r.dt1.MoveBy(m.mid(3).toInt());
        }
        QCOMPARE(r.dt1.RecNo(), recNo);
        QCOMPARE(r.dt1.Bof(), bof);
        QCOMPARE(r.dt1.Eof(), eof);
    }

    // Posting or cancelling is no move, so Bof and Eof stay as the move before them left them. For
    // example, "last append cancel" ends with Eof still set, as Last left it.
    void storingIsNoMove_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("bof");
        QTest::addColumn<bool>("eof");
        QTest::newRow("post an edit on the first row") << "first edit post" << true << false;
        QTest::newRow("cancel an edit on the last row") << "last edit cancel" << false << true;
        QTest::newRow("cancel an append after last") << "last append cancel" << false << true;
        QTest::newRow("cancel an insert on the first row")
            << "first insert cancel" << true << false;
    }
    void storingIsNoMove() {
        QFETCH(QString, how);
        QFETCH(bool, bof);
        QFETCH(bool, eof);
        Register r;
        r.openAll();
        for (const QString& step : how.split(' ')) {
            QVERIFY2(runOperation(r.dt1, step), qPrintable(step));
            // The edit gets a real change so that post has something to store. Insert and append
            // rows are left untouched, and cancel drops them.
            if (step == "edit") r.dt1.FieldByName("depname")->setAsString("x");
        }
        QCOMPARE(r.dt1.Bof(), bof);
        QCOMPARE(r.dt1.Eof(), eof);
    }

    // Moving dt1 to 資訊部 empties dt2, and dt3 empties through dt2. An empty cursor reports Bof and
    // Eof together, and First on it keeps both set.
    void emptyCursorIsAtBothEnds() {
        Register r;
        r.openAll();
        r.dt1.Last();  // 資訊部 has no categories
        QVERIFY(r.dt2.IsEmpty());
        QVERIFY(r.dt2.Bof() && r.dt2.Eof());
        QVERIFY(r.dt3.IsEmpty());
        QVERIFY(r.dt3.Bof() && r.dt3.Eof());
        r.dt2.First();
        QVERIFY(r.dt2.Bof() && r.dt2.Eof());
    }

    // dt3 stands on the second and last of its two rows. Next there tells the link nothing at all,
    // not even a scroll by 0, and RecNo stays 1.
    void nextAtEofDoesNothingAndTellsNothing() {
        Register r;
        r.openAll();
        r.dt3.Last();
        r.link3.events.clear();
        r.dt3.Next();
        QVERIFY(r.link3.events.isEmpty());
        QCOMPARE(r.dt3.RecNo(), 1);
    }

    // dt3 moves to a2, and then the category move to 財產 replaces its rows with b1 alone. The
    // department move shows 規章 and p1 with dt3 at its first row. Moving back shows a1 and a2
    // again, and dt3 starts at row 0, not on the a2 it stood on before.
    void detailsFollowTheirMaster() {
        Register r;
        r.openAll();
        r.dt3.Next();
        r.dt2.Next();  // 財產
        QCOMPARE(r.names(r.dt3, "filename"), QStringList({"b1"}));
        r.dt1.Next();  // 人事部: the orphan and the mismatched document show nowhere
        QCOMPARE(r.names(r.dt2, "catname"), QStringList({"規章"}));
        QCOMPARE(r.names(r.dt3, "filename"), QStringList({"p1"}));
        QVERIFY(r.dt3.Bof());
        r.dt1.Prior();
        QCOMPARE(r.names(r.dt3, "filename"), QStringList({"a1", "a2"}));
        QCOMPARE(r.dt3.RecNo(), 0);
    }

    // With dt3 on a2, locating the category dt2 already stands on, or the department dt1 stands
    // on, leaves dt3 at RecNo 1: the detail is not re-read when its link values stay the same.
    void detailKeepsItsRowWhenLinkValuesDoNotChange() {
        Register r;
        r.openAll();
        r.dt3.Next();
        // catid is given as text with a case-insensitive option and still matches the integer 1.
        QVERIFY(r.dt2.Locate("catid", "1", LocateOption::CaseInsensitive));  // the same category
        QCOMPARE(r.dt3.RecNo(), 1);
        QVERIFY(r.dt1.Locate("depid", 1));
        QCOMPARE(r.dt3.RecNo(), 1);
    }

    // AfterPost records dt1's RecNo at the time of the post. Seeing 0 shows that the pending
    // detail edit is posted while the master is still on its first row, before it moves.
    void changedDetailRowIsPostedBeforeTheMasterMoves() {
        Register r;
        r.openAll();
        int masterRowSeenByAfterPost = -1;
        QStringList posted;
        r.dt3.AfterPost = [&](TableCursor* c) {
            masterRowSeenByAfterPost = r.dt1.RecNo();
            posted << c->FieldByName("filename")->AsString();
        };
        r.dt3.Edit();
        r.dt3.FieldByName("filename")->setAsString("a1 changed");
        r.dt1.Next();
        QCOMPARE(posted, QStringList({"a1 changed"}));
        // By the time Next returns, the edit is both in the database and finished: dt3 is back in
        // Browse.
        QCOMPARE(masterRowSeenByAfterPost, 0);
        QCOMPARE(r.db.value("SELECT filename FROM file WHERE fileid = 1").toString(),
                 QStringLiteral("a1 changed"));
        QCOMPARE(r.dt3.State(), DataSetState::Browse);
    }

    // Whether the row was started by insert, append or edit, a row with no field written is
    // dropped when settled: AfterPost is not called, file keeps its 5 rows, and 公文 still shows its
    // two files when dt2 returns to it.
    void untouchedRowsAreDroppedBySettling_data() { addRowStarts("edit"); }
    void untouchedRowsAreDroppedBySettling() {
        QFETCH(QString, start);
        Register r;
        r.openAll();
        bool afterPost = false;
        r.dt3.AfterPost = [&](TableCursor*) { afterPost = true; };
        QVERIFY(runOperation(r.dt3, start));
        QVERIFY(!r.dt3.Modified());
        r.dt2.Next();
        QCOMPARE(r.dt3.State(), DataSetState::Browse);
        QVERIFY(!afterPost);
        QCOMPARE(r.db.count("file"), 5);
        r.dt2.Prior();
        QCOMPARE(r.dt3.RecordCount(), 2);
    }

    // The hook writes into fileno only while dt3 is in Edit, as a control holding typed text
    // would. Next asks the controls for their data first, so the row becomes modified, is posted
    // with "typed", and the move then reaches row 1.
    void settlingAsksControlsForTheirInputFirst() {
        Register r;
        r.openAll();
        r.dt3.Edit();
        r.link3.onUpdateData = [&] {
            if (r.dt3.State() == DataSetState::Edit)
                r.dt3.FieldByName("fileno")->setAsString("typed");
        };
        r.dt3.Next();  // the control's pending text makes the row modified, so it is posted
        QCOMPARE(r.db.value("SELECT fileno FROM file WHERE fileid = 1").toString(),
                 QStringLiteral("typed"));
        QCOMPARE(r.dt3.RecNo(), 1);
    }

    // With dt2's controls disabled, dt1's move does not reach dt3 through dt2: the edit stays
    // pending and nothing is stored. EnableControls then lets dt3 follow dt2's current row,
    // posting the edit first, so "pending" is stored and dt3 shows p1, the only file of 人事部.
    void settlingDoesNotPassThroughDisabledMasters() {
        Register r;
        r.openAll();
        r.dt3.Edit();
        r.dt3.FieldByName("filename")->setAsString("pending");
        r.dt2.DisableControls();
        r.dt1.Next();
        QCOMPARE(r.dt3.State(), DataSetState::Edit);  // not reached through dt2
        QCOMPARE(r.db.value("SELECT filename FROM file WHERE fileid = 1").toString(),
                 QStringLiteral("a1"));
        r.dt2.EnableControls();  // now dt3 follows dt2, settling first
        QCOMPARE(r.db.value("SELECT filename FROM file WHERE fileid = 1").toString(),
                 QStringLiteral("pending"));
        QCOMPARE(r.names(r.dt3, "filename"), QStringList({"p1"}));
    }

    // A failed Locate still settles the pending edit (A-1x is stored), leaves dt3 on row 0 and
    // sends no "scrolled 1". A value that is no number for an integer field, and an unknown field
    // name, both give false without failing. A successful Locate tells the distance moved, and 0
    // when it finds the current row.
    void locate() {
        Register r;
        r.openAll();
        r.dt3.Edit();
        r.dt3.FieldByName("fileno")->setAsString("A-1x");
        r.link3.events.clear();
        QVERIFY(
            !r.dt3.Locate("fileid", "4", LocateOption::CaseInsensitive));  // in another category
        QCOMPARE(r.db.value("SELECT fileno FROM file WHERE fileid = 1").toString(),
                 QStringLiteral("A-1x"));
        QCOMPARE(r.dt3.RecNo(), 0);
        QVERIFY(!r.link3.events.contains("scrolled 1"));
        QVERIFY(!r.dt3.Locate("fileid", "not a number"));
        QVERIFY(!r.dt3.Locate("nosuchfield", "1"));
        r.link3.events.clear();
        QVERIFY(r.dt3.Locate("fileid", "2"));
        QCOMPARE(r.s(r.dt3, "fileno"), QStringLiteral("A-2"));
        QCOMPARE(r.link3.events, QStringList({"scrolled 1"}));
        r.link3.events.clear();
        QVERIFY(r.dt3.Locate("fileid", 2));  // the current row again: still told
        QCOMPARE(r.link3.events, QStringList({"scrolled 0"}));
        // Text matching is exact by default. CaseInsensitive ignores case, and PartialKey accepts
        // a stored value that begins with the text given.
        QVERIFY(r.dt3.Locate("fileno", "a-1X", LocateOption::CaseInsensitive));
        QVERIFY(!r.dt3.Locate("fileno", "a-1X"));
        QVERIFY(r.dt3.Locate("fileno", "A-", LocateOption::PartialKey));
    }

    // Here the "edit" row begins on a cursor emptied first, where Edit is expected to start an
    // insert.
    void newDetailRowTakesTheMastersLinkValues_data() { addRowStarts("edit on an empty cursor"); }
    // Under 人事部 and 規章, a new row takes depid 2 and catid 3 from its masters without being counted
    // as modified. Post stores it with just those columns and fileno NULL, and the auto key, NULL
    // before, is filled once the post is done.
    void newDetailRowTakesTheMastersLinkValues() {
        QFETCH(QString, start);
        Register r;
        r.openAll();
        r.dt1.Next();
        if (start == "edit") {
            // p1 is deleted to leave the category empty, so the final Edit meets an empty cursor.
            // The state check below expects Insert from it, as from the other two starts.
            r.dt3.Edit();  // p1 is there: make the category empty first
            r.dt3.Cancel();
            r.dt3.Delete();
            QVERIFY(r.dt3.IsEmpty());
            r.dt3.Edit();
        } else {
            QVERIFY(runOperation(r.dt3, start));
        }
        QCOMPARE(r.dt3.State(), DataSetState::Insert);
        QCOMPARE(r.s(r.dt3, "depid"), QStringLiteral("2"));
        QCOMPARE(r.s(r.dt3, "catid"), QStringLiteral("3"));
        QVERIFY(!r.dt3.Modified());
        QVERIFY(r.dt3.FieldByName("fileid")->IsNull());
        r.dt3.Post();  // stored with only its link columns
        // The highest fileid is the row just posted. Its fileno was never written, so it is stored
        // as NULL.
        const auto rows =
            r.db.rows("SELECT depid, catid, fileno FROM file ORDER BY fileid DESC LIMIT 1");
        QCOMPARE(rows.first().at(0).toInt(), 2);
        QCOMPARE(rows.first().at(1).toInt(), 3);
        QVERIFY(rows.first().at(2).isNull());
        QVERIFY(!r.dt3.FieldByName("fileid")->IsNull());  // the key is known after the post
    }

    // Under 資訊部, a new category still takes depid 3 from dt1's row. dt2 holds no row, though, so a
    // new document under it gets NULL for both depid and catid.
    void newRowUnderAMasterWithoutRowHasEmptyLinks() {
        Register r;
        r.openAll();
        r.dt1.Last();
        r.dt2.Insert();
        QVERIFY(r.dt2.FieldByName("depid")->IsNull() == false);  // the department exists
        QCOMPARE(r.s(r.dt2, "depid"), QStringLiteral("3"));
        r.dt2.Cancel();
        QVERIFY(r.dt3.IsEmpty());
        r.dt3.Insert();  // the category cursor holds no row
        QVERIFY(r.dt3.FieldByName("depid")->IsNull());
        QVERIFY(r.dt3.FieldByName("catid")->IsNull());
    }

    // Only dt1 and dt2 are opened. After Append and Post, dt1's auto key is filled with a value
    // above the three seeded ones, and a category inserted next takes that key as its depid and
    // shows under the new department.
    void detailUnderANewMasterRowThatGetsItsKey() {
        // A category added under a department added in the same window.
        Register r;
        r.dt1.Open();
        r.dt2.Open();
        r.dt1.Append();
        r.dt1.FieldByName("depname")->setAsString("新部門");
        QVERIFY(r.dt2.IsEmpty());
        r.dt1.Post();
        const int depid = r.dt1.FieldByName("depid")->AsInteger();
        QVERIFY(depid > 3);
        r.dt2.Insert();
        r.dt2.FieldByName("catname")->setAsString("新類別");
        r.dt2.Post();
        QCOMPARE(r.db.value("SELECT depid FROM cat WHERE catname = '新類別'").toInt(), depid);
        QCOMPARE(r.names(r.dt2, "catname"), QStringList({"新類別"}));
    }

    // Insert puts the new row at the current position and moves the others down, and insertedRow
    // gives that position. Cancel takes it out again and returns to 人事部. Append puts the row at
    // the end, and since dt1 has no index, the row is still last and current after Post.
    void insertPlacesTheRowAndCancelReturns() {
        Register r;
        r.openAll();
        r.dt1.Next();
        r.dt1.Insert();
        QCOMPARE(r.dt1.RecNo(), 1);
        QCOMPARE(r.dt1.insertedRow(), 1);
        QCOMPARE(r.dt1.RecordCount(), 4);
        QCOMPARE(r.names(r.dt1, "depname"), QStringList({"總務部", "", "人事部", "資訊部"}));
        r.dt1.Cancel();
        QCOMPARE(r.dt1.RecordCount(), 3);
        QCOMPARE(r.s(r.dt1, "depname"), QStringLiteral("人事部"));
        r.dt1.Append();
        QCOMPARE(r.dt1.RecNo(), 3);
        r.dt1.FieldByName("depname")->setAsString("最後");
        r.dt1.Post();
        QCOMPARE(r.names(r.dt1, "depname").last(), QStringLiteral("最後"));
        QCOMPARE(r.s(r.dt1, "depname"), QStringLiteral("最後"));
    }

    // After deleting row start, the cursor stands on the row that followed, or on the new last row
    // when the last one was deleted, and AfterDelete already sees that row: 人事部, 資訊部 and 人事部 in
    // the three rows.
    void deletePositions_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("current");
        QTest::newRow("first") << 0 << QStringList({"人事部", "資訊部"}) << "人事部";
        QTest::newRow("middle") << 1 << QStringList({"總務部", "資訊部"}) << "資訊部";
        QTest::newRow("last") << 2 << QStringList({"總務部", "人事部"}) << "人事部";
    }
    void deletePositions() {
        QFETCH(int, start);
        QFETCH(QStringList, left);
        QFETCH(QString, current);
        Register r;
        // Departments that nothing names any more (a named one is not deleted).
        r.db.exec("DELETE FROM file");
        r.db.exec("DELETE FROM cat WHERE depid <> 99");
        r.dt1.Open();
        r.dt1.MoveBy(start);
        int calls = 0;
        QString seen;
        r.dt1.AfterDelete = [&](TableCursor* c) {
            ++calls;
            seen = c->FieldByName("depname")->AsString();
        };
        r.dt1.Delete();
        QCOMPARE(calls, 1);
        QCOMPARE(seen, current);
        QCOMPARE(r.names(r.dt1, "depname"), left);
        QCOMPARE(r.db.count("dep"), 2);
        QCOMPARE(r.db.count("cat"), 1);  // nothing else goes with it
    }

    // Under 人事部, dt3 holds p1 alone. Deleting it leaves the cursor empty, at both ends, with RecNo
    // -1.
    void deleteTheOnlyRow() {
        Register r;
        r.openAll();
        r.dt1.Next();
        r.dt3.Delete();
        QVERIFY(r.dt3.IsEmpty());
        QVERIFY(r.dt3.Bof() && r.dt3.Eof());
        QCOMPARE(r.dt3.RecNo(), -1);
    }

    // Delete during Insert throws away the unposted row instead of deleting anything stored: the
    // state returns to Browse, file keeps its 5 rows and 公文 its 2.
    void deleteInInsertStateDropsTheNewRow() {
        Register r;
        r.openAll();
        r.dt3.Insert();
        r.dt3.FieldByName("fileno")->setAsString("new");
        r.dt3.Delete();
        QCOMPARE(r.dt3.State(), DataSetState::Browse);
        QCOMPARE(r.db.count("file"), 5);
        QCOMPARE(r.dt3.RecordCount(), 2);
    }

    // depname is declared 50 wide. A stored 60-character value reads back whole, while a write of
    // 61 characters is cut to 50 at once and stored that way by Post.
    void textWidthCutOnWriteWholeOnRead() {
        Register r;
        const QString sixty = QString(60, QChar(0x6587));  // 文 × 60
        // A server keeps to its declared widths: a register may hold wider columns than the
        // cursors declare.
        if (r.db.backend() == test::Backend::Postgres)
            r.db.exec("ALTER TABLE dep ALTER COLUMN depname TYPE varchar(100)");
        r.db.exec("UPDATE dep SET depname = ? WHERE depid = 2", {sixty});
        r.openAll();
        r.dt1.Next();
        QCOMPARE(r.s(r.dt1, "depname"), sixty);
        r.dt1.Edit();
        r.dt1.FieldByName("depname")->setAsString(sixty + "x");
        QCOMPARE(r.s(r.dt1, "depname"), sixty.left(50));
        r.dt1.Post();
        QCOMPARE(r.db.value("SELECT depname FROM dep WHERE depid = 2").toString(), sixty.left(50));
    }

    // Disabling nests. After two DisableControls, the first EnableControls tells nothing, and the
    // second, which brings the count to zero, sends one "changed" however many moves, closes and
    // opens happened meanwhile. A further EnableControls at zero sends nothing.
    void disableControlsTellsOnceOnEnable() {
        Register r;
        r.openAll();
        r.dt3.DisableControls();
        r.dt3.DisableControls();
        r.dt3.Next();
        r.dt3.Close();
        r.dt3.Open();
        r.dt3.EnableControls();
        QVERIFY(r.link3.events.isEmpty());
        r.dt3.EnableControls();
        QCOMPARE(r.link3.events, QStringList({"changed"}));
        r.dt3.EnableControls();  // at zero: nothing
        QCOMPARE(r.link3.events.size(), 1);
    }

    // dt3 was opened while disabled, so its open told nothing. Enabling then tells "active" among
    // its events.
    void enableAfterOpeningWhileDisabledTellsActive() {
        Register r;
        r.dt1.Open();
        r.dt2.Open();
        r.dt3.DisableControls();
        r.dt3.Open();
        QVERIFY(r.link3.events.isEmpty());
        r.dt3.EnableControls();
        QVERIFY(r.link3.events.contains("active"));
    }

    // Edit tells only "state". A field write then tells "record fileno" and marks the row
    // modified.
    void fieldWritesTellControls() {
        Register r;
        r.openAll();
        r.dt3.Edit();
        QCOMPARE(r.link3.events, QStringList({"state"}));
        r.dt3.FieldByName("fileno")->setAsString("z");
        QCOMPARE(r.link3.events.last(), QStringLiteral("record fileno"));
        QVERIFY(r.dt3.Modified());
    }

    // Every move, the start of an edit or insert, delete, refresh and locate fail on a closed dt3
    // with the closed-dataset message, and dt3 stays Inactive. The other rows run on an open
    // cursor, and the state after the failure is Browse, or Edit for the key write.
    void failures_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("stateAfter");
        const int inactive = int(DataSetState::Inactive), browse = int(DataSetState::Browse);
        const QString closed = "dt3: Cannot perform this operation on a closed dataset";
        for (const char* op : {"first", "prior", "next", "last", "edit", "insert", "append",
                               "delete", "refresh", "locate"})
            QTest::newRow(op) << QString(op) << closed << inactive;
        QTest::newRow("post in browse") << "post"
                                        << "dt3: Dataset not in edit or insert mode" << browse;
        QTest::newRow("write in browse") << "write"
                                         << "dt3: Dataset not in edit or insert mode" << browse;
        QTest::newRow("delete on empty")
            << "delete empty"
            << "dt3: Cannot perform this operation on an empty dataset" << browse;
        QTest::newRow("write a key")
            << "write key"
            << "Field 'fileid' cannot be modified" << int(DataSetState::Edit);
        QTest::newRow("unknown field") << "field"
                                       << "dt3: Field 'nosuch' not found" << browse;
    }
    void failures() {
        QFETCH(QString, what);
        QFETCH(QString, message);
        QFETCH(int, stateAfter);
        Register r;
        r.dt1.Open();
        r.dt2.Open();
        TableCursor& c = r.dt3;
        // The cursor is opened only for rows that expect it to be open after the failure. An
        // Inactive row leaves it closed.
        if (stateAfter != int(DataSetState::Inactive)) c.Open();
        // Moving dt1 to 資訊部 empties dt3 before the delete.
        if (what == "delete empty") {
            r.dt1.Last();
        }
        if (what == "write key") c.Edit();
        // The cases below compare the result with "<no error>" when nothing failed, so messageOf
        // gives a message either way.
        const QString got = messageOf([&] {
            if (what.startsWith("delete"))
                c.Delete();
            else if (what == "locate")
                c.Locate("fileid", "1");
            else if (what == "write")
                c.FieldByName("fileno")->setAsString("x");
            else if (what == "write key")
                c.FieldByName("fileid")->setAsString("7");
            else if (what == "field")
                c.FieldByName("nosuch");
            else
                QVERIFY2(runOperation(c, what), qPrintable(what));
        });
        // The message names the cursor, except for field-level failures such as the key write,
        // which name the field alone.
        QCOMPARE(got, message);
        QCOMPARE(int(c.State()), stateAfter);
    }

    // Open compares each declared field with the table. A missing column fails naming the label
    // when one is given, and the column otherwise. A field of another kind fails naming the
    // expected and actual kinds. Either way the cursor stays closed.
    void openChecksDeclaredFields_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing, labelled") << "depcode" << int(ColumnKind::Text) << "代碼"
                                           << "dt1: Field '代碼' not found";
        QTest::newRow("missing, no label") << "depcode" << int(ColumnKind::Text) << ""
                                           << "dt1: Field 'depcode' not found";
        QTest::newRow("integer where text is")
            << "depname" << int(ColumnKind::Integer) << ""
            << "dt1: Type mismatch for field 'depname', expecting: Integer actual: WideString";
        QTest::newRow("memo where text is")
            << "depname" << int(ColumnKind::Memo) << "部門"
            << "dt1: Type mismatch for field '部門', expecting: Memo actual: WideString";
    }
    void openChecksDeclaredFields() {
        QFETCH(QString, column);
        QFETCH(int, kind);
        QFETCH(QString, label);
        QFETCH(QString, message);
        test::TestDb db;
        TableCursor dt1;
        dt1.setObjectName("dt1");
        dt1.setConnection(db.connection());
        // Declared unlike the table: a column it lacks, or of another kind.
        dt1.setTableName("dep");
        // depid is declared as the schema declares it, so only the second field differs from the
        // table.
        dt1.addField(schema::dep().column("depid"));
        dt1.addField(column, ColumnKind(kind), 50, label);
        QCOMPARE(messageOf([&] { dt1.Open(); }), message);
        QVERIFY(!dt1.Active());
    }

    // A declared width narrower than the column is not checked, and Open succeeds.
    void widthIsNotChecked() {
        test::TestDb db;
        TableCursor dt4;
        dt4.setConnection(db.connection());
        // Narrower than the column.
        dt4.setTableName("filetype");
        dt4.addField("exename", ColumnKind::Text, 50);
        dt4.Open();
        QVERIFY(dt4.Active());
    }

    // A missing table fails with a message that names the table but does not begin with the
    // cursor's name, unlike the field checks above.
    void missingTableFailsWithoutPrefix() {
        test::TestDb db;
        db.exec("DROP TABLE filetype");
        TableCursor dt4;
        dt4.setObjectName("dt4");
        dt4.setConnection(db.connection());
        dt4.setTableName("filetype");
        const QString message = messageOf([&] { dt4.Open(); });
        QVERIFY(!message.startsWith("dt4: "));
        QVERIFY(message.contains("filetype"));
    }

    // dep refuses updates and inserts. A refused Post leaves Edit in place with the typed value
    // and no AfterPost. A Next, which would settle the edit, fails the same way and does not move.
    // A refused insert keeps the appended row in the cursor (4 rows) in Insert.
    void refusedPostKeepsTheEdit() {
        Register r;
        r.db.refuse("dep", "UPDATE", "refused");
        r.db.refuse("dep", "INSERT", "refused");
        r.dt1.Open();
        bool afterPost = false;
        r.dt1.AfterPost = [&](TableCursor*) { afterPost = true; };
        r.dt1.Edit();
        r.dt1.FieldByName("depname")->setAsString("renamed");
        QCOMPARE(messageOf([&] { r.dt1.Post(); }), QStringLiteral("refused"));
        QCOMPARE(r.dt1.State(), DataSetState::Edit);
        QCOMPARE(r.s(r.dt1, "depname"), QStringLiteral("renamed"));
        QVERIFY(!afterPost);
        QCOMPARE(messageOf([&] { r.dt1.Next(); }),
                 QStringLiteral("refused"));  // settling refused too
        QCOMPARE(r.dt1.RecNo(), 0);
        r.dt1.Cancel();
        r.dt1.Append();
        r.dt1.FieldByName("depname")->setAsString("new");
        QCOMPARE(messageOf([&] { r.dt1.Post(); }), QStringLiteral("refused"));
        QCOMPARE(r.dt1.State(), DataSetState::Insert);
        QCOMPARE(r.dt1.RecordCount(), 4);
    }

    // What one engine would cut or store differently from the other is refused on both, with
    // a message naming the field; what both hold goes through and reads back the same.
    void textAndDatesBothEnginesHold_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("says");  // empty: stored
        // A NUL in text and a date outside years 1 to 9999 are refused when the field is written,
        // with a message naming the field or the range. The two limits themselves are accepted and
        // stored.
        QTest::newRow("NUL in a text") << "filename" << QVariant(QStringLiteral("a\u0000b"))
                                       << "Text for field 'filename' holds a NUL character";
        QTest::newRow("NUL in a memo") << "filememo" << QVariant(QStringLiteral("\u0000"))
                                       << "Text for field 'filememo' holds a NUL character";
        QTest::newRow("year 10000") << "createday" << QVariant(QDateTime(QDate(10000, 1, 1), {}))
                                    << "lies outside 0001-01-01 to 9999-12-31";
        QTest::newRow("before year 1") << "createday" << QVariant(QDateTime(QDate(-1, 6, 1), {}))
                                       << "lies outside 0001-01-01 to 9999-12-31";
        QTest::newRow("last day of 9999")
            << "createday" << QVariant(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59))) << "";
        QTest::newRow("first day of year 1")
            << "createday" << QVariant(QDateTime(QDate(1, 1, 1), QTime(0, 0))) << "";
    }
    void textAndDatesBothEnginesHold() {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, says);
        test::TestDb db;
        db.exec("INSERT INTO file (fileno, filename) VALUES ('A-1', 'a1')");
        // Gives a new cursor on each call, so an accepted value can be read back through a cursor
        // that did not hold the edit. Without depid and catid it has no master, and its only row
        // is the one inserted above.
        const auto cursor = [&db] {
            auto c = std::make_unique<TableCursor>();
            c->setObjectName("dt3");
            c->setConnection(db.connection());
            c->setTableName("file");
            c->addField("fileid", ColumnKind::AutoKey);
            c->addField("filename", ColumnKind::Text, 100);
            c->addField("filememo", ColumnKind::Memo);
            c->addField("createday", ColumnKind::DateTime);
            return c;
        };
        auto dt3 = cursor();
        dt3->Open();
        dt3->Edit();
        const QString message = messageOf([&] { dt3->FieldByName(field)->setValue(value); });
        // A refused write leaves nothing to post. After Cancel, the stored filename is unchanged.
        if (!says.isEmpty()) {
            QVERIFY2(message.contains(says), qPrintable(message));
            dt3->Cancel();
            QCOMPARE(db.value("SELECT filename FROM file").toString(), QStringLiteral("a1"));
            // Any other writer is refused the NUL by the engine itself.
            if (value.typeId() == QMetaType::QString)
                QVERIFY(messageOf([&] {
                            db.connection()->engine().insert("dep", {"depname"}, {value});
                        }).contains(QStringLiteral("NUL")));
            return;
        }
        // An accepted date is posted and compared, read back through the second cursor, as a
        // QDateTime.
        QCOMPARE(message, QStringLiteral("<no error>"));
        dt3->Post();
        auto again = cursor();
        again->Open();
        QCOMPARE(again->FieldByName(field)->Value().toDateTime(), value.toDateTime());
    }

    // dep refuses deletes. Delete drops the pending edit even though the delete itself is refused:
    // the cursor is back in Browse, keeps its 3 rows, and shows the stored name again.
    void refusedDeleteKeepsTheRow() {
        Register r;
        r.db.refuse("dep", "DELETE", "kept");
        r.dt1.Open();
        r.dt1.Last();  // 資訊部: nothing names it
        r.dt1.Edit();
        r.dt1.FieldByName("depname")->setAsString("changed");
        QCOMPARE(messageOf([&] { r.dt1.Delete(); }), QStringLiteral("kept"));
        QCOMPARE(r.dt1.State(), DataSetState::Browse);
        QCOMPARE(r.dt1.RecordCount(), 3);
        QCOMPARE(r.s(r.dt1, "depname"), QStringLiteral("資訊部"));  // the change went
    }

    void readOnlyFileCannotBeModified() {
        test::TestDb db;
        db.exec("INSERT INTO dep (depname) VALUES ('x')");
        // The engine is chosen by the backend of this run, so the only answer that differs is
        // canWrite's. The cursor opened on db.connection() is then expected to report CanModify
        // false.
        if (db.backend() == test::Backend::Postgres)
            dm1->con1()->setEngineForTesting(std::make_unique<ReadOnlyEngine<PgEngine>>());
        else
            dm1->con1()->setEngineForTesting(std::make_unique<ReadOnlyEngine<SqliteEngine>>());
        TableCursor dt1;
        dt1.setObjectName("dt1");
        dt1.setConnection(db.connection());
        dt1.declareTable(schema::dep());
        dt1.Open();
        QVERIFY(!dt1.CanModify());
        // Each of the four calls that would change a row fails with the read-only message and
        // leaves the cursor in Browse. The member-pointer loop runs them one after another on the
        // same cursor.
        for (auto op : {&TableCursor::Edit, &TableCursor::Insert, &TableCursor::Append,
                        &TableCursor::Delete}) {
            QCOMPARE(messageOf([&] { (dt1.*op)(); }),
                     QStringLiteral("dt1: Cannot modify a read-only dataset"));
            QCOMPARE(dt1.State(), DataSetState::Browse);
        }
    }

    // Refresh reads the rows again and keeps the position: the department renamed behind the
    // cursor's back shows its new name at RecNo 1.
    void refreshReadsTheHeldRowsAgain() {
        Register r;
        r.openAll();
        r.dt1.Next();
        r.db.exec("UPDATE dep SET depname = '人資部' WHERE depid = 2");
        r.db.exec("INSERT INTO dep (depname) VALUES ('later')");
        r.dt1.Refresh();
        QCOMPARE(r.s(r.dt1, "depname"), QStringLiteral("人資部"));
        QCOMPARE(r.dt1.RecNo(), 1);
    }

    // Cancel in Browse changes nothing and tells the link nothing.
    void cancelOutsideEditDoesNothing() {
        Register r;
        r.openAll();
        r.link3.events.clear();
        r.dt3.Cancel();
        QVERIFY(r.link3.events.isEmpty());
    }

    // Close discards a pending edit without posting it and without calling AfterPost, so the
    // stored name stays a1.
    void closeDropsTheChangeWithoutNotification() {
        Register r;
        r.openAll();
        bool afterPost = false;
        r.dt3.AfterPost = [&](TableCursor*) { afterPost = true; };
        r.dt3.Edit();
        r.dt3.FieldByName("filename")->setAsString("lost");
        r.dt3.Close();
        QVERIFY(!afterPost);
        QCOMPARE(r.db.value("SELECT filename FROM file WHERE fileid = 1").toString(),
                 QStringLiteral("a1"));
    }

    // The inner scope ends the cursors and ds1 before the checks. The master is destroyed first
    // while both cursors hold pending edits, and the database afterwards holds the names of
    // before, so neither edit was stored.
    void destroyingDropsPendingRowsEverywhere() {
        test::TestDb db;
        db.exec("INSERT INTO dep (depname) VALUES ('d')");
        db.exec("INSERT INTO cat (depid, catname) VALUES (1, 'c')");
        {
            auto dt1 = std::make_unique<TableCursor>();
            auto dt2 = std::make_unique<TableCursor>();
            DataSource ds1;
            dt1->setConnection(db.connection());
            dt1->declareTable(schema::dep());
            dt2->setConnection(db.connection());
            dt2->declareTable(schema::cat());
            dt2->setIndexFieldNames("depid");
            dt2->setMasterFields("depid");
            dt2->setMasterSource(&ds1);
            ds1.setDataSet(dt1.get());
            dt1->Open();
            dt2->Open();
            dt1->Edit();
            dt1->FieldByName("depname")->setAsString("lost too");
            dt2->Edit();
            dt2->FieldByName("catname")->setAsString("lost");
            dt1.reset();  // the master goes first: its detail must not post on the way
            dt2.reset();
        }
        QCOMPARE(db.value("SELECT depname FROM dep").toString(), QStringLiteral("d"));
        QCOMPARE(db.value("SELECT catname FROM cat").toString(), QStringLiteral("c"));
    }

    // A post handler that closes and reopens its own cursor and moves the master, as the
    // document window's tree rebuild does, while the move that caused the post is under way.
    void afterPostMayReopenTheCursorAndMoveTheMaster() {
        Register r;
        r.openAll();
        int rebuilds = 0;
        // The handler reopens dt3 with controls disabled and walks every department, category and
        // document, leaving dt1 at its end. Below it is called from inside a move of dt1, from
        // dt3's own Next, and from a direct Post.
        r.dt3.AfterPost = [&](TableCursor* c) {
            ++rebuilds;
            c->DisableControls();
            c->Close();
            c->Open();
            r.dt1.First();
            while (!r.dt1.Eof()) {
                r.dt2.First();
                while (!r.dt2.Eof()) {
                    c->First();
                    while (!c->Eof()) c->Next();
                    r.dt2.Next();
                }
                r.dt1.Next();
            }
            c->EnableControls();
        };
        r.dt3.Edit();
        r.dt3.FieldByName("filename")->setAsString("via locate");
        // Locate on dt1 settles dt3's edit first, and the handler runs once. Although the handler
        // left dt1 at its end, Locate still ends on 人事部, and dt3 follows it and shows p1.
        QVERIFY(r.dt1.Locate("depid", "2", LocateOption::CaseInsensitive));
        QCOMPARE(rebuilds, 1);
        QCOMPARE(r.db.value("SELECT filename FROM file WHERE fileid = 1").toString(),
                 QStringLiteral("via locate"));
        QCOMPARE(r.s(r.dt1, "depname"), QStringLiteral("人事部"));
        QCOMPARE(r.names(r.dt3, "filename"), QStringList({"p1"}));

        // A move of the cursor itself carries on from where the handler left it.
        r.dt1.First();
        // dt1.First takes dt3 back to 公文, so document 1 is edited again. Next settles it and runs
        // the handler, and dt3 ends open and in Browse.
        r.dt3.Edit();
        r.dt3.FieldByName("filename")->setAsString("via next");
        r.dt3.Next();
        QCOMPARE(rebuilds, 2);
        QCOMPARE(r.dt3.State(), DataSetState::Browse);
        QVERIFY(r.dt3.Active());

        // Post straight from the caller, and a settle from Insert.
        r.dt1.First();
        // A direct Post runs the handler a third time and also ends in Browse.
        r.dt3.Edit();
        r.dt3.FieldByName("filename")->setAsString("posted");
        r.dt3.Post();
        QCOMPARE(rebuilds, 3);
        QCOMPARE(r.dt3.State(), DataSetState::Browse);
    }

    // When the handler closes the cursor, the Next that caused the post fails with DbError, though
    // the post itself is stored. A closed detail is then left closed by its master's moves.
    void handlerClosingTheCursorStopsTheMove() {
        Register r;
        r.openAll();
        r.dt3.AfterPost = [&](TableCursor* c) { c->Close(); };
        r.dt3.Edit();
        r.dt3.FieldByName("filename")->setAsString("then closed");
        QVERIFY_THROWS_EXCEPTION(DbError, r.dt3.Next());
        QVERIFY(!r.dt3.Active());
        QCOMPARE(r.db.value("SELECT filename FROM file WHERE fileid = 1").toString(),
                 QStringLiteral("then closed"));
        r.dt1.Next();  // a closed detail is left alone
        QVERIFY(!r.dt3.Active());
    }

    // The reads that make no QVariant give what AsString and AsInteger give, from the stored
    // row and from the edit buffer alike.
    // The rows a cursor shows follow its index: NULL first, equal keys in the order read. Keys
    // of a narrow range and of a wide one take different ways to that order.
    void indexOrder_data() {
        // The keys fill depid and catid of new file rows, and the expected order names the rows by
        // fileid, which the inserts give as 1, 2, 3 and so on.
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("keys");  // (depid, catid) of rows 1, 2, ... in the order read
        QTest::addColumn<QStringList>("order");
        // Traced: (1,1) is row 3, (1,3) rows 2 and 5 in the order read, (2,1) rows 1 and 4, giving
        // 3, 2, 5, 1, 4.
        QTest::newRow("narrow, equal keys keep their order")
            << "depid;catid"
            << "(2, 1), (1, 3), (1, 1), (2, 1), (1, 3)" << QStringList{"3", "2", "5", "1", "4"};
        QTest::newRow("in order already") << "depid;catid"
                                          << "(1, 1), (1, 2), (2, 1)" << QStringList{"1", "2", "3"};
        // (NULL,NULL) row 4 comes before (NULL,1) row 5 and (NULL,2) row 2, then (1,NULL) row 3,
        // then (1,1) row 1: NULL sorts first in each column.
        QTest::newRow("NULL first") << "depid;catid"
                                    << "(1, 1), (NULL, 2), (1, NULL), (NULL, NULL), (NULL, 1)"
                                    << QStringList{"4", "5", "2", "3", "1"};
        QTest::newRow("negative") << "depid;catid"
                                  << "(0, 5), (-3, 9), (-3, -9), (0, -1)"
                                  << QStringList{"3", "2", "4", "1"};
        // Traced: -2000000000 is row 2; depid 5 with catid -2000000000 gives rows 4 and 6 in the
        // order read, then 5 with 2000000000 is row 3; 2000000000 with 0 is row 5 and with 1 is
        // row 1.
        QTest::newRow("wide range")
            << "depid;catid"
            << "(2000000000, 1), (-2000000000, 7), (5, 2000000000), (5, -2000000000), "
               "(2000000000, 0), (5, -2000000000)"
            << QStringList{"2", "4", "6", "3", "5", "1"};
        QTest::newRow("NULL to the largest integer")
            << "depid;catid"
            << "(9223372036854775807, 1), (NULL, 1), (-5, 2)" << QStringList{"2", "3", "1"};
        // Only catid orders: the NULL of row 4 comes first, then catid 1 (rows 2 and 5), then
        // catid 2 (rows 1 and 3); depid plays no part.
        QTest::newRow("one column, equal keys keep their order")
            << "catid"
            << "(9, 2), (1, 1), (8, 2), (7, NULL), (6, 1)" << QStringList{"4", "2", "5", "1", "3"};
    }
    void indexOrder() {
        QFETCH(QString, index);
        QFETCH(QString, keys);
        test::TestDb db;
        // The largest 64-bit value does not fit a PostgreSQL integer column, so that row runs on
        // SQLite alone.
        if (keys.contains("9223372036854775807") && db.backend() == test::Backend::Postgres)
            QSKIP("SQLite only: a PostgreSQL integer column holds 32 bits");
        // The tuples go into one multi-row INSERT. Columns not given stay NULL, and fileid numbers
        // the rows in the order given.
        db.exec(QStringLiteral("INSERT INTO file (depid, catid) VALUES %1").arg(keys));
        TableCursor dt3;
        dt3.setConnection(db.connection());
        dt3.declareTable(schema::file());
        dt3.setIndexFieldNames(index);
        dt3.Open();
        QStringList order;
        // The order shown is read by stepping from First to Eof and taking fileid as text.
        for (dt3.First(); !dt3.Eof(); dt3.Next()) order << dt3.FieldByName("fileid")->AsString();
        QTEST(order, "order");
    }

    void readsWithoutVariant_data() {
        // The literal is put into file 3 before opening. For the edit and insert rows, the field
        // is then set to 42 and filename to new text, and the reads are expected to see those
        // values, not the stored ones.
        QTest::addColumn<QString>("filetypeid");  // SQL literal stored in file 3's filetypeid
        QTest::addColumn<QString>("how");         // browse, edit or insert
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("typeText");
        QTest::addColumn<QString>("name");
        QTest::newRow("stored integer") << "7"
                                        << "browse" << qint64(7) << "7"
                                        << "b1";
        // A stored NULL reads as 0 from the number reads and as empty text.
        QTest::newRow("stored null") << "NULL"
                                     << "browse" << qint64(0) << ""
                                     << "b1";
        // 5000000000 does not fit an int. AsInt64 keeps it, and AsInteger is expected to equal
        // int(number), the same conversion applied to the 64-bit value.
        QTest::newRow("wider than int") << "5000000000"
                                        << "browse" << qint64(5000000000) << "5000000000"
                                        << "b1";
        QTest::newRow("edit buffer") << "7"
                                     << "edit" << qint64(42) << "42"
                                     << "改過 b1";
        QTest::newRow("row being inserted") << "7"
                                            << "insert" << qint64(42) << "42"
                                            << "改過 b1";
    }
    void readsWithoutVariant() {
        QFETCH(QString, filetypeid);
        QFETCH(QString, how);
        QFETCH(qint64, number);
        QFETCH(QString, typeText);
        QFETCH(QString, name);
        Register r;
        if (number > INT_MAX && r.db.backend() == test::Backend::Postgres)
            QSKIP("SQLite only: a PostgreSQL integer column holds 32 bits");
        r.db.exec(
            QStringLiteral("UPDATE file SET filetypeid = %1 WHERE fileid = 3").arg(filetypeid));
        r.openAll();
        r.dt2.Next();  // 財產: file 3 alone
        Field* type = r.dt3.FieldByName("filetypeid");
        Field* filename = r.dt3.FieldByName("filename");
        if (how != "browse") {
            QVERIFY(runOperation(r.dt3, how));
            filename->setAsString(QStringLiteral("改過 b1"));
            type->setAsInteger(42);
            // currentCell answers false once the row is being edited or inserted, and true in
            // Browse. Either way, the direct UTF-8 read must give the same text as AsString.
            QVERIFY(!r.dt3.currentCell(type));
        } else {
            QVERIFY(r.dt3.currentCell(type));
        }
        QCOMPARE(type->AsInt64(), number);
        QCOMPARE(type->AsInteger(), int(number));
        QCOMPARE(QString::fromUtf8(r.dt3.fieldUtf8(type)), typeText);
        QCOMPARE(QString::fromUtf8(r.dt3.fieldUtf8(type)), type->AsString());
        QCOMPARE(QString::fromUtf8(r.dt3.fieldUtf8(filename)), name);
        QCOMPARE(QString::fromUtf8(r.dt3.fieldUtf8(filename)), filename->AsString());
    }

    // The direct reads follow the current row through moves and a Post. With no current row, or
    // with the cursor closed, they give empty text and 0 without failing.
    void readsWithoutVariantFollowTheCursor() {
        Register r;
        r.openAll();
        Field* fileid = r.dt3.FieldByName("fileid");
        Field* filename = r.dt3.FieldByName("filename");
        QStringList names;
        QList<qint64> ids;
        for (r.dt3.First(); !r.dt3.Eof(); r.dt3.Next()) {
            names << QString::fromUtf8(r.dt3.fieldUtf8(filename));
            ids << fileid->AsInt64();
        }
        QCOMPARE(names, QStringList({"a1", "a2"}));
        QCOMPARE(ids, QList<qint64>({1, 2}));

        // A posted change is read back from the stored row; the other rows keep theirs.
        r.dt3.First();
        r.dt3.Edit();
        filename->setAsString(QStringLiteral("文件一"));
        r.dt3.Post();
        QVERIFY(r.dt3.currentCell(filename));
        QCOMPARE(QString::fromUtf8(r.dt3.fieldUtf8(filename)), QStringLiteral("文件一"));
        r.dt3.Next();
        QCOMPARE(QString::fromUtf8(r.dt3.fieldUtf8(filename)), QStringLiteral("a2"));
        QCOMPARE(fileid->AsInt64(), 2);

        // No current row: nothing, and no failure.
        r.dt2.Last();
        r.dt2.Next();
        r.dt1.Last();  // 資訊部 has no categories, so no documents
        QCOMPARE(r.dt3.RecNo(), -1);
        QVERIFY(!r.dt3.currentCell(filename));
        QVERIFY(r.dt3.fieldUtf8(filename).isEmpty());
        QCOMPARE(fileid->AsInt64(), 0);
        r.dt3.Close();
        QVERIFY(r.dt3.fieldUtf8(filename).isEmpty());
        QCOMPARE(fileid->AsInt64(), 0);
    }

    // SQLite stores text in an integer column. AsInt64 fails with a message quoting the value,
    // while fieldUtf8 returns the stored text unchanged.
    void readsWithoutVariantRefuseWhatIsNoNumber() {
        Register r;
        if (r.db.backend() == test::Backend::Postgres)
            QSKIP("SQLite only: PostgreSQL keeps nothing but numbers in an integer column");
        r.db.exec("UPDATE file SET filetypeid = 'abc' WHERE fileid = 1");
        r.openAll();
        Field* type = r.dt3.FieldByName("filetypeid");
        QCOMPARE(messageOf([&] { type->AsInt64(); }),
                 QStringLiteral("'abc' is not a valid integer value"));
        QCOMPARE(QString::fromUtf8(r.dt3.fieldUtf8(type)), QStringLiteral("abc"));
    }

    // Each operation names the row it touched; whatever changes more rows replaces them all.
    void rowEvents_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("events");
        // A single-row operation sends a pair, the "?" form first, with the row's position. A post
        // that keeps the row in place sends only "changed". Refresh, close and re-enabling replace
        // all rows with one reset pair.
        const QStringList resets = {"reset?", "reset"};
        // Next moves to row 1 and Insert puts the new row there. Append uses position 3, one past
        // the three departments.
        QTest::newRow("insert") << "next insert" << QStringList({"insert? 1", "inserted 1"});
        QTest::newRow("append") << "append" << QStringList({"insert? 3", "inserted 3"});
        QTest::newRow("cancel an insert")
            << "next insert cancel"
            << QStringList({"insert? 1", "inserted 1", "remove? 1", "removed 1"});
        QTest::newRow("post an insert in place")
            << "append write post" << QStringList({"insert? 3", "inserted 3", "changed 3"});
        // dt1 has no index, so posting a changed depname keeps the row at 1, and only "changed 1"
        // is sent.
        QTest::newRow("post an edit in place")
            << "next edit write post" << QStringList({"changed 1"});
        // Cancelling a written edit sends "changed" for row 2, the row that goes back to its
        // stored values.
        QTest::newRow("cancel an edit") << "last edit write cancel" << QStringList({"changed 2"});
        QTest::newRow("delete") << "next delete" << QStringList({"remove? 1", "removed 1"});
        QTest::newRow("delete the last row")
            << "last delete" << QStringList({"remove? 2", "removed 2"});
        QTest::newRow("refresh") << "refresh" << resets;
        QTest::newRow("close") << "close" << resets;
        // The Next made while disabled tells nothing, and enabling sends only the reset pair.
        QTest::newRow("enable controls") << "disable next enable" << resets;
    }
    void rowEvents() {
        QFETCH(QString, steps);
        Register r;
        // 人事部 deletable: nothing names it.
        r.db.exec("DELETE FROM file WHERE depid = 2");
        r.db.exec("DELETE FROM cat WHERE depid = 2");
        r.openAll();
        RowEventLink rows;
        // The link is attached after openAll, so the events of opening are never recorded.
        rows.setDataSource(&r.ds1);
        for (const QString& step : steps.split(' ')) {
            if (step == "refresh") rows.events.clear();  // the moves before are no row events
            if (step == "write")
                r.dt1.FieldByName("depname")->setAsString("新");
            else
                QVERIFY2(runOperation(r.dt1, step), qPrintable(step));
        }
        QTEST(rows.events, "events");
    }

    // A master move replaces the detail's rows, whatever their number before and after.
    void masterMoveReplacesDetailRows() {
        // Whether the detail goes from two rows to one or from one to none, it receives one reset
        // pair and no row events.
        Register r;
        r.openAll();
        RowEventLink rows;
        rows.setDataSource(&r.ds2);
        r.dt1.Next();  // 2 categories to 1
        QCOMPARE(rows.events, QStringList({"reset?", "reset"}));
        rows.events.clear();
        r.dt1.Next();  // 1 to none
        QCOMPARE(rows.events, QStringList({"reset?", "reset"}));
    }

    // A post that sorts the row elsewhere is told as new rows, and leaves it without Bof
    // and Eof; one that keeps its place keeps them.
    void postThatMovesTheRow_data() {
        // dt1 is indexed by depname over b, a, d, c, so it shows a, b, c, d. First edits a and
        // Last edits d. c2 sorts after c, so the row goes to 2 with neither Bof nor Eof and a
        // reset is sent. 0 sorts before a, so the row goes to 0 without Bof. a0 and z keep their
        // places and send "changed".
        QTest::addColumn<QString>("from");  // first or last
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("recNo");
        QTest::addColumn<bool>("bof");
        QTest::addColumn<bool>("eof");
        QTest::addColumn<QStringList>("events");
        const QStringList resets = {"reset?", "reset"};
        QTest::newRow("first sorts third of four") << "first"
                                                   << "c2" << 2 << false << false << resets;
        QTest::newRow("first stays first")
            << "first"
            << "a0" << 0 << true << false << QStringList({"changed 0"});
        QTest::newRow("last sorts first") << "last"
                                          << "0" << 0 << false << false << resets;
        QTest::newRow("last stays last") << "last"
                                         << "z" << 3 << false << true << QStringList({"changed 3"});
    }
    void postThatMovesTheRow() {
        QFETCH(QString, from);
        QFETCH(QString, name);
        test::TestDb db;
        db.exec("INSERT INTO dep (depname) VALUES ('b'), ('a'), ('d'), ('c')");
        TableCursor dt1;
        dt1.setObjectName("dt1");
        dt1.setConnection(db.connection());
        dt1.declareTable(schema::dep());
        dt1.setIndexFieldNames("depname");
        DataSource ds1;
        ds1.setDataSet(&dt1);
        RowEventLink rows;
        rows.setDataSource(&ds1);
        dt1.Open();
        if (from == "first")
            dt1.First();
        else
            dt1.Last();
        dt1.Edit();
        dt1.FieldByName("depname")->setAsString(name);
        rows.events.clear();
        dt1.Post();
        QTEST(dt1.RecNo(), "recNo");
        QCOMPARE(dt1.FieldByName("depname")->AsString(), name);
        QTEST(dt1.Bof(), "bof");
        QTEST(dt1.Eof(), "eof");
        QTEST(rows.events, "events");
        // Prior and Next move on from the new place unless it is an end.
        const int at = dt1.RecNo();
        dt1.Prior();
        QCOMPARE(dt1.RecNo(), std::max(at - 1, 0));
    }

    // Widths count characters: a character outside the Basic Multilingual Plane (two UTF-16
    // units) counts once, and a cut never splits one.
    void textWidthCountsCharacters_data() {
        // Each emoji is two UTF-16 units but one character. fileno is 50 wide and filename 100. So
        // 49 a and two emoji, 51 characters, keep 49 a and one emoji, and 51 emoji into 50 keep 50
        // whole emoji, not 25.
        const QString smile = QString::fromUcs4(U"\U0001F600");
        const QString a = QStringLiteral("a");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("kept");
        QTest::newRow("49 a and an emoji into 50")
            << "fileno" << a.repeated(49) + smile << a.repeated(49) + smile;
        QTest::newRow("48 a and two emoji into 50")
            << "fileno" << a.repeated(48) + smile + smile << a.repeated(48) + smile + smile;
        QTest::newRow("49 a and two emoji into 50")
            << "fileno" << a.repeated(49) + smile + smile << a.repeated(49) + smile;
        QTest::newRow("49 emoji into 50") << "fileno" << smile.repeated(49) << smile.repeated(49);
        QTest::newRow("50 emoji into 50") << "fileno" << smile.repeated(50) << smile.repeated(50);
        QTest::newRow("51 emoji into 50") << "fileno" << smile.repeated(51) << smile.repeated(50);
        QTest::newRow("51 emoji into 100")
            << "filename" << smile.repeated(51) << smile.repeated(51);
        QTest::newRow("101 emoji into 100")
            << "filename" << smile.repeated(101) << smile.repeated(100);
    }
    // The cut is seen at once through AsString, and Post stores the same text.
    void textWidthCountsCharacters() {
        QFETCH(QString, column);
        QFETCH(QString, written);
        QFETCH(QString, kept);
        Register r;
        r.openAll();
        r.dt3.Edit();
        r.dt3.FieldByName(column)->setAsString(written);
        QCOMPARE(r.dt3.FieldByName(column)->AsString(), kept);
        r.dt3.Post();
        QCOMPARE(r.db.value(QStringLiteral("SELECT %1 FROM file WHERE fileid = 1").arg(column))
                     .toString(),
                 kept);
    }

    // The state and read-only checks come before the text is converted.
    void writeChecksStateBeforeConverting_data() {
        // "abc" is no integer. In Browse the state failure comes first, and on the key the
        // read-only failure comes first, so only a write to an integer field in Edit reaches the
        // conversion. In every row nothing is modified and the state is unchanged.
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("message");
        QTest::newRow("read-only key in browse")
            << "fileid" << false << "Field 'fileid' cannot be modified";
        QTest::newRow("read-only key in edit")
            << "fileid" << true << "Field 'fileid' cannot be modified";
        QTest::newRow("integer in browse")
            << "filetypeid" << false << "dt3: Dataset not in edit or insert mode";
        QTest::newRow("integer in edit")
            << "filetypeid" << true << "'abc' is not a valid integer value for field 'filetypeid'";
    }
    void writeChecksStateBeforeConverting() {
        QFETCH(QString, field);
        QFETCH(bool, editing);
        Register r;
        r.openAll();
        if (editing) r.dt3.Edit();
        QTEST(messageOf([&] { r.dt3.FieldByName(field)->setAsString("abc"); }), "message");
        QCOMPARE(r.dt3.State(), editing ? DataSetState::Edit : DataSetState::Browse);
        QVERIFY(!r.dt3.Modified());
    }

    // ---- two people, one row: a change stored meanwhile is never overwritten unseen ----

    // Two editors of document 1: two windows of one program (one connection) or two
    // desktops (two connections).
    void conflictingEditIsRefusedThenPostsAfterRefresh_data() {
        // The second cursor shares the first one's connection, or has its own connection to the
        // same database.
        QTest::addColumn<bool>("twoConnections");
        QTest::newRow("two windows") << false;
        QTest::newRow("two desktops") << true;
    }
    void conflictingEditIsRefusedThenPostsAfterRefresh() {
        QFETCH(bool, twoConnections);
        test::TestDb db;
        db.exec("INSERT INTO file (depid, catid, fileno, filename) VALUES (1, 1, 'A-1', 'a1')");
        // Set up from the same connection string in both rows, but only used when twoConnections
        // is true.
        Connection other;
        other.setConnectionString(db.connectionString());
        auto first = documents(db, "dt3");
        auto second = documents(db, "dt3");
        if (twoConnections) second->setConnection(&other);
        first->Open();
        second->Open();
        bool afterPost = false;
        second->AfterPost = [&](TableCursor*) { afterPost = true; };

        // Both cursors read filename a1 before either posts. first then stores its name and memo.
        first->Edit();
        second->Edit();
        first->FieldByName("filename")->setAsString("first's name");
        first->FieldByName("filememo")->setAsString("first's memo");
        second->FieldByName("filename")->setAsString("second's name");
        first->Post();
        // The second post finds the stored filename no longer a1, the value it read, so it is
        // refused with the row-not-located message. The edit and the typed text stay.
        QCOMPARE(messageOf([&] { second->Post(); }),
                 QStringLiteral("Row cannot be located for updating. Some values may have been "
                                "changed since it was last read."));
        QCOMPARE(second->State(), DataSetState::Edit);
        QCOMPARE(second->FieldByName("filename")->AsString(), QStringLiteral("second's name"));
        QVERIFY(!afterPost);
        QCOMPARE(db.value("SELECT filename FROM file WHERE fileid = 1").toString(),
                 QStringLiteral("first's name"));
        // Settling meets the same refusal: the edit is not lost by a move either.
        QVERIFY(messageOf([&] { second->Next(); }).startsWith("Row cannot be located"));
        QCOMPARE(second->State(), DataSetState::Edit);

        // Refresh brings in what the other stored and keeps what this one typed.
        second->Refresh();
        QCOMPARE(second->State(), DataSetState::Edit);
        QCOMPARE(second->FieldByName("filename")->AsString(), QStringLiteral("second's name"));
        QCOMPARE(second->FieldByName("filememo")->AsString(), QStringLiteral("first's memo"));
        // After Refresh the post succeeds. The memo that first stored is still there, because this
        // cursor wrote only the filename.
        second->Post();
        QVERIFY(afterPost);
        QCOMPARE(second->State(), DataSetState::Browse);
        const auto row = db.rows("SELECT filename, filememo FROM file WHERE fileid = 1").first();
        QCOMPARE(row.at(0).toString(), QStringLiteral("second's name"));
        QCOMPARE(row.at(1).toString(), QStringLiteral("first's memo"));  // not lost either
        QCOMPARE(db.count("file"), 1);
    }

    // Changes to different columns of one row both go in; a column that was empty when read
    // is matched as empty (NULL), and no longer matches once someone filled it.
    void changesToOtherColumnsBothSucceed() {
        // first changes fileno, and second fills filememo, which was NULL when read; both posts
        // succeed because each is matched on its own columns. third also read filememo as NULL,
        // but second has filled it since, so third is refused.
        test::TestDb db;
        db.exec("INSERT INTO file (depid, catid, fileno, filename) VALUES (1, 1, 'A-1', 'a1')");
        Connection other;
        other.setConnectionString(db.connectionString());
        auto first = documents(db, "dt3");
        auto second = documents(db, "dt3");
        auto third = documents(db, "dt3");
        second->setConnection(&other);
        first->Open();
        second->Open();
        third->Open();
        first->Edit();
        first->FieldByName("fileno")->setAsString("A-1 new");
        second->Edit();
        second->FieldByName("filememo")->setAsString("memo");  // NULL when read
        third->Edit();
        third->FieldByName("filememo")->setAsString("another memo");  // NULL when read, too
        first->Post();
        second->Post();
        QVERIFY(messageOf([&] { third->Post(); }).startsWith("Row cannot be located"));
        const auto row =
            db.rows("SELECT fileno, filename, filememo FROM file WHERE fileid = 1").first();
        QCOMPARE(row.at(0).toString(), QStringLiteral("A-1 new"));
        QCOMPARE(row.at(1).toString(), QStringLiteral("a1"));
        QCOMPARE(row.at(2).toString(), QStringLiteral("memo"));
    }

    // A row deleted after it was read refuses the Post and is not created again. After Cancel,
    // deleting the row that is already gone succeeds without failing and takes it out of the
    // cursor.
    void editOfARowDeletedMeanwhileIsRefused() {
        test::TestDb db;
        db.exec("INSERT INTO file (depid, catid, fileno, filename) VALUES (1, 1, 'A-1', 'a1')");
        auto c = documents(db, "dt3");
        c->Open();
        c->Edit();
        c->FieldByName("filename")->setAsString("too late");
        db.exec("DELETE FROM file");
        QVERIFY(messageOf([&] { c->Post(); }).startsWith("Row cannot be located"));
        QCOMPARE(c->State(), DataSetState::Edit);
        QCOMPARE(db.count("file"), 0);  // nothing comes back to life
        c->Cancel();
        c->Delete();  // gone already: no failure, and the row leaves the cursor
        QVERIFY(c->IsEmpty());
    }

    // other deletes document 1 through its own cursor on the same connection. dt3, still on that
    // row, deletes it without failing, calls AfterDelete once, and drops it; file then holds 4
    // rows.
    void deleteOfARowAlreadyGoneSucceeds() {
        Register r;
        r.openAll();
        TableCursor other;
        other.setConnection(r.db.connection());
        other.declareTable(schema::file());
        other.Open();
        other.Delete();  // document 1, which dt3 stands on
        int afterDelete = 0;
        r.dt3.AfterDelete = [&](TableCursor*) { ++afterDelete; };
        r.dt3.Delete();
        QCOMPARE(afterDelete, 1);
        QCOMPARE(r.names(r.dt3, "filename"), QStringList({"a2"}));
        QCOMPARE(r.db.count("file"), 4);
    }

    // ---- a conflict is the user's to resolve (two desktops: two connections) ----

    // Both changed the name: the user is asked about the name alone and chooses; the memo that
    // only the other one changed comes in without a question. Keeping the edit changes nothing.
    void conflictIsTheUsersToResolve_data() {
        // "mine" stores second's name and "theirs" keeps first's. With a default ConflictAnswer,
        // for "keep", the post fails as in the earlier case and the edit stays.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("stored");
        QTest::newRow("mine") << "mine"
                              << "second's name";
        QTest::newRow("theirs") << "theirs"
                                << "first's name";
        QTest::newRow("keep editing") << "keep"
                                      << "first's name";
    }
    void conflictIsTheUsersToResolve() {
        QFETCH(QString, answer);
        QFETCH(QString, stored);
        test::TestDb db;
        db.exec("INSERT INTO file (depid, catid, fileno, filename) VALUES (1, 1, 'A-1', 'a1')");
        Connection other;
        other.setConnectionString(db.connectionString());
        auto first = documents(db, "dt3");
        auto second = documents(db, "dt3");
        second->setConnection(&other);
        first->Open();
        second->Open();
        QList<PostConflict> asked;
        // The resolver is installed by a free function and stays in place after this case, which
        // is why the scope guard below sets it back to empty.
        setConflictResolver([&](const PostConflict& conflict, const TableCursor& cursor) {
            asked << conflict;
            // QCOMPARE returns from the function it is in when it fails. The inner lambda returns
            // void, so that return stays inside it and fits the resolver's ConflictAnswer result.
            [&] { QCOMPARE(&cursor, second.get()); }();
            // For "keep", the default ConflictAnswer is returned unchanged.
            ConflictAnswer a;
            if (answer != "keep") {
                a.kind = ConflictAnswer::Kind::Post;
                a.choices = {answer == "mine" ? PostConflict::Choice::Mine
                                              : PostConflict::Choice::Theirs};
            }
            return a;
        });
        const auto restore = qScopeGuard([] { setConflictResolver({}); });

        first->Edit();
        first->FieldByName("filename")->setAsString("first's name");
        first->FieldByName("filememo")->setAsString("first's memo");
        first->Post();
        second->Edit();
        second->FieldByName("filename")->setAsString("second's name");
        const QString message = messageOf([&] { second->Post(); });

        // Only filename is asked about: filememo was changed by first alone, so it is taken
        // without a question. The column gives the value read (a1), the value stored now (first's
        // name) and this cursor's value (second's name).
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().columns().size(), 1);
        const PostConflict::Column column = asked.first().columns().first();
        QCOMPARE(column.label, QStringLiteral("檔案名稱"));
        QCOMPARE(column.read.toString(), QStringLiteral("a1"));
        QCOMPARE(column.stored.toString(), QStringLiteral("first's name"));
        QCOMPARE(column.mine.toString(), QStringLiteral("second's name"));
        QCOMPARE(db.value("SELECT filename FROM file WHERE fileid = 1").toString(), stored);
        QCOMPARE(db.value("SELECT filememo FROM file WHERE fileid = 1").toString(),
                 QStringLiteral("first's memo"));
        // Keeping the edit leaves the stored row as first wrote it, and the post fails with the
        // row-not-located message.
        if (answer == "keep") {
            QVERIFY(message.startsWith("Row cannot be located"));
            QCOMPARE(second->State(), DataSetState::Edit);
            QCOMPARE(second->FieldByName("filename")->AsString(), QStringLiteral("second's name"));
            return;
        }
        // After a chosen answer the post completes, and the cursor shows the chosen name and
        // first's memo.
        QCOMPARE(message, QStringLiteral("<no error>"));
        QCOMPARE(second->State(), DataSetState::Browse);
        QCOMPARE(second->FieldByName("filename")->AsString(), stored);
        QCOMPARE(second->FieldByName("filememo")->AsString(), QStringLiteral("first's memo"));
    }

    // The other one changes the row again while this user chooses: the question comes again,
    // with what is stored now.
    void aRowChangedAgainWhileAskingAsksAgain() {
        test::TestDb db;
        db.exec("INSERT INTO file (depid, catid, fileno, filename) VALUES (1, 1, 'A-1', 'a1')");
        Connection other;
        other.setConnectionString(db.connectionString());
        auto c = documents(db, "dt3");
        c->setConnection(&other);
        c->Open();
        QStringList storedWhenAsked;
        // On the first question the resolver changes the row again. The post that follows then
        // meets "third" where the question showed "second", and the test expects a second question
        // before "mine" is stored.
        setConflictResolver([&](const PostConflict& conflict, const TableCursor&) {
            storedWhenAsked << conflict.columns().value(0).stored.toString();
            if (storedWhenAsked.size() == 1)
                db.exec("UPDATE file SET filename = 'third' WHERE fileid = 1");
            ConflictAnswer a;
            a.kind = ConflictAnswer::Kind::Post;
            a.choices = {PostConflict::Choice::Mine};
            return a;
        });
        const auto restore = qScopeGuard([] { setConflictResolver({}); });
        c->Edit();
        c->FieldByName("filename")->setAsString("mine");
        // The change lands after Edit, so the post finds "second" where it read a1.
        db.exec("UPDATE file SET filename = 'second' WHERE fileid = 1");
        c->Post();
        QCOMPARE(storedWhenAsked, QStringList({"second", "third"}));
        QCOMPARE(db.value("SELECT filename FROM file WHERE fileid = 1").toString(),
                 QStringLiteral("mine"));
        QCOMPARE(c->State(), DataSetState::Browse);
    }

    // Changes to other columns merge without a question also where one would be asked.
    void changesToOtherColumnsAskNothing() {
        // The resolver counts calls. Only filename changed here and only filememo elsewhere, so
        // the post merges both without calling it.
        test::TestDb db;
        db.exec("INSERT INTO file (depid, catid, fileno, filename) VALUES (1, 1, 'A-1', 'a1')");
        int asked = 0;
        setConflictResolver([&](const PostConflict&, const TableCursor&) {
            ++asked;
            return ConflictAnswer();
        });
        const auto restore = qScopeGuard([] { setConflictResolver({}); });
        auto c = documents(db, "dt3");
        c->Open();
        c->Edit();
        c->FieldByName("filename")->setAsString("mine");
        db.exec("UPDATE file SET filememo = 'theirs' WHERE fileid = 1");
        c->Post();
        QCOMPARE(asked, 0);
        const auto row = db.rows("SELECT filename, filememo FROM file WHERE fileid = 1").first();
        QCOMPARE(row.at(0).toString(), QStringLiteral("mine"));
        QCOMPARE(row.at(1).toString(), QStringLiteral("theirs"));
    }

    // A row deleted by the other one: stored again as a new row with the same values, or the
    // change dropped (the row leaves the cursor), or the edit kept as it is.
    void aRowDeletedElsewhereIsTheUsersToo_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("store as new") << "new";
        QTest::newRow("drop") << "drop";
        QTest::newRow("keep editing") << "keep";
    }
    void aRowDeletedElsewhereIsTheUsersToo() {
        QFETCH(QString, answer);
        test::TestDb db;
        db.exec("INSERT INTO dep (depname) VALUES ('總務部')");
        db.exec("INSERT INTO cat (depid, catname) VALUES (1, '公文')");
        db.exec(
            "INSERT INTO file (depid, catid, fileno, filename, filememo) VALUES (1, 1, 'A-1', "
            "'a1', 'memo')");
        Connection other;
        other.setConnectionString(db.connectionString());
        auto c = documents(db, "dt3");
        c->setConnection(&other);
        c->Open();
        int asked = 0;
        setConflictResolver([&](const PostConflict& conflict, const TableCursor&) {
            ++asked;
            [&] { QVERIFY(conflict.deleted()); }();
            ConflictAnswer a;
            // "keep" leaves the default kind, which keeps the edit.
            if (answer == "new") a.kind = ConflictAnswer::Kind::StoreAsNew;
            if (answer == "drop") a.kind = ConflictAnswer::Kind::Drop;
            return a;
        });
        const auto restore = qScopeGuard([] { setConflictResolver({}); });
        c->Edit();
        c->FieldByName("filename")->setAsString("mine");
        db.exec("DELETE FROM file");
        const QString message = messageOf([&] { c->Post(); });
        QCOMPARE(asked, 1);
        if (answer == "new") {
            QCOMPARE(message, QStringLiteral("<no error>"));
            QCOMPARE(c->State(), DataSetState::Browse);
            // StoreAsNew inserts a new row with a new fileid above the deleted 1. fileno and the
            // memo are the values read, filename is the edited one, and the cursor takes the new
            // key and holds that one row.
            const auto rows = db.rows("SELECT fileid, fileno, filename, filememo FROM file");
            QCOMPARE(rows.size(), 1);
            QVERIFY(rows.first().at(0).toInt() > 1);
            QCOMPARE(rows.first().at(1).toString(), QStringLiteral("A-1"));
            QCOMPARE(rows.first().at(2).toString(), QStringLiteral("mine"));
            QCOMPARE(rows.first().at(3).toString(), QStringLiteral("memo"));
            QCOMPARE(c->FieldByName("fileid")->AsInteger(), rows.first().at(0).toInt());
            QCOMPARE(c->RecordCount(), 1);
        } else if (answer == "drop") {
            // Drop fails with its own message, returns the cursor to Browse, and leaves it empty.
            // The database stays empty too.
            QCOMPARE(message, QStringLiteral("這筆資料已被別人刪除，您的修改已放棄。"));
            QCOMPARE(c->State(), DataSetState::Browse);
            QVERIFY(c->IsEmpty());
            QCOMPARE(db.count("file"), 0);
        } else {
            // Keeping the edit fails with the row-not-located message and leaves Edit with "mine",
            // and nothing is stored.
            QVERIFY(message.startsWith("Row cannot be located"));
            QCOMPARE(c->State(), DataSetState::Edit);
            QCOMPARE(c->FieldByName("filename")->AsString(), QStringLiteral("mine"));
            QCOMPARE(db.count("file"), 0);
        }
    }

    // ---- no row made unreachable ----

    // A row that others name is not deleted; the refusal says how many name it. A row that
    // nothing names is deleted as before.
    void deleteOfARowOthersNameIsRefused_data() {
        // Department 1 is named by 2 categories and 3 files, category 1 by 3 files, and type 1 by
        // 2 files. Department 3 is named only by file X-1, whose category 7 does not exist.
        // Department 2, category 2 and type 2 are named by nothing.
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("message");
        QTest::newRow("department with categories and documents")
            << "dep" << 1 << QStringLiteral("無法刪除這個部門：它還有 2 個文件類別、3 份文件。");
        QTest::newRow("category with documents")
            << "cat" << 1 << QStringLiteral("無法刪除這個文件類別：它還有 3 份文件。");
        QTest::newRow("type in use")
            << "filetype" << 1 << QStringLiteral("無法刪除這個檔案類型：還有 2 份文件使用它。");
        QTest::newRow("department named by a document alone")
            << "dep" << 3 << QStringLiteral("無法刪除這個部門：它還有 1 份文件。");
        QTest::newRow("department without rows") << "dep" << 2 << QString();
        QTest::newRow("category without documents") << "cat" << 2 << QString();
        QTest::newRow("type nobody uses") << "filetype" << 2 << QString();
    }
    void deleteOfARowOthersNameIsRefused() {
        QFETCH(QString, table);
        QFETCH(int, key);
        QFETCH(QString, message);
        test::TestDb db;
        db.exec("INSERT INTO dep (depname) VALUES ('總務部'), ('人事部'), ('資訊部')");
        db.exec("INSERT INTO cat (depid, catname) VALUES (1, '公文'), (1, '財產')");
        db.exec("INSERT INTO filetype (filetypename) VALUES ('文書'), ('試算表')");
        db.exec(
            "INSERT INTO file (depid, catid, fileno, filetypeid) VALUES (1, 1, 'A-1', 1), "
            "(1, 1, 'A-2', 1), (1, 1, 'B-1', NULL), (3, 7, 'X-1', NULL)");
        // The key column depends on the table. Only the key is declared, which is enough to locate
        // the row and delete it.
        const QString keyName = table == "dep" ? "depid" : table == "cat" ? "catid" : "filetypeid";
        TableCursor c;
        c.setObjectName("dt1");
        c.setConnection(db.connection());
        c.setTableName(table);
        c.addField(keyName, ColumnKind::AutoKey);
        c.Open();
        QVERIFY(c.Locate(keyName, key));
        const int before = db.count(table);
        // A refused delete keeps the row, the count and the position on the located key. An
        // allowed delete removes exactly one row from both the table and the cursor. In no row is
        // a document deleted with it.
        QCOMPARE(messageOf([&] { c.Delete(); }), message.isEmpty() ? "<no error>" : message);
        QCOMPARE(c.State(), DataSetState::Browse);
        QCOMPARE(db.count(table), message.isEmpty() ? before - 1 : before);
        QCOMPARE(c.RecordCount(), db.count(table));
        if (!message.isEmpty()) QCOMPARE(c.FieldByName(keyName)->AsInteger(), key);
        QCOMPARE(db.count("file"), 4);
    }

    // A post that names a department, category or type that is not there is refused and keeps
    // the row as typed; a change that names none of them is stored, also in a row that names a
    // missing one already.
    void postsThatNameAMissingRowAreRefused_data() {
        // Each row starts a new row or edits the only one, writes the listed columns, and posts.
        // An empty message means the post is expected to be stored.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("writes");  // column=value, "" for empty
        QTest::addColumn<QString>("message");
        const QString fileMissing = QStringLiteral("文件必須屬於一個部門與文件類別，無法存檔。");
        QTest::newRow("new document without a category")
            << "file"
            << "append" << QStringList{"depid=1", "fileno=N"} << fileMissing;
        QTest::newRow("new document without a department")
            << "file"
            << "append" << QStringList{"catid=1", "fileno=N"} << fileMissing;
        QTest::newRow("new category without a department")
            << "cat"
            << "append" << QStringList{"catname=新"}
            << QStringLiteral("文件類別必須屬於一個部門，無法存檔。");
        QTest::newRow("new document in a category deleted elsewhere")
            << "file"
            << "append" << QStringList{"depid=1", "catid=2", "fileno=N"}
            << QStringLiteral("這份文件的文件類別已不存在（可能剛被刪除），無法存檔。");
        QTest::newRow("new document in a department deleted elsewhere")
            << "file"
            << "append" << QStringList{"depid=2", "catid=1", "fileno=N"}
            << QStringLiteral("這份文件的部門已不存在（可能剛被刪除），無法存檔。");
        QTest::newRow("new category in a department deleted elsewhere")
            << "cat"
            << "append" << QStringList{"depid=2", "catname=新"}
            << QStringLiteral("這個文件類別的部門已不存在（可能剛被刪除），無法存檔。");
        QTest::newRow("document given a type deleted elsewhere")
            << "file"
            << "edit" << QStringList{"filetypeid=2"}
            << QStringLiteral("這份文件的文件類型已不存在（可能剛被刪除），無法存檔。");
        QTest::newRow("new document with everything there")
            << "file"
            << "append" << QStringList{"depid=1", "catid=1", "filetypeid=1", "fileno=N"}
            << QString();
        QTest::newRow("new document without a type")
            << "file"
            << "append" << QStringList{"depid=1", "catid=1", "fileno=N"} << QString();
        // The stored document already names the missing category 9. A change that names no
        // department, category or type is still stored.
        QTest::newRow("document of a missing category renamed")
            << "file"
            << "edit" << QStringList{"fileno=renamed"} << QString();
    }
    void postsThatNameAMissingRowAreRefused() {
        QFETCH(QString, table);
        QFETCH(QString, start);
        QFETCH(QStringList, writes);
        QFETCH(QString, message);
        test::TestDb db;
        db.exec("INSERT INTO dep (depname) VALUES ('總務部'), ('人事部')");
        db.exec("INSERT INTO cat (depid, catname) VALUES (1, '公文'), (1, '財產')");
        db.exec("INSERT INTO filetype (filetypename) VALUES ('文書'), ('試算表')");
        // Filed under category 9, which is not there (an older register).
        db.exec("INSERT INTO file (depid, catid, fileno, filetypeid) VALUES (1, 9, 'A-1', 1)");
        TableCursor c;
        c.setObjectName("dt1");
        c.setConnection(db.connection());
        c.setTableName(table);
        // Both declarations give the key as AutoKey, so an append gets its key from the post.
        if (table == "file") {
            c.addField("depid", ColumnKind::Integer);
            c.addField("catid", ColumnKind::Integer);
            c.addField("fileid", ColumnKind::AutoKey);
            c.addField("fileno", ColumnKind::Text, 50);
            c.addField("filetypeid", ColumnKind::Integer);
        } else {
            c.addField("catid", ColumnKind::AutoKey);
            c.addField("depid", ColumnKind::Integer);
            c.addField("catname", ColumnKind::Text, 50);
        }
        c.Open();
        // What another window or desktop deleted after this cursor read its rows.
        db.exec("DELETE FROM cat WHERE catid = 2");
        // These deletes come after Open, as another writer's would. The posts below then name
        // department, category or type 2, which this cursor read while they still existed.
        db.exec("DELETE FROM dep WHERE depid = 2");
        db.exec("DELETE FROM filetype WHERE filetypeid = 2");
        const int before = db.count(table);
        // For the file cursor, "edit" stands on its only row, document 1.
        QVERIFY(runOperation(c, start));
        for (const QString& write : writes) {
            const QStringList parts = write.split('=');
            // Each write is split at "=" and set as text, so an integer field converts it.
            // "catname=新" has only one "=", so part 1 is the whole value.
            c.FieldByName(parts.at(0))->setAsString(parts.at(1));
        }
        QCOMPARE(messageOf([&] { c.Post(); }), message.isEmpty() ? "<no error>" : message);
        if (message.isEmpty()) {
            QCOMPARE(c.State(), DataSetState::Browse);
            QCOMPARE(db.count(table), start == "edit" ? before : before + 1);
            return;
        }
        // A refused post keeps the state it began in and the last value written, and stores
        // nothing new. For an edit, the stored type is still 1.
        QCOMPARE(c.State(), start == "edit" ? DataSetState::Edit : DataSetState::Insert);
        const QStringList last = writes.last().split('=');
        QCOMPARE(c.FieldByName(last.at(0))->AsString(), last.at(1));
        QCOMPARE(db.count(table), before);
        if (start == "edit")
            QCOMPARE(db.value("SELECT filetypeid FROM file WHERE fileid = 1").toInt(), 1);
    }

private:
    // A document cursor of its own (no master), as another window would hold.
    static std::unique_ptr<TableCursor> documents(const test::TestDb& db, const char* name) {
        // No master and no index, so each such cursor holds every document row and stands on
        // document 1 right after Open.
        auto c = std::make_unique<TableCursor>();
        c->setObjectName(name);
        c->setConnection(db.connection());
        c->declareTable(schema::file());
        return c;
    }
};

QTEST_GUILESS_MAIN(TestTableCursor)
#include "tst_tablecursor.moc"
