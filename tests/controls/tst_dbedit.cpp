/*
 * Tests for the data-bound edit box and memo, each bound through a data source to a table cursor
 * on a fresh test database. They cover showing the current row, switching the cursor into edit or
 * insert only on input that changes the text, writing the field when the control loses focus,
 * storing only on Post or a move, Esc restoring the field, width limits counted in characters, and
 * failures that keep the focus. init builds the database, two cursors with their sources and a
 * window holding four bound controls and a plain line edit used as a focus target. Failures thrown
 * out of event handlers are collected by the test application object, and cleanup fails the test
 * if any are left unread.
 */
#include <QClipboard>
#include <QVBoxLayout>

#include "controls/dbedit.h"
#include "controls/dbgrid.h"
#include "controls/dbmemo.h"
#include "controlstest.h"

using namespace paper;
using namespace paper::test;

class TestDbEdit : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsFieldAndFollowsMoves();
    void changingKeyStartsEdit_data();
    void changingKeyStartsEdit();
    void emptyTableTypingStartsNewRow();
    void escPutsValueBackAndSelectsIt();
    void leavingWritesWithoutStoring();
    void settlingTakesTypedText();
    void nothingChangesWithoutEdit_data();
    void nothingChangesWithoutEdit();
    void inputWithoutKeyStartsEditToo_data();
    void inputWithoutKeyStartsEditToo();
    void failedWriteKeepsFocus();
    void fieldNameIgnoresCase();
    void widthLimitsTyping();
    void widthCountsCharacters_data();
    void widthCountsCharacters();
    void longStoredValueShownWhole();
    void gridAndBoxShareTheField();

    void memoEnterStartsEdit();
    void memoEscLeaveAndMove();
    void memoEmptyTableAndNoLimit();
    void takePartInRecordCommands();

private:
    void openTypes(const QStringList& names);
    void openFiles();
    QString stored(const char* column, int fileid = 1) const;

    // These are destroyed in a fixed order in cleanup: the window with its controls first, then
    // the sources, the cursors and the database last.
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<TableCursor> m_types;
    std::unique_ptr<TableCursor> m_files;
    std::unique_ptr<DataSource> m_typeSource;
    std::unique_ptr<DataSource> m_fileSource;
    std::unique_ptr<QWidget> m_window;
    // The controls and the plain line edit are children of m_window, which owns and deletes them.
    DbEdit* m_name = nullptr;
    DbEdit* m_exe = nullptr;
    DbEdit* m_fileno = nullptr;
    DbMemo* m_memo = nullptr;
    // Moving focus to this unbound line edit is how the tests make a bound control lose focus and
    // write its field.
    QLineEdit* m_other = nullptr;
};

void TestDbEdit::init() {
    m_db = std::make_unique<TestDb>();
    m_types = makeTypeCursor(*m_db);
    m_files = makeFileCursor(*m_db);
    m_typeSource = sourceOf(*m_types);
    m_fileSource = sourceOf(*m_files);

    m_window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_window.get());
    m_name = new DbEdit(m_window.get());
    m_name->setObjectName(QStringLiteral("DBEdit1"));
    m_name->setDataSource(m_typeSource.get());
    m_name->setDataField(QStringLiteral("filetypename"));
    m_exe = new DbEdit(m_window.get());
    m_exe->setObjectName(QStringLiteral("DBEdit2"));
    m_exe->setDataSource(m_typeSource.get());
    m_exe->setDataField(QStringLiteral("exename"));
    m_fileno = new DbEdit(m_window.get());
    m_fileno->setObjectName(QStringLiteral("ed1"));
    m_fileno->setDataSource(m_fileSource.get());
    // The field is named with a capital letter on purpose; fieldNameIgnoresCase checks it still
    // binds to the lower-case column.
    m_fileno->setDataField(QStringLiteral("Fileno"));
    m_memo = new DbMemo(m_window.get());
    m_memo->setObjectName(QStringLiteral("ed7"));
    m_memo->setDataSource(m_fileSource.get());
    m_memo->setDataField(QStringLiteral("filememo"));
    m_other = new QLineEdit(m_window.get());
    for (QWidget* w : std::initializer_list<QWidget*>{m_name, m_exe, m_fileno, m_memo, m_other})
        layout->addWidget(w);
    QVERIFY(showActive(*m_window));
    // Failures recorded while the window was being built and shown are discarded, so only those
    // the test itself causes are compared in cleanup.
    takeFailures();
}

void TestDbEdit::cleanup() {
    // The window goes first so that no control is still bound to a source or cursor when those are
    // destroyed.
    m_window.reset();
    m_typeSource.reset();
    m_fileSource.reset();
    m_types.reset();
    m_files.reset();
    m_db.reset();
    // Any failure a test caused but did not take with takeFailures makes the test fail here.
    QCOMPARE(takeFailures(), QStringList());
}

void TestDbEdit::openTypes(const QStringList& names) {
    addTypes(*m_db, names);
    // Rows are inserted before Open so the cursor sees them as soon as it opens.
    m_types->Open();
}

void TestDbEdit::openFiles() {
    // Two documents under department 1 and category 1; stored's default fileid of 1 is meant to
    // read the first of them.
    m_db->exec(
        QStringLiteral("INSERT INTO file (depid, catid, fileno, filename, filememo) VALUES "
                       "(1, 1, 'N1', 'first', 'memo one'), (1, 1, 'N2', 'second', 'memo two')"));
    m_files->Open();
}

QString TestDbEdit::stored(const char* column, int fileid) const {
    // Column names come from the test's own text.
    return m_db
        ->value(QStringLiteral("SELECT %1 FROM file WHERE fileid = ?").arg(QLatin1String(column)),
                {fileid})
        .toString();
}

// ------------------------------------------------------------------ edit box

void TestDbEdit::showsFieldAndFollowsMoves() {
    // Traced: a closed cursor shows empty text, Insert shows the blank new row, Cancel returns to
    // row "b", and Close empties the box again.
    QCOMPARE(m_name->text(), QString());
    openTypes({QStringLiteral("a"), QStringLiteral("b")});
    QCOMPARE(m_name->text(), QStringLiteral("a"));
    QCOMPARE(m_exe->text(), QStringLiteral("/usr/bin/a"));
    m_types->Next();
    QCOMPARE(m_name->text(), QStringLiteral("b"));
    m_types->Insert();
    QCOMPARE(m_name->text(), QString());
    m_types->Cancel();
    QCOMPARE(m_name->text(), QStringLiteral("b"));
    m_types->First();
    QCOMPARE(m_name->text(), QStringLiteral("a"));
    m_types->Close();
    QCOMPARE(m_name->text(), QString());
}

void TestDbEdit::changingKeyStartsEdit_data() {
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("state");

    // Each row starts from "abc" with the caret at the end; paste and Shift+Insert insert the
    // clipboard text "zz" set by the test, and cut after selecting all leaves nothing.
    QTest::newRow("typing") << QStringList{"x"} << "abcx"
                            << "edit";
    QTest::newRow("Backspace") << QStringList{"Bksp"} << "ab"
                               << "edit";
    QTest::newRow("Delete") << QStringList{"Home", "Del"} << "bc"
                            << "edit";
    QTest::newRow("paste") << QStringList{"^V"} << "abczz"
                           << "edit";
    QTest::newRow("Shift+Insert") << QStringList{"+Ins"} << "abczz"
                                  << "edit";
    QTest::newRow("cut") << QStringList{"^A", "^X"} << ""
                         << "edit";
    // Moving the caret and selecting change no text, so the cursor stays in browse state.
    QTest::newRow("moving the text cursor is no change")
        << QStringList{"Home", "^A", "Left"} << "abc"
        << "browse";
}

void TestDbEdit::changingKeyStartsEdit() {
    QFETCH(QStringList, keys);
    // The clipboard is filled before any keys are pressed so the paste rows have known content.
    QGuiApplication::clipboard()->setText(QStringLiteral("zz"));
    openTypes({QStringLiteral("abc")});
    m_name->setFocus();
    pressAll(keys, m_name);
    QTEST(m_name->text(), "text");
    // Typed text waits in the box; the field itself still holds "abc".
    QTEST(stateName(m_types->State()), "state");
    // Typed, not written: the field keeps its value until the box is left.
    QCOMPARE(m_types->FieldByName(QStringLiteral("filetypename"))->AsString(),
             QStringLiteral("abc"));
}

void TestDbEdit::emptyTableTypingStartsNewRow() {
    openTypes({});
    m_name->setFocus();
    press(QStringLiteral("q"), m_name);
    QCOMPARE(stateName(m_types->State()), QStringLiteral("insert"));
    QCOMPARE(m_name->text(), QStringLiteral("q"));
    m_other->setFocus();
    QCOMPARE(m_types->FieldByName(QStringLiteral("filetypename"))->AsString(), QStringLiteral("q"));
    // Leaving the box wrote "q" into the new row's field, but nothing is stored until Post, so the
    // table still has no rows.
    QCOMPARE(m_db->count(QStringLiteral("filetype")), 0);
    m_types->Post();
    QCOMPARE(storedTypes(*m_db), QStringList{QStringLiteral("q")});
}

void TestDbEdit::escPutsValueBackAndSelectsIt() {
    openTypes({QStringLiteral("abc")});
    m_name->setFocus();
    press(QStringLiteral("zz"), m_name);
    QCOMPARE(m_name->text(), QStringLiteral("abczz"));
    // Esc restores the field's value, selects all of it and clears the pending flag, while the
    // cursor stays in edit state.
    press(QStringLiteral("Esc"), m_name);
    QCOMPARE(m_name->text(), QStringLiteral("abc"));
    QCOMPARE(m_name->selectedText(), QStringLiteral("abc"));
    QVERIFY(!m_name->isPending());
    // Esc puts the field back; it does not cancel the edit.
    QCOMPARE(stateName(m_types->State()), QStringLiteral("edit"));
    m_other->setFocus();
    m_types->Post();
    QCOMPARE(storedTypes(*m_db), QStringList{QStringLiteral("abc")});

    // After a write, Esc shows the written value, not the stored one.
    m_name->setFocus();
    press(QStringLiteral("1"), m_name);
    m_exe->setFocus();
    // Moving focus to the exe box and back writes "abc1" into the field; the next Esc therefore
    // restores "abc1", not the stored "abc".
    m_name->setFocus();
    press(QStringLiteral("2"), m_name);
    press(QStringLiteral("Esc"), m_name);
    QCOMPARE(m_name->text(), QStringLiteral("abc1"));
}

void TestDbEdit::leavingWritesWithoutStoring() {
    openTypes({QStringLiteral("a"), QStringLiteral("b")});
    m_name->setFocus();
    press(QStringLiteral("x"), m_name);
    m_exe->setFocus();
    QCOMPARE(m_types->FieldByName(QStringLiteral("filetypename"))->AsString(),
             QStringLiteral("ax"));
    QCOMPARE(stateName(m_types->State()), QStringLiteral("edit"));
    // Leaving the box has written "ax" into the field only; the table still holds the original
    // rows.
    QCOMPARE(storedTypes(*m_db), (QStringList{"a", "b"}));
    // Moving stores.
    m_types->Next();
    QCOMPARE(storedTypes(*m_db), (QStringList{"ax", "b"}));
    QCOMPARE(m_name->text(), QStringLiteral("b"));
}

void TestDbEdit::settlingTakesTypedText() {
    openTypes({QStringLiteral("a"), QStringLiteral("b")});
    m_name->setFocus();
    press(QStringLiteral("x"), m_name);
    // The box still has the focus: the move asks it for its text before storing.
    m_types->Next();
    QCOMPARE(storedTypes(*m_db), (QStringList{"ax", "b"}));
    press(QStringLiteral("y"), m_name);
    m_types->Post();
    QCOMPARE(storedTypes(*m_db), (QStringList{"ax", "by"}));
    // Storing through Post or a move does not take focus away from the box.
    QCOMPARE(QApplication::focusWidget(), m_name);
}

void TestDbEdit::nothingChangesWithoutEdit_data() {
    // Four setups in which the box must ignore every key: a closed cursor, a file whose engine
    // refuses writes, a key field and no data source at all.
    QTest::addColumn<QString>("setup");
    QTest::newRow("closed cursor") << "closed";
    QTest::newRow("file cannot be written") << "read-only file";
    QTest::newRow("read-only key field") << "key field";
    QTest::newRow("no data source") << "no source";
}

void TestDbEdit::nothingChangesWithoutEdit() {
    QFETCH(QString, setup);
    if (setup == QLatin1String("read-only file"))
        m_db->module()->con1()->setEngineForTesting(std::make_unique<ReadOnlyEngine>());
    if (setup != QLatin1String("closed")) openTypes({QStringLiteral("abc")});
    if (setup == QLatin1String("key field")) m_name->setDataField(QStringLiteral("FILETYPEID"));
    // Unbinding happens before `before` is read, so the text compared afterwards is whatever the
    // unbound box shows.
    if (setup == QLatin1String("no source")) m_name->setDataSource(nullptr);
    const QString before = m_name->text();
    const QString stateBefore = stateName(m_types->State());
    m_name->setFocus();
    // The keys cover typing, Backspace, select-all and Delete; the text and cursor state must be
    // unchanged, and leaving must record no failure.
    pressAll(
        {QStringLiteral("x"), QStringLiteral("Bksp"), QStringLiteral("^A"), QStringLiteral("Del")},
        m_name);
    QCOMPARE(m_name->text(), before);
    QCOMPARE(stateName(m_types->State()), stateBefore);
    m_other->setFocus();
    QCOMPARE(takeFailures(), QStringList());
}

void TestDbEdit::inputWithoutKeyStartsEditToo_data() {
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("state");
    // Text composed by an input method arrives without a key press.
    QTest::newRow("edit box, open") << true << "abc中"
                                    << "edit";
    QTest::newRow("edit box, closed") << false << ""
                                      << "inactive";
}

void TestDbEdit::inputWithoutKeyStartsEditToo() {
    QFETCH(bool, open);
    if (open) openTypes({QStringLiteral("abc")});
    m_name->setFocus();
    // end(false) puts the caret after the last character without selecting, so the committed text
    // is appended to "abc".
    m_name->end(false);
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("中"));
    QApplication::sendEvent(m_name, &composed);
    QTEST(m_name->text(), "text");
    QTEST(stateName(m_types->State()), "state");
    // Only an open cursor leaves text pending; with a closed cursor the commit is refused and the
    // box stays empty.
    QCOMPARE(m_name->isPending(), open);
    m_other->setFocus();
    if (open)
        QCOMPARE(m_types->FieldByName(QStringLiteral("filetypename"))->AsString(),
                 QStringLiteral("abc中"));
}

void TestDbEdit::failedWriteKeepsFocus() {
    // A box over an integer column: "x" cannot be written into it.
    TableCursor cats;
    cats.setObjectName(QStringLiteral("dt2"));
    cats.setConnection(m_db->connection());
    cats.declareTable(schema::cat());
    m_db->exec(QStringLiteral("INSERT INTO cat (depid, catname) VALUES (7, 'c')"));
    DataSource source;
    source.setDataSet(&cats);
    auto* box = new DbEdit(m_window.get());
    box->setDataSource(&source);
    box->setDataField(QStringLiteral("depid"));
    box->show();
    // The box is bound before Open, so opening the cursor fills it with the stored 7.
    cats.Open();
    QCOMPARE(box->text(), QStringLiteral("7"));

    box->setFocus();
    press(QStringLiteral("x"), box);
    m_other->setFocus();
    // Leaving the box raises exactly one failure, which the application records; the focus stays
    // in the box with its whole text selected, and the cursor stays in edit state.
    const QStringList failures = takeFailures();
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().contains(QLatin1String("not a valid integer")),
             qPrintable(failures.first()));
    QCOMPARE(QApplication::focusWidget(), box);
    QCOMPARE(box->selectedText(), QStringLiteral("7x"));
    QCOMPARE(stateName(cats.State()), QStringLiteral("edit"));

    // A move fails the same way and stays.
    QVERIFY_THROWS_EXCEPTION(std::exception, cats.Next());
    QCOMPARE(box->text(), QStringLiteral("7x"));

    // Esc restores the field's 7, so leaving afterwards succeeds and records no failure.
    press(QStringLiteral("Esc"), box);
    QCOMPARE(box->text(), QStringLiteral("7"));
    m_other->setFocus();
    QCOMPARE(QApplication::focusWidget(), m_other);
    QCOMPARE(takeFailures(), QStringList());
    // The box is deleted here because `source` and `cats` are locals; otherwise the window would
    // keep a box bound to them after they are destroyed.
    delete box;
}

void TestDbEdit::fieldNameIgnoresCase() {
    openFiles();
    QVERIFY(m_fileno->field());
    // The binding was set with "Fileno", yet the field found is named "fileno".
    QCOMPARE(m_fileno->field()->FieldName(), QStringLiteral("fileno"));
    QCOMPARE(m_fileno->text(), QStringLiteral("N1"));
    m_fileno->setFocus();
    press(QStringLiteral("a"), m_fileno);
    m_files->Post();
    QCOMPARE(stored("fileno"), QStringLiteral("N1a"));
}

void TestDbEdit::widthLimitsTyping() {
    openTypes({QString()});
    m_name->setFocus();
    // filetypename is limited to 50 characters, so 60 typed 'w's keep 50.
    press(QString(60, QLatin1Char('w')), m_name);
    QCOMPARE(m_name->text(), QString(50, QLatin1Char('w')));
    m_exe->setFocus();
    // Select-all first, so typing replaces the "/usr/bin/" path; exename was narrowed to 100 in
    // makeTypeCursor, so 120 characters keep 100.
    press(QStringLiteral("^A"), m_exe);
    press(QString(120, QLatin1Char('p')), m_exe);
    QCOMPARE(m_exe->text().size(), 100);
    m_types->Post();
    QCOMPARE(storedTypes(*m_db), QStringList{QString(50, QLatin1Char('w'))});
}

// The shared rows count characters, not UTF-16 units: 49 'a' plus one emoji is 50 characters and
// stays whole, while 51 emoji are cut to 50.
void TestDbEdit::widthCountsCharacters_data() { addCharacterWidthRows(); }

void TestDbEdit::widthCountsCharacters() {
    QFETCH(QString, typed);
    QFETCH(bool, paste);
    openTypes({QString()});
    m_name->setFocus();
    if (paste) {
        QApplication::clipboard()->setText(typed);
        press(QStringLiteral("^V"), m_name);
    } else {
        type(typed, m_name);
    }
    QTEST(m_name->text(), "kept");
    m_other->setFocus();
    m_types->Post();
    // The first stored name must match what the box kept, so the width rule governs what is stored
    // as well as what is shown.
    QTEST(storedTypes(*m_db).value(0), "kept");
}

void TestDbEdit::longStoredValueShownWhole() {
    const QString longName(60, QLatin1Char('L'));
    openTypes({longName});
    // A stored value longer than the 50-character width is shown whole, not cut.
    QCOMPARE(m_name->text(), longName);
    m_name->setFocus();
    press(QStringLiteral("x"), m_name);
    // Traced: typing into the 60-character value is refused; Backspace brings it to 59, and 59 is
    // still above 50, so the next 'x' is refused too.
    QCOMPARE(m_name->text(), longName);
    press(QStringLiteral("Bksp"), m_name);
    QCOMPARE(m_name->text().size(), 59);
    press(QStringLiteral("x"), m_name);
    QCOMPARE(m_name->text().size(), 59);
}

void TestDbEdit::gridAndBoxShareTheField() {
    auto* grid = new DbGrid(m_window.get());
    grid->setDataSource(m_typeSource.get());
    grid->setColumns({DbGridColumn{QStringLiteral("filetypename"), 109}});
    grid->show();
    openTypes({QStringLiteral("a")});
    m_name->setFocus();
    press(QStringLiteral("b"), m_name);
    // Moving focus from the box to the grid writes "ab" into the field, which the grid's first
    // cell then shows.
    grid->setFocus();
    QCOMPARE(grid->gridModel()->index(0, 0).data().toString(), QStringLiteral("ab"));
    press(QStringLiteral("F2"), grid);
    press(QStringLiteral("c"), grid);
    // Editing the cell with F2, "c" and Enter writes the field, and the box follows with "c".
    press(QStringLiteral("Enter"), grid);
    QCOMPARE(m_name->text(), QStringLiteral("c"));
    // The grid is deleted before cleanup destroys the source it is bound to.
    delete grid;
}

// ------------------------------------------------------------------ memo

void TestDbEdit::memoEnterStartsEdit() {
    openFiles();
    QCOMPARE(m_memo->toPlainText(), QStringLiteral("memo one"));
    m_memo->setFocus();
    m_memo->moveCursor(QTextCursor::End);
    // Enter at the end of the memo starts an edit and inserts a line break; the memo does not
    // treat it as a command.
    press(QStringLiteral("Enter"), m_memo);
    QCOMPARE(stateName(m_files->State()), QStringLiteral("edit"));
    press(QStringLiteral("line"), m_memo);
    QCOMPARE(m_memo->toPlainText(), QStringLiteral("memo one\nline"));
    m_files->Post();
    QCOMPARE(stored("filememo"), QStringLiteral("memo one\nline"));
}

void TestDbEdit::memoEscLeaveAndMove() {
    openFiles();
    m_memo->setFocus();
    m_memo->moveCursor(QTextCursor::End);
    press(QStringLiteral("!"), m_memo);
    // Esc restores "memo one" and selects all of it, so the following Backspace clears the whole
    // memo.
    press(QStringLiteral("Esc"), m_memo);
    QCOMPARE(m_memo->toPlainText(), QStringLiteral("memo one"));
    QCOMPARE(m_memo->textCursor().selectedText(), QStringLiteral("memo one"));

    press(QStringLiteral("Bksp"), m_memo);
    QCOMPARE(m_memo->toPlainText(), QString());
    m_other->setFocus();
    QCOMPARE(m_files->FieldByName(QStringLiteral("filememo"))->AsString(), QString());
    // Leaving wrote the empty text into the field only; the table keeps "memo one" until Next
    // stores the row, after which the memo shows the second document.
    QCOMPARE(stored("filememo"), QStringLiteral("memo one"));
    m_files->Next();
    QCOMPARE(stored("filememo"), QString());
    QCOMPARE(m_memo->toPlainText(), QStringLiteral("memo two"));
}

void TestDbEdit::memoEmptyTableAndNoLimit() {
    // The file table is empty, so typing into the memo starts a new row.
    m_files->Open();
    m_memo->setFocus();
    const QString text(300, QLatin1Char('m'));
    // 300 characters are kept whole: the memo has no width limit.
    press(text, m_memo);
    QCOMPARE(stateName(m_files->State()), QStringLiteral("insert"));
    QCOMPARE(m_memo->toPlainText(), text);
    // A new document is filed under a department and a category.
    m_db->exec(QStringLiteral("INSERT INTO dep (depname) VALUES ('總務部')"));
    m_db->exec(QStringLiteral("INSERT INTO cat (depid, catname) VALUES (1, '公文')"));
    m_files->FieldByName(QStringLiteral("depid"))->setAsInteger(1);
    m_files->FieldByName(QStringLiteral("catid"))->setAsInteger(1);
    // The department and category rows are inserted before Post, and the new row points at them
    // through depid and catid.
    m_files->Post();
    QCOMPARE(m_db->value(QStringLiteral("SELECT filememo FROM file")).toString(), text);
    // Tab leaves the memo instead of typing a tab.
    m_memo->setFocus();
    // Tab moves focus out of the memo; the text stays unchanged.
    QTest::keyClick(m_memo, Qt::Key_Tab);
    QVERIFY(!m_memo->hasFocus());
    QCOMPARE(m_memo->toPlainText(), text);
}

void TestDbEdit::takePartInRecordCommands() {
    // Both controls are reachable through the data-bound control interface, and it reports the
    // source each one was bound to in init.
    auto* edit = dynamic_cast<DataBoundControl*>(static_cast<QWidget*>(m_name));
    auto* memo = dynamic_cast<DataBoundControl*>(static_cast<QWidget*>(m_memo));
    QVERIFY(edit && memo);
    QCOMPARE(edit->dataSource(), m_typeSource.get());
    QCOMPARE(memo->dataSource(), m_fileSource.get());
}

CONTROLS_TEST_MAIN(TestDbEdit)
#include "tst_dbedit.moc"
