// Nothing typed is dropped without a word: closing a child window, or the program, while a
// row holds unsaved changes asks "要存檔嗎？" (存檔 / 不存檔 / 取消). The real box is found and
// answered by its buttons. On both engines.

#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/asksave.h"
#include "app/commandbars.h"
#include "app/errorbox.h"
#include "app/mdiarea.h"
#include "appmain.h"
#include "controls/dbgrid.h"
#include "cursor/tablecursor.h"
#include "programwindows.h"
#include "testdb.h"
#include "widgetkit.h"

using namespace paper;
using test::only;

namespace {

struct SeenBox {
    QString caption, text;
    QStringList buttons;
    Qt::WindowFlags flags;
    int count = 0;
};

// Answers the save question, once it opens, with the button of that objectName.
void answerSaveQuestion(QObject* context, const QString& button, SeenBox& seen) {
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, button, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->objectName() != QLatin1String("AskSaveBox")) return;
        timer->stop();
        ++seen.count;
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.flags = box->windowFlags();
        for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
        auto* chosen = box->findChild<QPushButton*>(button);
        if (!chosen) {
            box->reject();
            return;
        }
        QTest::mouseClick(chosen, Qt::LeftButton);
    });
    timer->start(10);
}

}  // namespace

class TestCloseSave : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data() { test::addEngineRows(); }
    void init();
    void cleanup();

    void closingAsks_data();
    void closingAsks();
    void refusedSaveKeepsTheWindowOpen();
    void nothingChangedAsksNothing();
    void typedButNotWrittenAsks();

private:
    Tfmdep* openDepartments();
    TableCursor* dt1() const;
    void close(const QString& how);

    std::unique_ptr<test::TestDb> m_db;
    TfmMain* m_main = nullptr;
};

void TestCloseSave::init() {
    test::useEngineOfThisRow();
    AskSaveHook::setAnswer(std::nullopt);  // the real box
    AskSaveHook::reset();
    AskConfirmHook::reset();
    ErrorBoxHook::reset();
    m_db = std::make_unique<test::TestDb>();
    m_db->insert(QStringLiteral("INSERT INTO dep (depname) VALUES (?)"),
                 {QStringLiteral("總務部")});
    m_main = test::showProgramMainWindow();
    QVERIFY(test::showActive(*m_main));
}

void TestCloseSave::cleanup() {
    AskSaveHook::setAnswer(SaveAnswer::Discard);
    AskConfirmHook::clearNextAnswer();
    delete m_main;
    m_main = nullptr;
    WindowRegistry::clear();
    m_db.reset();
}

Tfmdep* TestCloseSave::openDepartments() {
    m_main->findChild<QAction*>(QStringLiteral("adep"))->trigger();
    return only<Tfmdep>(m_main->mdiArea());
}

TableCursor* TestCloseSave::dt1() const {
    auto* window = only<Tfmdep>(m_main->mdiArea());
    return window ? window->findChild<TableCursor*>(QStringLiteral("dt1")) : nullptr;
}

void TestCloseSave::close(const QString& how) {
    if (how == QLatin1String("window")) {
        only<Tfmdep>(m_main->mdiArea())->close();
    } else if (how == QLatin1String("frame command")) {
        for (auto* button : m_main->findChildren<CommandButton*>())
            if (button->command()->objectName() == QLatin1String("WindowClose1")) {
                QTRY_VERIFY(button->command()->evaluate());
                QTest::mouseClick(button, Qt::LeftButton);
            }
    } else {
        AskConfirmHook::setNextAnswer(false);  // the exit question, if it comes: stay
        m_main->close();
    }
}

void TestCloseSave::closingAsks_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("stored");
    for (const char* how : {"window", "frame command", "program"}) {
        const bool program = QByteArray(how) == "program";
        QTest::addRow("%s, 存檔", how) << how << "Save" << !program << "人事部";
        QTest::addRow("%s, 不存檔", how) << how << "Discard" << !program << "總務部";
        QTest::addRow("%s, 取消", how) << how << "Cancel" << false << "總務部";
    }
}

void TestCloseSave::closingAsks() {
    QFETCH(QString, how);
    QFETCH(QString, button);
    QFETCH(bool, closed);
    QFETCH(QString, stored);
    QVERIFY(openDepartments());
    dt1()->Edit();
    dt1()->FieldByName(QStringLiteral("depname"))->setAsString(QStringLiteral("人事部"));

    SeenBox seen;
    QObject context;
    answerSaveQuestion(&context, button, seen);
    close(how);
    QTRY_COMPARE(seen.count, 1);
    QCOMPARE(seen.text, QStringLiteral("要存檔嗎？"));
    // In the order that the desktop lays a box's buttons out.
    seen.buttons.sort();
    QCOMPARE(seen.buttons, (QStringList{"不存檔", "取消", "存檔"}));
    QVERIFY(!(seen.flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QApplication::processEvents();
    QCOMPARE(only<Tfmdep>(m_main->mdiArea()) == nullptr, closed);
    QCOMPARE(m_db->value(QStringLiteral("SELECT depname FROM dep")).toString(), stored);
    // The exit question comes only after the windows agreed; the program stays (Cancel).
    const bool exitAsked = how == QLatin1String("program") && button != QLatin1String("Cancel");
    QCOMPARE(AskConfirmHook::questionCount(), exitAsked ? 1 : 0);
    if (button == QLatin1String("Cancel")) {
        QCOMPARE(dt1()->State(), DataSetState::Edit);
        QCOMPARE(dt1()->FieldByName(QStringLiteral("depname"))->AsString(),
                 QStringLiteral("人事部"));
    }
    QVERIFY(m_main->isVisible());
    QCOMPARE(ErrorBoxHook::count(), 0);
}

// 存檔 that the database refuses: the window stays, with the edit and the failure shown.
void TestCloseSave::refusedSaveKeepsTheWindowOpen() {
    m_db->refuse(QStringLiteral("dep"), QStringLiteral("UPDATE"), QStringLiteral("audit lock"));
    QVERIFY(openDepartments());
    dt1()->Edit();
    dt1()->FieldByName(QStringLiteral("depname"))->setAsString(QStringLiteral("人事部"));
    SeenBox seen;
    QObject context;
    answerSaveQuestion(&context, QStringLiteral("Save"), seen);
    close(QStringLiteral("window"));
    QTRY_COMPARE(ErrorBoxHook::count(), 1);
    QCOMPARE(seen.count, 1);
    QVERIFY(ErrorBoxHook::lastText().startsWith(QStringLiteral("無法存檔。")));
    QVERIFY(ErrorBoxHook::lastText().contains(QStringLiteral("audit lock")));
    QVERIFY(only<Tfmdep>(m_main->mdiArea()));
    QCOMPARE(dt1()->State(), DataSetState::Edit);
    QCOMPARE(dt1()->FieldByName(QStringLiteral("depname"))->AsString(), QStringLiteral("人事部"));
}

void TestCloseSave::nothingChangedAsksNothing() {
    QVERIFY(openDepartments());
    dt1()->Edit();  // in edit, nothing typed
    close(QStringLiteral("window"));
    QApplication::processEvents();
    QVERIFY(!only<Tfmdep>(m_main->mdiArea()));
    QCOMPARE(AskSaveHook::questionCount(), 0);
}

// Text typed into the grid's cell editor, not yet handed to the field, counts as unsaved.
void TestCloseSave::typedButNotWrittenAsks() {
    Tfmdep* window = openDepartments();
    QVERIFY(window);
    auto* grid = window->findChild<DbGrid*>();
    QVERIFY(grid);
    grid->setFocus();
    QTRY_VERIFY(grid->hasFocus());
    test::press(Qt::Key_F2);
    test::press(Qt::Key_End);
    test::type(QStringLiteral("二課"));
    QCOMPARE(dt1()->State(), DataSetState::Edit);
    SeenBox seen;
    QObject context;
    answerSaveQuestion(&context, QStringLiteral("Save"), seen);
    close(QStringLiteral("window"));
    QTRY_COMPARE(seen.count, 1);
    QTRY_VERIFY(!only<Tfmdep>(m_main->mdiArea()));
    QCOMPARE(m_db->value(QStringLiteral("SELECT depname FROM dep")).toString(),
             QStringLiteral("總務部二課"));
}

PAPER_TEST_MAIN(TestCloseSave)
#include "tst_closesave.moc"
