#pragma once

#include <QVector>

#include "forms/formlook.h"
#include "register/history.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace paper {

class Connection;

// The recycle bin "資源回收筒": the departments, categories, documents and document types
// deleted in the last days (paper.ini [history] days, 30 when not given) and not back, newest
// first, with who deleted them and when. 還原 puts the selected row back with its old key and
// values; the other windows are told as of any change made elsewhere.
class Tfmrecycle : public FormWindow {
    Q_OBJECT
public:
    explicit Tfmrecycle(QWidget* parent = nullptr);

    // Reads the deleted rows again.
    void LoadList();
    void btRestoreClick();

    const QVector<DeletedRow>& rows() const { return m_rows; }
    int days() const;

protected:
    void FormCreate() override { LoadList(); }

private:
    Connection* connection() const;

    QTableWidget* m_lvDeleted = nullptr;
    QPushButton* m_btRestore = nullptr;
    QLabel* m_lbDays = nullptr;
    QVector<DeletedRow> m_rows;
};

}  // namespace paper
