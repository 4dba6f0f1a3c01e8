#pragma once

#include "app/childwindow.h"

class QFrame;
class QWidget;

namespace paper {
class DataSource;
class DbGrid;
class Field;
class TableCursor;
class ChangeWatch;

// The category window: the departments on the left (only to choose one), the categories of
// the chosen department on the right, where they are edited.
class Tfmcat : public ChildWindow {
    Q_OBJECT
public:
    static constexpr QSize DesignSize{642, 507};

    explicit Tfmcat(QWidget* parent = nullptr);
    ~Tfmcat() override;

    // Centred in the main window's client area.
    QRect initialGeometry(const QSize& clientSize, const QRect& mainFrame) const override;

protected:
    void FormCreate() override;
    void FormClose(CloseAction& action) override;

private:
    QWidget* m_splitter1;
    QFrame* m_panel2;
    paper::DbGrid* m_dbGrid1;
    QFrame* m_panel3;
    paper::DbGrid* m_dbGrid2;
    paper::DataSource* m_dataSource1;
    paper::DataSource* m_dataSource2;
    paper::TableCursor* m_dt1;
    paper::ChangeWatch* m_changes = nullptr;
    paper::Field* m_dt1depid;
    paper::Field* m_dt1depname;
    paper::TableCursor* m_dt2;
    paper::Field* m_dt2catid;
    paper::Field* m_dt2depid;
    paper::Field* m_dt2catname;
};

}  // namespace paper
