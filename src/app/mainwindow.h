#pragma once

#include <QMainWindow>

class QAction;
class QFrame;
class QMenu;
class QMenuBar;
class QSessionManager;
class QSplitter;
class QStatusBar;

namespace paper {

class ActionManager;
class ActionToolBar;
class MdiArea;
class NavigationBar;

// The main window: the multiple-document frame that hosts every child window. Its
// components carry their names as objectNames: ActionToolBar2, ActionToolBar1, Panel1
// with the navigation bar rmOutlookControl1, Splitter1, StatusBar, the client area with its
// background rmMDIBackground1, the menu muMain (N1, N2, w1, ileHorizontally1, ileVertically1),
// ActionList1 (afiletype, adep, acat, apaper, acexit) and ActionManager1.
class TfmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfmMain(QWidget* parent = nullptr);
    ~TfmMain() override;

    MdiArea* mdiArea() const { return m_area; }
    NavigationBar* navigationBar() const { return rmOutlookControl1; }
    ActionManager* actionManager() const { return ActionManager1; }

    // The opener program window class that afiletype opens with OpenChild (by exact class).
    // Without one set, it is looked up in the window class registry as "Tfmfiletype".
    void setFileTypeWindowClass(const QMetaObject* windowClass) { m_fileTypeClass = windowClass; }

    // The first look the user gets: maximized, with page "基本資料" of the navigation bar open
    // and no child window.
    void showAtStart();

    // The exit question "離開" + title + "？" through AskConfirm; canClose false unless OK.
    void FormCloseQuery(bool& canClose);
    // Does nothing: the main window's close ends the program.
    void FormClose();
    // The session ends (logging off, shutting down): asks the exit question; false refuses.
    bool sessionEndQuery();

    void afiletypeExecute();
    void adepExecute();
    void acatExecute();
    void apaperExecute();
    void acexitExecute();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void buildActions();
    void buildMenu();
    void buildCommandBars(QWidget* central);
    void buildStatusBar();
    void updateWindowMenu();
    void commitData(QSessionManager& manager);

    MdiArea* m_area = nullptr;
    ActionToolBar* ActionToolBar2 = nullptr;
    ActionToolBar* ActionToolBar1 = nullptr;
    QFrame* Panel1 = nullptr;
    NavigationBar* rmOutlookControl1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QStatusBar* StatusBar = nullptr;
    QMenuBar* muMain = nullptr;
    QMenu* N1 = nullptr;
    QAction* N2 = nullptr;
    QMenu* w1 = nullptr;
    QAction* ileHorizontally1 = nullptr;
    QAction* ileVertically1 = nullptr;
    QAction* m_windowListSeparator = nullptr;
    QList<QAction*> m_windowListEntries;
    QObject* ActionList1 = nullptr;
    QAction* afiletype = nullptr;
    QAction* adep = nullptr;
    QAction* acat = nullptr;
    QAction* apaper = nullptr;
    QAction* acexit = nullptr;
    ActionManager* ActionManager1 = nullptr;
    const QMetaObject* m_fileTypeClass = nullptr;
    bool m_asking = false;
};

// The main window of the running program.
extern TfmMain* fmMain;

}  // namespace paper
