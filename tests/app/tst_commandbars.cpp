// The frame command bars: the enabling rules against cursor states (without
// widgets), the finding of the target cursor from the keyboard focus, and the bars themselves
// in the main window: what a click does, refresh on idle, no key binding, no focus change.

#include <QEventLoop>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include "app/activation.h"
#include "app/commandbars.h"
#include "app/mainwindow.h"
#include "app/mdiarea.h"
#include "app/recordcommands.h"
#include "app/windowkit.h"
#include "app/windowregistry.h"
#include "appmain.h"
#include "controls/databound.h"
#include "cursor/datasource.h"
#include "cursor/tablecursor.h"
#include "testdb.h"
#include "testwindows.h"
#include "widgetkit.h"

using paper::CursorFacts;
using paper::DataSetState;
using paper::RecordCommand;
using paper::RecordCommandRules;
using paper::TableCursor;

namespace {

// A case of the rules: a command, what the cursor says of itself, and whether the command is on.
struct RuleCase {
    // The command whose enabling is checked; the five fields after it are copied one by one into a
    // CursorFacts in rules().
    RecordCommand command;
    // False marks a closed cursor; every row with false also uses the Inactive state and expects
    // the command off.
    bool active;
    bool bof;
    bool eof;
    bool canModify;
    // Only Edit, Post and Cancel are expected to depend on this; the navigation, Insert, Refresh
    // and Delete rows show the same result in Edit or Insert as in Browse.
    DataSetState state;
    // The expected result of RecordCommandRules::enabled for these facts.
    bool enabled;
};

}  // namespace

// Lets QTest::addColumn<RuleCase> and QFETCH carry the struct through the data table; the macro
// has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(RuleCase)

// A tiny data-bound control: a line edit over a data source.
class BoundEdit : public QLineEdit, public paper::DataBoundControl {
    Q_OBJECT
public:
    // The edit keeps the data source pointer without owning it; in TfmRecords the sources are
    // members of the window.
    BoundEdit(const QString& name, paper::DataSource* source, QWidget* parent)
        : QLineEdit(parent), m_source(source) {
        setObjectName(name);
    }
    // The target search asks a control for this; returning a source that has no data set is how
    // the "noCursor" control below is built.
    paper::DataSource* dataSource() const override { return m_source; }

private:
    // Not owned; two controls in TfmRecords share dsHidden.
    paper::DataSource* m_source;
};

// A record navigator stands for the controls that are never targets.
class NotBound : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
};

// The parent owns the cursor; with a null parent the caller owns it, as rulesOnRealCursorStates
// does with a unique_ptr.
static paper::TableCursor* makeDepCursor(const QString& name, QObject* parent) {
    return paper::makeCursor(name, paper::schema::dep(), parent);
}

// A child window whose controls, in order, are: a plain edit; a hidden container holding a
// bound edit; a bound edit that is itself hidden; a bound edit whose data source has no
// cursor; the bound edit "first" on dt1; a container with the bound edit "second" on dt2.
class TfmRecords : public ChildWindow {
    Q_OBJECT
public:
    // The cursors are made here but only opened in FormCreate; the widgets are added in exactly
    // the order the header comment gives, because the target tests depend on which bound control
    // comes first.
    explicit TfmRecords(QWidget* parent = nullptr) : ChildWindow(parent) {
        setWindowTitle(QStringLiteral("TfmRecords"));
        dt1 = makeDepCursor(QStringLiteral("dt1"), this);
        dt2 = makeDepCursor(QStringLiteral("dt2"), this);
        dtHidden = makeDepCursor(QStringLiteral("dtHidden"), this);
        // Each source is tied to its cursor; dsEmpty is never given a data set.
        ds1.setDataSet(dt1);
        ds2.setDataSet(dt2);
        dsHidden.setDataSet(dtHidden);

        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        plain = new NotBound(content);
        plain->setObjectName(QStringLiteral("plain"));
        layout->addWidget(plain);
        hiddenBox = new QWidget(content);
        hiddenBox->setObjectName(QStringLiteral("hiddenBox"));
        auto* boxLayout = new QVBoxLayout(hiddenBox);
        // hiddenBound is never hidden itself: it counts as hidden only because its container is.
        hiddenBound = new BoundEdit(QStringLiteral("hiddenBound"), &dsHidden, hiddenBox);
        boxLayout->addWidget(hiddenBound);
        layout->addWidget(hiddenBox);
        // Hiding the container after adding it keeps it in the layout order while its child stays
        // out of the search.
        hiddenBox->hide();
        // invisible shares dsHidden with hiddenBound, so either one, when shown, makes dtHidden
        // the target.
        invisible = new BoundEdit(QStringLiteral("invisible"), &dsHidden, content);
        layout->addWidget(invisible);
        invisible->hide();
        // A bound control whose source has no cursor, so the search has to pass over it.
        noCursor = new BoundEdit(QStringLiteral("noCursor"), &dsEmpty, content);
        layout->addWidget(noCursor);
        // The first bound control that is shown and has a cursor, so dt1 is the fallback target
        // whenever focus is not on a usable bound control.
        first = new BoundEdit(QStringLiteral("first"), &ds1, content);
        layout->addWidget(first);
        // second sits one level deeper, inside a plain container.
        auto* box = new QWidget(content);
        auto* inner = new QVBoxLayout(box);
        second = new BoundEdit(QStringLiteral("second"), &ds2, box);
        inner->addWidget(second);
        layout->addWidget(box);
        setWidget(content);
        resize(400, 300);
    }

    // ds1 and ds2 feed dt1 and dt2; dsHidden feeds both hidden controls; dsEmpty stays without a
    // cursor.
    paper::DataSource ds1, ds2, dsHidden, dsEmpty;
    TableCursor* dt1;
    TableCursor* dt2;
    TableCursor* dtHidden;
    NotBound* plain;
    QWidget* hiddenBox;
    BoundEdit* hiddenBound;
    BoundEdit* invisible;
    BoundEdit* noCursor;
    BoundEdit* first;
    BoundEdit* second;
    // Counts FormClose calls; the close tests expect exactly one per close.
    int formCloses = 0;

protected:
    // Opens all three cursors, each over the dep table with the rows init() inserted.
    void FormCreate() override {
        dt1->Open();
        dt2->Open();
        dtHidden->Open();
    }
    // Each call is counted, and CloseAction::Free is asked for, so the window is freed and a
    // QPointer to it turns null.
    void FormClose(CloseAction& action) override {
        ++formCloses;
        action = CloseAction::Free;
    }
};

// One test object for all slots; QtTest calls init() before and cleanup() after each test
// function, so each one gets a fresh database and a fresh main window.
class TestCommandBars : public QObject {
    Q_OBJECT

private slots:
    // ---- rules, no widgets ----
    void rules_data();
    void rules();
    void rulesOnRealCursorStates();

    // ---- target ----
    void targetIsFocusedBoundControl();
    void targetSkipsHiddenFallsToFirstBound();
    void targetFromControlWithoutCursorFallsThrough();
    void targetInsideBoundControl();
    void closedTargetStopsTheSearch();
    void mainWindowHasNoTarget();
    void searchBeforeShownAndWhenMinimized();

    // ---- bars ----
    void barsHoldTheCommands();
    void everythingDisabledWithoutChildWindow();
    void pictureOnlyButtonsShowCaptionAsToolTip();
    void findButtonAtRightEndForWindowsThatFind();
    void refreshOnIdle();
    void clickRunsOnFocusedCursorKeepingFocus();
    void deleteAsksNothing();
    void clickReevaluatesFirst();
    void failureGoesToHandlerAndStateStays();
    void captionLetterIsNoKey();
    void closeCommandClosesActiveWindow();
    void closeCommandDropsEdit();

    // Builds the database and, except for the rules tests, a shown main window.
    void init();
    // Frees the main window, the window registry and the database after each test.
    void cleanup();

private:
    // Runs a real event loop for ms milliseconds so idle-time refresh of the bars can happen.
    void idle(int ms = 30);
    TfmRecords* openRecords();
    void focus(QWidget* w);
    bool enabled(const char* command) const;
    CommandButton* button(const char* command) const;

    // Recreated in every init(), so rows inserted or deleted by one test never reach the next.
    std::unique_ptr<paper::test::TestDb> m_db;
    // Stays null for the rules tests, which need no widgets.
    TfmMain* m_main = nullptr;
};

// ---- rules ----

void TestCommandBars::rules_data() {
    // Each row carries one whole RuleCase.
    QTest::addColumn<RuleCase>("ruleCase");

    using C = RecordCommand;
    using S = DataSetState;
    // clang-format off
    // Closed: nothing.
    QTest::newRow("insert closed")
        << RuleCase{.command = C::Insert, .active = false, .bof = true, .eof = true,
                    .canModify = true, .state = S::Inactive, .enabled = false};
    QTest::newRow("first closed")
        << RuleCase{.command = C::First, .active = false, .bof = false, .eof = false,
                    .canModify = true, .state = S::Inactive, .enabled = false};
    QTest::newRow("next closed")
        << RuleCase{.command = C::Next, .active = false, .bof = false, .eof = false,
                    .canModify = true, .state = S::Inactive, .enabled = false};
    QTest::newRow("edit closed")
        << RuleCase{.command = C::Edit, .active = false, .bof = false, .eof = false,
                    .canModify = true, .state = S::Inactive, .enabled = false};
    QTest::newRow("delete closed")
        << RuleCase{.command = C::Delete, .active = false, .bof = false, .eof = false,
                    .canModify = true, .state = S::Inactive, .enabled = false};

    // First, Prior: Active and not Bof.
    QTest::newRow("first middle")
        << RuleCase{.command = C::First, .active = true, .bof = false, .eof = false,
                    .canModify = true, .state = S::Browse, .enabled = true};
    // Bof alone turns First off even though the cursor has rows.
    QTest::newRow("first at bof")
        << RuleCase{.command = C::First, .active = true, .bof = true, .eof = false,
                    .canModify = true, .state = S::Browse, .enabled = false};
    QTest::newRow("prior middle")
        << RuleCase{.command = C::Prior, .active = true, .bof = false, .eof = false,
                    .canModify = false, .state = S::Browse, .enabled = true};
    QTest::newRow("prior at bof")
        << RuleCase{.command = C::Prior, .active = true, .bof = true, .eof = false,
                    .canModify = true, .state = S::Browse, .enabled = false};
    // Eof does not matter to First and Prior, only Bof does.
    QTest::newRow("first at eof")
        << RuleCase{.command = C::First, .active = true, .bof = false, .eof = true,
                    .canModify = true, .state = S::Browse, .enabled = true};

    // Next, Last: Active and not Eof.
    QTest::newRow("next middle")
        << RuleCase{.command = C::Next, .active = true, .bof = false, .eof = false,
                    .canModify = true, .state = S::Browse, .enabled = true};
    QTest::newRow("next at eof")
        << RuleCase{.command = C::Next, .active = true, .bof = false, .eof = true,
                    .canModify = true, .state = S::Browse, .enabled = false};
    QTest::newRow("last read-only")
        << RuleCase{.command = C::Last, .active = true, .bof = false, .eof = false,
                    .canModify = false, .state = S::Browse, .enabled = true};
    QTest::newRow("last at eof")
        << RuleCase{.command = C::Last, .active = true, .bof = false, .eof = true,
                    .canModify = true, .state = S::Browse, .enabled = false};
    // The navigation rule ignores the state, so Next stays on while a row is being edited.
    QTest::newRow("next in edit")
        << RuleCase{.command = C::Next, .active = true, .bof = false, .eof = false,
                    .canModify = true, .state = S::Edit, .enabled = true};

    // Insert, Refresh: Active and CanModify.
    QTest::newRow("insert")
        << RuleCase{.command = C::Insert, .active = true, .bof = false, .eof = false,
                    .canModify = true, .state = S::Browse, .enabled = true};
    // An empty cursor, with Bof and Eof both true, still allows Insert.
    QTest::newRow("insert empty")
        << RuleCase{.command = C::Insert, .active = true, .bof = true, .eof = true,
                    .canModify = true, .state = S::Browse, .enabled = true};
    QTest::newRow("insert read-only")
        << RuleCase{.command = C::Insert, .active = true, .bof = false, .eof = false,
                    .canModify = false, .state = S::Browse, .enabled = false};
    // Insert ignores the state as well: it stays on during an insert.
    QTest::newRow("insert while inserting")
        << RuleCase{.command = C::Insert, .active = true, .bof = false, .eof = false,
                    .canModify = true, .state = S::Insert, .enabled = true};
    QTest::newRow("refresh")
        << RuleCase{.command = C::Refresh, .active = true, .bof = true, .eof = true,
                    .canModify = true, .state = S::Browse, .enabled = true};
    // Refresh is tied to CanModify, so a read-only cursor turns it off.
    QTest::newRow("refresh read-only")
        << RuleCase{.command = C::Refresh, .active = true, .bof = false, .eof = false,
                    .canModify = false, .state = S::Browse, .enabled = false};
    QTest::newRow("refresh in edit")
        << RuleCase{.command = C::Refresh, .active = true, .bof = false, .eof = false,
                    .canModify = true, .state = S::Edit, .enabled = true};

    // Edit: Active, CanModify, neither edit nor insert.
    QTest::newRow("edit browse")
        << RuleCase{.command = C::Edit, .active = true, .bof = false, .eof = false,
                    .canModify = true, .state = S::Browse, .enabled = true};
    // Edit stays on for an empty cursor; rulesOnRealCursorStates shows that running it then starts
    // an insert.
    QTest::newRow("edit empty")
        << RuleCase{.command = C::Edit, .active = true, .bof = true, .eof = true, .canModify = true,
                    .state = S::Browse, .enabled = true};
    QTest::newRow("edit in edit")
        << RuleCase{.command = C::Edit, .active = true, .bof = false, .eof = false,
                    .canModify = true, .state = S::Edit, .enabled = false};
    QTest::newRow("edit in insert")
        << RuleCase{.command = C::Edit, .active = true, .bof = false, .eof = false,
                    .canModify = true, .state = S::Insert, .enabled = false};
    QTest::newRow("edit read-only")
        << RuleCase{.command = C::Edit, .active = true, .bof = false, .eof = false,
                    .canModify = false, .state = S::Browse, .enabled = false};

    // Post, Cancel: Active, CanModify, edit or insert.
    QTest::newRow("post browse")
        << RuleCase{.command = C::Post, .active = true, .bof = false, .eof = false,
                    .canModify = true, .state = S::Browse, .enabled = false};
    QTest::newRow("post in edit")
        << RuleCase{.command = C::Post, .active = true, .bof = false, .eof = false,
                    .canModify = true, .state = S::Edit, .enabled = true};
    QTest::newRow("post in insert")
        << RuleCase{.command = C::Post, .active = true, .bof = true, .eof = true, .canModify = true,
                    .state = S::Insert, .enabled = true};
    // CanModify false wins over the Edit state: Post is off.
    QTest::newRow("post read-only edit")
        << RuleCase{.command = C::Post, .active = true, .bof = false, .eof = false,
                    .canModify = false, .state = S::Edit, .enabled = false};
    QTest::newRow("cancel browse")
        << RuleCase{.command = C::Cancel, .active = true, .bof = false, .eof = false,
                    .canModify = true, .state = S::Browse, .enabled = false};
    QTest::newRow("cancel in edit")
        << RuleCase{.command = C::Cancel, .active = true, .bof = false, .eof = false,
                    .canModify = true, .state = S::Edit, .enabled = true};
    QTest::newRow("cancel in insert")
        << RuleCase{.command = C::Cancel, .active = true, .bof = false, .eof = false,
                    .canModify = true, .state = S::Insert, .enabled = true};

    // Delete: Active, CanModify, not both Bof and Eof.
    QTest::newRow("delete")
        << RuleCase{.command = C::Delete, .active = true, .bof = false, .eof = false,
                    .canModify = true, .state = S::Browse, .enabled = true};
    QTest::newRow("delete at bof")
        << RuleCase{.command = C::Delete, .active = true, .bof = true, .eof = false,
                    .canModify = true, .state = S::Browse, .enabled = true};
    QTest::newRow("delete at eof")
        << RuleCase{.command = C::Delete, .active = true, .bof = false, .eof = true,
                    .canModify = true, .state = S::Browse, .enabled = true};
    // Only Bof and Eof together turn Delete off; either alone leaves it on.
    QTest::newRow("delete empty")
        << RuleCase{.command = C::Delete, .active = true, .bof = true, .eof = true,
                    .canModify = true, .state = S::Browse, .enabled = false};
    QTest::newRow("delete read-only")
        << RuleCase{.command = C::Delete, .active = true, .bof = false, .eof = false,
                    .canModify = false, .state = S::Browse, .enabled = false};
    // Delete does not look at the state, so it stays on during an edit.
    QTest::newRow("delete in edit")
        << RuleCase{.command = C::Delete, .active = true, .bof = false, .eof = false,
                    .canModify = true, .state = S::Edit, .enabled = true};
    // clang-format on
}

// Builds the facts from the row and checks the facts overload against the expected result.
void TestCommandBars::rules() {
    QFETCH(RuleCase, ruleCase);
    const RuleCase& c = ruleCase;
    const CursorFacts facts{
        .active = c.active, .bof = c.bof, .eof = c.eof, .canModify = c.canModify, .state = c.state};
    QCOMPARE(RecordCommandRules::enabled(c.command, facts), c.enabled);
    // The cast picks the overload that takes a cursor pointer; a null cursor has to give false for
    // every command in the table.
    QVERIFY(!RecordCommandRules::enabled(c.command, static_cast<const TableCursor*>(nullptr)));
}

// init() emptied the dep table for this test, so the cursor first opens with no rows.
void TestCommandBars::rulesOnRealCursorStates() {
    // The same rules read from a real cursor, at the cases that matter.
    using C = RecordCommand;
    // The order of this list sets the order of every list enabledSet returns, so the expected
    // lists below follow it.
    const QList<C> all = {C::Insert,  C::Delete, C::Edit,  C::Post, C::Cancel,
                          C::Refresh, C::First,  C::Prior, C::Next, C::Last};
    // Collects the commands that are on for the cursor as it stands now.
    const auto enabledSet = [&](const TableCursor& c) {
        QList<C> on;
        for (C command : all)
            if (RecordCommandRules::enabled(command, &c)) on << command;
        return on;
    };
    // No parent, so the unique_ptr owns the cursor.
    std::unique_ptr<TableCursor> cursor(makeDepCursor(QStringLiteral("dt1"), nullptr));
    QCOMPARE(enabledSet(*cursor), QList<C>{});  // closed

    // Without rows: First, Prior, Next, Last and Delete off; Insert, Edit, Refresh on.
    cursor->Open();
    // The rows with CanModify on in the table apply only if the opened cursor really allows
    // changes.
    QVERIFY(cursor->CanModify());
    QCOMPARE(enabledSet(*cursor), (QList<C>{C::Insert, C::Edit, C::Refresh}));
    // Edit on an empty cursor starts a new row.
    RecordCommandRules::run(C::Edit, *cursor);
    QCOMPARE(cursor->State(), DataSetState::Insert);
    QVERIFY(RecordCommandRules::enabled(C::Post, cursor.get()));
    QVERIFY(RecordCommandRules::enabled(C::Cancel, cursor.get()));
    QVERIFY(!RecordCommandRules::enabled(C::Edit, cursor.get()));
    // Cancel leaves the insert, so the cursor is back in browse before rows are added.
    RecordCommandRules::run(C::Cancel, *cursor);

    // The rows are written to the database directly; the cursor sees them only after it is closed
    // and opened again.
    m_db->exec(QStringLiteral("INSERT INTO dep (depname) VALUES ('a'), ('b'), ('c')"));
    cursor->Close();
    cursor->Open();
    // On the first of three rows Bof is true and Eof false, so First and Prior are off while Next
    // and Last are on.
    QCOMPARE(enabledSet(*cursor),
             (QList<C>{C::Insert, C::Delete, C::Edit, C::Refresh, C::Next, C::Last}));
    // After one step both flags are false, so all ten commands are on.
    RecordCommandRules::run(C::Next, *cursor);
    QCOMPARE(enabledSet(*cursor), (QList<C>{C::Insert, C::Delete, C::Edit, C::Refresh, C::First,
                                            C::Prior, C::Next, C::Last}));
    // On the last row Eof is true, so Next and Last go off and First and Prior stay on.
    RecordCommandRules::run(C::Last, *cursor);
    QCOMPARE(enabledSet(*cursor),
             (QList<C>{C::Insert, C::Delete, C::Edit, C::Refresh, C::First, C::Prior}));
    // While a row is edited: Edit off, Post and Cancel on.
    RecordCommandRules::run(C::Edit, *cursor);
    QCOMPARE(cursor->State(), DataSetState::Edit);
    QVERIFY(!RecordCommandRules::enabled(C::Edit, cursor.get()));
    QVERIFY(RecordCommandRules::enabled(C::Post, cursor.get()));
    QVERIFY(RecordCommandRules::enabled(C::Cancel, cursor.get()));
    // The cursor stands on the last of the three rows, so the row with the highest depid is
    // expected to carry the new name after Post.
    cursor->FieldByName(QStringLiteral("depname"))->setAsString(QStringLiteral("c2"));
    RecordCommandRules::run(C::Post, *cursor);
    QCOMPARE(m_db->value(QStringLiteral("SELECT depname FROM dep ORDER BY depid DESC LIMIT 1"))
                 .toString(),
             QStringLiteral("c2"));
    // Delete deletes at once.
    RecordCommandRules::run(C::Delete, *cursor);
    QCOMPARE(m_db->count(QStringLiteral("dep")), 2);
    QCOMPARE(AskConfirmHook::questionCount(), 0);
    cursor->Close();
    // Closing brings the cursor back to the empty set of the start.
    QCOMPARE(enabledSet(*cursor), QList<C>{});
}

// ---- fixture ----

void TestCommandBars::init() {
    // Clears the count of confirm questions, so each test checks only its own.
    AskConfirmHook::reset();
    m_db = std::make_unique<paper::test::TestDb>();
    // Three dep rows, so a cursor opened in a child window starts on the first of three records.
    m_db->exec(
        QStringLiteral("INSERT INTO dep (depname) VALUES ('總務部'), ('人事部'), ('資訊部')"));
    // Registering the window classes lets ShowFormByName open them by name.
    registerWindowClass<TfmRecords>();
    registerWindowClass<TfmAlpha>();
    // Both rules and rulesOnRealCursorStates start with "rules": they get an empty table and no
    // main window.
    if (QByteArray(QTest::currentTestFunction()).startsWith("rules")) {
        m_db->exec(QStringLiteral("DELETE FROM dep"));
        return;
    }
    m_main = new TfmMain;
    m_main->resize(1000, 700);
    // If the main window cannot be shown and activated, the test fails here, before its own body
    // runs.
    QVERIFY(test::showActive(*m_main));
}

void TestCommandBars::cleanup() {
    // The main window goes first, taking its child windows and their cursors with it, before the
    // registry is cleared and the database is dropped.
    delete m_main;
    m_main = nullptr;
    WindowRegistry::clear();
    m_db.reset();
}

// The loop ends when the timer fires; until then events are handled and the application can go
// idle.
void TestCommandBars::idle(int ms) {
    // A real event loop that waits: the application becomes idle and the bars refresh.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Opens the window through the registry and returns the MDI area's current subwindow; the cast
// gives null if that is not a TfmRecords, which tests check with QVERIFY.
TfmRecords* TestCommandBars::openRecords() {
    ShowFormByName(QStringLiteral("TfmRecords"));
    auto* w = qobject_cast<TfmRecords*>(m_main->mdiArea()->currentSubWindow());
    return w;
}

// Focus may arrive through queued events, so QTRY_COMPARE keeps processing events until the widget
// has it or the timeout passes.
void TestCommandBars::focus(QWidget* w) {
    w->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), w);
}

// Reads the command's own enabled state, which the bars refresh; it does not look at the button.
bool TestCommandBars::enabled(const char* command) const {
    return m_main->actionManager()->command(QLatin1String(command))->isEnabled();
}

// Searches every bar in turn; null if no bar holds a button for the command.
CommandButton* TestCommandBars::button(const char* command) const {
    for (ActionToolBar* bar : m_main->actionManager()->bars())
        if (CommandButton* b = bar->button(QLatin1String(command))) return b;
    return nullptr;
}

// ---- target ----

void TestCommandBars::targetIsFocusedBoundControl() {
    TfmRecords* w = openRecords();
    QVERIFY(w);
    focus(w->second);
    QCOMPARE(paper::CommandTarget::find(m_main), w->dt2);
    // focusOf reports the child window and the focused widget inside it.
    const auto f = paper::CommandTarget::focusOf(m_main);
    QCOMPARE(f.window, w);
    QCOMPARE(f.focused, w->second);
    // A read-only edit box is a target all the same.
    w->second->setReadOnly(true);
    QCOMPARE(paper::CommandTarget::find(m_main), w->dt2);
}

// plain is not bound, so the target comes from the window's search instead of the focus.
void TestCommandBars::targetSkipsHiddenFallsToFirstBound() {
    TfmRecords* w = openRecords();
    focus(w->plain);
    // The hidden container and the hidden control come first in order, but are skipped; the
    // control without a cursor is passed over; "first" gives the target.
    QCOMPARE(paper::CommandTarget::search(w), w->dt1);
    QCOMPARE(paper::CommandTarget::find(m_main), w->dt1);
    // Shown again, the container's control comes first.
    w->hiddenBox->show();
    QCOMPARE(paper::CommandTarget::find(m_main), w->dtHidden);
    w->hiddenBox->hide();
    // With the container hidden again, the control hidden on its own, once shown, also comes
    // before first and gives dtHidden.
    w->invisible->show();
    QCOMPARE(paper::CommandTarget::find(m_main), w->dtHidden);
}

// noCursor is bound but its source has no cursor, so its focus gives no target and the search
// falls through to dt1.
void TestCommandBars::targetFromControlWithoutCursorFallsThrough() {
    TfmRecords* w = openRecords();
    focus(w->noCursor);
    QCOMPARE(paper::CommandTarget::find(m_main), w->dt1);
}

void TestCommandBars::targetInsideBoundControl() {
    // The focus on a part of a bound control (an editor inside a grid) counts as the control.
    TfmRecords* w = openRecords();
    // A child widget added to an edit already on screen must be shown by hand before it can take
    // focus.
    auto* part = new QLineEdit(w->second);
    part->show();
    focus(part);
    // The search walks up from the focused part to the bound control that holds it.
    QCOMPARE(paper::CommandTarget::find(m_main), w->dt2);
}

// A closed cursor found by the search is still the target; dt2 is not used although it is open.
void TestCommandBars::closedTargetStopsTheSearch() {
    TfmRecords* w = openRecords();
    focus(w->plain);
    w->dt1->Close();
    // Found all the same (the search goes no further), so every record command is disabled.
    QCOMPARE(paper::CommandTarget::find(m_main), w->dt1);
    QVERIFY(w->dt2->Active());
    // The bars change only on refresh, so the test waits for an idle moment before reading them.
    idle();
    for (const char* name :
         {"DataSetInsert1", "DataSetDelete1", "DataSetEdit1", "DataSetPost1", "DataSetCancel1",
          "DataSetRefresh1", "DataSetFirst1", "DataSetPrior1", "DataSetNext1", "DataSetLast1"})
        QVERIFY2(!enabled(name), name);
    // Close does not depend on a cursor, only on there being a child window.
    QVERIFY(enabled("WindowClose1"));
    // The focused control's open cursor still wins over the closed first one.
    focus(w->second);
    idle();
    QVERIFY(enabled("DataSetInsert1"));
}

// A child window is open, yet searching the main window must not reach into it.
void TestCommandBars::mainWindowHasNoTarget() {
    // Child windows are not part of the main window's search.
    TfmRecords* w = openRecords();
    QVERIFY(w);
    QCOMPARE(paper::CommandTarget::search(m_main), nullptr);
    // Also null when the main window itself is given as the window and there is no focused widget.
    QCOMPARE(paper::CommandTarget::find(m_main, m_main, nullptr), nullptr);
}

// The search has to judge by each control's own shown or hidden state, since on a window never
// shown nothing is on screen.
void TestCommandBars::searchBeforeShownAndWhenMinimized() {
    // Before the window is shown its controls count as they will show.
    {
        // A window on the stack, never shown and never put into the MDI area; it is freed at the
        // end of the block.
        TfmRecords unshown;
        QCOMPARE(paper::CommandTarget::search(&unshown), unshown.dt1);
        unshown.hiddenBox->show();
        // Showing the container on the unshown window moves the target to dtHidden, as it does on
        // a shown one.
        QCOMPARE(paper::CommandTarget::search(&unshown), unshown.dtHidden);
    }
    // A minimized child window keeps its controls: the commands still find the cursor.
    TfmRecords* w = openRecords();
    QVERIFY(w);
    focus(w->first);
    // Minimizing hides the window's contents from the screen; the search still has to find dt1.
    w->showMinimized();
    QVERIFY(w->isMinimized());
    QCOMPARE(paper::CommandTarget::search(w), w->dt1);
    QCOMPARE(paper::CommandTarget::find(m_main), w->dt1);
}

// ---- bars ----

void TestCommandBars::barsHoldTheCommands() {
    // ActionToolBar2 holds the buttons with captions, and ActionToolBar1 the picture-only
    // navigation buttons.
    auto* bar2 = m_main->findChild<ActionToolBar*>(QStringLiteral("ActionToolBar2"));
    auto* bar1 = m_main->findChild<ActionToolBar*>(QStringLiteral("ActionToolBar1"));
    QStringList names2, captions2, names1;
    for (CommandButton* b : bar2->buttons()) {
        names2 << b->command()->objectName();
        captions2 << b->command()->text();
        QVERIFY(b->showsCaption());
    }
    for (CommandButton* b : bar1->buttons()) {
        names1 << b->command()->objectName();
        QVERIFY(!b->showsCaption());
    }
    // The button order on each bar is fixed.
    QCOMPARE(names2,
             (QStringList{"DataSetInsert1", "DataSetDelete1", "DataSetEdit1", "DataSetPost1",
                          "DataSetCancel1", "DataSetRefresh1", "WindowClose1"}));
    // Each caption marks a letter with an ampersand.
    QCOMPARE(captions2, (QStringList{"新增(&Z)", "刪除(&Y)", "編輯(&X)", "存檔(&W)", "復原(&V)",
                                     "更新(&U)", "關閉(&T)"}));
    QCOMPARE(names1,
             (QStringList{"DataSetFirst1", "DataSetPrior1", "DataSetNext1", "DataSetLast1"}));
    // The shown caption has the ampersand dropped, so the letter is not underlined as a mnemonic.
    QCOMPARE(button("DataSetInsert1")->shownCaption(), QStringLiteral("新增(Z)"));
    // Margins 50 and 250, no space between buttons.
    QCOMPARE(bar2->buttons().first()->x(), 50);
    QCOMPARE(bar1->buttons().first()->x(), 250);
    // QRect::right() is x + width - 1, so a button starting at right() + 1 touches the one before
    // it; a button at x 50 and 40 wide puts the next one at 90.
    for (ActionToolBar* bar : {bar2, bar1})
        for (int i = 1; i < bar->buttons().size(); ++i)
            QCOMPARE(bar->buttons().at(i)->x(), bar->buttons().at(i - 1)->geometry().right() + 1);
    // Pictures of ImageList1.
    const QMap<QString, int> images = {
        {"DataSetInsert1", 22},     {"DataSetDelete1", 19}, {"DataSetEdit1", 20},
        {"DataSetPost1", 25},       {"DataSetCancel1", 18}, {"DataSetRefresh1", 27},
        {"WindowClose1", 43},       {"DataSetFirst1", 21},  {"DataSetPrior1", 26},
        {"DataSetNext1", 24},       {"DataSetLast1", 23},   {"WindowTileHorizontal1", 15},
        {"WindowTileVertical1", 16}};
    // Every listed command also needs a loaded icon and no shortcut, so no key can fire it.
    for (auto it = images.cbegin(); it != images.cend(); ++it) {
        FrameCommand* c = m_main->actionManager()->command(it.key());
        QVERIFY(c);
        QCOMPARE(c->imageIndex(), it.value());
        QVERIFY(!c->icon().isNull());
        QVERIFY(c->shortcut().isEmpty());
    }
    // Buttons that never take focus leave the focus where it is when they are clicked.
    for (CommandButton* b : bar2->buttons() + bar1->buttons())
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    // The highlight colour is checked only on the captioned bar.
    QCOMPARE(bar2->highlightColor(), QColor(208, 208, 208));
}

// With no child window there is no cursor and nothing to close or find, so every command and every
// button stays off after a refresh.
void TestCommandBars::everythingDisabledWithoutChildWindow() {
    idle();
    for (FrameCommand* c : m_main->actionManager()->commands())
        QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
    for (ActionToolBar* bar : m_main->actionManager()->bars())
        for (CommandButton* b : bar->buttons()) QVERIFY(!b->isEnabled());
}

// Each button carries a tooltip: the caption for picture-only buttons, with the ampersand dropped,
// and a fixed text for the find command.
void TestCommandBars::pictureOnlyButtonsShowCaptionAsToolTip() {
    const QList<QPair<const char*, QString>> tips = {
        {"DataSetFirst1", "First"},
        {"DataSetPrior1", "Prior"},
        {"DataSetNext1", "Next"},
        {"DataSetLast1", "Last"},
        {"DataSetInsert1", "新增(Z)"},
        {"WindowClose1", "關閉(T)"},
        {"FindDocument1", "尋找文件：編號、名稱、路徑、備註"}};
    for (const auto& [name, tip] : tips) QCOMPARE(button(name)->toolTip(), tip);
    // The second bar still shows pictures only.
    QVERIFY(!button("DataSetFirst1")->showsCaption());
    // A picture-only button is two pixels narrower than the bar height; with a bar height of 24 it
    // would be 22 wide.
    QCOMPARE(button("DataSetFirst1")->sizeHint().width(), ActionToolBar::BarHeight - 2);
}

// A window that has a find bar, counting how often it is asked to show it.
class TfmFinding : public TestWindow {
    Q_OBJECT
public:
    // A test window that says it can find; showFind only counts calls, so the test can see whether
    // the find button reached it.
    explicit TfmFinding(QWidget* parent = nullptr)
        : TestWindow(QStringLiteral("TfmFinding"), parent) {}
    bool canFind() const override { return true; }
    void showFind() override { ++shown; }
    int shown = 0;
};

// The find command sits alone among the trailing buttons of the navigation bar, flush against its
// right edge.
void TestCommandBars::findButtonAtRightEndForWindowsThatFind() {
    auto* bar1 = m_main->findChild<ActionToolBar*>(QStringLiteral("ActionToolBar1"));
    QCOMPARE(bar1->trailingButtons().size(), 1);
    CommandButton* find = bar1->trailingButtons().first();
    QCOMPARE(find->command()->objectName(), QStringLiteral("FindDocument1"));
    // right() equal to width - 1 means the button ends on the bar's last pixel.
    QCOMPARE(find->geometry().right(), bar1->width() - 1);
    QVERIFY(!find->showsCaption());
    QVERIFY(!find->command()->icon().isNull());
    // Disabled with no child window open.
    idle();
    QVERIFY(!find->isEnabled());

    // A window without a find bar: still disabled.
    openRecords();
    idle();
    QVERIFY(!find->isEnabled());

    // Registered here, not in init(), because only this test needs it.
    registerWindowClass<TfmFinding>();
    ShowFormByName(QStringLiteral("TfmFinding"));
    auto* finding = qobject_cast<TfmFinding*>(m_main->mdiArea()->currentSubWindow());
    QVERIFY(finding);
    idle();
    QVERIFY(find->isEnabled());
    focus(finding->edit);
    // The click reaches showFind once and leaves the focus in the window's edit.
    QTest::mouseClick(find, Qt::LeftButton);
    QCOMPARE(finding->shown, 1);
    QCOMPARE(QApplication::focusWidget(), finding->edit);

    // Back to the other window: disabled again, and a click does nothing.
    ShowFormByName(QStringLiteral("TfmRecords"));
    idle();
    QVERIFY(!find->isEnabled());
    // A click on the disabled button reaches no window, so the count stays at one.
    QTest::mouseClick(find, Qt::LeftButton);
    QCOMPARE(finding->shown, 1);
}

// With first focused, dt1 is the target, on the first of three rows and in browse.
void TestCommandBars::refreshOnIdle() {
    TfmRecords* w = openRecords();
    focus(w->first);
    idle();
    QVERIFY(enabled("DataSetInsert1"));
    QVERIFY(enabled("DataSetEdit1"));
    QVERIFY(!enabled("DataSetPost1"));
    QVERIFY(enabled("WindowClose1"));
    // First is off because the cursor is at Bof, while Last is on.
    QVERIFY(!enabled("DataSetFirst1"));
    QVERIFY(enabled("DataSetLast1"));
    // A change of the cursor shows at the next idle moment.
    w->dt1->Edit();
    idle();
    QVERIFY(!enabled("DataSetEdit1"));
    QVERIFY(enabled("DataSetPost1"));
    QVERIFY(enabled("DataSetCancel1"));
    QVERIFY(button("DataSetPost1")->isEnabled());
    w->dt1->Cancel();
    // Cancel leaves the edit and Last moves to Eof, so First turns on and Next off.
    w->dt1->Last();
    idle();
    QVERIFY(enabled("DataSetFirst1"));
    QVERIFY(!enabled("DataSetNext1"));
}

// Focus on second makes dt2 the target, not dt1.
void TestCommandBars::clickRunsOnFocusedCursorKeepingFocus() {
    TfmRecords* w = openRecords();
    focus(w->second);
    idle();
    QTest::mouseClick(button("DataSetNext1"), Qt::LeftButton);
    // Records number from zero here: one Next moves dt2 from 0 to 1 while dt1 stays at 0.
    QCOMPARE(w->dt2->RecNo(), 1);
    QCOMPARE(w->dt1->RecNo(), 0);
    QCOMPARE(QApplication::focusWidget(), w->second);
    // Waiting lets the bars refresh between clicks, so Post is enabled once the insert has
    // started.
    idle();
    QTest::mouseClick(button("DataSetInsert1"), Qt::LeftButton);
    QCOMPARE(w->dt2->State(), DataSetState::Insert);
    QCOMPARE(QApplication::focusWidget(), w->second);
    w->dt2->FieldByName(QStringLiteral("depname"))->setAsString(QStringLiteral("新部門"));
    idle();
    QTest::mouseClick(button("DataSetPost1"), Qt::LeftButton);
    QCOMPARE(w->dt2->State(), DataSetState::Browse);
    // Three rows from init() plus the one posted gives four.
    QCOMPARE(m_db->count(QStringLiteral("dep")), 4);
    // Focus in the plain edit: the first bound control's cursor is the target.
    focus(w->plain);
    idle();
    QTest::mouseClick(button("DataSetLast1"), Qt::LeftButton);
    QVERIFY(w->dt1->Eof());
    QCOMPARE(QApplication::focusWidget(), w->plain);
}

// One click deletes the current row at once: no question asked, three rows become two in the
// database and in the cursor.
void TestCommandBars::deleteAsksNothing() {
    TfmRecords* w = openRecords();
    focus(w->first);
    idle();
    QVERIFY(enabled("DataSetDelete1"));
    QTest::mouseClick(button("DataSetDelete1"), Qt::LeftButton);
    QCOMPARE(AskConfirmHook::questionCount(), 0);
    QCOMPARE(m_db->count(QStringLiteral("dep")), 2);
    QCOMPARE(w->dt1->RecordCount(), 2);
}

// The button was last refreshed while dt1 was open, so it still shows enabled when clicked.
void TestCommandBars::clickReevaluatesFirst() {
    TfmRecords* w = openRecords();
    focus(w->first);
    idle();
    QVERIFY(button("DataSetDelete1")->isEnabled());
    // The cursor closes before the next refresh: the click finds the command disabled now.
    w->dt1->Close();
    const int failures = Application::failureCount();
    // Turning idle refresh off leaves only the click itself to notice the closed cursor.
    m_main->actionManager()->setIdleRefresh(false);
    QTest::mouseClick(button("DataSetDelete1"), Qt::LeftButton);
    // The click re-reads the rules, marks the command off and runs nothing: no failure is counted
    // and all three rows remain.
    QVERIFY(!enabled("DataSetDelete1"));
    QCOMPARE(Application::failureCount(), failures);
    QCOMPARE(m_db->count(QStringLiteral("dep")), 3);
    // The command runs once per click.
    w->dt1->Open();
    // With idle refresh off, the bars are refreshed by hand so Next is enabled for the click.
    m_main->actionManager()->refresh();
    QTest::mouseClick(button("DataSetNext1"), Qt::LeftButton);
    // One click moves one record, from 0 to 1.
    QCOMPARE(w->dt1->RecNo(), 1);
    m_main->actionManager()->setIdleRefresh(true);
}

// The trigger makes every update of dep fail, so Post on the edited row fails inside the database.
void TestCommandBars::failureGoesToHandlerAndStateStays() {
    m_db->exec(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE ON dep BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    TfmRecords* w = openRecords();
    focus(w->first);
    w->dt1->Edit();
    w->dt1->FieldByName(QStringLiteral("depname"))->setAsString(QStringLiteral("改名"));
    idle();
    const int failures = Application::failureCount();
    QTest::mouseClick(button("DataSetPost1"), Qt::LeftButton);
    // The failure is counted once by the application's handler, and no modal dialog is left open.
    QCOMPARE(Application::failureCount(), failures + 1);
    QVERIFY(!QApplication::activeModalWidget());
    // The row stays in edit with the entered value: Post and Cancel stay enabled.
    QCOMPARE(w->dt1->State(), DataSetState::Edit);
    QCOMPARE(w->dt1->FieldByName(QStringLiteral("depname"))->AsString(), QStringLiteral("改名"));
    idle();
    QVERIFY(enabled("DataSetPost1"));
    QVERIFY(enabled("DataSetCancel1"));
}

// Alt with the caption letters of Insert, Delete, Edit, Refresh and Close must do nothing, since
// no command has a key.
void TestCommandBars::captionLetterIsNoKey() {
    TfmRecords* w = openRecords();
    focus(w->first);
    idle();
    for (Qt::Key key : {Qt::Key_Z, Qt::Key_Y, Qt::Key_X, Qt::Key_U, Qt::Key_T})
        QTest::keyClick(w->first, key, Qt::AltModifier);
    idle();
    // Nothing happened: no edit or insert, still three rows, and the window is still current and
    // shown.
    QCOMPARE(w->dt1->State(), DataSetState::Browse);
    QCOMPARE(m_db->count(QStringLiteral("dep")), 3);
    QCOMPARE(m_main->mdiArea()->currentSubWindow(), w);
    QVERIFY(w->isVisible());
}

void TestCommandBars::closeCommandClosesActiveWindow() {
    // The lower-case name still has to open a TfmAlpha for the cast to succeed.
    ShowFormByName(QStringLiteral("tfmalpha"));
    QPointer<TfmAlpha> alpha = qobject_cast<TfmAlpha*>(m_main->mdiArea()->currentSubWindow());
    QVERIFY(alpha);
    idle();
    QVERIFY(enabled("WindowClose1"));
    QTest::mouseClick(button("WindowClose1"), Qt::LeftButton);
    // FormClose runs once; the window itself may be freed later from the event loop, so
    // QTRY_VERIFY waits for the pointer to clear.
    QCOMPARE(alpha->formCloses, 1);
    QTRY_VERIFY(alpha.isNull());
    idle();
    // With the last child window gone, Close turns off.
    QVERIFY(!enabled("WindowClose1"));
}

// The window is closed in the middle of an edit, with a new value not posted.
void TestCommandBars::closeCommandDropsEdit() {
    TfmRecords* w = openRecords();
    focus(w->first);
    w->dt1->Edit();
    w->dt1->FieldByName(QStringLiteral("depname"))->setAsString(QStringLiteral("不存"));
    idle();
    // The pointer turns null once the window is freed.
    QPointer<TfmRecords> guard(w);
    QTest::mouseClick(button("WindowClose1"), Qt::LeftButton);
    QCOMPARE(w->formCloses, 1);
    QTRY_VERIFY(guard.isNull());
    // The first department keeps the name init() gave it, so the edit was dropped, not posted.
    QCOMPARE(m_db->value(QStringLiteral("SELECT depname FROM dep WHERE depid = 1")).toString(),
             QStringLiteral("總務部"));
}

PAPER_TEST_MAIN(TestCommandBars)
#include "tst_commandbars.moc"

using namespace paper;
