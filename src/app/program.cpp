#include <QApplication>
#include <QMainWindow>

#include "udm1.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("文件管理系統"));
    dm1 = new Tdm1(&app);
    QMainWindow window;
    window.setWindowTitle(QApplication::applicationName());
    window.showMaximized();
    return app.exec();
}
