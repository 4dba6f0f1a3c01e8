// Every failure that reaches the application's handler is shown to the user in the error box,
// one box per user action, in the user's language with the database's own text after it:
// refused posts and deletes, a register that cannot be opened, a paper.ini that cannot be
// used, a connection lost under a window. On both engines where the register is involved.

#include <QAction>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/commandbars.h"
#include "app/errorbox.h"
#include "app/mdiarea.h"
#include "appmain.h"
#include "cursor/tablecursor.h"
#include "programwindows.h"
#include "register/datamodule.h"
#include "register/registerlocation.h"
#include "storage/postgres/pgengine.h"
#include "testdb.h"
#include "widgetkit.h"

using namespace paper;
using test::only;

class TestFailureShown : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data() { test::addEngineRows(); }
    void init();
    void cleanup();

    void refusedPostAndDelete_data();
    void refusedPostAndDelete();
    void realBoxAnsweredByItsButton();
    void registerThatCannotBeOpened_data();
    void registerThatCannotBeOpened();
    void unusableIni_data();
    void unusableIni();
    void lostConnection();

private:
    void run(const char* action);
    void clickCommand(const char* name);
    TableCursor* cursorOf(QWidget* window, const char* name) const;

    std::unique_ptr<test::TestDb> m_db;
    TfmMain* m_main = nullptr;
};

void TestFailureShown::init() {
    test::useEngineOfThisRow();
    ErrorBoxHook::setCaught(true);
    ErrorBoxHook::reset();
    m_db = std::make_unique<test::TestDb>();
    m_main = test::showProgramMainWindow();
    QVERIFY(test::showActive(*m_main));
}

void TestFailureShown::cleanup() {
    delete m_main;
    m_main = nullptr;
    WindowRegistry::clear();
    m_db.reset();
    ErrorBoxHook::setCaught(true);
}

void TestFailureShown::run(const char* action) {
    auto* a = m_main->findChild<QAction*>(QLatin1String(action));
    QVERIFY(a);
    a->trigger();
}

// Clicks the command's button on the frame's bar, as the user does.
void TestFailureShown::clickCommand(const char* name) {
    for (auto* button : m_main->findChildren<CommandButton*>()) {
        if (button->command()->objectName() != QLatin1String(name)) continue;
        QTRY_VERIFY(button->command()->evaluate());
        QTest::mouseClick(button, Qt::LeftButton);
        return;
    }
    QFAIL(name);
}

TableCursor* TestFailureShown::cursorOf(QWidget* window, const char* name) const {
    return window ? window->findChild<TableCursor*>(QLatin1String(name)) : nullptr;
}

void TestFailureShown::refusedPostAndDelete_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("heading");
    QTest::newRow("post") << "UPDATE"
                          << "DataSetPost1"
                          << "無法存檔。";
    QTest::newRow("delete") << "DELETE"
                            << "DataSetDelete1"
                            << "無法刪除。";
}

void TestFailureShown::refusedPostAndDelete() {
    QFETCH(QString, operation);
    QFETCH(QString, command);
    QFETCH(QString, heading);
    m_db->insert(QStringLiteral("INSERT INTO dep (depname) VALUES (?)"),
                 {QStringLiteral("總務部")});
    m_db->refuse(QStringLiteral("dep"), operation, QStringLiteral("closed for the audit"));
    run("adep");
    auto* window = only<Tfmdep>(m_main->mdiArea());
    TableCursor* dt1 = cursorOf(window, "dt1");
    QVERIFY(dt1 && dt1->Active());
    QCOMPARE(ErrorBoxHook::count(), 0);
    dt1->Edit();
    dt1->FieldByName(QStringLiteral("depname"))->setAsString(QStringLiteral("人事部"));
    clickCommand(command.toLatin1().constData());
    QTRY_COMPARE(ErrorBoxHook::count(), 1);
    QCOMPARE(ErrorBoxHook::lastCaption(), QStringLiteral("錯誤"));
    QVERIFY2(ErrorBoxHook::lastText().startsWith(heading + QStringLiteral("\n\n")),
             qPrintable(ErrorBoxHook::lastText()));
    QVERIFY2(ErrorBoxHook::lastText().contains(QStringLiteral("closed for the audit")),
             qPrintable(ErrorBoxHook::lastText()));
    QCOMPARE(m_db->value(QStringLiteral("SELECT depname FROM dep")).toString(),
             QStringLiteral("總務部"));
    QCOMPARE(m_db->count(QStringLiteral("dep")), 1);
    QApplication::processEvents();
    QCOMPARE(ErrorBoxHook::count(), 1);  // one box for the one click
}

// The box itself: caption, text, no minimize or maximize button, closed by its OK button.
void TestFailureShown::realBoxAnsweredByItsButton() {
    m_db->insert(QStringLiteral("INSERT INTO dep (depname) VALUES (?)"),
                 {QStringLiteral("總務部")});
    m_db->refuse(QStringLiteral("dep"), QStringLiteral("UPDATE"), QStringLiteral("read only"));
    run("adep");
    TableCursor* dt1 = cursorOf(only<Tfmdep>(m_main->mdiArea()), "dt1");
    QVERIFY(dt1);
    dt1->Edit();
    dt1->FieldByName(QStringLiteral("depname"))->setAsString(QStringLiteral("人事部"));

    ErrorBoxHook::setCaught(false);
    QString caption, text;
    Qt::WindowFlags flags;
    bool answered = false;
    const std::function<void()> answer = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(20, this, answer);
            return;
        }
        caption = box->windowTitle();
        text = box->text();
        flags = box->windowFlags();
        auto* ok = box->findChild<QPushButton*>(QStringLiteral("OK"));
        QVERIFY(ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        answered = true;
    };
    QTimer::singleShot(0, this, answer);
    clickCommand("DataSetPost1");
    QTRY_VERIFY(answered);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(caption, QStringLiteral("錯誤"));
    QVERIFY2(text.startsWith(QStringLiteral("無法存檔。")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("read only")));
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // The edit is still there to be saved later.
    QCOMPARE(dt1->State(), DataSetState::Edit);
    QCOMPARE(dt1->FieldByName(QStringLiteral("depname"))->AsString(), QStringLiteral("人事部"));
}

void TestFailureShown::registerThatCannotBeOpened_data() {
    QTest::addColumn<QByteArray>("file");  // what paper.mdb holds; empty: a register without dep
    QTest::addColumn<QString>("says");
    QTest::addColumn<bool>("fileOnly");
    QTest::newRow("text file") << QByteArray("These are not the rows you are looking for.\n")
                               << "不是資料庫檔案" << true;
    QTest::newRow("0-byte file") << QByteArray("") << "空的檔案" << true;
    QTest::newRow("missing table") << QByteArray("-") << "資料庫中沒有資料表「dep」" << false;
}

// The document window opens four cursors; whatever fails, the user sees one box.
void TestFailureShown::registerThatCannotBeOpened() {
    QFETCH(QByteArray, file);
    QFETCH(QString, says);
    QFETCH(bool, fileOnly);
    if (fileOnly && m_db->backend() == test::Backend::Postgres)
        QSKIP("a file of the SQLite engine");
    if (file == "-") {
        m_db->exec(QStringLiteral("DROP TABLE dep"));
    } else {
        m_db->module()->con1()->Close();
        QFile f(m_db->path());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(file);
    }
    for (const char* action : {"apaper", "acat", "adep"}) {
        ErrorBoxHook::reset();
        run(action);
        QTRY_COMPARE(ErrorBoxHook::count(), 1);
        QApplication::processEvents();
        QCOMPARE(ErrorBoxHook::count(), 1);
        const QString text = ErrorBoxHook::lastText();
        QVERIFY2(text.startsWith(QStringLiteral("無法開啟資料庫。\n\n")), qPrintable(text));
        QVERIFY2(text.contains(says), qPrintable(text));
    }
    QCOMPARE(m_main->mdiArea()->subWindowList().size(), 3);  // the windows are there, empty
}

void TestFailureShown::unusableIni_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("says");
    QTest::newRow("empty") << QByteArray() << "是空的";
    QTest::newRow("blank lines") << QByteArray("\n  \n") << "是空的";
    QTest::newRow("garbled") << QByteArray("[database]\nurl postgresql://h/db\n")
                             << "第 2 行無法解讀";
    QTest::newRow("open section") << QByteArray("[database\nurl=postgresql://h/db\n")
                                  << "第 1 行無法解讀";
    QTest::newRow("binary") << QByteArray(
                                   "\x7f"
                                   "ELF\x02\x01\x01\x00\x00\x00",
                                   10)
                            << "第 1 行含有不是文字的位元組";
    QTest::newRow("not UTF-8") << QByteArray("[database]\nurl=postgresql://h/\xff\xfe\n")
                               << "第 2 行含有不是文字的位元組";
    QTest::newRow("10 MB") << QByteArray(10 * 1024 * 1024, ';') << "10.0 MB";
    QTest::newRow("password in the URL")
        << QByteArray("[database]\nurl=postgresql://office:pw-S3cret@db.example/paper\n")
        << "~/.pgpass";
    QTest::newRow("password as a parameter")
        << QByteArray("[database]\nurl=postgresql://office@db.example/paper?password=pw-S3cret\n")
        << "~/.pgpass";
    QTest::newRow("key=value form")
        << QByteArray("[database]\nurl=host=db.example password=pw-S3cret dbname=paper\n")
        << "不是 PostgreSQL 網址";
}

// Never the paper.mdb beside it instead, never the password repeated.
void TestFailureShown::unusableIni() {
    if (m_db->backend() == test::Backend::Postgres) QSKIP("paper.ini is read before any engine");
    QFETCH(QByteArray, ini);
    QFETCH(QString, says);
    {
        QFile f(m_db->folder() + QStringLiteral("/paper.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini);
    }
    m_db->exec(QStringLiteral("INSERT INTO dep (depname) VALUES ('總務部')"));
    const RegisterLocation where = RegisterLocation::inFolder(m_db->folder());
    QVERIFY(!where.refusal().isEmpty());
    m_db->module()->useRegisterIn(where);
    run("adep");
    QTRY_COMPARE(ErrorBoxHook::count(), 1);
    const QString text = ErrorBoxHook::lastText();
    QVERIFY2(text.contains(QStringLiteral("paper.ini")), qPrintable(text));
    QVERIFY2(text.contains(says), qPrintable(text));
    for (const QString& shown : {text, where.connectionString(), where.refusal()}) {
        QVERIFY2(!shown.contains(QStringLiteral("S3cret")), qPrintable(shown));
        QVERIFY2(!shown.contains(QStringLiteral("pw-")), qPrintable(shown));
    }
    // The department beside it is not shown instead.
    TableCursor* dt1 = cursorOf(only<Tfmdep>(m_main->mdiArea()), "dt1");
    QVERIFY(dt1 && !dt1->Active());
}

// The server goes away under an open window: the save says so and keeps the row; once the
// server is back, the next save connects again and stores.
void TestFailureShown::lostConnection() {
    if (m_db->backend() != test::Backend::Postgres) QSKIP("a connection to a server");
    m_db->insert(QStringLiteral("INSERT INTO dep (depname) VALUES (?)"),
                 {QStringLiteral("總務部")});
    run("adep");
    TableCursor* dt1 = cursorOf(only<Tfmdep>(m_main->mdiArea()), "dt1");
    QVERIFY(dt1 && dt1->Active());
    test::PgServer::shared().stop();
    const auto restart = qScopeGuard([] { test::PgServer::shared().start(); });
    dt1->Edit();
    dt1->FieldByName(QStringLiteral("depname"))->setAsString(QStringLiteral("人事部"));
    clickCommand("DataSetPost1");
    QTRY_COMPARE(ErrorBoxHook::count(), 1);
    const QString text = ErrorBoxHook::lastText();
    QVERIFY2(text.startsWith(QStringLiteral("無法存檔。\n\n")), qPrintable(text));
    QCOMPARE(dt1->State(), DataSetState::Edit);
    QVERIFY(test::PgServer::shared().start());
    clickCommand("DataSetPost1");
    QTRY_COMPARE(dt1->State(), DataSetState::Browse);
    QCOMPARE(ErrorBoxHook::count(), 1);
    PgEngine check;  // the test's own connection went with the server too
    check.open(m_db->location());
    const RowStore rows = check.readAll(QStringLiteral("dep"), {QStringLiteral("depname")});
    QCOMPARE(rows.rowCount(), 1);
    QCOMPARE(rows.value(0, 0).toString(), QStringLiteral("人事部"));
}

PAPER_TEST_MAIN(TestFailureShown)
#include "tst_failureshown.moc"
