/*
 * Builds the recycle-bin window and fills it from the register's history. LoadList clears the
 * table and m_rows, asks History for the rows deleted within days() days, and writes one table row
 * per DeletedRow, so a table row index is also an index into m_rows. btRestoreClick takes the
 * current row, restores it through History, tells the connection of the write and reloads the
 * list. The restore button is off until a row is selected in a non-empty list, and every reload
 * turns it off again.
 */
#include "forms/recyclewindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/windowkit.h"
#include "register/connection.h"
#include "register/datamodule.h"
#include "storage/dberror.h"

namespace paper {

Tfmrecycle::Tfmrecycle(QWidget* parent)
    : FormWindow(QSize{720, 420}, CentredOn::ClientArea, parent) {
    setObjectName(QStringLiteral("fmrecycle"));
    setWindowTitle(QStringLiteral("資源回收筒"));

    QWidget* client = makeClientArea();
    // The cast does not check: it relies on makeClientArea having given the client a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(client->layout());
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    m_lbDays = named(new QLabel(client), "lbDays");
    column->addWidget(m_lbDays);

    // Five columns, matching the five cells LoadList writes per row; column 2 (the name) takes the
    // spare width.
    m_lvDeleted = named(new QTableWidget(0, 5, client), "lvDeleted");
    m_lvDeleted->setHorizontalHeaderLabels({QStringLiteral("種類"), QStringLiteral("序號"),
                                            QStringLiteral("名稱"), QStringLiteral("刪除時間"),
                                            QStringLiteral("刪除者")});
    m_lvDeleted->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lvDeleted->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lvDeleted->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lvDeleted->verticalHeader()->hide();
    m_lvDeleted->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    // Stretch factor 1 gives the table all the height the label and the buttons leave.
    column->addWidget(m_lvDeleted, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_btRestore = named(new QPushButton(QStringLiteral("還原"), client), "btRestore");
    m_btRestore->setEnabled(false);
    buttons->addWidget(m_btRestore);
    column->addLayout(buttons);

    connect(m_btRestore, &QPushButton::clicked, this, guardedHandler([this] { btRestoreClick(); }));
    connect(m_lvDeleted, &QTableWidget::itemSelectionChanged, this, [this] {
        // A selection alone is not enough: when LoadList found nothing, m_rows is empty and the
        // button stays off.
        m_btRestore->setEnabled(m_lvDeleted->currentRow() >= 0 && !m_rows.isEmpty());
    });
    setWidget(client);
}

Connection* Tfmrecycle::connection() const {
    // Throws rather than returning null, so LoadList and btRestoreClick stop before touching
    // History when no register is open.
    if (!dm1 || !dm1->con1())
        throw DbError(QStringLiteral("No register"), QStringLiteral("沒有開啟的資料庫。"));
    return dm1->con1();
}

int Tfmrecycle::days() const {
    // Without a data module the built-in default is used.
    return dm1 ? dm1->desktop().recycleDays() : DesktopSettings::kRecycleDays;
}

void Tfmrecycle::LoadList() {
    m_rows.clear();
    // Cleared first, so a throw from connection() or a missing history leaves an empty list with
    // the button off rather than stale rows.
    m_lvDeleted->setRowCount(0);
    m_btRestore->setEnabled(false);
    History history(connection()->engine());
    if (!history.available()) {
        m_lbDays->setText(History::kNoHistory);
        return;
    }
    // The cutoff is now minus days() in UTC; with 30 days, a row deleted 31 days ago is not
    // listed.
    m_rows = history.deletedSince(QDateTime::currentDateTimeUtc().addDays(-days()));
    m_lbDays->setText(
        QStringLiteral("最近 %1 天內刪除的資料：%2 筆").arg(days()).arg(m_rows.size()));
    m_lvDeleted->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const DeletedRow& d = m_rows.at(r);
        // The deleter is the desktop user alone, or "user（role）" when a database role is set and
        // differs; desktopUser "u1" with dbRole "editor" gives "u1（editor）".
        const QString who = d.dbRole.isEmpty() || d.dbRole == d.desktopUser
                                ? d.desktopUser
                                : QStringLiteral("%1（%2）").arg(d.desktopUser, d.dbRole);
        const QStringList cells = {
            History::rowName(d.table), QString::number(d.key), d.title(),
            d.at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), who};
        for (int c = 0; c < cells.size(); ++c)
            m_lvDeleted->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
    m_lvDeleted->resizeColumnsToContents();
}

void Tfmrecycle::btRestoreClick() {
    // The row is checked against m_rows, so a selection outside the loaded list does nothing.
    const int r = m_lvDeleted->currentRow();
    if (r < 0 || r >= m_rows.size()) return;
    // Taken by value, so restore and noteWrite use the row's values even though LoadList later
    // clears m_rows.
    const DeletedRow row = m_rows.at(r);
    Connection* con = connection();
    History(con->engine()).restore(row);
    // The other windows hear of it as of a change made elsewhere.
    con->noteWrite(row.table, row.key, this);
    // Read again from history, so the list and the count in the label follow the restore.
    LoadList();
}

}  // namespace paper
