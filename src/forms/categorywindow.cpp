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

Tfmcat::Tfmcat(QWidget* parent) : FormWindow(DesignSize, CentredOn::ClientArea, parent) {
    setObjectName(QStringLiteral("fmcat"));
    setWindowTitle(QStringLiteral("文件類別設定"));

    m_dt1 = makeCursor(QStringLiteral("dt1"), schema::dep(), this);
    DataSource* dataSource1 = makeDataSource(QStringLiteral("DataSource1"), m_dt1, this);

    m_dt2 = makeCursor(QStringLiteral("dt2"), schema::cat(), this);
    m_dt2->setIndexFieldNames(QStringLiteral("depid"));
    m_dt2->setMasterSource(dataSource1);
    m_dt2->setMasterFields(QStringLiteral("depid"));
    DataSource* dataSource2 = makeDataSource(QStringLiteral("DataSource2"), m_dt2, this);

    QWidget* client = makeClientArea();
    auto* clientLayout = static_cast<QVBoxLayout*>(client->layout());

    // A strip across the top with nothing above it: dragging it resizes nothing.
    auto* splitter1 = new QWidget(client);
    splitter1->setObjectName(QStringLiteral("Splitter1"));
    splitter1->setFixedHeight(4);
    splitter1->setCursor(Qt::SizeVerCursor);
    clientLayout->addWidget(splitter1);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    clientLayout->addLayout(row, 1);

    QFrame* panel2 = makePanel(QStringLiteral("Panel2"), client);
    panel2->setFixedWidth(289);
    row->addWidget(panel2);
    DbGrid* dbGrid1 = makeGrid(QStringLiteral("DBGrid1"), panel2, dataSource1,
                               {DbGridColumn{QStringLiteral("depname"), 95}});
    dbGrid1->setReadOnly(true);
    panel2->layout()->addWidget(dbGrid1);

    QFrame* panel3 = makePanel(QStringLiteral("Panel3"), client);
    row->addWidget(panel3, 1);
    DbGrid* dbGrid2 = makeGrid(QStringLiteral("DBGrid2"), panel3, dataSource2,
                               {DbGridColumn{QStringLiteral("catname"), 230}});
    panel3->layout()->addWidget(dbGrid2);

    m_changes = addChangeBar(client, this, m_dt1->connection(),
                             {QStringLiteral("dep"), QStringLiteral("cat")}, [this] {
                                 settleEdit(m_dt2);
                                 readAgain(m_dt1, QStringLiteral("depid"));
                                 readAgain(m_dt2, QStringLiteral("catid"));
                             });
    setWidget(client);
    // The left grid comes first in tab order and has the focus from the first activation.
    dbGrid1->setFocus();
}

void Tfmcat::FormCreate() {
    if (m_changes) m_changes->reset();
    // When the departments cannot be read the categories are not opened either.
    m_dt1->Open();
    m_dt2->Open();
}

}  // namespace paper
