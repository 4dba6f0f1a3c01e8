#pragma once

#include <QLineEdit>

#include "controls/textbox.h"

namespace paper {

class DbGrid;

// The in-place editor of a grid cell. It belongs to the grid: the keys that leave the cell
// go to the grid, and through it to the grid's cursor.
class DbGridCellEditor : public TextBox<QLineEdit>, public DataBoundControl {
    Q_OBJECT
public:
    DbGridCellEditor(DbGrid* grid, QWidget* parent);

    DataSource* dataSource() const override;
    // The user changed the text since the editor opened or last wrote into the field.
    bool isPending() const override { return m_pending; }
    void setPending(bool pending) override { m_pending = pending; }
    // Shows a text; not a change by the user. A field's declared width stops typing.
    void showText(const QString& text, int width);

protected:
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool changeOpen() const override;
    bool beginChange() override;
    void showText(const QString& text) override { showLine(text); }
    bool takeKey(QKeyEvent* event) override;

private:
    DbGrid* m_grid;
    bool m_pending = false;
};

}  // namespace paper
