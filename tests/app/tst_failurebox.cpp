// The failure handler before and after the main window installs it: before, a failure is shown
// at once in an error box captioned with the title; from the main window's FormCreate on, in
// the error box captioned "錯誤", one box for all the failures of one user action. And the box
// texts written from the failures. Runs without PAPER_TEST_MAIN, which would install it.

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <stdexcept>

#include "app/application.h"
#include "app/errorbox.h"
#include "app/failuretext.h"
#include "app/mainwindow.h"
#include "storage/dberror.h"

using namespace paper;

class TestFailureBox : public QObject {
    Q_OBJECT

private slots:
    void boxBeforeInstalled();
    void shownAfterFormCreate();
    void oneBoxPerAction();
    void boxTexts_data();
    void boxTexts();
};

namespace {

struct Answered {
    QString caption, text;
    Qt::WindowFlags flags;
    int boxes = 0;
};

// Answers every error box that opens by clicking its OK button, for as long as it lives.
void answerBoxes(QObject* context, Answered& seen) {
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.flags = box->windowFlags();
        ++seen.boxes;
        if (auto* ok = box->findChild<QPushButton*>(QStringLiteral("OK")))
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            box->reject();
    });
    timer->start(10);
}

}  // namespace

void TestFailureBox::boxBeforeInstalled() {
    QVERIFY(!Application::failureHandlerInstalled());
    QString caption, text;
    const auto answerBox = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        caption = box->windowTitle();
        text = box->text();
        box->accept();
    };
    // Thrown out of an event handler, as while the data module is being created; the box
    // then runs its own loop, in which the answer comes.
    QTimer::singleShot(0, this, [&] {
        QTimer::singleShot(0, this, answerBox);
        throw std::runtime_error("the data module failed");
    });
    QTRY_COMPARE(Application::failureCount(), 1);
    QTRY_COMPARE(text, QStringLiteral("發生錯誤。\n\nthe data module failed"));
    QCOMPARE(caption, QStringLiteral("文件管理系統"));
}

void TestFailureBox::shownAfterFormCreate() {
    TfmMain main;
    QVERIFY(Application::failureHandlerInstalled());
    Answered seen;
    QObject context;
    answerBoxes(&context, seen);
    const int before = Application::failureCount();
    QTimer::singleShot(0, this, [] { throw std::runtime_error("refused"); });
    QTRY_COMPARE(seen.boxes, 1);
    QCOMPARE(Application::failureCount(), before + 1);
    QCOMPARE(seen.caption, QStringLiteral("錯誤"));
    QCOMPARE(seen.text, QStringLiteral("發生錯誤。\n\nrefused"));
    QVERIFY(!(seen.flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

// Four cursors of one window that all fail: one box, each distinct text once.
void TestFailureBox::oneBoxPerAction() {
    TfmMain main;
    Answered seen;
    QObject context;
    answerBoxes(&context, seen);
    QTimer::singleShot(0, this, [] {
        for (int i = 0; i < 3; ++i)
            Application::guarded([] { throw DbError(QStringLiteral("no such file")); });
        Application::guarded([] { throw DbError(QStringLiteral("locked")); });
    });
    QTRY_COMPARE(seen.boxes, 1);
    QCOMPARE(seen.text, QStringLiteral("發生錯誤。\n\nno such file\n\n發生錯誤。\n\nlocked"));
    // The next action has a box of its own.
    QTimer::singleShot(0, this, [] { throw DbError(QStringLiteral("again")); });
    QTRY_COMPARE(seen.boxes, 2);
    QCOMPARE(seen.text, QStringLiteral("發生錯誤。\n\nagain"));
    QTest::qWait(50);
    QCOMPARE(seen.boxes, 2);
    // Outside any event (a call of the program's own), at once.
    ErrorBoxHook::setCaught(true);
    const int boxes = ErrorBoxHook::count();
    Application::guarded([] { throw DbError(QStringLiteral("direct")); });
    QCOMPARE(ErrorBoxHook::count(), boxes + 1);
    ErrorBoxHook::setCaught(false);
}

void TestFailureBox::boxTexts_data() {
    QTest::addColumn<int>("during");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("lost");
    QTest::addColumn<QString>("text");
    using D = DbError::During;
    QTest::newRow("refused post") << int(D::Post) << "" << false
                                  << "無法存檔。\n\nUNIQUE constraint failed: dep.depname";
    QTest::newRow("refused delete")
        << int(D::Delete) << "" << false << "無法刪除。\n\nUNIQUE constraint failed: dep.depname";
    QTest::newRow("own words") << int(D::Open) << "找不到資料庫檔案「/x/paper.mdb」。" << false
                               << "無法開啟資料庫。\n\n找不到資料庫檔案「/x/paper.mdb」。";
    QTest::newRow("lost while posting")
        << int(D::Post) << "server closed the connection" << true
        << "無法存檔。\n\n與資料庫伺服器的連線中斷了；下一個操作會重新連線。\n\nserver closed "
           "the connection";
    QTest::newRow("conversion")
        << int(D::Conversion) << "" << false
        << "無法轉換 Access 資料庫。\n\nUNIQUE constraint failed: dep.depname";
}

void TestFailureBox::boxTexts() {
    QFETCH(int, during);
    QFETCH(QString, shown);
    QFETCH(bool, lost);
    QFETCH(QString, text);
    const DbError::Doing doing{DbError::During(during)};
    DbError error(QStringLiteral("UNIQUE constraint failed: dep.depname"), shown);
    if (lost) error.lostConnection();
    QCOMPARE(failureText(error), text);
    // What the error says to its callers is left as it was.
    QCOMPARE(QString::fromUtf8(error.what()),
             QStringLiteral("UNIQUE constraint failed: dep.depname"));
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    Application::setTitle(QStringLiteral("文件管理系統"));
    TestFailureBox tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_failurebox.moc"
