#pragma once

#include "app/childwindow.h"

class QFrame;

namespace paper {
class DataSource;
class DbGrid;
class Field;
class TableCursor;
class ChangeWatch;

// The department window: one grid over the departments, edited in place.
class Tfmdep : public ChildWindow {
    Q_OBJECT
public:
    static constexpr QSize DesignSize{589, 507};

    explicit Tfmdep(QWidget* parent = nullptr);
    ~Tfmdep() override;

    // Centred in the main window's client area.
    QRect initialGeometry(const QSize& clientSize, const QRect& mainFrame) const override;

protected:
    void FormCreate() override;
    void FormClose(CloseAction& action) override;

private:
    QFrame* m_panel2;
    paper::DbGrid* m_dbGrid1;
    paper::DataSource* m_dataSource1;
    paper::TableCursor* m_dt1;
    paper::ChangeWatch* m_changes = nullptr;
    paper::Field* m_dt1depid;
    paper::Field* m_dt1depname;
};

}  // namespace paper
