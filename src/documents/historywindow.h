#pragma once

#include <QDialog>

#include "register/history.h"

class QLabel;
class QTableWidget;

namespace paper {

// The history of one document "歷史記錄": one line per changed column, newest first, with
// when (local time), who, the column's title and its value before → after. A window of its
// own beside the document window, shown again for the next document asked for.
class HistoryWindow : public QDialog {
    Q_OBJECT
public:
    explicit HistoryWindow(QWidget* parent = nullptr);

    // Reads the history of the document with the key; caption names it in the title.
    void showDocument(Engine& engine, qint64 fileid, const QString& caption);

    const QVector<HistoryEntry>& entries() const { return m_entries; }
    QTableWidget* list() const { return m_lvHistory; }

private:
    QTableWidget* m_lvHistory = nullptr;
    QLabel* m_lbEmpty = nullptr;
    QVector<HistoryEntry> m_entries;
};

}  // namespace paper
