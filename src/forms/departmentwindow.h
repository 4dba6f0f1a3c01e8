#pragma once

#include "forms/formlook.h"

namespace paper {
class TableCursor;
class ChangeWatch;

// The department window: one grid over the departments, edited in place.
class Tfmdep : public FormWindow {
    Q_OBJECT
public:
    static constexpr QSize DesignSize{589, 507};

    explicit Tfmdep(QWidget* parent = nullptr);

protected:
    void FormCreate() override;

private:
    paper::TableCursor* m_dt1;
    paper::ChangeWatch* m_changes = nullptr;
};

}  // namespace paper
