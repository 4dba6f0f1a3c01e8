#include "app/mainwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QSessionManager>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include "app/activation.h"
#include "app/application.h"
#include "app/askconfirm.h"
#include "app/commandbars.h"
#include "app/fonts.h"
#include "app/imagelist.h"
#include "app/mdiarea.h"
#include "app/navigationbar.h"
#include "app/silversplitter.h"
#include "app/windowregistry.h"

namespace paper {

TfmMain* fmMain = nullptr;

namespace {

QAction* makeAction(QObject* parent, const char* name, const QString& caption, const QIcon& icon) {
    auto* action = new QAction(icon, caption, parent);
    action->setObjectName(QLatin1String(name));
    return action;
}

// Runs the handler when the action is triggered; what it throws goes to the failure handler.
void runGuardedOnTrigger(QAction* action, TfmMain* window, void (TfmMain::*handler)()) {
    QObject::connect(action, &QAction::triggered, window,
                     [window, handler] { Application::guarded([&] { (window->*handler)(); }); });
}

}  // namespace

TfmMain::TfmMain(QWidget* parent) : QMainWindow(parent) {
    if (!fmMain) fmMain = this;
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QStringLiteral("管理系統"));  // the stored caption; FormCreate replaces it
    setWindowIcon(paper::pictures::appIcon());
    setFont(paper::uiFont(QStringLiteral("細明體"), 16));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    // The restored position and size: left 152, top 109, width 808, height 580.
    setGeometry(152, 109, 808, 580);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);

    m_area = new MdiArea(central);
    m_area->setObjectName(QStringLiteral("MdiArea"));

    buildActions();
    buildCommandBars(central);

    // Left panel with the navigation bar, the splitter, and the client area.
    Splitter1 = new SilverSplitter(Qt::Horizontal, central);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(8);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setOpaqueResize(true);

    Panel1 = new QFrame(Splitter1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    Panel1->setMinimumWidth(30);

    rmOutlookControl1 = new NavigationBar(Panel1);
    rmOutlookControl1->setFont(paper::uiFont(QStringLiteral("細明體"), 13));
    // At left 1, top 1; 127×288; not stretched when the panel changes size (no layout).
    rmOutlookControl1->setGeometry(1, 1, 127, 288);
    NavigationPage* page1 =
        rmOutlookControl1->addPage(QStringLiteral("rmOutlookPage1"), QStringLiteral("基本資料"));
    NavigationButtonList* list1 = page1->addButtonList(QStringLiteral("rmOutLookButtonList1"), 215);
    list1->addButton(QStringLiteral("部門"), ImageList::list2().icon(2), adep);
    list1->addButton(QStringLiteral("檔案類型"), ImageList::list2().icon(1), afiletype);
    list1->addButton(QStringLiteral("文件類別"), ImageList::list2().icon(3), acat);
    NavigationPage* page2 =
        rmOutlookControl1->addPage(QStringLiteral("rmOutlookPage2"), QStringLiteral("作業程序"));
    NavigationButtonList* list2 = page2->addButtonList(QStringLiteral("rmOutLookButtonList2"));
    list2->addButton(QStringLiteral("文件管理"), ImageList::list2().icon(4), apaper);
    rmOutlookControl1->setOpenPage(page1);

    Splitter1->addWidget(Panel1);
    Splitter1->addWidget(m_area);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({129, 671});
    column->addWidget(Splitter1, 1);

    buildMenu();
    buildStatusBar();

    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, &TfmMain::commitData);

    FormCreate();
}

TfmMain::~TfmMain() {
    // The child windows go with the client area, without their close handlers.
    ActionManager1->setIdleRefresh(false);
    if (fmMain == this) fmMain = nullptr;
}

void TfmMain::buildActions() {
    ActionList1 = new QObject(this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    const ImageList& images = ImageList::list2();
    afiletype = makeAction(ActionList1, "afiletype", QStringLiteral("檔案類型"), images.icon(1));
    adep = makeAction(ActionList1, "adep", QStringLiteral("部門"), images.icon(2));
    acat = makeAction(ActionList1, "acat", QStringLiteral("文件類別"), images.icon(3));
    apaper = makeAction(ActionList1, "apaper", QStringLiteral("文件管理"), images.icon(4));
    acexit = makeAction(ActionList1, "acexit", QStringLiteral("離開系統"), images.icon(5));
    // Failures (a class name that is not registered, a child window that cannot open its
    // tables) go to the application-wide handler.
    runGuardedOnTrigger(afiletype, this, &TfmMain::afiletypeExecute);
    runGuardedOnTrigger(adep, this, &TfmMain::adepExecute);
    runGuardedOnTrigger(acat, this, &TfmMain::acatExecute);
    runGuardedOnTrigger(apaper, this, &TfmMain::apaperExecute);
    runGuardedOnTrigger(acexit, this, &TfmMain::acexitExecute);
}

void TfmMain::buildCommandBars(QWidget* central) {
    ActionManager1 = new ActionManager(this, m_area, this);
    auto* column = static_cast<QVBoxLayout*>(central->layout());

    ActionToolBar2 = new ActionToolBar(central);
    ActionToolBar2->setObjectName(QStringLiteral("ActionToolBar2"));
    ActionToolBar2->setFont(paper::uiFont(QStringLiteral("細明體"), 13));
    ActionToolBar2->setMargin(50);
    ActionToolBar2->setShowCaptions(true);
    ActionManager1->addBar(ActionToolBar2,
                           {ActionManager1->command(QStringLiteral("DataSetInsert1")),
                            ActionManager1->command(QStringLiteral("DataSetDelete1")),
                            ActionManager1->command(QStringLiteral("DataSetEdit1")),
                            ActionManager1->command(QStringLiteral("DataSetPost1")),
                            ActionManager1->command(QStringLiteral("DataSetCancel1")),
                            ActionManager1->command(QStringLiteral("DataSetRefresh1")),
                            ActionManager1->command(QStringLiteral("WindowClose1"))});
    column->addWidget(ActionToolBar2);

    ActionToolBar1 = new ActionToolBar(central);
    ActionToolBar1->setObjectName(QStringLiteral("ActionToolBar1"));
    ActionToolBar1->setFont(paper::uiFont(QStringLiteral("細明體"), 16));
    ActionToolBar1->setMargin(250);
    ActionToolBar1->setShowCaptions(false);
    ActionManager1->addBar(ActionToolBar1,
                           {ActionManager1->command(QStringLiteral("DataSetFirst1")),
                            ActionManager1->command(QStringLiteral("DataSetPrior1")),
                            ActionManager1->command(QStringLiteral("DataSetNext1")),
                            ActionManager1->command(QStringLiteral("DataSetLast1"))});
    ActionToolBar1->addTrailingCommand(ActionManager1->command(QStringLiteral("FindDocument1")));
    column->addWidget(ActionToolBar1);
}

void TfmMain::buildMenu() {
    muMain = new QMenuBar(this);
    muMain->setObjectName(QStringLiteral("muMain"));
    setMenuBar(muMain);

    N1 = muMain->addMenu(QStringLiteral("系統"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = N1->addAction(ImageList::list1().icon(43), acexit->text());
    N2->setObjectName(QStringLiteral("N2"));
    connect(N2, &QAction::triggered, acexit, &QAction::trigger);

    w1 = muMain->addMenu(QStringLiteral("視窗(&w)"));
    w1->setObjectName(QStringLiteral("w1"));
    FrameCommand* tileH = ActionManager1->command(QStringLiteral("WindowTileHorizontal1"));
    FrameCommand* tileV = ActionManager1->command(QStringLiteral("WindowTileVertical1"));
    ileHorizontally1 = w1->addAction(ImageList::list1().icon(15), tileH->text());
    ileHorizontally1->setObjectName(QStringLiteral("ileHorizontally1"));
    ileVertically1 = w1->addAction(ImageList::list1().icon(16), tileV->text());
    ileVertically1->setObjectName(QStringLiteral("ileVertically1"));
    ileHorizontally1->setEnabled(false);
    ileVertically1->setEnabled(false);
    connect(ileHorizontally1, &QAction::triggered, tileH, &QAction::trigger);
    connect(ileVertically1, &QAction::triggered, tileV, &QAction::trigger);
    connect(w1, &QMenu::aboutToShow, this, &TfmMain::updateWindowMenu);
}

void TfmMain::buildStatusBar() {
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setFixedHeight(32);
    const int widths[] = {80, 50, 50};
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QLabel(StatusBar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFixedWidth(widths[i]);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        StatusBar->addWidget(panel);
    }
    setStatusBar(StatusBar);
}

void TfmMain::updateWindowMenu() {
    // The tile entries are evaluated when the menu opens.
    for (auto [entry, name] : {std::pair{ileHorizontally1, "WindowTileHorizontal1"},
                               std::pair{ileVertically1, "WindowTileVertical1"}})
        entry->setEnabled(ActionManager1->command(QLatin1String(name))->evaluate());

    // Then a separator and the numbered list of open child windows, a check at the active one.
    for (QAction* entry : std::as_const(m_windowListEntries)) {
        w1->removeAction(entry);
        delete entry;
    }
    m_windowListEntries.clear();
    if (m_windowListSeparator) {
        w1->removeAction(m_windowListSeparator);
        delete m_windowListSeparator;
        m_windowListSeparator = nullptr;
    }
    const QList<QMdiSubWindow*> windows = m_area->visibleSubWindows();
    if (windows.isEmpty()) return;
    m_windowListSeparator = w1->addSeparator();
    QMdiSubWindow* current = m_area->currentSubWindow();
    int number = 0;
    for (QMdiSubWindow* window : windows) {
        ++number;
        QString title = window->windowTitle();
        title.replace(QLatin1String("[*]"), QString());
        title.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* entry =
            w1->addAction(number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(title)
                                      : QStringLiteral("%1 %2").arg(number).arg(title));
        entry->setObjectName(QStringLiteral("windowListEntry%1").arg(number));
        entry->setCheckable(true);
        entry->setChecked(window == current);
        QPointer<QMdiSubWindow> target(window);
        connect(entry, &QAction::triggered, this, [this, target] {
            if (!target) return;
            if (target->isMinimized()) target->showNormal();
            m_area->setActiveSubWindow(target);
        });
        m_windowListEntries << entry;
    }
}

void TfmMain::showAtStart() {
    rmOutlookControl1->setOpenPage(0);
    showMaximized();
}

void TfmMain::FormCreate() {
    setWindowTitle(Application::title());
    Application::installFailureHandler();
}

void TfmMain::FormCloseQuery(bool& canClose) {
    // One question at a time: a second close request while the box is open is refused.
    if (m_asking) {
        canClose = false;
        return;
    }
    const QScopedValueRollback<bool> asking(m_asking, true);
    canClose = AskConfirm(QStringLiteral("離開") + Application::title() + QStringLiteral("？"));
}

void TfmMain::FormClose() {}

void TfmMain::closeEvent(QCloseEvent* event) {
    // No child window refuses to close and none is closed by asking (their close handlers do
    // not run), so the exit question alone decides; Cancel keeps every unsaved row as it is.
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    // The child windows are destroyed with the main window and their unsaved rows dropped:
    // the user has just agreed to leave.
    FormClose();
    event->accept();
    QCoreApplication::quit();
}

bool TfmMain::sessionEndQuery() {
    bool canClose = true;
    FormCloseQuery(canClose);
    return canClose;
}

void TfmMain::commitData(QSessionManager& manager) {
    if (!manager.allowsInteraction()) return;
    const bool ok = sessionEndQuery();
    manager.release();
    if (!ok) {
        manager.cancel();  // Cancel refuses the end of the session
        return;
    }
    // The session is ending, not the user closing the window: FormClose is left out.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

void TfmMain::afiletypeExecute() {
    const QMetaObject* windowClass = m_fileTypeClass;
    if (!windowClass) windowClass = WindowRegistry::get(QStringLiteral("Tfmfiletype")).metaObject;
    OpenChild(*windowClass, this);
}

void TfmMain::adepExecute() { ShowChildByName(QStringLiteral("tfmdep"), true); }

void TfmMain::acatExecute() { ShowFormByName(QStringLiteral("tfmcat")); }

void TfmMain::apaperExecute() { ShowFormByName(QStringLiteral("tfmpaper")); }

void TfmMain::acexitExecute() { close(); }

}  // namespace paper
