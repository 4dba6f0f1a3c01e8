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

Tfmfiletype::Tfmfiletype(QWidget* parent) : FormWindow(DesignSize, CentredOn::MainFrame, parent) {
    setObjectName(QStringLiteral("fmfiletype"));
    setWindowTitle(QStringLiteral("文件開啟程式設定"));

    // Paths are never stored cut: exename takes the column's full width.
    m_dt1 = makeCursor(QStringLiteral("dt1"), schema::filetype(), this);
    m_dt1exename = m_dt1->FieldByName(QStringLiteral("exename"));
    openOnCreate({m_dt1});

    m_dataSource1 = makeDataSource(QStringLiteral("DataSource1"), m_dt1, this);

    m_openDialog1 = named(new FileDialog(this), "OpenDialog1");
    ProgramPicker::configure(*m_openDialog1, ProgramPicker::host());

    QWidget* client = makeClientArea();
    QLayout* clientLayout = client->layout();

    m_panel2 = makePanel(QStringLiteral("Panel2"), client, true);
    clientLayout->addWidget(m_panel2);
    auto* row = static_cast<QHBoxLayout*>(m_panel2->layout());

    m_dbGrid1 = makeGrid(QStringLiteral("DBGrid1"), m_panel2, m_dataSource1,
                         {DbGridColumn{QStringLiteral("filetypename"), 109}});
    m_dbGrid1->setFixedWidth(201);
    row->addWidget(m_dbGrid1);

    m_panel3 = new QFrame(m_panel2);
    m_panel3->setObjectName(QStringLiteral("Panel3"));
    m_panel3->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_panel3->setLineWidth(1);
    row->addWidget(m_panel3, 1);

    m_dbNavigator1 = new DbNavigator(m_panel3);
    m_dbNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    m_dbNavigator1->setDataSource(m_dataSource1);
    m_dbNavigator1->setGeometry(16, 8, 300, 41);
    m_dbNavigator1->setFocusPolicy(Qt::NoFocus);

    m_label1 = new QLabel(QStringLiteral("開啟程式名稱"), m_panel3);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setGeometry(21, 79, 114, 19);

    m_dbEdit1 = new DbEdit(m_panel3);
    m_dbEdit1->setObjectName(QStringLiteral("DBEdit1"));
    m_dbEdit1->setDataSource(m_dataSource1);
    m_dbEdit1->setDataField(QStringLiteral("filetypename"));
    m_dbEdit1->setGeometry(21, 102, 263, 27);
    m_label1->setBuddy(m_dbEdit1);

    m_button1 = new QPushButton(QStringLiteral("執行檔(&e)"), m_panel3);
    m_button1->setObjectName(QStringLiteral("Button1"));
    m_button1->setGeometry(21, 140, 96, 30);
    // Reached with Tab, but a click leaves the focus where it is: a grid that lost it would
    // drop an untouched new row, and the picked path would land in the row before it.
    m_button1->setFocusPolicy(Qt::TabFocus);
    connect(m_button1, &QPushButton::clicked, this, guardedHandler([this] { Button1Click(); }));

    m_dbEdit2 = new DbEdit(m_panel3);
    m_dbEdit2->setObjectName(QStringLiteral("DBEdit2"));
    m_dbEdit2->setDataSource(m_dataSource1);
    m_dbEdit2->setDataField(QStringLiteral("exename"));
    m_dbEdit2->setGeometry(21, 169, 485, 27);

    QWidget::setTabOrder(m_dbGrid1, m_dbEdit1);
    QWidget::setTabOrder(m_dbEdit1, m_dbEdit2);
    QWidget::setTabOrder(m_dbEdit2, m_button1);

    addChangeBar(client, this, m_dt1->connection(), {QStringLiteral("filetype")},
                 [this] { readAgain(m_dt1, QStringLiteral("filetypeid")); });
    setWidget(client);
    // The grid comes first in tab order and has the focus from the first activation.
    m_dbGrid1->setFocus();
}

void Tfmfiletype::Button1Click() {
    ProgramPicker::prepare(
        *m_openDialog1, ProgramPicker::host(),
        m_dt1->Active() && m_dt1->RecNo() >= 0 ? m_dt1exename->AsString() : QString());
    if (!m_openDialog1->Execute(this)) return;
    const QString path = m_openDialog1->FileName();
    if (putPickedPath(*m_dt1exename, path) == PickedPath::TooLong)
        throw DbError(QStringLiteral("The path of %1 characters does not fit field '%2' of %3")
                          .arg(characterCount(path))
                          .arg(m_dt1exename->DisplayLabel())
                          .arg(m_dt1exename->Size()));
}

}  // namespace paper
