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
    NavigationBar* navigationBar() const { return m_rmOutlookControl1; }
    ActionManager* actionManager() const { return m_actionManager1; }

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
    // The recycle bin of deleted rows.
    void arecycleExecute();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void buildActions();
    void buildMenu();
    void buildCommandBars(QWidget* central);
    void buildStatusBar();
    void updateWindowMenu();
    // The frame's caption and the menu bar's window buttons follow the active child window.
    void frameForActiveWindow();
    void commitData(QSessionManager& manager);
    // Every child window with unsaved changes asks its save question; false when one keeps
    // the program open.
    bool childWindowsMayClose();

    MdiArea* m_area = nullptr;
    ActionToolBar* m_actionToolBar2 = nullptr;
    ActionToolBar* m_actionToolBar1 = nullptr;
    QFrame* m_panel1 = nullptr;
    NavigationBar* m_rmOutlookControl1 = nullptr;
    QSplitter* m_splitter1 = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QMenuBar* m_muMain = nullptr;
    QMenu* m_n1 = nullptr;
    QAction* m_n2 = nullptr;
    QAction* m_n3 = nullptr;
    QMenu* m_w1 = nullptr;
    QAction* m_ileHorizontally1 = nullptr;
    QAction* m_ileVertically1 = nullptr;
    QAction* m_windowListSeparator = nullptr;
    QList<QAction*> m_windowListEntries;
    QObject* m_actionList1 = nullptr;
    QAction* m_afiletype = nullptr;
    QAction* m_adep = nullptr;
    QAction* m_acat = nullptr;
    QAction* m_apaper = nullptr;
    QAction* m_acexit = nullptr;
    QAction* m_arecycle = nullptr;
    ActionManager* m_actionManager1 = nullptr;
    const QMetaObject* m_fileTypeClass = nullptr;
    bool m_asking = false;
};

// The main window of the running program.
extern TfmMain* fmMain;

}  // namespace paper
