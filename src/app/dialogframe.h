#pragma once

#include <Qt>

namespace paper {

// The frame of every box and dialog of the program: a title and a close button, no minimize
// or maximize button (a box is answered, not put away).
inline constexpr Qt::WindowFlags kDialogFrame = Qt::Dialog | Qt::CustomizeWindowHint |
                                                Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                Qt::WindowCloseButtonHint;

}  // namespace paper
