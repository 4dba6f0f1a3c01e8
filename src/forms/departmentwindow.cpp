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

Tfmdep::Tfmdep(QWidget* parent) : ChildWindow(parent) {
    setObjectName(QStringLiteral("fmdep"));
    setWindowTitle(QStringLiteral("部門資料設定"));
    resize(DesignSize);

    m_dt1 = new TableCursor(this);
    m_dt1->setObjectName(QStringLiteral("dt1"));
    m_dt1->setTableName(QStringLiteral("dep"));
    m_dt1depid = m_dt1->addField(QStringLiteral("depid"), ColumnKind::AutoKey);
    m_dt1depname =
        m_dt1->addField(QStringLiteral("depname"), ColumnKind::Text, 50, QStringLiteral("部門"));

    m_dataSource1 = makeDataSource(QStringLiteral("DataSource1"), m_dt1, this);

    QWidget* client = makeClientArea();
    QLayout* clientLayout = client->layout();

    m_panel2 = makePanel(QStringLiteral("Panel2"), client);
    clientLayout->addWidget(m_panel2);

    m_dbGrid1 = makeGrid(QStringLiteral("DBGrid1"), m_panel2, m_dataSource1,
                         {DbGridColumn{QStringLiteral("depname"), 269}});
    m_panel2->layout()->addWidget(m_dbGrid1);

    m_changes = addChangeBar(client, this, m_dt1->connection(), {QStringLiteral("dep")},
                             [this] { readAgain(m_dt1, QStringLiteral("depid")); });
    setWidget(client);
    // The grid, the only control that takes the focus, has it from the first activation.
    m_dbGrid1->setFocus();
}

Tfmdep::~Tfmdep() = default;

QRect Tfmdep::initialGeometry(const QSize& clientSize, const QRect& mainFrame) const {
    Q_UNUSED(mainFrame);
    return centredRect(DesignSize, QRect(QPoint(0, 0), clientSize));
}

void Tfmdep::FormCreate() {
    if (m_changes) m_changes->reset();
    m_dt1->Open();
}

void Tfmdep::FormClose(CloseAction& action) { action = CloseAction::Free; }

}  // namespace paper
