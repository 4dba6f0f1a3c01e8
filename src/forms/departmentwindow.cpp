/*
 * Builds the department window. It has one cursor over the dep table, opened when the window is
 * created, and one editable grid in a panel. A change bar over dep reads dt1 again by depid.
 */
#include "forms/departmentwindow.h"

#include <QFrame>
#include <QVBoxLayout>

#include "app/changebar.h"
#include "app/windowkit.h"
#include "controls/dbgrid.h"
#include "cursor/datasource.h"
#include "cursor/tablecursor.h"
#include "forms/formlook.h"

namespace paper {

Tfmdep::Tfmdep(QWidget* parent) : FormWindow(QSize{589, 507}, CentredOn::ClientArea, parent) {
    setObjectName(QStringLiteral("fmdep"));
    setWindowTitle(QStringLiteral("部門資料設定"));

    TableCursor* dt1 = makeCursor(QStringLiteral("dt1"), schema::dep(), this);
    // This only records dt1; FormCreate opens it when the window is created.
    openOnCreate({dt1});
    DataSource* dataSource1 = makeDataSource(QStringLiteral("DataSource1"), dt1, this);

    QWidget* client = makeClientArea();
    QLayout* clientLayout = client->layout();

    QFrame* panel2 = makePanel(QStringLiteral("Panel2"), client);
    clientLayout->addWidget(panel2);

    // The single depname column is 269 pixels wide.
    DbGrid* dbGrid1 = makeGrid(QStringLiteral("DBGrid1"), panel2, dataSource1,
                               {DbGridColumn{QStringLiteral("depname"), 269}});
    panel2->layout()->addWidget(dbGrid1);

    addChangeBar(client, this, dt1->connection(), {QStringLiteral("dep")},
                 [dt1] { readAgain(dt1, QStringLiteral("depid")); });
    setWidget(client);
    // The grid, the only control that takes the focus, has it from the first activation.
    dbGrid1->setFocus();
}

}  // namespace paper
