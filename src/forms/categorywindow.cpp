/*
 * Builds the category window. The window has a department cursor and a category cursor tied to it
 * as master and detail on depid. A read-only department grid of fixed width sits beside an
 * editable category grid. A change bar over the dep and cat tables settles the pending category
 * edit and then reads both cursors again, dt1 by depid and dt2 by catid.
 */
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

namespace paper {

Tfmcat::Tfmcat(QWidget* parent) : FormWindow(QSize{642, 507}, CentredOn::ClientArea, parent) {
    setObjectName(QStringLiteral("fmcat"));
    setWindowTitle(QStringLiteral("文件類別設定"));

    TableCursor* dt1 = makeCursor(QStringLiteral("dt1"), schema::dep(), this);
    DataSource* dataSource1 = makeDataSource(QStringLiteral("DataSource1"), dt1, this);

    TableCursor* dt2 = makeCursor(QStringLiteral("dt2"), schema::cat(), this);
    // dt2 is indexed on depid and linked through DataSource1 by depid, so it holds only the
    // categories of the department dt1 stands on.
    dt2->setIndexFieldNames(QStringLiteral("depid"));
    dt2->setMasterSource(dataSource1);
    dt2->setMasterFields(QStringLiteral("depid"));
    DataSource* dataSource2 = makeDataSource(QStringLiteral("DataSource2"), dt2, this);
    // When the departments cannot be read the categories are not opened either.
    openOnCreate({dt1, dt2});

    QWidget* client = makeClientArea();
    auto* clientLayout = static_cast<QVBoxLayout*>(client->layout());

    // A strip across the top with nothing above it: dragging it resizes nothing.
    auto* splitter1 = new QWidget(client);
    splitter1->setObjectName(QStringLiteral("Splitter1"));
    splitter1->setFixedHeight(4);
    splitter1->setCursor(Qt::SizeVerCursor);
    clientLayout->addWidget(splitter1);

    // Stretch 1 gives the row of grids all the height the strip leaves.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    clientLayout->addLayout(row, 1);

    QFrame* panel2 = makePanel(QStringLiteral("Panel2"), client);
    // Panel2 keeps 289 pixels, and Panel3, added with stretch 1, takes whatever width remains as
    // the window is resized.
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

    addChangeBar(client, this, dt1->connection(), {QStringLiteral("dep"), QStringLiteral("cat")},
                 [dt1, dt2] {
                     // The category edit is settled first, and the master dt1 is read again before
                     // its detail dt2.
                     settleEdit(dt2);
                     readAgain(dt1, QStringLiteral("depid"));
                     readAgain(dt2, QStringLiteral("catid"));
                 });
    setWidget(client);
    // The left grid comes first in tab order and has the focus from the first activation.
    dbGrid1->setFocus();
}

}  // namespace paper
