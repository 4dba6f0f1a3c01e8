// The plain pieces of the reference data windows: placement, the open dialog's settings and
// memory, and putting a picked program path into a row.

#include <QtTest>

#include "app/filedialog.h"
#include "cursor/datasource.h"
#include "cursor/tablecursor.h"
#include "forms/formlook.h"
#include "forms/pickedpath.h"
#include "forms/programpicker.h"
#include "testdb.h"

using namespace paper;

// Checks the small helpers behind the reference data windows: centredRect's placement arithmetic,
// FileDialog's filter conversion and its static test hook, ProgramPicker's per-system settings and
// start file, and putPickedPath writing a path into a TableCursor field. The hook is shared by
// every FileDialog, so init() resets it before each test. A test queues the dialog's next answer
// with setNextFileName, runs Execute, then reads back what the dialog offered. Each pick case
// builds a fresh TestDb through TypeTable. The metatype declarations let QTest data columns and
// QFETCH carry these enums and the case struct.
Q_DECLARE_METATYPE(paper::DataSetState)
Q_DECLARE_METATYPE(paper::PickedPath)

namespace {

// A case of putting a picked program's path into the current row: the table and its state, the
// path, and what the pick answers and leaves in the row.
struct PickCase {
    // Designated initializers in the data rows must name these fields in this declaration order;
    // fields left out keep these defaults.
    bool emptyTable = false;
    // When set, the test calls Insert on the open cursor before the pick, so the pick lands on a
    // new, unsaved row.
    bool inserting = false;
    QString path;  // empty: the dialog was cancelled
    // What putPickedPath is expected to return for this case.
    paper::PickedPath result;
    // Shows whether the pick moved the cursor into Edit or Insert, or left it as it was.
    paper::DataSetState state;  // the cursor's afterwards
    QString exename;            // the row's fields afterwards
    QString name;
};

}  // namespace

// Q_DECLARE_METATYPE has to stand at global scope, so the anonymous namespace is closed before the
// declaration and reopened after it.
Q_DECLARE_METATYPE(PickCase)
Q_DECLARE_METATYPE(paper::ProgramPicker::System)

namespace {

// The opener program cursor of the type window, over a fresh database.
struct TypeTable {
    // Declared before the cursor, so the database is built first and destroyed last, after the
    // cursor that uses its connection.
    test::TestDb db;
    TableCursor dt1;
    Field* exename;
    Field* name;

    // The cursor is given its connection and table but is never opened here; each test opens it
    // itself, and putPickedPathOnClosedCursor relies on it staying closed.
    TypeTable() {
        dt1.setObjectName(QStringLiteral("dt1"));
        dt1.setConnection(db.connection());
        dt1.declareTable(schema::filetype());
        // The field pointers come from the declared table, so they are valid before Open and stay
        // owned by the cursor.
        name = dt1.FieldByName(QStringLiteral("filetypename"));
        exename = dt1.FieldByName(QStringLiteral("exename"));
    }
};

}  // namespace

class TestFormParts : public QObject {
    Q_OBJECT

private slots:
    // The hook's queued file name, remembered offer and execute count are static, so without this
    // reset one test's dialog use would leak into the next; the count of 2 in
    // dialogRemembersTheChosenFile depends on it.
    void init() { FileDialog::resetHook(); }

    void centredRect_data();
    void centredRect();

    void nameFilters_data();
    void nameFilters();
    void dialogRemembersTheChosenFile();
    void cancelledDialogKeepsTheLastChoice();
    void programPickerSettings_data();
    void programPickerSettings();
    void programPickerStartsAtTheCurrentProgram_data();
    void programPickerStartsAtTheCurrentProgram();

    void putPickedPath_data();
    void putPickedPath();
    void putPickedPathOnClosedCursor();
};

// Worked rule from these rows: left = area.left + (area.width − size.width) / 2, with integer
// division truncating toward zero, and the sum is then raised to 0; the top is found the same way.
// For example, 100 + (700 − 779) / 2 = 100 − 39 = 61.
void TestFormParts::centredRect_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPoint>("topLeft");

    QTest::newRow("client area, even")
        << QSize(589, 507) << QRect(0, 0, 1189, 1007) << QPoint(300, 250);
    // (1000 − 589) / 2 = 205 and (700 − 507) / 2 = 96, with the half pixels dropped.
    QTest::newRow("client area, odd halves truncate")
        << QSize(589, 507) << QRect(0, 0, 1000, 700) << QPoint(205, 96);
    QTest::newRow("client area smaller: raised to 0")
        << QSize(642, 507) << QRect(0, 0, 400, 300) << QPoint(0, 0);
    // Each axis is clamped on its own: x is (1000 − 642) / 2 = 179, while (501 − 507) / 2 is −3
    // and becomes 0.
    QTest::newRow("one side smaller")
        << QSize(642, 507) << QRect(0, 0, 1000, 501) << QPoint(179, 0);
    // Truncation toward zero: (639 − 642) / 2 is −1, not −2; still raised to 0.
    QTest::newRow("negative half") << QSize(642, 507) << QRect(0, 0, 639, 504) << QPoint(0, 0);
    QTest::newRow("main frame offset")
        << QSize(779, 574) << QRect(100, 50, 1280, 1024) << QPoint(350, 275);
    // A negative half is added to the offset before clamping: y is 50 + (500 − 574) / 2 = 50 − 37
    // = 13, so the result stays positive.
    QTest::newRow("main frame offset, smaller than window")
        << QSize(779, 574) << QRect(100, 50, 700, 500) << QPoint(61, 13);
    // x is −8 + (800 − 779) / 2 = 2 and y is −8 + (600 − 574) / 2 = 5.
    QTest::newRow("main frame at negative position")
        << QSize(779, 574) << QRect(-8, -8, 800, 600) << QPoint(2, 5);
    // The sizes match, so the half is 0 and the offset of −100 alone is raised to 0.
    QTest::newRow("sum raised to 0")
        << QSize(779, 574) << QRect(-100, -100, 779, 574) << QPoint(0, 0);
}

void TestFormParts::centredRect() {
    QFETCH(QSize, size);
    QFETCH(QRect, area);
    QFETCH(QPoint, topLeft);
    const QRect r = paper::centredRect(size, area);
    QCOMPARE(r.topLeft(), topLeft);
    // The size passes through unchanged; only the position is computed.
    QCOMPARE(r.size(), size);
}

// The filter string holds label|pattern pairs. Each pair becomes "label (patterns)", with
// semicolons between patterns turned into spaces, and an empty string yields no filters.
void TestFormParts::nameFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one entry") << "exe|*.exe" << QStringList{"exe (*.exe)"};
    QTest::newRow("two entries") << "exe|*.exe|all|*.*" << QStringList{"exe (*.exe)", "all (*.*)"};
    QTest::newRow("several patterns")
        << "programs|*.exe;*.com" << QStringList{"programs (*.exe *.com)"};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestFormParts::nameFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(FileDialog::nameFiltersFor(filter), expected);
}

// The queued name stands for the file the user picks: Execute returns true with it, and the queue
// is emptied, which hasNextFileName confirms.
void TestFormParts::dialogRemembersTheChosenFile() {
    FileDialog dialog;
    dialog.setInitialDir(QStringLiteral("/start"));
    FileDialog::setNextFileName(QStringLiteral("/opt/office/writer.exe"));
    QVERIFY(dialog.Execute());
    QCOMPARE(dialog.FileName(), QStringLiteral("/opt/office/writer.exe"));
    // The first use starts in the initial folder without a file name.
    QCOMPARE(FileDialog::lastOfferedFileName(), QString());
    QCOMPARE(FileDialog::lastOfferedFolder(), QStringLiteral("/start"));
    QVERIFY(!FileDialog::hasNextFileName());

    FileDialog::setNextFileName(QStringLiteral("/usr/bin/viewer.exe"));
    QVERIFY(dialog.Execute());
    // The next use offers the file chosen before, in its folder.
    QCOMPARE(FileDialog::lastOfferedFileName(), QStringLiteral("/opt/office/writer.exe"));
    // The folder is reported with the platform's native separators, so the expected value goes
    // through the same conversion.
    QCOMPARE(FileDialog::lastOfferedFolder(),
             QDir::toNativeSeparators(QStringLiteral("/opt/office")));
    QCOMPARE(dialog.FileName(), QStringLiteral("/usr/bin/viewer.exe"));
    // Both Execute calls count, because the counter is shared by every dialog and cleared only by
    // resetHook.
    QCOMPARE(FileDialog::executeCount(), 2);

    // Another dialog (another window) starts afresh.
    FileDialog other;
    other.setInitialDir(QStringLiteral("/start"));
    // An empty queued name makes Execute act as a cancel, returning false.
    FileDialog::setNextFileName(QString());
    QVERIFY(!other.Execute());
    // The new dialog has no file name of its own, so nothing is offered even though the first
    // dialog remembered one.
    QCOMPARE(FileDialog::lastOfferedFileName(), QString());
}

void TestFormParts::cancelledDialogKeepsTheLastChoice() {
    FileDialog dialog;
    FileDialog::setNextFileName(QStringLiteral("/a/b.exe"));
    QVERIFY(dialog.Execute());
    FileDialog::setNextFileName(QString());
    QVERIFY(!dialog.Execute());
    // A cancel leaves FileName at the last accepted choice instead of clearing it.
    QCOMPARE(dialog.FileName(), QStringLiteral("/a/b.exe"));
}

void TestFormParts::programPickerSettings_data() {
    QTest::addColumn<paper::ProgramPicker::System>("system");
    QTest::addColumn<QString>("defaultExt");
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<QString>("initialDir");
    QTest::addColumn<bool>("executablesFirst");
    QTest::newRow("windows") << ProgramPicker::System::Windows << "exe"
                             << QStringList{"exe (*.exe)"} << "c:\\" << false;
    QTest::newRow("unix") << ProgramPicker::System::Unix << ""
                          << QStringList{"exe (*)", "All files (*)"} << "/usr/bin" << true;
}

void TestFormParts::programPickerSettings() {
    QFETCH(paper::ProgramPicker::System, system);
    QFETCH(QString, defaultExt);
    QFETCH(QStringList, filters);
    QFETCH(QString, initialDir);
    QFETCH(bool, executablesFirst);
    FileDialog dialog;
    ProgramPicker::configure(dialog, system);
    QCOMPARE(dialog.DefaultExt(), defaultExt);
    QCOMPARE(dialog.nameFilters(), filters);
    QCOMPARE(dialog.InitialDir(), initialDir);
    QCOMPARE(dialog.ExecutablesFirst(), executablesFirst);
    // The first use starts in the initial folder without a file.
    ProgramPicker::prepare(dialog, system, QString());
    // With no current program, prepare leaves the dialog starting in the configured initial
    // folder.
    QCOMPARE(dialog.startFolder(), initialDir);
}

// On Unix the row's current program, once trimmed, wins over the file chosen before, but only when
// it has a folder part. A blank value or a bare name clears the offered file and falls back to
// /usr/bin, even when a file was chosen before. On Windows the current program is ignored and the
// dialog offers the file chosen before, in its folder.
void TestFormParts::programPickerStartsAtTheCurrentProgram_data() {
    QTest::addColumn<paper::ProgramPicker::System>("system");
    QTest::addColumn<QString>("chosenBefore");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("folder");

    const auto onUnix = ProgramPicker::System::Unix;
    const auto onWindows = ProgramPicker::System::Windows;
    QTest::newRow("unix, current program") << onUnix << ""
                                           << "/opt/office/writer"
                                           << "/opt/office/writer"
                                           << "/opt/office";
    QTest::newRow("unix, current program over the one chosen before")
        << onUnix << "/usr/local/bin/calc"
        << "/opt/office/writer"
        << "/opt/office/writer"
        << "/opt/office";
    QTest::newRow("unix, no current program") << onUnix << "/usr/local/bin/calc"
                                              << ""
                                              << ""
                                              << "/usr/bin";
    QTest::newRow("unix, blank program") << onUnix << ""
                                         << "   "
                                         << ""
                                         << "/usr/bin";
    QTest::newRow("unix, program without a folder") << onUnix << ""
                                                    << "xdg-open"
                                                    << ""
                                                    << "/usr/bin";
    QTest::newRow("windows: the file chosen before") << onWindows << "/opt/w.exe"
                                                     << "/opt/office/writer"
                                                     << "/opt/w.exe"
                                                     << "/opt";
    QTest::newRow("windows: first use") << onWindows << ""
                                        << "/opt/office/writer"
                                        << ""
                                        << "c:\\";
}

void TestFormParts::programPickerStartsAtTheCurrentProgram() {
    QFETCH(paper::ProgramPicker::System, system);
    QFETCH(QString, chosenBefore);
    QFETCH(QString, current);
    QFETCH(QString, offered);
    QFETCH(QString, folder);
    FileDialog dialog;
    ProgramPicker::configure(dialog, system);
    dialog.setFileName(chosenBefore);
    ProgramPicker::prepare(dialog, system, current);
    // The dialog is cancelled on purpose: the test only needs the file name and folder that
    // Execute recorded as offered.
    FileDialog::setNextFileName(QString());
    QVERIFY(!dialog.Execute());
    QCOMPARE(FileDialog::lastOfferedFileName(), offered);
    QCOMPARE(FileDialog::lastOfferedFolder(), QDir::toNativeSeparators(folder));
}

void TestFormParts::putPickedPath_data() {
    QTest::addColumn<PickCase>("pickCase");

    // 1 + 250 + 4 = 255 characters, the most the exename field takes; tooLong is one character
    // more.
    const QString longest =
        QStringLiteral("/") + QString(250, QLatin1Char('p')) + QStringLiteral(".exe");
    QCOMPARE(longest.size(), 255);
    const QString tooLong = longest + QLatin1Char('x');
    const QString old = QStringLiteral("/old/word.exe");

    // clang-format off
    QTest::newRow("browse")
        << PickCase{.path = "/opt/w.exe", .result = PickedPath::Put, .state = DataSetState::Edit,
                    .exename = "/opt/w.exe", .name = "Word"};
    QTest::newRow("browse, longest path")
        << PickCase{.path = longest, .result = PickedPath::Put, .state = DataSetState::Edit,
                    .exename = longest, .name = "Word"};
    // Widths count characters: a folder name outside the Basic Multilingual Plane counts once.
    const QString wide = QStringLiteral("/") + QString::fromUcs4(U"\U00020B9F").repeated(125) +
                         QString(125, QLatin1Char('p')) + QStringLiteral(".exe");
    QTest::newRow("browse, longest path in characters")
        << PickCase{.path = wide, .result = PickedPath::Put, .state = DataSetState::Edit,
                    .exename = wide, .name = "Word"};
    QTest::newRow("browse, one character too long")
        << PickCase{.path = wide + QLatin1Char('x'), .result = PickedPath::TooLong,
                    .state = DataSetState::Browse, .exename = old, .name = "Word"};
    // A refused path leaves the cursor in Browse and the old value in place, so the row is not put
    // into Edit.
    QTest::newRow("browse, too long")
        << PickCase{.path = tooLong, .result = PickedPath::TooLong, .state = DataSetState::Browse,
                    .exename = old, .name = "Word"};
    QTest::newRow("browse, cancelled")
        << PickCase{.path = "", .result = PickedPath::Cancelled, .state = DataSetState::Browse,
                    .exename = old, .name = "Word"};
    QTest::newRow("insert")
        << PickCase{.inserting = true, .path = "/opt/w.exe", .result = PickedPath::Put,
                    .state = DataSetState::Insert, .exename = "/opt/w.exe", .name = ""};
    // On a row already being inserted, a refused or cancelled pick keeps the Insert state and
    // leaves exename empty.
    QTest::newRow("insert, too long")
        << PickCase{.inserting = true, .path = tooLong, .result = PickedPath::TooLong,
                    .state = DataSetState::Insert, .exename = "", .name = ""};
    QTest::newRow("insert, cancelled")
        << PickCase{.inserting = true, .path = "", .result = PickedPath::Cancelled,
                    .state = DataSetState::Insert, .exename = "", .name = ""};
    // With no row to edit, a path that fits starts an insert and is placed in the new row.
    QTest::newRow("empty table")
        << PickCase{.emptyTable = true, .path = "/opt/w.exe", .result = PickedPath::Put,
                    .state = DataSetState::Insert, .exename = "/opt/w.exe", .name = ""};
    // A path that is too long starts no insert, so the empty cursor stays in Browse.
    QTest::newRow("empty table, too long")
        << PickCase{.emptyTable = true, .path = tooLong, .result = PickedPath::TooLong,
                    .state = DataSetState::Browse, .exename = "", .name = ""};
    // clang-format on
}

// Each row gets its own TypeTable and so a fresh database; a row is seeded only when the case does
// not ask for an empty table.
void TestFormParts::putPickedPath() {
    QFETCH(PickCase, pickCase);
    const PickCase& c = pickCase;

    TypeTable t;
    if (!c.emptyTable)
        t.db.exec("INSERT INTO filetype (filetypename, exename) VALUES ('Word', '/old/word.exe')");
    t.dt1.Open();
    if (c.inserting) t.dt1.Insert();

    QCOMPARE(paper::putPickedPath(*t.exename, c.path), c.result);
    QCOMPARE(t.dt1.State(), c.state);
    QCOMPARE(t.exename->AsString(), c.exename);
    QCOMPARE(t.name->AsString(), c.name);
    // Nothing is stored by the pick itself.
    QCOMPARE(t.db.count("filetype"), c.emptyTable ? 0 : 1);
    if (!c.emptyTable)
        QCOMPARE(t.db.value("SELECT exename FROM filetype").toString(),
                 QStringLiteral("/old/word.exe"));

    // A path that was put is stored whole when the row is posted.
    if (c.result == PickedPath::Put) {
        t.dt1.Post();
        QCOMPARE(
            t.db.value("SELECT exename FROM filetype ORDER BY filetypeid DESC LIMIT 1").toString(),
            c.path);
    }
}

// The cursor is never opened, so the pick reports Closed and does not open it as a side effect.
void TestFormParts::putPickedPathOnClosedCursor() {
    TypeTable t;
    QCOMPARE(paper::putPickedPath(*t.exename, QStringLiteral("/opt/w.exe")), PickedPath::Closed);
    QVERIFY(!t.dt1.Active());
}

QTEST_GUILESS_MAIN(TestFormParts)
#include "tst_formparts.moc"
