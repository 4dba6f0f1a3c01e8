#pragma once

#include "forms/formlook.h"

namespace paper {

// The category window: the departments on the left (only to choose one), the categories of
// the chosen department on the right, where they are edited.
class Tfmcat : public FormWindow {
    Q_OBJECT
public:
    explicit Tfmcat(QWidget* parent = nullptr);
};

}  // namespace paper
