/*
 * Builds a non-modal dialog with a hidden label and a read-only five-column table, and fills them
 * from the History of one file row on each showDocument call. Every call first empties the entries
 * and the rows, so a window that is reused never mixes two documents. When History is unavailable,
 * only the label shows, with History::kNoHistory, and the table stays empty.
 */
#include "documents/historywindow.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace paper {

HistoryWindow::HistoryWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmhistory"));
    setWindowTitle(QStringLiteral("歷史記錄"));
    setModal(false);
    auto* column = new QVBoxLayout(this);
    m_lbEmpty = new QLabel(this);
    m_lbEmpty->setObjectName(QStringLiteral("lbEmpty"));
    m_lbEmpty->hide();
    column->addWidget(m_lbEmpty);
    // Starts with no rows; showDocument sets the row count once it knows how many entries there
    // are.
    m_lvHistory = new QTableWidget(0, 5, this);
    m_lvHistory->setObjectName(QStringLiteral("lvHistory"));
    m_lvHistory->setHorizontalHeaderLabels({QStringLiteral("時間"), QStringLiteral("使用者"),
                                            QStringLiteral("欄位"), QStringLiteral("修改前"),
                                            QStringLiteral("修改後")});
    m_lvHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lvHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lvHistory->verticalHeader()->hide();
    m_lvHistory->horizontalHeader()->setStretchLastSection(true);
    column->addWidget(m_lvHistory, 1);
    resize(760, 420);
}

void HistoryWindow::showDocument(Engine& engine, qint64 fileid, const QString& caption) {
    setWindowTitle(QStringLiteral("歷史記錄 - %1").arg(caption));
    m_entries.clear();
    m_lvHistory->setRowCount(0);
    History history(engine);
    if (!history.available()) {
        m_lbEmpty->setText(History::kNoHistory);
        m_lbEmpty->show();
        return;
    }
    // The entries come from History::ofRow for the "file" table and this key, in the order that
    // ofRow gives them.
    m_entries = history.ofRow(QStringLiteral("file"), fileid);
    // The label shows only when there are no entries; its text is set in either case.
    m_lbEmpty->setVisible(m_entries.isEmpty());
    m_lbEmpty->setText(QStringLiteral("這份文件沒有變更記錄。"));
    m_lvHistory->setRowCount(int(m_entries.size()));
    for (int r = 0; r < m_entries.size(); ++r) {
        const HistoryEntry& e = m_entries.at(r);
        // The database role follows the desktop user in brackets only when it is set and differs
        // from it: user a with role b reads a（b）, while role a or an empty role reads a.
        const QString who = e.dbRole.isEmpty() || e.dbRole == e.desktopUser
                                ? e.desktopUser
                                : QStringLiteral("%1（%2）").arg(e.desktopUser, e.dbRole);
        // Only inserts ('I') and deletes ('D') get a marker after the column's title; any other op
        // gets none.
        const QString what = e.op == 'I'   ? QStringLiteral("（新增）")
                             : e.op == 'D' ? QStringLiteral("（刪除）")
                                           : QString();
        const QStringList cells = {
            e.at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), who,
            History::columnLabel(e.table, e.column) + what,
            History::displayValue(e.table, e.column, e.before) + QStringLiteral(" →"),
            History::displayValue(e.table, e.column, e.after)};
        for (int c = 0; c < cells.size(); ++c)
            m_lvHistory->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
    // Widths follow the new contents, and the last column still stretches.
    m_lvHistory->resizeColumnsToContents();
}

}  // namespace paper
