// Program entry. Takes no arguments and reads no command line.
#include <QApplication>

#include "Main.h"
#include "application.h"
#include "fonts.h"
#include "imagelist.h"
#include "udm1.h"
#include "windowregistry.h"

#include "ufmcat.h"
#include "ufmdep.h"
#include "ufmfiletype.h"
#include "ufmpaper.h"

// Start-up step 1: every child window class is entered in the window class registry, before
// any window exists.
void registerChildWindowClasses() {
    registerWindowClass<Tfmpaper>();
    registerWindowClass<Tfmfiletype>();
    registerWindowClass<Tfmdep>();
    registerWindowClass<Tfmcat>();
}

int main(int argc, char* argv[]) {
    // 1. The window class registry.
    registerChildWindowClasses();

    // 2. The application object (nothing like COM to set up for SQLite).
    Application app(argc, argv);
    QApplication::setWindowIcon(paper::pictures::appIcon());
    paper::installFontFallbacks();
    Application::connectControls();

    // 3. The title.
    Application::setTitle(QStringLiteral("文件管理系統"));

    // 4. The data module: prepares the connection without touching the file. A failure here is
    //    shown in an error box captioned with the title (the handler is not installed yet).
    try {
        dm1 = new Tdm1();
    } catch (const std::exception& failure) {
        Application::handleFailure(failure);
        return 1;
    }

    // 5. The main window; its FormCreate sets the caption and installs the failure handler.
    fmMain = new TfmMain();
    fmMain->setFileTypeWindowClass(&Tfmfiletype::staticMetaObject);

    // 6. Maximized, page "基本資料" open, no child window; the message loop.
    fmMain->showAtStart();
    const int result = app.exec();

    // Every window is destroyed, the child windows without their close handlers (rows not
    // stored are dropped); the data module goes last, which closes the connection.
    delete fmMain;
    fmMain = nullptr;
    delete dm1;
    dm1 = nullptr;
    WindowRegistry::clear();
    return result;
}
