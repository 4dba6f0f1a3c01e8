#pragma once

#include "forms/formlook.h"

namespace paper {

// The department window: one grid over the departments, edited in place.
class Tfmdep : public FormWindow {
    Q_OBJECT
public:
    explicit Tfmdep(QWidget* parent = nullptr);
};

}  // namespace paper
