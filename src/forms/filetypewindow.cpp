/*
 * Builds the opener program window and handles its program button. The constructor makes a cursor
 * over filetype, keeps its exename field and configures one file dialog for the host system. It
 * lays out a grid of type names beside a panel with a navigator, two edits and the button.
 * Button1Click prepares the dialog from the current row's exename and runs it. It then writes the
 * chosen path into exename through putPickedPath, throwing DbError only when the path is too long.
 * A change bar over filetype reads dt1 again by filetypeid.
 */
#include "forms/filetypewindow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/changebar.h"
#include "app/filedialog.h"
#include "app/windowkit.h"
#include "controls/dbedit.h"
#include "controls/dbgrid.h"
#include "controls/dbnavigator.h"
#include "cursor/datasource.h"
#include "cursor/tablecursor.h"
#include "forms/formlook.h"
#include "forms/pickedpath.h"
#include "forms/programpicker.h"
#include "storage/dberror.h"
#include "support/textwidth.h"

namespace paper {

Tfmfiletype::Tfmfiletype(QWidget* parent)
    : FormWindow(QSize{779, 574}, CentredOn::MainFrame, parent) {
    setObjectName(QStringLiteral("fmfiletype"));
    setWindowTitle(QStringLiteral("文件開啟程式設定"));

    // Paths are never stored cut: exename takes the column's full width.
    m_dt1 = makeCursor(QStringLiteral("dt1"), schema::filetype(), this);
    // The field is looked up once, before the cursor opens, and is used both for the picked path
    // and for the error text.
    m_dt1exename = m_dt1->FieldByName(QStringLiteral("exename"));
    openOnCreate({m_dt1});

    DataSource* dataSource1 = makeDataSource(QStringLiteral("DataSource1"), m_dt1, this);

    m_openDialog1 = named(new FileDialog(this), "OpenDialog1");
    // The settings are given once here; ProgramPicker::prepare adjusts the dialog again before
    // each use in Button1Click.
    ProgramPicker::configure(*m_openDialog1, ProgramPicker::host());

    QWidget* client = makeClientArea();
    QLayout* clientLayout = client->layout();

    QFrame* panel2 = makePanel(QStringLiteral("Panel2"), client, true);
    clientLayout->addWidget(panel2);
    // The static_cast assumes that makePanel with true gave Panel2 a horizontal box layout.
    auto* row = static_cast<QHBoxLayout*>(panel2->layout());

    DbGrid* dbGrid1 = makeGrid(QStringLiteral("DBGrid1"), panel2, dataSource1,
                               {DbGridColumn{QStringLiteral("filetypename"), 109}});
    dbGrid1->setFixedWidth(201);
    row->addWidget(dbGrid1);

    auto* panel3 = new QFrame(panel2);
    panel3->setObjectName(QStringLiteral("Panel3"));
    panel3->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel3->setLineWidth(1);
    row->addWidget(panel3, 1);

    auto* dbNavigator1 = new DbNavigator(panel3);
    dbNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    dbNavigator1->setDataSource(dataSource1);
    // Panel3 has no layout, so these controls keep their fixed positions when the window grows.
    dbNavigator1->setGeometry(16, 8, 300, 41);
    // The navigator never takes the focus, so clicking it leaves the focus where it was.
    dbNavigator1->setFocusPolicy(Qt::NoFocus);

    auto* label1 = new QLabel(QStringLiteral("開啟程式名稱"), panel3);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(21, 79, 114, 19);

    auto* dbEdit1 = new DbEdit(panel3);
    dbEdit1->setObjectName(QStringLiteral("DBEdit1"));
    dbEdit1->setDataSource(dataSource1);
    dbEdit1->setDataField(QStringLiteral("filetypename"));
    dbEdit1->setGeometry(21, 102, 263, 27);
    label1->setBuddy(dbEdit1);

    auto* button1 = new QPushButton(QStringLiteral("執行檔(&e)"), panel3);
    button1->setObjectName(QStringLiteral("Button1"));
    button1->setGeometry(21, 140, 96, 30);
    // Reached with Tab, but a click leaves the focus where it is: a grid that lost it would
    // drop an untouched new row, and the picked path would land in the row before it.
    button1->setFocusPolicy(Qt::TabFocus);
    connect(button1, &QPushButton::clicked, this, guardedHandler([this] { Button1Click(); }));

    auto* dbEdit2 = new DbEdit(panel3);
    dbEdit2->setObjectName(QStringLiteral("DBEdit2"));
    dbEdit2->setDataSource(dataSource1);
    dbEdit2->setDataField(QStringLiteral("exename"));
    dbEdit2->setGeometry(21, 169, 485, 27);

    // Tab order runs from the grid to the type name, the program path, and then the button that
    // fills that path.
    QWidget::setTabOrder(dbGrid1, dbEdit1);
    QWidget::setTabOrder(dbEdit1, dbEdit2);
    QWidget::setTabOrder(dbEdit2, button1);

    addChangeBar(client, this, m_dt1->connection(), {QStringLiteral("filetype")},
                 [this] { readAgain(m_dt1, QStringLiteral("filetypeid")); });
    setWidget(client);
    // The grid comes first in tab order and has the focus from the first activation.
    dbGrid1->setFocus();
}

void Tfmfiletype::Button1Click() {
    ProgramPicker::prepare(
        *m_openDialog1, ProgramPicker::host(),
        m_dt1->Active() && m_dt1->RecNo() >= 0 ? m_dt1exename->AsString() : QString());
    // A cancelled dialog returns without touching the row.
    if (!m_openDialog1->Execute(this)) return;
    const QString path = m_openDialog1->FileName();
    // Cancelled and Closed pass silently; only TooLong becomes an error naming the path's
    // character count, the field's label and its size. For example, a 300-character path for a
    // field of size 255 gives "The path of 300 characters does not fit field … of 255".
    if (putPickedPath(*m_dt1exename, path) == PickedPath::TooLong)
        throw DbError(QStringLiteral("The path of %1 characters does not fit field '%2' of %3")
                          .arg(characterCount(path))
                          .arg(m_dt1exename->DisplayLabel())
                          .arg(m_dt1exename->Size()));
}

}  // namespace paper
