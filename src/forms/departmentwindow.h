#pragma once

#include "forms/formlook.h"

namespace paper {

// The department window: one grid over the departments, edited in place.
class Tfmdep : public FormWindow {
    Q_OBJECT
public:
    static constexpr QSize DesignSize{589, 507};

    explicit Tfmdep(QWidget* parent = nullptr);
};

}  // namespace paper
