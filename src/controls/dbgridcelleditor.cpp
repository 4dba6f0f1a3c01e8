/*
 * Adapts a QLineEdit-based TextBox as the grid's in-place cell editor, and defers to its DbGrid
 * for the data source, leaving keys, whether a change may start, and focus loss. Tab presses are
 * caught in event() and turned into grid tabbing, so the line edit itself never acts on them.
 */
#include "controls/dbgridcelleditor.h"

#include "controls/dbgrid.h"

namespace paper {

DbGridCellEditor::DbGridCellEditor(DbGrid* grid, QWidget* parent)
    : TextBox<QLineEdit>(parent), m_grid(grid) {
    setObjectName(QStringLiteral("cellEditor"));
    setFrame(false);
    // Only textEdited, which typing raises and a programmatic setText does not, marks the editor
    // pending, so showText leaves the pending flag as it was.
    connect(this, &QLineEdit::textEdited, this, [this] {
        m_pending = true;
        fitWidth();
    });
}

DataSource* DbGridCellEditor::dataSource() const { return m_grid->dataSource(); }

void DbGridCellEditor::showText(const QString& text, int width) {
    setWidthLimit(width);
    showLine(text);
}

bool DbGridCellEditor::event(QEvent* event) {
    // The grid keeps Tab, also while its editor is open.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isTabKey(key)) {
            return guardedEvent(event, [&] {
                m_grid->tab(isForwardTab(key));
                key->accept();
                return true;
            });
        }
    }
    return TextBox<QLineEdit>::event(event);
}

bool DbGridCellEditor::takeKey(QKeyEvent* event) { return m_grid->handleKey(event, true); }

bool DbGridCellEditor::changeOpen() const { return m_grid->editing() && m_grid->cellChangeable(); }

bool DbGridCellEditor::beginChange() { return m_grid->beginCellChange(); }

void DbGridCellEditor::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    m_grid->editorFocusOut(event);
}

}  // namespace paper
