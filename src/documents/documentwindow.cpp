#include "documents/documentwindow.h"

#include <QAction>
#include <QBoxLayout>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "app/application.h"
#include "app/changebar.h"
#include "app/filedialog.h"
#include "app/fonts.h"
#include "app/silversplitter.h"
#include "app/windowkit.h"
#include "controls/dbedit.h"
#include "controls/dbgrid.h"
#include "controls/dblookupcombobox.h"
#include "controls/dbmemo.h"
#include "cursor/datasource.h"
#include "cursor/tablecursor.h"
#include "documents/documentfinder.h"
#include "documents/documentmodel.h"
#include "documents/documenttree.h"
#include "documents/filechecks.h"
#include "documents/filedrop.h"
#include "documents/findbar.h"
#include "documents/historywindow.h"
#include "documents/nametooltip.h"
#include "documents/treeimages.h"
#include "register/changewatch.h"
#include "register/connection.h"
#include "register/datamodule.h"
#include "support/textwidth.h"

namespace paper {

namespace {

// What the controls bound to a cursor are told stays suspended while this lives.
class ControlsSuspended {
public:
    explicit ControlsSuspended(TableCursor* cursor) : m_cursor(cursor) {
        m_cursor->DisableControls();
    }
    ~ControlsSuspended() {
        if (!m_cursor) return;
        // Leaving by a failure: that failure goes on; the controls still get their updates back.
        try {
            m_cursor->EnableControls();
        } catch (...) {
        }
    }
    ControlsSuspended(const ControlsSuspended&) = delete;
    ControlsSuspended& operator=(const ControlsSuspended&) = delete;

    // Resumes now; a failure of the controls' refresh goes to the caller.
    void resume() { std::exchange(m_cursor, nullptr)->EnableControls(); }

private:
    TableCursor* m_cursor;
};

// No painting of the widget while this lives.
class UpdatesSuspended {
public:
    explicit UpdatesSuspended(QWidget* widget) : m_widget(widget), m_was(widget->updatesEnabled()) {
        m_widget->setUpdatesEnabled(false);
    }
    ~UpdatesSuspended() { m_widget->setUpdatesEnabled(m_was); }
    UpdatesSuspended(const UpdatesSuspended&) = delete;
    UpdatesSuspended& operator=(const UpdatesSuspended&) = delete;

private:
    QWidget* m_widget;
    bool m_was;
};

// The tree's nodes built again from the old ones; also when the rebuild fails half-way the
// tree shows the nodes made so far.
class NodesRebuilt {
public:
    explicit NodesRebuilt(DocumentTree* tree)
        : m_model(tree->nodeModel()), m_nodes(m_model->beginRebuild()) {}
    ~NodesRebuilt() { m_model->endRebuild(); }
    NodesRebuilt(const NodesRebuilt&) = delete;
    NodesRebuilt& operator=(const NodesRebuilt&) = delete;

    DocumentNodes& nodes() { return m_nodes; }

private:
    DocumentModel* m_model;
    DocumentNodes& m_nodes;
};

const QString& windowFontFamily() {
    static const QString family = QStringLiteral("細明體");
    return family;
}

}  // namespace

Tfmpaper::Tfmpaper(QWidget* parent) : ChildWindow(parent) {
    setObjectName(QStringLiteral("fmpaper"));
    setWindowTitle(QStringLiteral("文件管理"));
    buildCursors();
    buildLayout();
    m_treeCursors = std::make_unique<TreeCursors>(m_dt1, m_dt2, m_dt3);
}

Tfmpaper::~Tfmpaper() {
    // Going away stores nothing and rebuilds nothing.
    m_dt3->AfterPost = nullptr;
    m_dt3->AfterDelete = nullptr;
}

void Tfmpaper::buildCursors() {
    const auto source = [this](const char* name, TableCursor* cursor) {
        return makeDataSource(QString::fromLatin1(name), cursor, this);
    };

    m_dt1 = makeCursor(QStringLiteral("dt1"), schema::dep(), this);
    DataSource* dataSource1 = source("DataSource1", m_dt1);

    m_dt2 = makeCursor(QStringLiteral("dt2"), schema::cat(), this);
    m_dt2->setIndexFieldNames(QStringLiteral("depid"));
    m_dt2->setMasterFields(QStringLiteral("depid"));
    m_dt2->setMasterSource(dataSource1);
    DataSource* dataSource2 = source("DataSource2", m_dt2);

    // A path is never stored cut: filepath holds 255 characters and longer ones are refused.
    m_dt3 = makeCursor(QStringLiteral("dt3"), schema::file(), this);
    m_dt3->FieldByName(QStringLiteral("filename"))->setDisplayWidth(100);
    m_dt3filetypeid = m_dt3->FieldByName(QStringLiteral("filetypeid"));
    m_dt3filepath = m_dt3->FieldByName(QStringLiteral("filepath"));
    m_dt3->setIndexFieldNames(QStringLiteral("depid;catid"));
    m_dt3->setMasterFields(QStringLiteral("depid;catid"));
    m_dt3->setMasterSource(dataSource2);
    m_dt3->setCursorType(CursorType::Static);
    m_dt3->AfterPost = [this](TableCursor* dataSet) { dt3AfterPost(dataSet); };
    m_dt3->AfterDelete = [this](TableCursor* dataSet) { dt3AfterDelete(dataSet); };
    m_dataSource3 = source("DataSource3", m_dt3);

    m_dt4 = makeCursor(QStringLiteral("dt4"), schema::filetype(), this);
    m_dt4filetypeid = m_dt4->FieldByName(QStringLiteral("filetypeid"));
    m_dt4exename = m_dt4->FieldByName(QStringLiteral("exename"));
    // Declared narrower than the column: only limits what would be written through dt4,
    // which nothing does; reading gives the whole stored value.
    m_dt4exename->setSize(50);
    m_dataSource4 = source("DataSource4", m_dt4);

    // The files are looked for once the tree is shown and the window is idle again.
    m_fileChecks = named(new FileChecks(this), "fileChecks");
    connect(m_fileChecks, &FileChecks::changed, this, [this] { showMissing(); });
    m_checkSoon = new QTimer(this);
    m_checkSoon->setSingleShot(true);
    m_checkSoon->setInterval(200);
    connect(m_checkSoon, &QTimer::timeout, this, guardedHandler([this] { checkFiles(); }));

    new TreeImages(this);  // ImageList1, the pictures the tree draws
    m_openDialog1 = named(new FileDialog(this), "OpenDialog1");
    QObject* actionList1 = named(new QObject(this), "ActionList1");
    m_acrun = named(new QAction(QStringLiteral("開啟檔案"), actionList1), "acrun");
    connect(m_acrun, &QAction::triggered, this, guardedHandler([this] { acrunExecute(); }));
    m_achistory = named(new QAction(QStringLiteral("歷史記錄"), actionList1), "achistory");
    connect(m_achistory, &QAction::triggered, this, guardedHandler([this] { achistoryExecute(); }));
}

void Tfmpaper::buildLayout() {
    m_client = new QWidget;
    m_client->setFont(uiFont(windowFontFamily(), 16));
    m_client->setBackgroundRole(QPalette::Button);
    m_client->setAutoFillBackground(true);
    auto* clientLayout = new QVBoxLayout(m_client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);

    // Left: the tree in Panel1; Splitter1 resizes it.
    auto* splitter1 = named(new SilverSplitter(Qt::Horizontal, m_client), "Splitter1");
    splitter1->setHandleWidth(7);
    splitter1->setChildrenCollapsible(false);
    clientLayout->addWidget(splitter1);

    QFrame* panel1 = makePanel(QStringLiteral("Panel1"), nullptr);
    m_tv = named(new DocumentTree(panel1), "tv");
    QPalette treePalette = m_tv->palette();
    treePalette.setColor(QPalette::Base, Qt::white);
    m_tv->setPalette(treePalette);
    panel1->layout()->addWidget(m_tv);
    // How many documents' files are missing; shown only when there are any.
    m_lbMissing = named(new QLabel(panel1), "lbMissing");
    m_lbMissing->setContentsMargins(4, 2, 4, 2);
    m_lbMissing->hide();
    panel1->layout()->addWidget(m_lbMissing);
    connect(m_tv, &DocumentTree::mouseClicked, this, guardedHandler([this] { tvClick(); }));
    // The files are looked for once the new tree has been shown.
    connect(m_tv, &DocumentTree::painted, this, [this] {
        if (std::exchange(m_checkAfterPaint, false)) m_checkSoon->start();
    });

    // Right: the grid over the detail pane; Splitter2 resizes the grid.
    auto* scrollBox1 = named(new QScrollArea, "ScrollBox1");
    scrollBox1->setWidgetResizable(true);
    scrollBox1->setFocusPolicy(Qt::NoFocus);
    auto* boxContent = new QWidget;
    auto* boxLayout = new QVBoxLayout(boxContent);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    auto* splitter2 = named(new SilverSplitter(Qt::Vertical, boxContent), "Splitter2");
    splitter2->setHandleWidth(7);
    splitter2->setChildrenCollapsible(false);
    boxLayout->addWidget(splitter2);

    m_dbGrid1 = named(new DbGrid, "DBGrid1");
    m_dbGrid1->setDataSource(m_dataSource3);
    m_dbGrid1->setColumns({{QStringLiteral("fileno"), 117}, {QStringLiteral("filename"), 97}});
    m_dbGrid1->setMinimumHeight(24);

    m_dt311 = named(new QScrollArea, "dt311");
    m_dt311->setWidgetResizable(true);
    m_dt311->setFocusPolicy(Qt::NoFocus);
    auto* pane = new QWidget;
    buildDetailPane(pane);
    m_dt311->setWidget(pane);

    splitter2->addWidget(m_dbGrid1);
    splitter2->addWidget(m_dt311);
    splitter2->setStretchFactor(0, 0);
    splitter2->setStretchFactor(1, 1);
    splitter2->setSizes({96, 400});
    scrollBox1->setWidget(boxContent);

    splitter1->addWidget(panel1);
    splitter1->addWidget(scrollBox1);
    splitter1->setStretchFactor(0, 0);
    splitter1->setStretchFactor(1, 1);
    splitter1->setSizes({169, 800});

    // Tab order: the tree, the grid, then the detail pane as the user fills it in.
    setTabOrder(m_tv, m_dbGrid1);
    setTabOrder(m_dbGrid1, m_ed1);
    setTabOrder(m_ed1, m_ed2);
    setTabOrder(m_ed2, m_ed7);
    setTabOrder(m_ed7, m_ed4);
    setTabOrder(m_ed4, m_button1);
    setTabOrder(m_button1, m_dbEdit1);
    setTabOrder(m_dbEdit1, m_button2);

    buildFind(clientLayout);
    // 更新 reads the documents again and rebuilds the tree from them, the current node kept.
    addChangeBar(m_client, this, m_dt3->connection(),
                 {QStringLiteral("dep"), QStringLiteral("cat"), QStringLiteral("file"),
                  QStringLiteral("filetype")},
                 [this] {
                     settleEdit(m_dt3);
                     m_dt4->Refresh();
                     LoadTree(m_tv->selectedNode());
                 });
    setWidget(m_client);

    m_tv->nodeModel()->setMissingMarks(
        [this](qint64 fileid) { return m_fileChecks->isMissing(fileid); },
        [this](qint64 fileid) { return missingReason(fileid); });
    m_dbGrid1->gridModel()->setRowMarks([this](int row) -> QString {
        const Field* fileid = m_dt3->FieldByName(QStringLiteral("fileid"));
        const QVariant id = m_dt3->valueAt(row, fileid);
        if (!id.isValid() || !m_fileChecks->isMissing(id.toLongLong())) return {};
        return QStringLiteral("找不到檔案：%1")
            .arg(desktop().paths.toLocal(m_dt3->valueAt(row, m_dt3filepath).toString()));
    });
}

void Tfmpaper::buildDetailPane(QWidget* pane) {
    const auto label = [pane](const char* name, const QString& text, int x, int y) {
        auto* l = named(new QLabel(text, pane), name);
        l->setGeometry(x, y, 73, 16);
        return l;
    };
    const auto edit = [this, pane](const char* name, const QString& field, const QRect& place) {
        auto* e = named(new DbEdit(pane), name);
        e->setDataSource(m_dataSource3);
        e->setDataField(field);
        e->setGeometry(place);
        return e;
    };

    label("Label1", QStringLiteral("文件編號"), 16, 14);
    m_ed1 = edit("ed1", QStringLiteral("Fileno"), QRect(99, 14, 188, 24));
    label("Label2", QStringLiteral("檔案名稱"), 16, 51);
    m_ed2 = edit("ed2", QStringLiteral("filename"), QRect(99, 46, 188, 24));
    label("Label3", QStringLiteral("文件類型"), 16, 85);
    m_ed4 = named(new DbLookupComboBox(pane), "ed4");
    m_ed4->setDataSource(m_dataSource3);
    m_ed4->setDataField(QStringLiteral("filetypeid"));
    m_ed4->setListSource(m_dataSource4);
    m_ed4->setKeyField(QStringLiteral("filetypeid"));
    m_ed4->setListField(QStringLiteral("filetypename"));
    m_ed4->setMaxVisibleItems(7);
    m_ed4->setGeometry(99, 77, 188, 24);
    label("Label4", QStringLiteral("檔案路徑"), 16, 117);
    m_dbEdit1 = edit("DBEdit1", QStringLiteral("filepath"), QRect(99, 110, 430, 24));
    m_button2 = named(new QPushButton(QStringLiteral("..."), pane), "Button2");
    m_button2->setGeometry(544, 112, 25, 25);
    // Reached with Tab, but a click leaves the focus where it is: a grid that lost it would
    // drop an untouched new row, and the chosen path would land in the document before it.
    m_button2->setFocusPolicy(Qt::TabFocus);
    connect(m_button2, &QPushButton::clicked, this, guardedHandler([this] { Button2Click(); }));
    label("Label5", QStringLiteral("備註"), 16, 153);
    m_ed7 = named(new DbMemo(pane), "ed7");
    m_ed7->setDataSource(m_dataSource3);
    m_ed7->setDataField(QStringLiteral("filememo"));
    m_ed7->setGeometry(99, 155, 334, 199);
    m_ed7->setTabChangesFocus(true);
    m_button1 = named(new QPushButton(QStringLiteral("開啟檔案"), pane), "Button1");
    m_button1->setGeometry(304, 8, 113, 33);
    m_button1->setFocusPolicy(Qt::TabFocus);
    connect(m_button1, &QPushButton::clicked, this, guardedHandler([this] { Button1Click(); }));
    m_btHistory = named(new QPushButton(m_achistory->text(), pane), "btHistory");
    m_btHistory->setGeometry(425, 8, 104, 33);
    m_btHistory->setFocusPolicy(Qt::TabFocus);
    connect(m_btHistory, &QPushButton::clicked, m_achistory, &QAction::trigger);

    pane->setMinimumSize(m_button2->geometry().right() + 9, m_ed7->geometry().bottom() + 9);
}

// ---------------------------------------------------------------- handlers

void Tfmpaper::FormCreate() {
    LoadTree(QModelIndex());
    m_dt4->Open();
    if (isVisible())
        showMaximized();
    else
        setWindowState(windowState() | Qt::WindowMaximized);
}

void Tfmpaper::LoadTree(const QModelIndex& node) {
    // The key of the node to select again; an id of integer 0 means none. Copied first:
    // the rebuild ends every node.
    tp savedKey;
    savedKey.id = 0;
    if (const std::optional<tp> record = m_tv->recordOf(node)) {
        savedKey.kind = record->kind;
        savedKey.id = record->id;
        savedKey.parentid = record->parentid;
    }
    LoadTree(savedKey);
}

void Tfmpaper::LoadTree(const tp& savedKey) {
    UpdatesSuspended quiet(m_tv);
    ControlsSuspended suspended(m_dt3);
    {
        NodesRebuilt built(m_tv);
        m_finder->documentsChanging();
        m_treeCursors->rebuild(built.nodes());
    }
    if (!variantEquals(savedKey.id, QVariant(0))) {
        const QModelIndex found = m_tv->findNode(savedKey, m_tv->nodeModel()->index(0, 0));
        if (found.isValid()) {
            m_tv->selectNode(found);
            LocateNode();
        }
    }
    suspended.resume();
    m_finder->documentsRebuilt();
    m_checkAfterPaint = true;
}

void Tfmpaper::LocateNode() {
    // Only the copied values are used once a cursor has moved: a move can post the pending
    // document, and the rebuild after that post replaces every node.
    const DocumentModel* model = m_tv->nodeModel();
    const std::optional<NodePosition> position =
        NodePosition::of(model->nodes(), model->nodeOf(m_tv->selectedNode()));
    if (!position) return;
    const QScopedValueRollback<bool> locating(m_locating, true);
    m_treeCursors->position(*position);
    if (m_checkPending && m_dt3->Active()) m_checkSoon->start();
}

void Tfmpaper::tvClick() { LocateNode(); }

void Tfmpaper::Button1Click() { m_acrun->trigger(); }

HistoryWindow* Tfmpaper::historyWindow() const { return m_history; }

void Tfmpaper::achistoryExecute() {
    if (!m_dt3->Active() || m_dt3->RecNo() < 0) return;
    const Field* fileid = m_dt3->FieldByName(QStringLiteral("fileid"));
    // A new document not stored yet has no history.
    if (fileid->IsNull()) return;
    if (!m_history) {
        m_history = new HistoryWindow(this);
        m_history->setAttribute(Qt::WA_DeleteOnClose);
    }
    const QString caption =
        QStringLiteral("%1 %2").arg(m_dt3->FieldByName(QStringLiteral("fileno"))->AsString(),
                                    m_dt3->FieldByName(QStringLiteral("filename"))->AsString());
    m_history->showDocument(m_dt3->connection()->engine(), fileid->AsInt64(), caption.trimmed());
    m_history->show();
    m_history->raise();
    m_history->activateWindow();
}

void Tfmpaper::Button2Click() {
    // The dialog starts at the current document's file when it has one, otherwise at the
    // file chosen last; a cancel leaves the file chosen last as it was.
    const QString chosenLast = m_openDialog1->FileName();
    if (m_dt3->Active() && m_dt3->RecNo() >= 0) {
        const QString current = desktop().paths.toLocal(m_dt3filepath->AsString());
        if (QDir::isAbsolutePath(QDir::fromNativeSeparators(current)))
            m_openDialog1->setFileName(current);
    }
    if (!m_openDialog1->Execute(this)) {
        m_openDialog1->setFileName(chosenLast);
        return;
    }
    takeFilePath(m_openDialog1->FileName());
}

void Tfmpaper::takeFilePath(const QString& chosen) {
    // With a department positioned there is no document to take the path.
    if (!m_dt3->Active()) return;
    // Under a mapped folder the path is stored as the other desktops of the register know it.
    const QString path = desktop().paths.toStored(chosen);
    if (characterCount(path) > m_dt3filepath->Size()) {
        // Never stored cut: the row stays as it was.
        qWarning("paper: a path of %d characters does not fit into filepath (%d); not taken",
                 int(characterCount(path)), m_dt3filepath->Size());
        return;
    }
    m_dt3->Edit();
    m_dt3filepath->setAsString(path);
}

void Tfmpaper::dt3AfterPost(TableCursor*) {
    // A post on the way to another node keeps that node; any other post leaves the posted
    // document current, its node selected, so that what follows (開啟檔案) acts on it.
    const Field* fileid = m_dt3->FindField(QStringLiteral("fileid"));
    const Field* catid = m_dt3->FindField(QStringLiteral("catid"));
    if (m_locating || !fileid || !catid || m_dt3->RecNo() < 0 || fileid->IsNull()) {
        LoadTree(m_tv->selectedNode());
        return;
    }
    tp posted;
    posted.kind = DocumentNodes::kindText(NodeKind::File);
    posted.id = fileid->AsString();
    posted.parentid = catid->AsString();
    const std::optional<tp> before = m_tv->recordOf(m_tv->selectedNode());
    LoadTree(posted);
    // A document that no node shows (its category gone, say): the node selected before.
    if (!m_tv->selectedNode().isValid() && before) {
        tp key;
        key.kind = before->kind;
        key.id = before->id;
        key.parentid = before->parentid;
        LoadTree(key);
    }
}

void Tfmpaper::dt3AfterDelete(TableCursor*) {
    const QModelIndex selected = m_tv->selectedNode();
    LoadTree(selected.isValid() ? m_tv->nodeBefore(selected) : QModelIndex());
}

QString Tfmpaper::openerProgram() {
    if (m_dt3filetypeid->IsNull() || !m_dt4->Active()) return {};
    const int type = m_dt3filetypeid->AsInteger();
    const bool onType =
        m_dt4->RecNo() >= 0 && !m_dt4filetypeid->IsNull() && m_dt4filetypeid->AsInteger() == type;
    // The lookup box keeps dt4 on the document's type; a drop-down closed without a choice
    // may have left it elsewhere.
    if (!onType && !m_dt4->Locate(QStringLiteral("filetypeid"), type)) return {};
    const QString own =
        desktop().programFor(m_dt4->FieldByName(QStringLiteral("filetypename"))->AsString());
    return own.isEmpty() ? m_dt4exename->AsString() : own;
}

const DesktopSettings& Tfmpaper::desktop() const {
    static const DesktopSettings none;
    return dm1 ? dm1->desktop() : none;
}

void Tfmpaper::acrunExecute() {
    if (!m_dt3->Active() || m_dt3->RecNo() < 0) return;
    const QString program = openerProgram();
    m_launcher.open(program, desktop().paths.toLocal(m_dt3filepath->AsString()), this);
}

void Tfmpaper::checkFiles() {
    // A department positioned closes the documents: the check waits for them.
    m_checkPending = !m_dt3->Active();
    if (m_checkPending) return;
    StoredPaths documents;
    documents.entries.reserve(size_t(m_dt3->heldRows()));
    using C = RowStore::Cell;
    m_dt3->visitRows({m_dt3->FieldByName(QStringLiteral("fileid")), m_dt3filepath},
                     [&](int, const C* cells) {
                         if (cells[0].type == C::Integer && cells[1].type == C::Text)
                             documents.add(cells[0].integer, RowStore::bytes(cells[1]));
                     });
    m_fileChecks->check(std::move(documents), desktop().paths);
}

void Tfmpaper::showMissing() {
    const int missing = m_fileChecks->missingCount();
    m_lbMissing->setText(QStringLiteral("%1 份文件找不到檔案").arg(missing));
    m_lbMissing->setVisible(missing > 0);
    m_tv->viewport()->update();
    m_dbGrid1->viewport()->update();
}

QString Tfmpaper::missingReason(qint64 fileid) const {
    if (!m_fileChecks->isMissing(fileid)) return {};
    QString stored;
    if (m_dt3->Active()) {
        using C = RowStore::Cell;
        m_dt3->visitRows({m_dt3->FieldByName(QStringLiteral("fileid")), m_dt3filepath},
                         [&](int, const C* cells) {
                             if (cells[0].type == C::Integer && cells[0].integer == fileid)
                                 stored = QString::fromUtf8(RowStore::bytes(cells[1]));
                         });
    }
    if (stored.isEmpty()) return QStringLiteral("找不到檔案");
    return QStringLiteral("找不到檔案：%1").arg(desktop().paths.toLocal(stored));
}

// The find bar, file drops and node tooltips.

void Tfmpaper::buildFind(QBoxLayout* clientLayout) {
    m_findBar = new FindBar(m_client);
    clientLayout->addWidget(m_findBar);
    m_finder = new DocumentFinder(
        m_tv, m_dt3, m_findBar, [this] { tvClick(); }, this);

    const auto key = [this](const char* name, const QKeySequence& keys, auto handler) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, [handler] { Application::guarded(handler); });
        addAction(action);
    };
    key("acfind", QKeySequence(Qt::CTRL | Qt::Key_F), [this] { showFind(); });
    // F3 goes through the matches while the bar is open, wherever the focus is in the window.
    key("acfindnext", QKeySequence(Qt::Key_F3), [this] {
        if (m_findBar->isVisible() && !m_findBar->flush()) m_finder->next();
    });
    key("acfindprevious", QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] {
        if (m_findBar->isVisible() && !m_findBar->flush()) m_finder->previous();
    });

    new NameToolTip(m_tv);

    auto* drop = new FileDrop([this] { return m_dt3->Active(); },
                              [this](const QString& path) { takeFilePath(path); }, this);
    drop->setObjectName(QStringLiteral("fileDrop"));
    drop->watch(m_dbGrid1);
    drop->watch(m_dt311);
}

void Tfmpaper::showFind() { m_finder->open(); }

}  // namespace paper
