#include "forms/categorywindow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/changebar.h"
#include "app/windowkit.h"
#include "controls/dbgrid.h"
#include "cursor/datasource.h"
#include "cursor/tablecursor.h"
#include "forms/formlook.h"
#include "register/changewatch.h"

namespace paper {

Tfmcat::Tfmcat(QWidget* parent) : ChildWindow(parent) {
    setObjectName(QStringLiteral("fmcat"));
    setWindowTitle(QStringLiteral("文件類別設定"));
    resize(DesignSize);

    m_dt1 = new TableCursor(this);
    m_dt1->setObjectName(QStringLiteral("dt1"));
    m_dt1->setTableName(QStringLiteral("dep"));
    m_dt1depid = m_dt1->addField(QStringLiteral("depid"), ColumnKind::AutoKey);
    m_dt1depname =
        m_dt1->addField(QStringLiteral("depname"), ColumnKind::Text, 50, QStringLiteral("部門"));
    m_dataSource1 = makeDataSource(QStringLiteral("DataSource1"), m_dt1, this);

    m_dt2 = new TableCursor(this);
    m_dt2->setObjectName(QStringLiteral("dt2"));
    m_dt2->setTableName(QStringLiteral("cat"));
    m_dt2catid = m_dt2->addField(QStringLiteral("catid"), ColumnKind::AutoKey);
    m_dt2depid = m_dt2->addField(QStringLiteral("depid"), ColumnKind::Integer);
    m_dt2catname = m_dt2->addField(QStringLiteral("catname"), ColumnKind::Text, 50,
                                   QStringLiteral("文件分類"));
    m_dt2->setIndexFieldNames(QStringLiteral("depid"));
    m_dt2->setMasterSource(m_dataSource1);
    m_dt2->setMasterFields(QStringLiteral("depid"));
    m_dataSource2 = makeDataSource(QStringLiteral("DataSource2"), m_dt2, this);

    QWidget* client = makeClientArea();
    auto* clientLayout = static_cast<QVBoxLayout*>(client->layout());

    // A strip across the top with nothing above it: dragging it resizes nothing.
    m_splitter1 = new QWidget(client);
    m_splitter1->setObjectName(QStringLiteral("Splitter1"));
    m_splitter1->setFixedHeight(4);
    m_splitter1->setCursor(Qt::SizeVerCursor);
    clientLayout->addWidget(m_splitter1);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    clientLayout->addLayout(row, 1);

    m_panel2 = makePanel(QStringLiteral("Panel2"), client);
    m_panel2->setFixedWidth(289);
    row->addWidget(m_panel2);
    m_dbGrid1 = makeGrid(QStringLiteral("DBGrid1"), m_panel2, m_dataSource1,
                         {DbGridColumn{QStringLiteral("depname"), 95}});
    m_dbGrid1->setReadOnly(true);
    m_panel2->layout()->addWidget(m_dbGrid1);

    m_panel3 = makePanel(QStringLiteral("Panel3"), client);
    row->addWidget(m_panel3, 1);
    m_dbGrid2 = makeGrid(QStringLiteral("DBGrid2"), m_panel3, m_dataSource2,
                         {DbGridColumn{QStringLiteral("catname"), 230}});
    m_panel3->layout()->addWidget(m_dbGrid2);

    m_changes = addChangeBar(client, this, m_dt1->connection(),
                             {QStringLiteral("dep"), QStringLiteral("cat")}, [this] {
                                 settleEdit(m_dt2);
                                 readAgain(m_dt1, QStringLiteral("depid"));
                                 readAgain(m_dt2, QStringLiteral("catid"));
                             });
    setWidget(client);
    // The left grid comes first in tab order and has the focus from the first activation.
    m_dbGrid1->setFocus();
}

Tfmcat::~Tfmcat() = default;

QRect Tfmcat::initialGeometry(const QSize& clientSize, const QRect& mainFrame) const {
    Q_UNUSED(mainFrame);
    return centredRect(DesignSize, QRect(QPoint(0, 0), clientSize));
}

void Tfmcat::FormCreate() {
    if (m_changes) m_changes->reset();
    // When the departments cannot be read the categories are not opened either.
    m_dt1->Open();
    m_dt2->Open();
}

void Tfmcat::FormClose(CloseAction& action) { action = CloseAction::Free; }

}  // namespace paper
