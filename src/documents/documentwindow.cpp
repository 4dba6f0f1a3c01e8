#include "documents/documentwindow.h"

#include <QAction>
#include <QBoxLayout>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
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
#include "documents/nametooltip.h"
#include "documents/treeimages.h"
#include "register/changewatch.h"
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

// The tree's nodes built again in the memory of the old ones; also when the rebuild fails
// half-way the tree shows the nodes made so far.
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
    m_treeCursors = std::make_unique<TreeCursors>(dt1, dt2, dt3);
}

Tfmpaper::~Tfmpaper() {
    // Going away stores nothing and rebuilds nothing.
    dt3->AfterPost = nullptr;
    dt3->AfterDelete = nullptr;
}

void Tfmpaper::buildCursors() {
    const auto cursor = [this](const char* name, const QString& table) {
        auto* c = named(new TableCursor(this), name);
        c->setTableName(table);
        return c;
    };
    const auto source = [this](const char* name, TableCursor* cursor) {
        return makeDataSource(QString::fromLatin1(name), cursor, this);
    };

    dt1 = cursor("dt1", QStringLiteral("dep"));
    dt1->addField(QStringLiteral("depid"), ColumnKind::AutoKey);
    dt1->addField(QStringLiteral("depname"), ColumnKind::Text, 50);
    DataSource1 = source("DataSource1", dt1);

    dt2 = cursor("dt2", QStringLiteral("cat"));
    dt2->addField(QStringLiteral("catid"), ColumnKind::AutoKey);
    dt2->addField(QStringLiteral("depid"), ColumnKind::Integer);
    dt2->addField(QStringLiteral("catname"), ColumnKind::Text, 50);
    dt2->setIndexFieldNames(QStringLiteral("depid"));
    dt2->setMasterFields(QStringLiteral("depid"));
    dt2->setMasterSource(DataSource1);
    DataSource2 = source("DataSource2", dt2);

    dt3 = cursor("dt3", QStringLiteral("file"));
    dt3->addField(QStringLiteral("depid"), ColumnKind::Integer);
    dt3->addField(QStringLiteral("catid"), ColumnKind::Integer);
    dt3->addField(QStringLiteral("fileid"), ColumnKind::AutoKey);
    dt3->addField(QStringLiteral("fileno"), ColumnKind::Text, 50, QStringLiteral("文件編號"));
    dt3->addField(QStringLiteral("filename"), ColumnKind::Text, 100, QStringLiteral("檔案名稱"))
        ->setDisplayWidth(100);
    dt3->addField(QStringLiteral("filememo"), ColumnKind::Memo);
    dt3filetypeid = dt3->addField(QStringLiteral("filetypeid"), ColumnKind::Integer);
    dt3->addField(QStringLiteral("createday"), ColumnKind::DateTime);
    dt3->addField(QStringLiteral("editday"), ColumnKind::DateTime);
    dt3->addField(QStringLiteral("bmp"), ColumnKind::Binary);
    // A path is never stored cut: the column holds 255 characters and longer ones are refused.
    dt3filepath = dt3->addField(QStringLiteral("filepath"), ColumnKind::Text, 255);
    dt3->setIndexFieldNames(QStringLiteral("depid;catid"));
    dt3->setMasterFields(QStringLiteral("depid;catid"));
    dt3->setMasterSource(DataSource2);
    dt3->setCursorType(CursorType::Static);
    dt3->AfterPost = [this](TableCursor* dataSet) { dt3AfterPost(dataSet); };
    dt3->AfterDelete = [this](TableCursor* dataSet) { dt3AfterDelete(dataSet); };
    DataSource3 = source("DataSource3", dt3);

    dt4 = cursor("dt4", QStringLiteral("filetype"));
    dt4filetypeid = dt4->addField(QStringLiteral("filetypeid"), ColumnKind::AutoKey);
    dt4->addField(QStringLiteral("filetypename"), ColumnKind::Text, 50);
    dt4exename = dt4->addField(QStringLiteral("exename"), ColumnKind::Text, 50);
    dt4->addField(QStringLiteral("ico"), ColumnKind::Binary);
    DataSource4 = source("DataSource4", dt4);

    // The files are looked for once the tree is shown and the window is idle again.
    m_fileChecks = named(new FileChecks(this), "fileChecks");
    connect(m_fileChecks, &FileChecks::changed, this, [this] { showMissing(); });
    m_checkSoon = new QTimer(this);
    m_checkSoon->setSingleShot(true);
    m_checkSoon->setInterval(200);
    connect(m_checkSoon, &QTimer::timeout, this, guardedHandler([this] { checkFiles(); }));

    ImageList1 = new TreeImages(this);
    OpenDialog1 = named(new FileDialog(this), "OpenDialog1");
    ActionList1 = named(new QObject(this), "ActionList1");
    acrun = named(new QAction(QStringLiteral("開啟檔案"), ActionList1), "acrun");
    connect(acrun, &QAction::triggered, this, guardedHandler([this] { acrunExecute(); }));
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
    Splitter1 = named(new SilverSplitter(Qt::Horizontal, m_client), "Splitter1");
    Splitter1->setHandleWidth(7);
    Splitter1->setChildrenCollapsible(false);
    clientLayout->addWidget(Splitter1);

    Panel1 = makePanel(QStringLiteral("Panel1"), nullptr);
    tv = named(new DocumentTree(Panel1), "tv");
    QPalette treePalette = tv->palette();
    treePalette.setColor(QPalette::Base, Qt::white);
    tv->setPalette(treePalette);
    Panel1->layout()->addWidget(tv);
    // How many documents' files are missing; shown only when there are any.
    lbMissing = named(new QLabel(Panel1), "lbMissing");
    lbMissing->setContentsMargins(4, 2, 4, 2);
    lbMissing->hide();
    Panel1->layout()->addWidget(lbMissing);
    connect(tv, &DocumentTree::mouseClicked, this, guardedHandler([this] { tvClick(); }));
    // The files are looked for once the new tree has been shown.
    connect(tv, &DocumentTree::painted, this, [this] {
        if (std::exchange(m_checkAfterPaint, false)) m_checkSoon->start();
    });

    // Right: the grid over the detail pane; Splitter2 resizes the grid.
    ScrollBox1 = named(new QScrollArea, "ScrollBox1");
    ScrollBox1->setWidgetResizable(true);
    ScrollBox1->setFocusPolicy(Qt::NoFocus);
    auto* boxContent = new QWidget;
    auto* boxLayout = new QVBoxLayout(boxContent);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    Splitter2 = named(new SilverSplitter(Qt::Vertical, boxContent), "Splitter2");
    Splitter2->setHandleWidth(7);
    Splitter2->setChildrenCollapsible(false);
    boxLayout->addWidget(Splitter2);

    DBGrid1 = named(new DbGrid, "DBGrid1");
    DBGrid1->setDataSource(DataSource3);
    DBGrid1->setColumns({{QStringLiteral("fileno"), 117}, {QStringLiteral("filename"), 97}});
    DBGrid1->setMinimumHeight(24);

    dt311 = named(new QScrollArea, "dt311");
    dt311->setWidgetResizable(true);
    dt311->setFocusPolicy(Qt::NoFocus);
    auto* pane = new QWidget;
    buildDetailPane(pane);
    dt311->setWidget(pane);

    Splitter2->addWidget(DBGrid1);
    Splitter2->addWidget(dt311);
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);
    Splitter2->setSizes({96, 400});
    ScrollBox1->setWidget(boxContent);

    Splitter1->addWidget(Panel1);
    Splitter1->addWidget(ScrollBox1);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({169, 800});

    // Tab order: the tree, the grid, then the detail pane as the user fills it in.
    setTabOrder(tv, DBGrid1);
    setTabOrder(DBGrid1, ed1);
    setTabOrder(ed1, ed2);
    setTabOrder(ed2, ed7);
    setTabOrder(ed7, ed4);
    setTabOrder(ed4, Button1);
    setTabOrder(Button1, DBEdit1);
    setTabOrder(DBEdit1, Button2);

    buildFind(clientLayout);
    // 更新 reads the documents again and rebuilds the tree from them, the current node kept.
    m_changes = addChangeBar(m_client, this, dt3->connection(),
                             {QStringLiteral("dep"), QStringLiteral("cat"), QStringLiteral("file"),
                              QStringLiteral("filetype")},
                             [this] {
                                 settleEdit(dt3);
                                 dt4->Refresh();
                                 LoadTree(tv->selectedNode());
                             });
    setWidget(m_client);

    tv->nodeModel()->setMissingMarks(
        [this](qint64 fileid) { return m_fileChecks->isMissing(fileid); },
        [this](qint64 fileid) { return missingReason(fileid); });
    DBGrid1->gridModel()->setRowMarks([this](int row) -> QString {
        const Field* fileid = dt3->FieldByName(QStringLiteral("fileid"));
        const QVariant id = dt3->valueAt(row, fileid);
        if (!id.isValid() || !m_fileChecks->isMissing(id.toLongLong())) return {};
        return QStringLiteral("找不到檔案：%1")
            .arg(desktop().paths.toLocal(dt3->valueAt(row, dt3filepath).toString()));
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
        e->setDataSource(DataSource3);
        e->setDataField(field);
        e->setGeometry(place);
        return e;
    };

    Label1 = label("Label1", QStringLiteral("文件編號"), 16, 14);
    ed1 = edit("ed1", QStringLiteral("Fileno"), QRect(99, 14, 188, 24));
    Label2 = label("Label2", QStringLiteral("檔案名稱"), 16, 51);
    ed2 = edit("ed2", QStringLiteral("filename"), QRect(99, 46, 188, 24));
    Label3 = label("Label3", QStringLiteral("文件類型"), 16, 85);
    ed4 = named(new DbLookupComboBox(pane), "ed4");
    ed4->setDataSource(DataSource3);
    ed4->setDataField(QStringLiteral("filetypeid"));
    ed4->setListSource(DataSource4);
    ed4->setKeyField(QStringLiteral("filetypeid"));
    ed4->setListField(QStringLiteral("filetypename"));
    ed4->setMaxVisibleItems(7);
    ed4->setGeometry(99, 77, 188, 24);
    Label4 = label("Label4", QStringLiteral("檔案路徑"), 16, 117);
    DBEdit1 = edit("DBEdit1", QStringLiteral("filepath"), QRect(99, 110, 430, 24));
    Button2 = named(new QPushButton(QStringLiteral("..."), pane), "Button2");
    Button2->setGeometry(544, 112, 25, 25);
    // Reached with Tab, but a click leaves the focus where it is: a grid that lost it would
    // drop an untouched new row, and the chosen path would land in the document before it.
    Button2->setFocusPolicy(Qt::TabFocus);
    connect(Button2, &QPushButton::clicked, this, guardedHandler([this] { Button2Click(); }));
    Label5 = label("Label5", QStringLiteral("備註"), 16, 153);
    ed7 = named(new DbMemo(pane), "ed7");
    ed7->setDataSource(DataSource3);
    ed7->setDataField(QStringLiteral("filememo"));
    ed7->setGeometry(99, 155, 334, 199);
    ed7->setTabChangesFocus(true);
    Button1 = named(new QPushButton(QStringLiteral("開啟檔案"), pane), "Button1");
    Button1->setGeometry(304, 8, 113, 33);
    Button1->setFocusPolicy(Qt::TabFocus);
    connect(Button1, &QPushButton::clicked, this, guardedHandler([this] { Button1Click(); }));

    pane->setMinimumSize(Button2->geometry().right() + 9, ed7->geometry().bottom() + 9);
}

// ---------------------------------------------------------------- handlers

void Tfmpaper::FormCreate() {
    if (m_changes) m_changes->reset();
    LoadTree(QModelIndex());
    dt4->Open();
    if (isVisible())
        showMaximized();
    else
        setWindowState(windowState() | Qt::WindowMaximized);
}

void Tfmpaper::FormClose(CloseAction& action) { action = CloseAction::Free; }

void Tfmpaper::LoadTree(const QModelIndex& node) {
    // The key of the node to select again; an id of integer 0 means none. Copied first:
    // the rebuild ends every node.
    tp savedKey;
    savedKey.id = 0;
    if (const std::optional<tp> record = tv->recordOf(node)) {
        savedKey.kind = record->kind;
        savedKey.id = record->id;
        savedKey.parentid = record->parentid;
    }

    UpdatesSuspended quiet(tv);
    ControlsSuspended suspended(dt3);
    {
        NodesRebuilt built(tv);
        m_finder->documentsChanging();
        m_treeCursors->openForRebuild();
        m_treeCursors->build(built.nodes());
    }
    if (!variantEquals(savedKey.id, QVariant(0))) {
        const QModelIndex found = tv->findNode(savedKey, tv->nodeModel()->index(0, 0));
        if (found.isValid()) {
            tv->selectNode(found);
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
    const DocumentModel* model = tv->nodeModel();
    const std::optional<NodePosition> position =
        NodePosition::of(model->nodes(), model->nodeOf(tv->selectedNode()));
    if (!position) return;
    m_treeCursors->position(*position);
    if (m_checkPending && dt3->Active()) m_checkSoon->start();
}

void Tfmpaper::tvClick() { LocateNode(); }

void Tfmpaper::Button1Click() { acrun->trigger(); }

void Tfmpaper::Button2Click() {
    // The dialog starts at the current document's file when it has one, otherwise at the
    // file chosen last; a cancel leaves the file chosen last as it was.
    const QString chosenLast = OpenDialog1->FileName();
    if (dt3->Active() && dt3->RecNo() >= 0) {
        const QString current = desktop().paths.toLocal(dt3filepath->AsString());
        if (QDir::isAbsolutePath(QDir::fromNativeSeparators(current)))
            OpenDialog1->setFileName(current);
    }
    if (!OpenDialog1->Execute(this)) {
        OpenDialog1->setFileName(chosenLast);
        return;
    }
    takeFilePath(OpenDialog1->FileName());
}

void Tfmpaper::takeFilePath(const QString& chosen) {
    // With a department positioned there is no document to take the path.
    if (!dt3->Active()) return;
    // Under a mapped folder the path is stored as the other desktops of the register know it.
    const QString path = desktop().paths.toStored(chosen);
    if (characterCount(path) > dt3filepath->Size()) {
        // Never stored cut: the row stays as it was.
        qWarning("paper: a path of %d characters does not fit into filepath (%d); not taken",
                 int(characterCount(path)), dt3filepath->Size());
        return;
    }
    dt3->Edit();
    dt3filepath->setAsString(path);
}

void Tfmpaper::dt3AfterPost(TableCursor*) { LoadTree(tv->selectedNode()); }

void Tfmpaper::dt3AfterDelete(TableCursor*) {
    const QModelIndex selected = tv->selectedNode();
    LoadTree(selected.isValid() ? tv->nodeBefore(selected) : QModelIndex());
}

QString Tfmpaper::openerProgram() {
    if (dt3filetypeid->IsNull() || !dt4->Active()) return {};
    const int type = dt3filetypeid->AsInteger();
    const bool onType =
        dt4->RecNo() >= 0 && !dt4filetypeid->IsNull() && dt4filetypeid->AsInteger() == type;
    // The lookup box keeps dt4 on the document's type; a drop-down closed without a choice
    // may have left it elsewhere.
    if (!onType && !dt4->Locate(QStringLiteral("filetypeid"), type)) return {};
    const QString own =
        desktop().programFor(dt4->FieldByName(QStringLiteral("filetypename"))->AsString());
    return own.isEmpty() ? dt4exename->AsString() : own;
}

const DesktopSettings& Tfmpaper::desktop() const {
    static const DesktopSettings none;
    return dm1 ? dm1->desktop() : none;
}

void Tfmpaper::acrunExecute() {
    if (!dt3->Active() || dt3->RecNo() < 0) return;
    const QString program = openerProgram();
    m_launcher.open(program, desktop().paths.toLocal(dt3filepath->AsString()), this);
}

void Tfmpaper::checkFiles() {
    // A department positioned closes the documents: the check waits for them.
    m_checkPending = !dt3->Active();
    if (m_checkPending) return;
    StoredPaths documents;
    documents.entries.reserve(size_t(dt3->heldRows()));
    using C = RowStore::Cell;
    dt3->visitRows({dt3->FieldByName(QStringLiteral("fileid")), dt3filepath},
                   [&](int, const C* cells) {
                       if (cells[0].type == C::Integer && cells[1].type == C::Text)
                           documents.add(cells[0].integer, RowStore::bytes(cells[1]));
                   });
    m_fileChecks->check(std::move(documents), desktop().paths);
}

void Tfmpaper::showMissing() {
    const int missing = m_fileChecks->missingCount();
    lbMissing->setText(QStringLiteral("%1 份文件找不到檔案").arg(missing));
    lbMissing->setVisible(missing > 0);
    tv->viewport()->update();
    DBGrid1->viewport()->update();
}

QString Tfmpaper::missingReason(qint64 fileid) const {
    if (!m_fileChecks->isMissing(fileid)) return {};
    QString stored;
    if (dt3->Active()) {
        using C = RowStore::Cell;
        dt3->visitRows({dt3->FieldByName(QStringLiteral("fileid")), dt3filepath},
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
        tv, dt3, m_findBar, [this] { tvClick(); }, this);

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

    new NameToolTip(tv);

    auto* drop = new FileDrop([this] { return dt3->Active(); },
                              [this](const QString& path) { takeFilePath(path); }, this);
    drop->setObjectName(QStringLiteral("fileDrop"));
    drop->watch(DBGrid1);
    drop->watch(dt311);
}

void Tfmpaper::showFind() { m_finder->open(); }

}  // namespace paper
