#include "forms/departmentwindow.h"

#include <QFrame>
#include <QVBoxLayout>

#include "app/changebar.h"
#include "app/windowkit.h"
#include "controls/dbgrid.h"
#include "cursor/datasource.h"
#include "cursor/tablecursor.h"
#include "forms/formlook.h"
#include "register/changewatch.h"

namespace paper {

Tfmdep::Tfmdep(QWidget* parent) : FormWindow(DesignSize, CentredOn::ClientArea, parent) {
    setObjectName(QStringLiteral("fmdep"));
    setWindowTitle(QStringLiteral("部門資料設定"));

    m_dt1 = makeCursor(QStringLiteral("dt1"), schema::dep(), this);

    DataSource* dataSource1 = makeDataSource(QStringLiteral("DataSource1"), m_dt1, this);

    QWidget* client = makeClientArea();
    QLayout* clientLayout = client->layout();

    QFrame* panel2 = makePanel(QStringLiteral("Panel2"), client);
    clientLayout->addWidget(panel2);

    DbGrid* dbGrid1 = makeGrid(QStringLiteral("DBGrid1"), panel2, dataSource1,
                               {DbGridColumn{QStringLiteral("depname"), 269}});
    panel2->layout()->addWidget(dbGrid1);

    m_changes = addChangeBar(client, this, m_dt1->connection(), {QStringLiteral("dep")},
                             [this] { readAgain(m_dt1, QStringLiteral("depid")); });
    setWidget(client);
    // The grid, the only control that takes the focus, has it from the first activation.
    dbGrid1->setFocus();
}

void Tfmdep::FormCreate() {
    if (m_changes) m_changes->reset();
    m_dt1->Open();
}

}  // namespace paper
