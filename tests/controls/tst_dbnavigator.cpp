/*
 * Tests a navigator widget that is bound through a data source to a table cursor over a test
 * database, with a text edit bound to the same source beside it. Each test gets a fresh database,
 * cursor, source and window from init, which shows the window active and discards any failures
 * recorded while setting up. cleanup destroys everything in reverse and fails the test if any
 * failure was recorded and not taken. The tests drive the cursor directly or click the navigator's
 * buttons, then check which buttons are enabled, the cursor's state and record number, the stored
 * rows, the text the edit shows and the confirmation questions asked. Data-driven tests pair a
 * _data function that builds rows with a test that reads them through QFETCH and QTEST.
 */
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/dbedit.h"
#include "controls/dbnavigator.h"
#include "controls/failure.h"
#include "controlstest.h"

using namespace paper;
using namespace paper::test;

class TestDbNavigator : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void enabling_data();
    void enabling();
    void buttons();
    void clicksAct_data();
    void clicksAct();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void postTakesTypedTextAndLeavesFocus();
    void notATargetOfRecordCommands();
    void refusedPostGoesToTheFailureFunction();

private:
    QString pattern() const;
    // Sends a real left click to the command's button, so the button's own click handling runs,
    // not just the cursor call.
    void click(RecordCommand which) {
        QTest::mouseClick(m_navigator->button(which), Qt::LeftButton);
    }

    // Declared in creation order. cleanup still resets each one explicitly, so the order of
    // destruction does not depend on this list.
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<TableCursor> m_cursor;
    std::unique_ptr<DataSource> m_source;
    // Owns the navigator and the edit, which are created as its children, so resetting it deletes
    // both.
    std::unique_ptr<QWidget> m_window;
    DbNavigator* m_navigator = nullptr;
    DbEdit* m_edit = nullptr;
    // Records each confirmation question in asked and replies with answer, which deleteAsksFirst
    // sets per row.
    std::unique_ptr<ConfirmRecorder> m_confirm;
};

// The navigator and the edit are parented to the window and share m_source, so both see every
// cursor change made through it.
void TestDbNavigator::init() {
    m_db = std::make_unique<TestDb>();
    m_cursor = makeTypeCursor(*m_db);
    m_source = sourceOf(*m_cursor);
    m_window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_window.get());
    m_navigator = new DbNavigator(m_window.get());
    m_navigator->setObjectName(QStringLiteral("DBNavigator1"));
    m_navigator->setDataSource(m_source.get());
    m_edit = new DbEdit(m_window.get());
    m_edit->setDataSource(m_source.get());
    m_edit->setDataField(QStringLiteral("filetypename"));
    layout->addWidget(m_navigator);
    layout->addWidget(m_edit);
    m_confirm = std::make_unique<ConfirmRecorder>(true);
    QVERIFY(showActive(*m_window));
    // Drops failures from setup, so the check in cleanup sees only what the test itself caused.
    takeFailures();
}

void TestDbNavigator::cleanup() {
    // The window goes before the source it points at, and the source before its cursor, so no
    // widget outlives the objects it reads.
    m_confirm.reset();
    m_window.reset();
    m_source.reset();
    m_cursor.reset();
    m_db.reset();
    // Any failure the test did not take itself fails it here.
    QCOMPARE(takeFailures(), QStringList());
}

// One letter per enabled button, in button order (S for Post): "FPNLIDESCR".
QString TestDbNavigator::pattern() const {
    // Indexed alongside kRecordCommands, so it relies on those commands being listed in button
    // order. For example, a cursor opened on its first row gives "--NLIDE--R": First, Prior, Post
    // and Cancel are off.
    const QString letters = QStringLiteral("FPNLIDESCR");
    QString result;
    for (size_t i = 0; i < kRecordCommands.size(); ++i)
        result += m_navigator->button(kRecordCommands[i])->isEnabled() ? letters.at(qsizetype(i))
                                                                       : QLatin1Char('-');
    return result;
}

void TestDbNavigator::enabling_data() {
    // rows are stored before the steps run; steps are the names enabling() understands, applied in
    // order; enabled is the expected result of pattern().
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("enabled");

    const QStringList abc = {"a", "b", "c"};
    // The cursor is never opened, so every button is off.
    QTest::newRow("closed") << abc << QStringList() << "----------";
    QTest::newRow("no cursor") << abc << QStringList{"no cursor"} << "----------";
    QTest::newRow("no data source") << abc << QStringList{"no source"} << "----------";
    QTest::newRow("empty") << QStringList() << QStringList{"Open"} << "----I-E--R";
    QTest::newRow("opened on first row") << abc << QStringList{"Open"} << "--NLIDE--R";
    QTest::newRow("middle row") << abc << QStringList{"Open", "Next"} << "FPNLIDE--R";
    QTest::newRow("Last") << abc << QStringList{"Open", "Last"} << "FP--IDE--R";
    // Two Next moves on three rows reach the last row, but Eof is not set yet, so Next and Last
    // stay on. The third Next in the following row sets Eof and turns them off.
    QTest::newRow("Next onto last row")
        << abc << QStringList{"Open", "Next", "Next"} << "FPNLIDE--R";
    QTest::newRow("Next past last row")
        << abc << QStringList{"Open", "Next", "Next", "Next"} << "FP--IDE--R";
    QTest::newRow("Prior past first row")
        << abc << QStringList{"Open", "Next", "Prior", "Prior"} << "--NLIDE--R";
    QTest::newRow("editing") << abc << QStringList{"Open", "Edit"} << "--NLID-SCR";
    QTest::newRow("inserting") << abc << QStringList{"Open", "Insert"} << "FPNLID-SCR";
    // The engine is replaced before Open. Only Next and Last are expected on, and Refresh is off
    // as well.
    QTest::newRow("file cannot be written")
        << abc << QStringList{"read-only", "Open"} << "--NL------";
    QTest::newRow("closed again") << abc << QStringList{"Open", "Close"} << "----------";
}

void TestDbNavigator::enabling() {
    QFETCH(QStringList, rows);
    QFETCH(QStringList, steps);
    // Rows are added before any step, so Open reads them.
    addTypes(*m_db, rows);
    // A source with no cursor behind it, for the "no cursor" step.
    DataSource empty;
    for (const QString& step : steps) {
        // The steps are separate tests of equality, so an unknown name is ignored. Post has no row
        // in the data.
        if (step == QLatin1String("no cursor")) m_navigator->setDataSource(&empty);
        if (step == QLatin1String("no source")) m_navigator->setDataSource(nullptr);
        if (step == QLatin1String("read-only"))
            m_db->module()->con1()->setEngineForTesting(std::make_unique<ReadOnlyEngine>());
        if (step == QLatin1String("Open")) m_cursor->Open();
        if (step == QLatin1String("Close")) m_cursor->Close();
        if (step == QLatin1String("Next")) m_cursor->Next();
        if (step == QLatin1String("Prior")) m_cursor->Prior();
        if (step == QLatin1String("Last")) m_cursor->Last();
        if (step == QLatin1String("Edit")) m_cursor->Edit();
        if (step == QLatin1String("Insert")) m_cursor->Insert();
        if (step == QLatin1String("Post")) m_cursor->Post();
    }
    QTEST(pattern(), "enabled");
    // A click on any button of a closed or missing cursor does nothing.
    if (!m_cursor->Active()) {
        for (RecordCommand which : kRecordCommands) click(which);
        QCOMPARE(stateName(m_cursor->State()), QStringLiteral("inactive"));
        QVERIFY(m_confirm->asked.isEmpty());
    }
    // Detaches the navigator before the local source "empty" goes out of scope, so the navigator
    // is not left pointing at it.
    m_navigator->setDataSource(nullptr);
}

void TestDbNavigator::buttons() {
    // In the order of kRecordCommands, which the loop checks against button().
    const QStringList names = {"nbFirst",  "nbPrior", "nbNext", "nbLast",   "nbInsert",
                               "nbDelete", "nbEdit",  "nbPost", "nbCancel", "nbRefresh"};
    auto* row = qobject_cast<QHBoxLayout*>(m_navigator->layout());
    QVERIFY(row);
    QCOMPARE(row->count(), 10);
    QCOMPARE(m_navigator->focusPolicy(), Qt::NoFocus);
    // Ten buttons, each 30 by 41.
    QCOMPARE(m_navigator->sizeHint(), QSize(300, 41));
    int left = -1;
    for (int i = 0; i < row->count(); ++i) {
        auto* button = qobject_cast<QToolButton*>(row->itemAt(i)->widget());
        QVERIFY(button);
        QCOMPARE(button->objectName(), names.at(i));
        QCOMPARE(m_navigator->findChild<QToolButton*>(names.at(i)), button);
        QCOMPARE(button, m_navigator->button(kRecordCommands[size_t(i)]));
        QCOMPARE(button->size(), QSize(30, 41));
        // Strictly increasing x means the buttons are laid out left to right in command order.
        QVERIFY(button->x() > left);
        left = button->x();
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        QVERIFY(button->toolTip().isEmpty());
        QVERIFY(button->text().isEmpty() || button->toolButtonStyle() == Qt::ToolButtonIconOnly);
        QVERIFY2(!button->icon().isNull(), qPrintable(names.at(i)));
        // Indices 1 and 2 are nbPrior and nbNext, the only buttons that repeat while held: first
        // after 400 ms, then every 100 ms.
        const bool repeats = i == 1 || i == 2;
        QCOMPARE(button->autoRepeat(), repeats);
        if (repeats) {
            QCOMPARE(button->autoRepeatDelay(), 400);
            QCOMPARE(button->autoRepeatInterval(), 100);
        }
    }
}

void TestDbNavigator::clicksAct_data() {
    // start is how many rows MoveBy moves from the first; recNo, state and name are checked after
    // the click.
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("recNo");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("name");  // what the edit box shows afterwards

    QTest::newRow("First") << 2 << "nbFirst" << 0 << "browse"
                           << "a";
    QTest::newRow("Prior") << 2 << "nbPrior" << 1 << "browse"
                           << "b";
    QTest::newRow("Next") << 0 << "nbNext" << 1 << "browse"
                          << "b";
    QTest::newRow("Last") << 0 << "nbLast" << 2 << "browse"
                          << "c";
    QTest::newRow("Insert") << 1 << "nbInsert" << 1 << "insert"
                            << "";
    QTest::newRow("Edit") << 1 << "nbEdit" << 1 << "edit"
                          << "b";
    // Another program renamed "b" after the cursor read it.
    QTest::newRow("Refresh") << 1 << "nbRefresh" << 1 << "browse"
                             << "B";
}

void TestDbNavigator::clicksAct() {
    QFETCH(int, start);
    QFETCH(QString, button);
    addTypes(*m_db, {"a", "b", "c"});
    m_cursor->Open();
    // Open leaves the cursor on the first row, so MoveBy(start) lands on record start.
    m_cursor->MoveBy(start);
    // Changes the stored row behind the cursor's back.
    m_db->exec(QStringLiteral("UPDATE filetype SET filetypename = 'B' WHERE filetypename = 'b'"));
    // Finds the button by object name, which also checks that each name leads to the right
    // command.
    QTest::mouseClick(m_navigator->findChild<QToolButton*>(button), Qt::LeftButton);
    QTEST(m_cursor->RecNo(), "recNo");
    QTEST(stateName(m_cursor->State()), "state");
    QTEST(m_edit->text(), "name");

    // Cancel finishes what Insert and Edit started.
    if (m_cursor->State() != DataSetState::Browse) {
        click(RecordCommand::Cancel);
        QCOMPARE(stateName(m_cursor->State()), QStringLiteral("browse"));
        QCOMPARE(m_cursor->RecordCount(), 3);
        QCOMPARE(m_cursor->RecNo(), 1);
    }
}

void TestDbNavigator::deleteAsksFirst_data() {
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("OK") << true << QStringList{"a", "c"};
    QTest::newRow("Cancel") << false << QStringList{"a", "b", "c"};
}

void TestDbNavigator::deleteAsksFirst() {
    QFETCH(bool, answer);
    addTypes(*m_db, {"a", "b", "c"});
    m_cursor->Open();
    // Stands on "b", record 1.
    m_cursor->Next();
    m_confirm->answer = answer;
    click(RecordCommand::Delete);
    // Exactly one question is asked, whatever the answer.
    QCOMPARE(m_confirm->asked, QStringList{QStringLiteral("Delete record?")});
    QTEST(storedTypes(*m_db), "stored");
    // Either way, record 1 is current: "c" after a delete, "b" when the delete is cancelled.
    QCOMPARE(m_cursor->RecNo(), 1);
}

void TestDbNavigator::postTakesTypedTextAndLeavesFocus() {
    addTypes(*m_db, {"a"});
    m_cursor->Open();
    m_edit->setFocus();
    // Typing alone must put the cursor into edit state, since Post turns on before any cursor
    // call.
    press(QStringLiteral("x"), m_edit);
    QCOMPARE(m_navigator->button(RecordCommand::Post)->isEnabled(), true);
    click(RecordCommand::Post);
    // The click stores the edit's pending text, "a" followed by the typed "x".
    QCOMPARE(storedTypes(*m_db), QStringList{QStringLiteral("ax")});
    QCOMPARE(stateName(m_cursor->State()), QStringLiteral("browse"));
    // The buttons take no focus, so the click leaves focus in the edit.
    QCOMPARE(QApplication::focusWidget(), m_edit);
    QVERIFY(m_navigator->button(RecordCommand::Edit)->isEnabled());
    QVERIFY(!m_navigator->button(RecordCommand::Post)->isEnabled());
    QVERIFY(!m_navigator->button(RecordCommand::Cancel)->isEnabled());
}

void TestDbNavigator::notATargetOfRecordCommands() {
    // The static_cast to QWidget lets dynamic_cast check at run time that the navigator does not
    // derive from DataBoundControl.
    QVERIFY(!dynamic_cast<DataBoundControl*>(static_cast<QWidget*>(m_navigator)));
}

// A click is handled inside Qt's signal code: its failure goes to the failure function there
// and then, and never unwinds through Qt.
void TestDbNavigator::refusedPostGoesToTheFailureFunction() {
    addTypes(*m_db, {"a"});
    // Makes every UPDATE of filetype fail with the message "refused".
    m_db->exec(
        QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON filetype BEGIN SELECT RAISE(ABORT, "
                       "'refused'); END"));
    m_cursor->Open();
    QStringList seen;
    // Keeps the text of each failure that is a std::exception. Any other kind escapes the handler.
    setFailureFunction([&](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            seen << QString::fromUtf8(e.what());
        }
    });
    m_edit->setFocus();
    press(QStringLiteral("x"), m_edit);
    click(RecordCommand::Post);
    ControlsTestApplication::instance()->recordFailures();
    QCOMPARE(seen, QStringList{QStringLiteral("refused")});
    // The refused post leaves the cursor in edit state and the stored value unchanged.
    QCOMPARE(stateName(m_cursor->State()), QStringLiteral("edit"));
    QCOMPARE(storedTypes(*m_db), QStringList{QStringLiteral("a")});
}

CONTROLS_TEST_MAIN(TestDbNavigator)
#include "tst_dbnavigator.moc"
