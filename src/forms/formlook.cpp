/*
 * Gives the reference data windows their shared pieces: the client area with its font and
 * button-coloured background, named grids, and the placement and opening of a FormWindow. A
 * FormWindow records its cursors through openOnCreate and opens them in FormCreate.
 * initialGeometry centres the design size with centredRect.
 */
#include "forms/formlook.h"

#include <QBoxLayout>
#include <QPalette>
#include <QWidget>
#include <algorithm>

#include "app/fonts.h"
#include "cursor/tablecursor.h"

namespace paper {

void applyFormLook(QWidget* client) {
    client->setFont(uiFont(QStringLiteral("新細明體"), 16));
    QPalette palette = client->palette();
    // The Window role takes the Button colour, and autofill paints it, so the client area shows
    // the button face.
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    client->setPalette(palette);
    client->setBackgroundRole(QPalette::Window);
    client->setAutoFillBackground(true);
}

QWidget* makeClientArea() {
    auto* client = new QWidget;
    applyFormLook(client);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return client;
}

QRect centredRect(const QSize& size, const QRect& area) {
    // Integer division truncates toward zero, also for a negative difference.
    const int left = std::max(0, area.left() + (area.width() - size.width()) / 2);
    const int top = std::max(0, area.top() + (area.height() - size.height()) / 2);
    return QRect(QPoint(left, top), size);
}

DbGrid* makeGrid(const QString& name, QWidget* parent, DataSource* source,
                 const QList<DbGridColumn>& columns) {
    auto* grid = new DbGrid(parent);
    grid->setObjectName(name);
    grid->setDataSource(source);
    grid->setColumns(columns);
    return grid;
}

FormWindow::FormWindow(const QSize& designSize, CentredOn centredOn, QWidget* parent)
    : ChildWindow(parent), m_designSize(designSize), m_centredOn(centredOn) {
    resize(designSize);
}

void FormWindow::FormCreate() {
    // Cursors open in the order given; an exception from Open ends the loop and leaves the later
    // ones closed.
    for (TableCursor* cursor : m_opened) cursor->Open();
}

QRect FormWindow::initialGeometry(const QSize& clientSize, const QRect& mainFrame) const {
    // ClientArea centres in a rectangle at 0,0 of the client size, which places the window
    // relative to the client area; MainFrame uses the frame rectangle as given.
    return centredRect(m_designSize, m_centredOn == CentredOn::ClientArea
                                         ? QRect(QPoint(0, 0), clientSize)
                                         : mainFrame);
}

}  // namespace paper
