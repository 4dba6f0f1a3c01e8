// Program entry. Takes no arguments and reads no command line.
#include <QApplication>

#include "app/accessoffer.h"
#include "app/application.h"
#include "app/busycursor.h"
#include "app/fonts.h"
#include "app/imagelist.h"
#include "app/mainwindow.h"
#include "app/windowregistry.h"
#include "cursor/rowcopy.h"
#include "documents/documentwindow.h"
#include "forms/categorywindow.h"
#include "forms/departmentwindow.h"
#include "forms/filetypewindow.h"
#include "forms/recyclewindow.h"
#include "register/datamodule.h"

using namespace paper;

int main(int argc, char* argv[]) {
    // Window classes are known by name before any window can ask for one.
    registerWindowClass<Tfmpaper>();
    registerWindowClass<Tfmfiletype>();
    registerWindowClass<Tfmdep>();
    registerWindowClass<Tfmcat>();
    registerWindowClass<Tfmrecycle>();

    Application app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral(PAPER_APP_ID));
    QApplication::setWindowIcon(pictures::appIcon());
    installFontFallbacks();
    Application::connectControls();
    Application::setTitle(QStringLiteral("文件管理系統"));

    // The data module only prepares the connection; the file is first touched by a cursor.
    // The failure handler is not installed yet, so a failure here shows a box with the title.
    try {
        dm1 = new Tdm1();
        // The rows read from a shared register are kept here between starts unless paper.ini
        // turns that off.
        if (dm1->desktop().keepsRowCopies())
            dm1->con1()->setRowCopyFolder(rowcopy::defaultFolder());
        installAccessOffer(*dm1->con1());
        showBusyWhileConnecting(*dm1->con1());
    } catch (const std::exception& failure) {
        Application::handleFailure(failure);
        return 1;
    }

    // The main window's creation sets the caption and installs the failure handler.
    fmMain = new TfmMain();
    fmMain->setFileTypeWindowClass(&Tfmfiletype::staticMetaObject);
    fmMain->showAtStart();
    const int result = app.exec();

    // The child windows go without their close handlers (rows not stored are dropped); the
    // data module goes last, which closes the connection.
    delete fmMain;
    fmMain = nullptr;
    // The windows' cursors handed their rows to be kept for the next start.
    rowcopy::waitForWrites();
    delete dm1;
    dm1 = nullptr;
    WindowRegistry::clear();
    return result;
}
