// Pictures of the three reference data windows for the documentation, taken offscreen:
//     formshots <folder holding paper.mdb> <output folder>
// writes depwindow.png, catwindow.png, filetypewindow.png, conflictdialog.png, and from a copy
// of the register with history and a few changes, historywindow.png and recyclewindow.png.

#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "app/application.h"
#include "app/asksave.h"
#include "app/childwindow.h"
#include "app/conflictdialog.h"
#include "app/errorbox.h"
#include "app/fonts.h"
#include "documents/historywindow.h"
#include "forms/categorywindow.h"
#include "forms/departmentwindow.h"
#include "forms/filetypewindow.h"
#include "forms/recyclewindow.h"
#include "register/datamodule.h"
#include "register/registercopy.h"

using namespace paper;

namespace {

// Builds a window of type T in the area and saves a picture of it to file. It returns whether the
// save succeeded, after closing the window and delivering pending deferred deletions, so that a
// window deleted on close is gone before the next one is shot.
template <typename T>
bool shoot(QMdiArea& area, const QString& file) {
    auto* window = new T;
    area.addSubWindow(window);
    // The window is set to its design size at the area's origin rather than at its initial
    // geometry, so the picture's size does not depend on the 900 × 700 area.
    window->setGeometry(QRect(QPoint(0, 0), window->designSize()));
    window->show();
    window->create();
    area.setActiveSubWindow(window);
    // Lets pending layout and paint events run, so the grab shows the filled window rather than an
    // empty frame.
    QTest::qWait(50);
    const bool saved = window->grab().save(file);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return saved;
}

}  // namespace

// Needs exactly two arguments and returns 2 otherwise. It returns 0 only when all six pictures
// were saved and the application recorded no failure, and 1 in every other case.
int main(int argc, char** argv) {
    // A platform chosen by the caller is kept; only an unset variable falls back to offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    // Fixes the font resolution at 96 dpi, so that text and the pictures' sizes do not follow the
    // screen the run happens on.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    if (argc != 3) {
        std::fprintf(stderr, "usage: formshots <folder holding paper.mdb> <output folder>\n");
        return 2;
    }
    Application::setTitle(QStringLiteral("文件管理系統"));
    // Failures go through the installed handler; the failure count is read again in main's result.
    Application::installFailureHandler();
    ErrorBoxHook::setCaught(true);
    AskSaveHook::setAnswer(SaveAnswer::Discard);
    paper::installFontFallbacks();

    Tdm1 module;
    // The global dm1 points at this stack object for the whole run, and it is cleared before main
    // returns.
    dm1 = &module;
    module.con1()->setConnectionString(
        Tdm1::connectionStringFor(QDir(QString::fromLocal8Bit(argv[1])).absolutePath()));

    QMdiArea area;
    area.resize(900, 700);
    area.show();
    area.activateWindow();
    const QDir out(QString::fromLocal8Bit(argv[2]));
    // The && chain stops at the first picture that fails to save, so the later windows are not
    // shot and ok is false.
    const bool ok = shoot<Tfmdep>(area, out.filePath(QStringLiteral("depwindow.png"))) &&
                    shoot<Tfmcat>(area, out.filePath(QStringLiteral("catwindow.png"))) &&
                    shoot<Tfmfiletype>(area, out.filePath(QStringLiteral("filetypewindow.png")));
    // The question after a post that someone else's change refused.
    const PostConflict conflict(
        {QStringLiteral("文件編號"), QStringLiteral("檔案名稱"), QStringLiteral("備註")},
        {QStringLiteral("A-001"), QStringLiteral("年度採購計畫"), QStringLiteral("每年一月更新")},
        Row{QStringLiteral("A-001"), QStringLiteral("年度採購計畫（修訂）"),
            QStringLiteral("每年一月與七月更新")},
        {QStringLiteral("A-001"), QStringLiteral("年度採購計畫 2025"),
         QStringLiteral("每年一月更新，經理核定")},
        {false, true, true});
    ConflictDialog dialog(conflict);
    dialog.show();
    QTest::qWait(50);
    const bool dialogSaved = dialog.grab().save(out.filePath(QStringLiteral("conflictdialog.png")));

    // The history of a document changed twice, and the recycle bin after two deletes, on a
    // copy of the register.
    QTemporaryDir copy;
    // The edits below go to a copy in a temporary folder, so the register in the given folder is
    // left as it was.
    const QString file = copy.filePath(QStringLiteral("paper.mdb"));
    bool historySaved = false, binSaved = false;
    // If the copy fails, historySaved and binSaved stay false and main returns 1.
    if (QFile::copy(QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("paper.mdb")),
                    file)) {
        registercopy::upgrade(file);
        // The connection is closed before its connection string is changed, so its next open uses
        // the copy.
        module.con1()->Close();
        module.con1()->setConnectionString(Tdm1::connectionStringFor(copy.path()));
        Engine& engine = module.con1()->engine();
        const RowStore files = engine.readAll(QStringLiteral("file"), {QStringLiteral("fileid")});
        // Takes the fileid of the first row read. Together with the removes of rows 1 and 2 below,
        // this needs a register with at least three file rows.
        const qint64 first = files.integer(0, 0);
        // Two separate updates of the same row, so the history window has two changes to show for
        // it.
        engine.update(QStringLiteral("file"), QStringLiteral("fileid"), first,
                      {QStringLiteral("filepath"), QStringLiteral("filememo")},
                      {QStringLiteral("/srv/office/總務/採購計畫.odt"),
                       QStringLiteral("每年一月與七月更新")});
        engine.update(QStringLiteral("file"), QStringLiteral("fileid"), first,
                      {QStringLiteral("filename")}, {QStringLiteral("年度採購計畫（修訂）")});
        // Two deletes, so the recycle bin shot below has two entries.
        engine.remove(QStringLiteral("file"), QStringLiteral("fileid"), files.integer(1, 0));
        engine.remove(QStringLiteral("file"), QStringLiteral("fileid"), files.integer(2, 0));
        HistoryWindow history;
        history.showDocument(engine, first, QStringLiteral("A-001 年度採購計畫（修訂）"));
        history.show();
        QTest::qWait(50);
        historySaved = history.grab().save(out.filePath(QStringLiteral("historywindow.png")));
        binSaved = shoot<Tfmrecycle>(area, out.filePath(QStringLiteral("recyclewindow.png")));
    }
    // Cleared before module goes out of scope, so dm1 is not left pointing at a destroyed object.
    dm1 = nullptr;
    return ok && dialogSaved && historySaved && binSaved && Application::failureCount() == 0 ? 0
                                                                                             : 1;
}
