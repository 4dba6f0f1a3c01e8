#pragma once

#include <QList>
#include <QRect>
#include <QSize>

#include "controls/dbgrid.h"

class QWidget;

namespace paper {

class DataSource;

// The look that the reference data windows share, given to a window's client area: "新細明體"
// 16 px (with the installed CJK face as fallback), inherited by every control inside, on the
// button-face colour. The caption bar keeps the system's font.
void applyFormLook(QWidget* client);

// The client area of a window: the form look, and a vertical layout without margins.
QWidget* makeClientArea();
// A grid of a window, named, over a data source, with its columns.
DbGrid* makeGrid(const QString& name, QWidget* parent, DataSource* source,
                 const QList<DbGridColumn>& columns);
// A window of the given outer size centred in an area: left = area left + (area width − width)
// / 2, top likewise, each half truncated toward zero and the sum raised to 0 when negative.
QRect centredRect(const QSize& size, const QRect& area);

}  // namespace paper
