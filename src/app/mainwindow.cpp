/*
 * Builds and runs the main window: two command bars above a splitter that holds the navigation
 * panel and the client area of child windows, plus a menu bar and a status bar of three panels.
 * The navigation buttons and the 系統 menu entries trigger the same actions. Their handlers open
 * child windows by class or by name and pass whatever they throw to the application's failure
 * handler. Closing the window, or the end of a desktop session, first asks each child window with
 * unsaved changes and then asks the exit question; m_asking keeps this to one question at a time.
 */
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
#include "app/childwindow.h"
#include "app/commandbars.h"
#include "app/fonts.h"
#include "app/imagelist.h"
#include "app/mdiarea.h"
#include "app/navigationbar.h"
#include "app/silversplitter.h"
#include "app/windowregistry.h"

namespace paper {

// Set by the first TfmMain constructed and cleared only when that same window is destroyed; later
// windows leave it alone.
TfmMain* fmMain = nullptr;

namespace {

QAction* makeAction(QObject* parent, const char* name, const QString& caption, const QIcon& icon) {
    auto* action = new QAction(icon, caption, parent);
    action->setObjectName(QLatin1String(name));
    return action;
}

// Runs the handler when the action is triggered; what it throws goes to the failure handler.
void runGuardedOnTrigger(QAction* action, TfmMain* window, void (TfmMain::*handler)()) {
    // The window is the connection's context, so the connection goes away with the window and a
    // handler never runs on a destroyed one.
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
    // What the window returns to when the user restores it from maximized.
    setGeometry(152, 109, 808, 580);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);

    // Made before buildCommandBars, which hands the client area to the action manager; the client
    // area joins the splitter only later.
    m_area = new MdiArea(central);
    m_area->setObjectName(QStringLiteral("MdiArea"));

    // The actions must exist before the navigation buttons below, which are given m_adep,
    // m_afiletype, m_acat and m_apaper. They must also exist before buildMenu, which copies the
    // texts of m_arecycle and m_acexit.
    buildActions();
    buildCommandBars(central);

    m_splitter1 = new SilverSplitter(Qt::Horizontal, central);
    m_splitter1->setObjectName(QStringLiteral("Splitter1"));
    m_splitter1->setHandleWidth(8);
    m_splitter1->setChildrenCollapsible(false);
    m_splitter1->setOpaqueResize(true);

    m_panel1 = new QFrame(m_splitter1);
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_panel1->setLineWidth(1);
    m_panel1->setMinimumWidth(30);

    m_rmOutlookControl1 = new NavigationBar(m_panel1);
    m_rmOutlookControl1->setFont(paper::uiFont(QStringLiteral("細明體"), 13));
    // Placed, not laid out: the bar keeps its size when the user drags the splitter.
    m_rmOutlookControl1->setGeometry(1, 1, 127, 288);
    NavigationPage* page1 =
        m_rmOutlookControl1->addPage(QStringLiteral("rmOutlookPage1"), QStringLiteral("基本資料"));
    NavigationButtonList* list1 = page1->addButtonList(QStringLiteral("rmOutLookButtonList1"), 215);
    list1->addButton(QStringLiteral("部門"), ImageList::list2().icon(2), m_adep);
    list1->addButton(QStringLiteral("檔案類型"), ImageList::list2().icon(1), m_afiletype);
    list1->addButton(QStringLiteral("文件類別"), ImageList::list2().icon(3), m_acat);
    NavigationPage* page2 =
        m_rmOutlookControl1->addPage(QStringLiteral("rmOutlookPage2"), QStringLiteral("作業程序"));
    NavigationButtonList* list2 = page2->addButtonList(QStringLiteral("rmOutLookButtonList2"));
    list2->addButton(QStringLiteral("文件管理"), ImageList::list2().icon(4), m_apaper);
    m_rmOutlookControl1->setOpenPage(page1);

    m_splitter1->addWidget(m_panel1);
    m_splitter1->addWidget(m_area);
    // Only the client area takes extra width when the window grows; the panel keeps the 129 pixels
    // set below.
    m_splitter1->setStretchFactor(0, 0);
    m_splitter1->setStretchFactor(1, 1);
    m_splitter1->setSizes({129, 671});
    column->addWidget(m_splitter1, 1);

    // Comes after the command bars because it looks up the tile commands from m_actionManager1.
    buildMenu();
    buildStatusBar();

    // After the client area has done its own part of the activation, which sets both.
    connect(m_area, &QMdiArea::subWindowActivated, this, &TfmMain::frameForActiveWindow,
            Qt::QueuedConnection);

    // Without a QGuiApplication instance, no session hook is connected.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, &TfmMain::commitData);

    // Runs last, once the window is built: it replaces the stored caption with
    // Application::title() and installs the failure handler.
    FormCreate();
}

TfmMain::~TfmMain() {
    // The child windows go with the client area, without their close handlers.
    m_actionManager1->setIdleRefresh(false);
    if (fmMain == this) fmMain = nullptr;
}

void TfmMain::buildActions() {
    // A plain QObject that parents the six actions, so the window owns them through it.
    m_actionList1 = new QObject(this);
    m_actionList1->setObjectName(QStringLiteral("ActionList1"));
    const ImageList& images = ImageList::list2();
    m_afiletype =
        makeAction(m_actionList1, "afiletype", QStringLiteral("檔案類型"), images.icon(1));
    m_adep = makeAction(m_actionList1, "adep", QStringLiteral("部門"), images.icon(2));
    m_acat = makeAction(m_actionList1, "acat", QStringLiteral("文件類別"), images.icon(3));
    m_apaper = makeAction(m_actionList1, "apaper", QStringLiteral("文件管理"), images.icon(4));
    m_acexit = makeAction(m_actionList1, "acexit", QStringLiteral("離開系統"), images.icon(5));
    m_arecycle = makeAction(m_actionList1, "arecycle", QStringLiteral("資源回收筒"), QIcon());
    // Failures (a class name that is not registered, a child window that cannot open its
    // tables) go to the application-wide handler.
    runGuardedOnTrigger(m_afiletype, this, &TfmMain::afiletypeExecute);
    runGuardedOnTrigger(m_adep, this, &TfmMain::adepExecute);
    runGuardedOnTrigger(m_acat, this, &TfmMain::acatExecute);
    runGuardedOnTrigger(m_apaper, this, &TfmMain::apaperExecute);
    runGuardedOnTrigger(m_acexit, this, &TfmMain::acexitExecute);
    runGuardedOnTrigger(m_arecycle, this, &TfmMain::arecycleExecute);
}

void TfmMain::buildCommandBars(QWidget* central) {
    m_actionManager1 = new ActionManager(this, m_area, this);
    // Relies on the constructor having set a QVBoxLayout on central before this call.
    auto* column = static_cast<QVBoxLayout*>(central->layout());

    m_actionToolBar2 = new ActionToolBar(central);
    m_actionToolBar2->setObjectName(QStringLiteral("ActionToolBar2"));
    m_actionToolBar2->setFont(paper::uiFont(QStringLiteral("細明體"), 13));
    m_actionToolBar2->setMargin(50);
    m_actionToolBar2->setShowCaptions(true);
    m_actionManager1->addBar(m_actionToolBar2,
                             {m_actionManager1->command(QStringLiteral("DataSetInsert1")),
                              m_actionManager1->command(QStringLiteral("DataSetDelete1")),
                              m_actionManager1->command(QStringLiteral("DataSetEdit1")),
                              m_actionManager1->command(QStringLiteral("DataSetPost1")),
                              m_actionManager1->command(QStringLiteral("DataSetCancel1")),
                              m_actionManager1->command(QStringLiteral("DataSetRefresh1")),
                              m_actionManager1->command(QStringLiteral("WindowClose1"))});
    column->addWidget(m_actionToolBar2);

    m_actionToolBar1 = new ActionToolBar(central);
    m_actionToolBar1->setObjectName(QStringLiteral("ActionToolBar1"));
    m_actionToolBar1->setFont(paper::uiFont(QStringLiteral("細明體"), 16));
    m_actionToolBar1->setMargin(250);
    m_actionToolBar1->setShowCaptions(false);
    m_actionManager1->addBar(m_actionToolBar1,
                             {m_actionManager1->command(QStringLiteral("DataSetFirst1")),
                              m_actionManager1->command(QStringLiteral("DataSetPrior1")),
                              m_actionManager1->command(QStringLiteral("DataSetNext1")),
                              m_actionManager1->command(QStringLiteral("DataSetLast1"))});
    m_actionToolBar1->addTrailingCommand(
        m_actionManager1->command(QStringLiteral("FindDocument1")));
    column->addWidget(m_actionToolBar1);
}

void TfmMain::buildMenu() {
    m_muMain = new QMenuBar(this);
    m_muMain->setObjectName(QStringLiteral("muMain"));
    setMenuBar(m_muMain);

    m_n1 = m_muMain->addMenu(QStringLiteral("系統"));
    m_n1->setObjectName(QStringLiteral("N1"));
    // The menu entries are separate actions that forward to those in ActionList1. They take the
    // texts once, when the menu is built, so a later change of an action's text does not reach the
    // menu.
    m_n3 = m_n1->addAction(m_arecycle->text());
    m_n3->setObjectName(QStringLiteral("N3"));
    connect(m_n3, &QAction::triggered, m_arecycle, &QAction::trigger);
    m_n2 = m_n1->addAction(ImageList::list1().icon(43), m_acexit->text());
    m_n2->setObjectName(QStringLiteral("N2"));
    connect(m_n2, &QAction::triggered, m_acexit, &QAction::trigger);

    m_w1 = m_muMain->addMenu(QStringLiteral("視窗(&w)"));
    m_w1->setObjectName(QStringLiteral("w1"));
    FrameCommand* tileH = m_actionManager1->command(QStringLiteral("WindowTileHorizontal1"));
    FrameCommand* tileV = m_actionManager1->command(QStringLiteral("WindowTileVertical1"));
    m_ileHorizontally1 = m_w1->addAction(ImageList::list1().icon(15), tileH->text());
    m_ileHorizontally1->setObjectName(QStringLiteral("ileHorizontally1"));
    m_ileVertically1 = m_w1->addAction(ImageList::list1().icon(16), tileV->text());
    m_ileVertically1->setObjectName(QStringLiteral("ileVertically1"));
    // Disabled until the menu opens; updateWindowMenu then asks each tile command whether it
    // applies.
    m_ileHorizontally1->setEnabled(false);
    m_ileVertically1->setEnabled(false);
    connect(m_ileHorizontally1, &QAction::triggered, tileH, &QAction::trigger);
    connect(m_ileVertically1, &QAction::triggered, tileV, &QAction::trigger);
    connect(m_w1, &QMenu::aboutToShow, this, &TfmMain::updateWindowMenu);
}

void TfmMain::buildStatusBar() {
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar"));
    m_statusBar->setFixedHeight(32);
    // Three sunken label panels of 80, 50 and 50 pixels, named StatusPanel0 to StatusPanel2.
    const int widths[] = {80, 50, 50};
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QLabel(m_statusBar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFixedWidth(widths[i]);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        m_statusBar->addWidget(panel);
    }
    setStatusBar(m_statusBar);
}

void TfmMain::updateWindowMenu() {
    // The tile entries are evaluated when the menu opens.
    for (auto [entry, name] : {std::pair{m_ileHorizontally1, "WindowTileHorizontal1"},
                               std::pair{m_ileVertically1, "WindowTileVertical1"}})
        entry->setEnabled(m_actionManager1->command(QLatin1String(name))->evaluate());

    // Then a separator and the numbered list of open child windows, a check at the active one.
    for (QAction* entry : std::as_const(m_windowListEntries)) {
        // The entries from the previous opening are removed and deleted before the list is built
        // again, so entries never pile up across openings.
        m_w1->removeAction(entry);
        delete entry;
    }
    m_windowListEntries.clear();
    if (m_windowListSeparator) {
        m_w1->removeAction(m_windowListSeparator);
        delete m_windowListSeparator;
        m_windowListSeparator = nullptr;
    }
    const QList<QMdiSubWindow*> windows = m_area->visibleSubWindows();
    // With no visible child window, the menu ends at the tile entries, without a separator.
    if (windows.isEmpty()) return;
    m_windowListSeparator = m_w1->addSeparator();
    QMdiSubWindow* current = m_area->currentSubWindow();
    int number = 0;
    for (QMdiSubWindow* window : windows) {
        ++number;
        QString title = window->windowTitle();
        // The [*] marker is dropped and each & is doubled, so the title shows as typed instead of
        // marking a shortcut. Only the first nine entries get a numeric shortcut: the third reads
        // "&3 title", the tenth "10 title".
        title.replace(QLatin1String("[*]"), QString());
        title.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* entry =
            m_w1->addAction(number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(title)
                                        : QStringLiteral("%1 %2").arg(number).arg(title));
        entry->setObjectName(QStringLiteral("windowListEntry%1").arg(number));
        entry->setCheckable(true);
        entry->setChecked(window == current);
        // A QPointer, so the entry of a window closed since the menu was built does nothing.
        QPointer<QMdiSubWindow> target(window);
        connect(entry, &QAction::triggered, this, [this, target] {
            if (!target) return;
            // A minimized window is restored first, so that activating it also brings it into
            // view.
            if (target->isMinimized()) target->showNormal();
            m_area->setActiveSubWindow(target);
        });
        m_windowListEntries << entry;
    }
}

void TfmMain::frameForActiveWindow() {
    // The client area leaves a maximized window's buttons in the menu bar, and with them its
    // caption in the frame's (put back whenever the caption changes), when a restored window
    // comes in front of it: both belong to the active window alone.
    QMdiSubWindow* active = m_area->activeSubWindow();
    const bool maximized = active && active->isMaximized();
    const std::pair<Qt::Corner, QWidget*> corners[] = {
        {Qt::TopRightCorner, maximized ? active->maximizedButtonsWidget() : nullptr},
        {Qt::TopLeftCorner, maximized ? active->maximizedSystemMenuIconWidget() : nullptr}};
    for (const auto& [corner, own] : corners) {
        // For each corner, a widget left behind by another window is hidden, the corner is set to
        // the active window's own widget or cleared, and that own widget is shown.
        QWidget* shown = m_muMain->cornerWidget(corner);
        if (shown && shown != own) shown->hide();
        if (shown != own) m_muMain->setCornerWidget(own, corner);
        if (own) own->show();
    }
    const QString title = Application::title();
    // A maximized child titled T makes the frame read "<application title> - [T]"; otherwise the
    // frame shows the application title alone.
    setWindowTitle(maximized && !active->windowTitle().isEmpty()
                       ? QStringLiteral("%1 - [%2]").arg(title, active->windowTitle())
                       : title);
}

void TfmMain::showAtStart() {
    m_rmOutlookControl1->setOpenPage(0);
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
    // The rollback clears m_asking when the function returns, whether the user answered or
    // AskConfirm threw.
    const QScopedValueRollback<bool> asking(m_asking, true);
    canClose = AskConfirm(QStringLiteral("離開") + Application::title() + QStringLiteral("？"));
}

void TfmMain::FormClose() {}

void TfmMain::closeEvent(QCloseEvent* event) {
    // Each child window with unsaved changes asks first (取消 or a refused save keeps
    // everything open); then the exit question decides. Cancel keeps every unsaved row as it
    // is. The child windows' close handlers do not run.
    if (!childWindowsMayClose()) {
        event->ignore();
        return;
    }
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
    // Ends the event loop as well, even if other top-level windows are still open.
    QCoreApplication::quit();
}

bool TfmMain::childWindowsMayClose() {
    // Refuses while a question is already open. m_asking is set only for the loop, so
    // FormCloseQuery, called next by closeEvent, finds it cleared again.
    if (m_asking) return false;
    const QScopedValueRollback<bool> asking(m_asking, true);
    // Asked in stacking order, the topmost last; the first refusal stops the loop and the windows
    // after it are not asked. Subwindows that are not ChildWindow are skipped.
    for (QMdiSubWindow* window : m_area->subWindowList(QMdiArea::StackingOrder))
        if (auto* child = qobject_cast<ChildWindow*>(window); child && !child->mayClose())
            return false;
    return true;
}

bool TfmMain::sessionEndQuery() {
    if (!childWindowsMayClose()) return false;
    bool canClose = true;
    FormCloseQuery(canClose);
    return canClose;
}

void TfmMain::commitData(QSessionManager& manager) {
    // Without permission to interact, no question can be asked, so the session goes on without a
    // question and without a cancel.
    if (!manager.allowsInteraction()) return;
    const bool ok = sessionEndQuery();
    // Releases the session manager once the questions are over; cancel() after the release refuses
    // the end of the session.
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
    // When m_fileTypeClass is set, it replaces the registry lookup of Tfmfiletype.
    const QMetaObject* windowClass = m_fileTypeClass;
    if (!windowClass) windowClass = WindowRegistry::get(QStringLiteral("Tfmfiletype")).metaObject;
    OpenChild(*windowClass, this);
}

void TfmMain::adepExecute() { ShowChildByName(QStringLiteral("tfmdep"), true); }

void TfmMain::acatExecute() { ShowFormByName(QStringLiteral("tfmcat")); }

void TfmMain::apaperExecute() { ShowFormByName(QStringLiteral("tfmpaper")); }

// Goes through closeEvent, so the child windows and the exit question are asked just as for the
// frame's close button.
void TfmMain::acexitExecute() { close(); }

void TfmMain::arecycleExecute() { ShowFormByName(QStringLiteral("tfmrecycle")); }

}  // namespace paper
