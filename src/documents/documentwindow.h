#pragma once

#include <QPointer>

#include "app/childwindow.h"
#include "documents/launcher.h"
#include "documents/noderecord.h"
#include "documents/treecursors.h"

class QAction;
class QBoxLayout;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTimer;
class QModelIndex;

namespace paper {
class DataSource;
class DbEdit;
class DbGrid;
class DbLookupComboBox;
class DbMemo;
class DocumentFinder;
class DocumentTree;
class FileChecks;
class FileDialog;
class Field;
class FindBar;
class HistoryWindow;
class TableCursor;
class TreeImages;
struct DesktopSettings;

// The document window "文件管理": the tree of departments, categories and documents on the
// left; on the right the grid of the current category's documents and the detail pane of the
// current document. The tree is rebuilt from the cursors after every post and delete of a
// document. Components carry their names as objectNames.
class Tfmpaper : public ChildWindow {
    Q_OBJECT
public:
    explicit Tfmpaper(QWidget* parent = nullptr);
    ~Tfmpaper() override;

    // Rebuilds the tree; with a node of the current tree given, selects the node of the new
    // tree with the same key and positions the cursors for it.
    void LoadTree(const QModelIndex& node);
    // Rebuilds the tree and selects the node of that key again, when there is one.
    void LoadTree(const tp& key);
    // Moves dt1, dt2 and dt3 onto the rows of the selected node (a department closes dt3).
    void LocateNode();

    void tvClick();
    void Button1Click();
    void Button2Click();
    void dt3AfterPost(paper::TableCursor* dataSet);
    void dt3AfterDelete(paper::TableCursor* dataSet);
    void acrunExecute();
    // Shows the current document's history in its window.
    void achistoryExecute();
    paper::HistoryWindow* historyWindow() const;
    // What the browse button does with the file chosen; also a file dropped on the grid or
    // the detail pane.
    void takeFilePath(const QString& path);

    // The find bar along the bottom edge (Ctrl+F, the frame's magnifier).
    bool canFind() const override { return true; }
    void showFind() override;

    // What opens documents; tests give it their own starter.
    paper::DocumentLauncher& launcher() { return m_launcher; }
    // What finds the documents whose file is missing.
    paper::FileChecks* fileChecks() const { return m_fileChecks; }
    // Hands the documents' paths to the checks; done on its own once the tree is shown and
    // the window is idle. The user interface's whole part in the checks.
    void checkFiles();
    // Why the document's file is taken for missing, with the path looked for; empty when it
    // is not.
    QString missingReason(qint64 fileid) const;

protected:
    void FormCreate() override;

private:
    void buildCursors();
    void buildLayout();
    void buildDetailPane(QWidget* pane);
    void buildFind(QBoxLayout* clientLayout);
    // The opener program of the current document's type (paper.ini may name this desktop's
    // own for the type); empty when there is none.
    QString openerProgram();
    const paper::DesktopSettings& desktop() const;
    void showMissing();

    // Layout.
    QWidget* m_client = nullptr;
    paper::DocumentTree* m_tv = nullptr;
    paper::DbGrid* m_dbGrid1 = nullptr;
    QScrollArea* m_dt311 = nullptr;
    paper::DbEdit* m_ed1 = nullptr;
    paper::DbEdit* m_ed2 = nullptr;
    paper::DbLookupComboBox* m_ed4 = nullptr;
    paper::DbEdit* m_dbEdit1 = nullptr;
    QPushButton* m_button2 = nullptr;
    paper::DbMemo* m_ed7 = nullptr;
    QPushButton* m_button1 = nullptr;

    // Non-visual components.
    paper::DataSource* m_dataSource3 = nullptr;
    paper::DataSource* m_dataSource4 = nullptr;
    paper::TableCursor* m_dt1 = nullptr;
    paper::TableCursor* m_dt2 = nullptr;
    paper::TableCursor* m_dt3 = nullptr;
    paper::TableCursor* m_dt4 = nullptr;
    paper::FileDialog* m_openDialog1 = nullptr;
    QAction* m_acrun = nullptr;
    QAction* m_achistory = nullptr;
    QPushButton* m_btHistory = nullptr;
    QPointer<paper::HistoryWindow> m_history;

    // Fields the handlers read.
    paper::Field* m_dt3filetypeid = nullptr;
    paper::Field* m_dt3filepath = nullptr;
    // While a tree node positions the cursors (a post there keeps the node being gone to).
    bool m_locating = false;
    paper::Field* m_dt4filetypeid = nullptr;
    paper::Field* m_dt4exename = nullptr;

    QLabel* m_lbMissing = nullptr;
    paper::FileChecks* m_fileChecks = nullptr;
    QTimer* m_checkSoon = nullptr;
    bool m_checkPending = false;
    bool m_checkAfterPaint = false;
    paper::FindBar* m_findBar = nullptr;
    paper::DocumentFinder* m_finder = nullptr;
    std::unique_ptr<paper::TreeCursors> m_treeCursors;
    paper::DocumentLauncher m_launcher;
};

}  // namespace paper
