#pragma once

#include <QList>
#include <QRect>
#include <QSize>

#include "app/childwindow.h"
#include "controls/dbgrid.h"

class QWidget;

namespace paper {

class DataSource;
class TableCursor;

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

// A reference data window: made at its designed outer size, and first placed centred on the
// main window's client area or on the main window's outer rectangle.
class FormWindow : public ChildWindow {
    Q_OBJECT
public:
    enum class CentredOn { ClientArea, MainFrame };

    FormWindow(const QSize& designSize, CentredOn centredOn, QWidget* parent);

    QRect initialGeometry(const QSize& clientSize, const QRect& mainFrame) const override;
    // The outer size the window was designed at.
    QSize designSize() const { return m_designSize; }

protected:
    // The cursors the window's open opens, in this order: when one cannot be read, the ones
    // after it (its details) stay closed.
    void openOnCreate(const QList<TableCursor*>& cursors) { m_opened = cursors; }
    void FormCreate() override;

private:
    QList<TableCursor*> m_opened;
    QSize m_designSize;
    CentredOn m_centredOn;
};

}  // namespace paper
