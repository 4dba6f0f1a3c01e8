#pragma once

// A main() for GUI tests that need the application frame: it builds the program's Application
// object (so that failures reach its handler, installed as the main window's FormCreate would),
// sets the title, the font fallbacks and connects the data-bound controls to the confirmation
// box and the failure handler, and
// runs the test object. Error boxes are caught (recorded, not shown): a test that looks at a
// real box turns catching off while it does. The save question is answered 不存檔. The platform is
// offscreen unless QT_QPA_PLATFORM says otherwise. Link the test with paper_app.
//
//     PAPER_TEST_MAIN(TestMainWindow)
//     #include "tst_mainwindow.moc"

#include <QtTest>

#include "app/application.h"
#include "app/askconfirm.h"
#include "app/asksave.h"
#include "app/errorbox.h"
#include "app/fonts.h"
#include "app/imagelist.h"

using namespace paper;

namespace paper::test {

inline void prepareApplication() {
    Application::setTitle(QStringLiteral("文件管理系統"));
    Application::installFailureHandler();
    QApplication::setWindowIcon(paper::pictures::appIcon());
    paper::installFontFallbacks();
    Application::connectControls();
    ErrorBoxHook::setCaught(true);
    AskSaveHook::setAnswer(SaveAnswer::Discard);
}

}  // namespace paper::test

#define PAPER_TEST_MAIN(TestObject)                         \
    int main(int argc, char** argv) {                       \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) \
            qputenv("QT_QPA_PLATFORM", "offscreen");        \
        Application app(argc, argv);                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);            \
        paper::test::prepareApplication();                  \
        QTEST_SET_MAIN_SOURCE_PATH                          \
        TestObject tc;                                      \
        return QTest::qExec(&tc, argc, argv);               \
    }
