// The failure handler before and after the main window installs it: before, a
// failure is shown in an error box captioned with the title; from the main window's FormCreate
// on, it is discarded without a box. Runs without PAPER_TEST_MAIN, which would install it.

#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <stdexcept>

#include "app/application.h"
#include "app/mainwindow.h"

using namespace paper;

class TestFailureBox : public QObject {
    Q_OBJECT

private slots:
    void boxBeforeInstalled();
    void discardedAfterFormCreate();
};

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
    QTRY_COMPARE(text, QStringLiteral("the data module failed"));
    QCOMPARE(caption, QStringLiteral("文件管理系統"));
}

void TestFailureBox::discardedAfterFormCreate() {
    TfmMain main;
    QVERIFY(Application::failureHandlerInstalled());
    const int before = Application::failureCount();
    QTimer::singleShot(0, this, [] { throw std::runtime_error("discarded"); });
    QTRY_COMPARE(Application::failureCount(), before + 1);
    QVERIFY(!QApplication::activeModalWidget());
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
