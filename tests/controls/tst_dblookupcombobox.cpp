/*
 * Tests a lookup combo box that shows, for the current file record, the type name whose key
 * matches the file's filetypeid, and that writes a newly chosen key back into the file cursor.
 * Each test starts from init. It fills four files and three types, binds the box to a file source
 * and a type source, and shows it in a window with both cursors still closed. Tests then open the
 * cursors, move, click, press keys or scroll. They compare the box text, the list cursor's row,
 * the file cursor's state and the value stored in the database.
 */
#include <QAbstractItemView>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "controls/dblookupcombobox.h"
#include "controlstest.h"

using namespace paper;
using namespace paper::test;

class TestDbLookupComboBox : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsNameAndPositionsList();
    void followsDocumentMoves_data();
    void followsDocumentMoves();
    void listOpenedLaterIsPositioned();
    void listInCursorOrderUpToSevenRows();
    void openedListShowsSevenRowsAndScrolls_data();
    void openedListShowsSevenRowsAndScrolls();
    void rowsTallEnoughForTheChineseFace();
    void choiceByKeyboardEditsWithoutStoring();
    void highlightMovesListAndChoiceSetsKey();
    void closingWithoutChoicePutsListBack();
    void noChoiceWhenDocumentCannotChange();
    void locateFailureIsCaught();
    void wheelChangesNothing();
    void takesPartInRecordCommands();

private:
    void openBoth();
    // Reads the committed filetypeid straight from the database, so it reflects only what Post
    // wrote, unlike typeKey, which reads the file cursor's possibly edited field.
    QVariant storedType(int fileid) const {
        return m_db->value(QStringLiteral("SELECT filetypeid FROM file WHERE fileid = ?"),
                           {fileid});
    }
    int typeKey() const { return m_files->FieldByName(QStringLiteral("filetypeid"))->AsInteger(); }

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<TableCursor> m_files;
    std::unique_ptr<TableCursor> m_types;
    std::unique_ptr<DataSource> m_fileSource;
    std::unique_ptr<DataSource> m_typeSource;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window through its parent, so it is destroyed when cleanup resets the window and
    // must not be touched after that.
    DbLookupComboBox* m_box = nullptr;
};

void TestDbLookupComboBox::init() {
    m_db = std::make_unique<TestDb>();
    // The three types take keys 1, 2 and 3 in this order, as later tests read them; file A points
    // at type 2, B at 3, C at none and D at key 99, which has no type row.
    addTypes(*m_db, {QStringLiteral("文書檔"), QStringLiteral("試算表"), QStringLiteral("簡報")});
    m_db->exec(
        QStringLiteral("INSERT INTO file (depid, catid, fileno, filetypeid) VALUES "
                       "(1, 1, 'A', 2), (1, 1, 'B', 3), (1, 1, 'C', NULL), (1, 1, 'D', 99)"));
    m_files = makeFileCursor(*m_db, QStringLiteral("dt3"));
    m_types = makeTypeCursor(*m_db, QStringLiteral("dt4"));
    m_fileSource = sourceOf(*m_files);
    m_typeSource = sourceOf(*m_types);

    m_window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_window.get());
    m_box = new DbLookupComboBox(m_window.get());
    m_box->setObjectName(QStringLiteral("ed4"));
    m_box->setDataSource(m_fileSource.get());
    m_box->setDataField(QStringLiteral("filetypeid"));
    m_box->setListSource(m_typeSource.get());
    m_box->setListField(QStringLiteral("filetypename"));
    m_box->setKeyField(QStringLiteral("filetypeid"));
    layout->addWidget(m_box);
    layout->addWidget(new QLineEdit(m_window.get()));
    QVERIFY(showActive(*m_window));
    // Discards anything recorded during setup, so the check in cleanup only sees what the test
    // itself caused.
    takeFailures();
}

void TestDbLookupComboBox::cleanup() {
    // The window, and with it the box, goes first so the box never holds a pointer to a destroyed
    // source or cursor.
    m_window.reset();
    m_fileSource.reset();
    m_typeSource.reset();
    m_files.reset();
    m_types.reset();
    m_db.reset();
    // Fails the test if any failure was recorded while it ran.
    QCOMPARE(takeFailures(), QStringList());
}

void TestDbLookupComboBox::openBoth() {
    m_files->Open();
    m_types->Open();
}

void TestDbLookupComboBox::showsNameAndPositionsList() {
    QCOMPARE(m_box->currentText(), QString());
    openBoth();
    QCOMPARE(m_box->currentText(), QStringLiteral("試算表"));
    QCOMPARE(m_box->keyValue().toInt(), 2);
    // RecNo counts from 0, so row 1 is the second type, the one with key 2.
    QCOMPARE(m_types->RecNo(), 1);
}

void TestDbLookupComboBox::followsDocumentMoves_data() {
    QTest::addColumn<int>("moves");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("listRow");

    // moves counts Next calls from file A; for example, one move lands on B, whose type 3 sits at
    // list row 2.
    QTest::newRow("type 2") << 0 << "試算表" << 1;
    QTest::newRow("type 3") << 1 << "簡報" << 2;
    // Without a type, or with one that has no row, the box is empty and the list stays.
    QTest::newRow("no type") << 2 << "" << 2;
    QTest::newRow("type without a row") << 3 << "" << 2;
}

void TestDbLookupComboBox::followsDocumentMoves() {
    QFETCH(int, moves);
    openBoth();
    for (int i = 0; i < moves; ++i) m_files->Next();
    QTEST(m_box->currentText(), "text");
    QTEST(m_types->RecNo(), "listRow");
}

void TestDbLookupComboBox::listOpenedLaterIsPositioned() {
    m_files->Open();
    // File B is current while the type cursor is still closed, so there is nothing to look the key
    // up in yet.
    m_files->Next();
    QCOMPARE(m_box->currentText(), QString());
    m_types->Open();
    QCOMPARE(m_types->RecNo(), 2);
    QCOMPARE(m_box->currentText(), QStringLiteral("簡報"));
    // Closing the list source clears every item, not just the shown text.
    m_types->Close();
    QCOMPARE(m_box->currentText(), QString());
    QCOMPARE(m_box->count(), 0);
}

void TestDbLookupComboBox::listInCursorOrderUpToSevenRows() {
    addTypes(*m_db, {"t4", "t5", "t6", "t7", "t8"});
    openBoth();
    // Eight types, but at most seven rows visible at once, and the items keep the cursor's order.
    QCOMPARE(m_box->maxVisibleItems(), 7);
    QCOMPARE(m_box->count(), 8);
    const QStringList expected = {"文書檔", "試算表", "簡報", "t4", "t5", "t6", "t7", "t8"};
    for (int row = 0; row < expected.size(); ++row)
        QCOMPARE(m_box->itemText(row), expected.at(row));
}

void TestDbLookupComboBox::openedListShowsSevenRowsAndScrolls_data() {
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("types");
    QTest::addColumn<int>("rowsShown");
    // Every installed style is tried, because row height and popup framing differ by style; more
    // than seven types still show seven rows, and fewer show all of them.
    for (const QString& style : QStyleFactory::keys()) {
        QTest::addRow("%s, 8 types", qPrintable(style)) << style << 8 << 7;
        QTest::addRow("%s, 12 types", qPrintable(style)) << style << 12 << 7;
        QTest::addRow("%s, 3 types", qPrintable(style)) << style << 3 << 3;
    }
}

// Measured on the opened list: the rows that the user sees whole, and the rest reached by
// scrolling.
void TestDbLookupComboBox::openedListShowsSevenRowsAndScrolls() {
    QFETCH(QString, style);
    QFETCH(int, types);
    QFETCH(int, rowsShown);
    const QString before = QApplication::style()->name();
    QApplication::setStyle(QStyleFactory::create(style));
    // Restores the previous style even when a QCOMPARE below returns early.
    const auto restoreStyle =
        qScopeGuard([&] { QApplication::setStyle(QStyleFactory::create(before)); });
    QStringList names;
    // Names start at t4 because init already added three types, so the count equals types.
    for (int i = 4; i <= types; ++i) names << QStringLiteral("t%1").arg(i);
    addTypes(*m_db, names);
    openBoth();
    QCOMPARE(m_box->count(), types);

    m_box->setFocus();
    QTest::keyClick(m_box, Qt::Key_F4);
    QAbstractItemView* list = m_box->view();
    QTRY_VERIFY(list->isVisible());
    const QRect shown = list->viewport()->rect();
    int whole = 0;
    int partly = 0;
    for (int row = 0; row < types; ++row) {
        const QRect rect = list->visualRect(m_box->model()->index(row, 0));
        // A row the viewport clips counts as partly shown, and any such row fails the test.
        if (shown.contains(rect))
            ++whole;
        else if (shown.intersects(rect))
            ++partly;
    }
    QCOMPARE(whole, rowsShown);
    QCOMPARE(partly, 0);
    // With more rows than fit, the scroll bar must have range and the last row must come fully
    // into view.
    if (types > rowsShown) {
        QVERIFY(list->verticalScrollBar()->maximum() > 0);
        const QModelIndex last = m_box->model()->index(types - 1, 0);
        list->scrollTo(last);
        QVERIFY(shown.contains(list->visualRect(last)));
    }
    QTest::keyClick(list, Qt::Key_Escape);
    QTRY_VERIFY(!list->isVisible());
}

// In the windows' own face, 13 pixels: seven whole rows, each taller than the ink of its
// text by at least a pixel above and below, so that no glyph is cut or touches the next row's.
void TestDbLookupComboBox::rowsTallEnoughForTheChineseFace() {
    QFont font;
    // The second family serves when the first is not installed.
    font.setFamilies({QStringLiteral("細明體"), QStringLiteral("AR PL UMing TW")});
    font.setPixelSize(13);
    m_box->setFont(font);
    QStringList names;
    for (int i = 4; i <= 12; ++i) names << QStringLiteral("類型檔案%1號").arg(i);
    addTypes(*m_db, names);
    openBoth();
    m_box->setFocus();
    QTest::keyClick(m_box, Qt::Key_F4);
    QAbstractItemView* list = m_box->view();
    QTRY_VERIFY(list->isVisible());
    const QRect shown = list->viewport()->rect();
    const QFontMetrics metrics(list->font());
    int whole = 0;
    for (int row = 0; row < m_box->count(); ++row) {
        const QModelIndex index = m_box->model()->index(row, 0);
        const QRect rect = list->visualRect(index);
        const int ink = metrics.boundingRect(index.data().toString()).height();
        // ink + 2 leaves a pixel above and below; for example, 13 px of ink needs a row of at
        // least 15 px.
        QVERIFY2(rect.height() >= ink + 2,
                 qPrintable(QStringLiteral("row %1: %2 px for %3 px of ink")
                                .arg(row)
                                .arg(rect.height())
                                .arg(ink)));
        // Rows outside the seven whole ones must lie entirely outside the viewport.
        if (shown.contains(rect))
            ++whole;
        else
            QVERIFY(!shown.intersects(rect));  // none cut
    }
    QCOMPARE(whole, 7);
    QTest::keyClick(list, Qt::Key_Escape);
    QTRY_VERIFY(!list->isVisible());
}

void TestDbLookupComboBox::choiceByKeyboardEditsWithoutStoring() {
    openBoth();
    m_box->setFocus();
    // Down steps from type 2 to type 3 and puts the file cursor in edit, but the database keeps 2
    // until Post.
    QTest::keyClick(m_box, Qt::Key_Down);
    QCOMPARE(stateName(m_files->State()), QStringLiteral("edit"));
    QCOMPARE(typeKey(), 3);
    QCOMPARE(m_box->currentText(), QStringLiteral("簡報"));
    QCOMPARE(m_types->RecNo(), 2);
    QCOMPARE(storedType(1).toInt(), 2);
    m_files->Post();
    QCOMPARE(storedType(1).toInt(), 3);
}

void TestDbLookupComboBox::highlightMovesListAndChoiceSetsKey() {
    openBoth();
    m_box->showPopup();
    QAbstractItemView* list = m_box->view();
    // Moving the highlight moves the list cursor alone; the file stays in browse until Return
    // makes the choice.
    list->setCurrentIndex(list->model()->index(0, 0));
    QCOMPARE(m_types->RecNo(), 0);
    QCOMPARE(stateName(m_files->State()), QStringLiteral("browse"));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(stateName(m_files->State()), QStringLiteral("edit"));
    QCOMPARE(typeKey(), 1);
    QCOMPARE(m_types->RecNo(), 0);
    QCOMPARE(m_box->currentText(), QStringLiteral("文書檔"));
    QCOMPARE(storedType(1).toInt(), 2);
}

void TestDbLookupComboBox::closingWithoutChoicePutsListBack() {
    openBoth();
    m_box->showPopup();
    QAbstractItemView* list = m_box->view();
    list->setCurrentIndex(list->model()->index(2, 0));
    QCOMPARE(m_types->RecNo(), 2);
    // Closing without a choice returns the list cursor to the current file's type at row 1.
    m_box->hidePopup();
    QCOMPARE(m_types->RecNo(), 1);
    QCOMPARE(stateName(m_files->State()), QStringLiteral("browse"));
    QCOMPARE(m_box->currentText(), QStringLiteral("試算表"));
}

void TestDbLookupComboBox::noChoiceWhenDocumentCannotChange() {
    // The file cannot enter edit under this engine, so Down must leave key and text unchanged;
    // once the file is closed, Down must change nothing and the box stays empty.
    m_db->module()->con1()->setEngineForTesting(std::make_unique<ReadOnlyEngine>());
    openBoth();
    m_box->setFocus();
    QTest::keyClick(m_box, Qt::Key_Down);
    QCOMPARE(stateName(m_files->State()), QStringLiteral("browse"));
    QCOMPARE(typeKey(), 2);
    QCOMPARE(m_box->currentText(), QStringLiteral("試算表"));

    m_files->Close();
    QTest::keyClick(m_box, Qt::Key_Down);
    QCOMPARE(stateName(m_files->State()), QStringLiteral("inactive"));
    QCOMPARE(m_box->currentText(), QString());
}

void TestDbLookupComboBox::locateFailureIsCaught() {
    // The list cursor holds a change that the database refuses when it settles.
    m_db->exec(
        QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON filetype "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    openBoth();
    m_types->Edit();
    m_types->FieldByName(QStringLiteral("filetypename"))->setAsString(QStringLiteral("x"));
    m_files->Next();  // the box locates the list cursor on type 3
    // The file still moves and the box shows type 3's name, while the list cursor stays on row 1
    // in edit and no failure is recorded.
    QCOMPARE(m_files->RecNo(), 1);
    QCOMPARE(stateName(m_types->State()), QStringLiteral("edit"));
    QCOMPARE(m_types->RecNo(), 1);
    QCOMPARE(m_box->currentText(), QStringLiteral("簡報"));
    QCOMPARE(takeFailures(), QStringList());
}

void TestDbLookupComboBox::wheelChangesNothing() {
    openBoth();
    // A delta of -120 is one wheel notch downward; the box must neither edit nor change its text.
    QWheelEvent wheel(QPointF(5, 5), m_box->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_box, &wheel);
    QCOMPARE(stateName(m_files->State()), QStringLiteral("browse"));
    QCOMPARE(m_box->currentText(), QStringLiteral("試算表"));
}

void TestDbLookupComboBox::takesPartInRecordCommands() {
    // Casting through QWidget checks that a plain widget pointer to the box reaches it as a
    // DataBoundControl, and that it reports the file source as its own.
    auto* bound = dynamic_cast<DataBoundControl*>(static_cast<QWidget*>(m_box));
    QVERIFY(bound);
    QCOMPARE(bound->dataSource(), m_fileSource.get());
}

CONTROLS_TEST_MAIN(TestDbLookupComboBox)
#include "tst_dblookupcombobox.moc"
