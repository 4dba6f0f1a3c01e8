#pragma once

namespace paper {

class DataSource;

// Implemented by every data-bound control that the frame's record commands may target
// (grid, edit box, memo, lookup box). The record navigator does not implement it.
class DataBoundControl {
public:
    virtual ~DataBoundControl() = default;
    virtual DataSource* dataSource() const = 0;
};

}  // namespace paper
