/*
 * Edits a table cursor's rows in a QTableView. The Link receives the cursor's notifications and
 * either closes the open editor or moves the view's current cell onto the cursor's row. The grid's
 * keys, clicks and focus changes move, edit, insert or delete rows through the cursor. At most one
 * cell editor is open, held in m_editor with its index; the Delegate creates it, but only the grid
 * opens, fills, commits and closes it. Flags set for the span of a call (m_following,
 * m_openingEditor, m_closingEditor) tell handlers whether a change comes from the user or from the
 * grid itself.
 */
#include "controls/dbgrid.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>

#include "controls/confirm.h"
#include "controls/failure.h"
#include "controls/focuschange.h"
#include "controls/textkeys.h"
#include "cursor/datasource.h"
#include "cursor/field.h"
#include "cursor/tablecursor.h"

namespace paper {

namespace {

// The cell editor's character limit: a text field's Size, or 0 for other kinds or no field.
int textWidth(const Field* field) {
    return field && field->Kind() == ColumnKind::Text ? field->Size() : 0;
}

}  // namespace

// ------------------------------------------------------------------ what the cursor tells

class DbGrid::Link final : public DataLink {
public:
    explicit Link(DbGrid* grid) : m_grid(grid) {}

    void activeChanged() override { rowsChanged(); }
    void dataSetChanged() override { rowsChanged(); }
    // On scrolling, the editor stays open only while its row is still the cursor's RecNo;
    // otherwise it is closed before the grid follows.
    void dataSetScrolled(int) override {
        const TableCursor* c = dataSet();
        if (m_grid->m_editor && (!c || m_grid->m_editorIndex.row() != c->RecNo()))
            m_grid->dropEditor();
        m_grid->followCursor();
    }
    void updateData() override { m_grid->commitEditor(); }

private:
    void rowsChanged() {
        // What was typed reached the field when the cursor asked for it; the editor's row
        // may be gone or changed now.
        m_grid->dropEditor();
        m_grid->followCursor();
    }

    DbGrid* m_grid;
};

// The grid opens, fills, commits and closes its editors itself; the delegate only makes them.
class DbGrid::Delegate final : public QStyledItemDelegate {
public:
    explicit Delegate(DbGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* editor = new DbGridCellEditor(m_grid, parent);
        // Recording the editor here lets openEditor tell whether edit() actually produced one.
        m_grid->m_editor = editor;
        return editor;
    }
    // Both left empty: openEditor fills the editor and commitEditor writes through the model, so
    // the view's own transfers do nothing.
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

protected:
    // Returning false turns off the delegate's own key and focus-out handling for editors, which
    // leaves commit and close to the grid.
    bool eventFilter(QObject*, QEvent*) override { return false; }

private:
    DbGrid* m_grid;
};

// ------------------------------------------------------------------ grid

DbGrid::DbGrid(QWidget* parent)
    : QTableView(parent),
      m_model(new DbGridModel(this)),
      m_link(std::make_unique<Link>(this)),
      m_delegate(new Delegate(this)) {
    // Connected before the view's own handlers: the editor goes before its row does.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { dropEditor(); });
    // Only a removal that covers the editor's row closes it. Example: with the editor on row 4,
    // removing rows 2 to 5 closes it, while removing rows 6 to 7 leaves it open.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                if (m_editor && m_editorIndex.row() >= first && m_editorIndex.row() <= last)
                    dropEditor();
            });
    connect(m_model, &QAbstractItemModel::modelReset, this, &DbGrid::applyWidths);
    setModel(m_model);
    setItemDelegate(m_delegate);
    // No view triggers: editors open only through openEditor, and the edit() override enforces
    // this.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setSectionsClickable(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
}

DbGrid::~DbGrid() {
    // Nothing is written while the grid goes away.
    m_closingEditor = true;
    // Detaching the link stops cursor notifications from reaching a grid that is being destroyed.
    m_link->setDataSource(nullptr);
}

DataSource* DbGrid::dataSource() const { return m_link->dataSource(); }

void DbGrid::setDataSource(DataSource* source) {
    // The editor is closed first because its index belongs to the old source's rows.
    dropEditor();
    m_model->setDataSource(source);
    m_link->setDataSource(source);
    followCursor();
}

void DbGrid::setColumns(const QList<DbGridColumn>& columns) {
    dropEditor();
    m_model->setColumns(columns);
    applyWidths();
    followCursor();
}

void DbGrid::applyWidths() {
    // With no declared columns, the view's widths are left as they are.
    if (m_model->columns().isEmpty()) return;
    for (int col = 0; col < m_model->columnCount(); ++col)
        setColumnWidth(col, m_model->widthAt(col));
}

TableCursor* DbGrid::cursor() const { return m_link->dataSet(); }

bool DbGrid::active() const { return m_link->active(); }

bool DbGrid::canChange() const { return !m_readOnly && active() && cursor()->CanModify(); }

bool DbGrid::canChangeColumn(int column) const {
    const Field* field = m_model->fieldAt(column);
    return canChange() && field && !field->ReadOnly();
}

bool DbGrid::editing() const {
    const TableCursor* c = cursor();
    return c && (c->State() == DataSetState::Edit || c->State() == DataSetState::Insert);
}

bool DbGrid::untouchedNewRow() const {
    const TableCursor* c = cursor();
    // An Insert row counts as untouched only while neither the cursor's record nor the open editor
    // holds a change.
    return c && c->State() == DataSetState::Insert && !c->Modified() &&
           !(m_editor && m_editor->isPending());
}

bool DbGrid::newRowAtEnd() const {
    const TableCursor* c = cursor();
    // Example: insertedRow 9 with RecordCount 10 is a new row at the end.
    return c && c->insertedRow() >= 0 && c->insertedRow() == c->RecordCount() - 1;
}

int DbGrid::pageRows() const {
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    // Example: a 200-pixel viewport with 25-pixel rows pages by 8; both the row height and the
    // result are kept at 1 or more.
    return std::max(1, viewport()->height() / rowHeight);
}

int DbGrid::currentColumn() const {
    const int columns = m_model->columnCount();
    if (columns == 0) return -1;
    if (currentIndex().isValid()) return currentIndex().column();
    // Without a current cell, the remembered column is clamped into range; for example, 7 with 3
    // columns gives 2.
    return std::clamp(m_column, 0, columns - 1);
}

void DbGrid::setCurrentColumn(int column) {
    m_column = column;
    followCursor();
}

void DbGrid::followCursor() {
    // While this is set, currentChanged treats the move as the grid's own and does not move the
    // cursor back.
    const QScopedValueRollback guard(m_following, true);
    const TableCursor* c = cursor();
    const int row = c && c->Active() ? c->RecNo() : -1;
    const int columns = m_model->columnCount();
    // With no active cursor, a row the model lacks, or no columns, the view is left without a
    // current cell.
    if (row < 0 || row >= m_model->rowCount() || columns == 0) {
        if (currentIndex().isValid())
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
        return;
    }
    const QModelIndex at = m_model->index(row, std::clamp(m_column, 0, columns - 1));
    if (at != currentIndex())
        selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    // Scrolls even when the index is unchanged, so the cursor's row comes back into view.
    scrollTo(at);
}

// ------------------------------------------------------------------ keys

bool DbGrid::event(QEvent* event) {
    return guardedEvent(event, [&] {
        // The grid keeps Tab: it moves between cells and rows, never out of the grid.
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (isTabKey(key)) {
                tab(isForwardTab(key));
                key->accept();
                return true;
            }
        }
        return QTableView::event(event);
    });
}

bool DbGrid::focusNextPrevChild(bool next) {
    // Reached when the open editor is hidden: the focus stays with the grid.
    if (isVisible() && isEnabled()) {
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void DbGrid::keyPressEvent(QKeyEvent* event) {
    if (handleKey(event, false)) {
        event->accept();
        return;
    }
    // Copy is the only other key the view still handles; anything else is ignored and passes on to
    // the parent widget.
    if (event->matches(QKeySequence::Copy)) {
        QTableView::keyPressEvent(event);
        return;
    }
    event->ignore();
}

bool DbGrid::handleKey(QKeyEvent* event, bool fromEditor) {
    // The keypad flag is stripped, so keypad keys count as unmodified.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    TableCursor* c = cursor();
    switch (event->key()) {
        case Qt::Key_Up:
            up();
            return true;
        case Qt::Key_Down:
            down();
            return true;
        case Qt::Key_PageUp:
            moveRows(-pageRows());
            return true;
        case Qt::Key_PageDown:
            moveRows(pageRows());
            return true;
        case Qt::Key_Home:
        case Qt::Key_End: {
            const bool home = event->key() == Qt::Key_Home;
            // Without Ctrl, Home and End inside an open editor move within its text.
            if (!ctrl && fromEditor) return false;
            // Ctrl, or a grid with a single column, goes to the first or last row; otherwise the
            // keys go to the first or last column.
            if (ctrl || m_model->columnCount() <= 1) {
                if (active()) home ? c->First() : c->Last();
            } else {
                setCurrentColumn(home ? 0 : m_model->columnCount() - 1);
            }
            return true;
        }
        case Qt::Key_Left:
        case Qt::Key_Right: {
            // Left and Right stay inside the editor's text; at the first or last column the grid
            // does not move.
            if (fromEditor) return false;
            const int column = currentColumn() + (event->key() == Qt::Key_Left ? -1 : 1);
            if (column >= 0 && column < m_model->columnCount()) setCurrentColumn(column);
            return true;
        }
        case Qt::Key_Escape:
            escape();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_editor) {
                commitEditor();
                dropEditor();
            } else {
                openEditor(nullptr);
            }
            return true;
        case Qt::Key_F2:
            if (!m_editor) openEditor(nullptr);
            return true;
        case Qt::Key_Insert:
            if (mods != Qt::NoModifier) return false;  // Shift+Insert pastes in the editor
            if (canChange()) c->Insert();
            return true;
        case Qt::Key_Delete:
            // Only Ctrl+Delete removes a row; plain Delete goes on to the editor or is ignored.
            if (!ctrl) return false;
            deleteRow();
            return true;
        default:
            break;
    }
    // A printable key pressed on the grid itself starts an edit with that character; inside the
    // editor it is ordinary typing.
    if (!fromEditor && isPrintableKey(event)) {
        typeCharacter(event->text());
        return true;
    }
    return false;
}

void DbGrid::tab(bool forward) {
    TableCursor* c = cursor();
    const int columns = m_model->columnCount();
    if (!active() || columns == 0) return;
    const int column = currentColumn();
    // Tab moves one column within the row; from the last (or first) column it goes to the next (or
    // previous) row.
    if (forward ? column < columns - 1 : column > 0) {
        commitEditor();
        dropEditor();
        setCurrentColumn(column + (forward ? 1 : -1));
        return;
    }
    const int recNo = c->RecNo();
    const int count = c->RecordCount();
    forward ? down() : up();
    // The column wraps only when the row move did something: a new RecNo, or a row added or
    // dropped. Example: Tab on the last column of the last row appends a row, the count grows, and
    // the current column becomes 0.
    if (c->Active() && (c->RecNo() != recNo || c->RecordCount() != count))
        setCurrentColumn(forward ? 0 : columns - 1);
}

void DbGrid::up() { moveRows(-1); }

void DbGrid::down() {
    TableCursor* c = cursor();
    if (!active()) return;
    // An untouched new row is not left below itself; moveRows cancels it instead.
    if (untouchedNewRow()) {
        moveRows(1);
        return;
    }
    c->MoveBy(1);
    // Down past the last row makes a new one.
    if (c->Active() && c->Eof() && canChange()) c->Append();
}

void DbGrid::moveRows(int distance) {
    TableCursor* c = cursor();
    if (!active() || distance == 0) return;
    if (untouchedNewRow()) {
        // Moving off a new row nobody changed drops it; the rows below it move up one.
        const bool atEnd = newRowAtEnd();
        // Moving down from an untouched new row at the end does nothing: there is no row below it,
        // and the new row stays.
        if (atEnd && distance > 0) return;
        c->Cancel();
        // The Cancel counts as one step wherever the arithmetic shows it: at the end, -1 gives 0
        // and -3 gives -2; mid-table, 3 gives 2 and -3 stays -3.
        const int rest = atEnd ? distance + 1 : (distance > 0 ? distance - 1 : distance);
        if (rest != 0 && c->Active()) c->MoveBy(rest);
        return;
    }
    c->MoveBy(distance);
}

void DbGrid::escape() {
    dropEditor();
    // A read-only or inactive grid only closes the editor; otherwise the cursor's edit or new row
    // is cancelled too.
    if (m_readOnly || !active()) return;
    cursor()->Cancel();
}

void DbGrid::deleteRow() {
    TableCursor* c = cursor();
    if (!canChange() || c->IsEmpty()) return;
    if (!confirm(QStringLiteral("Delete record?"))) return;
    // Checked again after confirm, which runs the installed callback before anything is deleted.
    if (!active()) return;
    dropEditor();
    c->Delete();
}

void DbGrid::typeCharacter(const QString& text) {
    if (!canChangeColumn(currentColumn())) return;
    // The typed character is the first change: the edit (or a new row) starts with it.
    if (!dataSource()->Edit()) return;
    // The typed character becomes the editor's whole starting text, marked pending.
    openEditor(&text);
}

// ------------------------------------------------------------------ editor

bool DbGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Editors open only through the grid's own keys and clicks.
    if (!m_openingEditor) return false;
    return QTableView::edit(index, trigger, event);
}

void DbGrid::openEditor(const QString* typed) {
    TableCursor* c = cursor();
    if (!active()) return;
    const int row = c->RecNo();
    const int column = currentColumn();
    // A cursor position the model has no row for, or a grid without columns, opens nothing.
    if (row < 0 || row >= m_model->rowCount() || column < 0) return;
    dropEditor();
    // The cell to edit becomes current first, so the editor opens on the cursor's row in the
    // chosen column.
    m_column = column;
    followCursor();
    const QModelIndex at = m_model->index(row, column);
    {
        // edit() refuses unless this flag is set; the rollback clears it even when opening fails.
        const QScopedValueRollback guard(m_openingEditor, true);
        // The Delegate sets m_editor when it creates one; without it there is nothing to fill.
        if (!edit(at, QAbstractItemView::AllEditTriggers, nullptr) || !m_editor) return;
    }
    m_editorIndex = at;
    const Field* field = m_model->fieldAt(column);
    // A cell that the grid, field or cursor keeps from changing still opens, but read-only.
    m_editor->setReadOnly(!canChangeColumn(column));
    if (typed) {
        m_editor->showText(*typed, textWidth(field));
        m_editor->setPending(true);
    } else {
        // Opened by Enter, F2 or double-click, the editor shows the cell's current value fully
        // selected, so typing replaces it.
        m_editor->showText(m_model->data(at, Qt::EditRole).toString(), textWidth(field));
        m_editor->selectAll();
    }
}

bool DbGrid::cellChangeable() const {
    return m_editor && m_editorIndex.isValid() && canChangeColumn(m_editorIndex.column());
}

bool DbGrid::beginCellChange() {
    // On the editor's first change, an edit or insert already running is kept; otherwise the data
    // source starts one, and false refuses the change.
    if (!cellChangeable()) return false;
    if (editing()) return true;
    return dataSource()->Edit();
}

void DbGrid::commitEditor() {
    if (!m_editor || !m_editor->isPending()) return;
    const QString text = m_editor->text();
    if (m_editorIndex.isValid()) m_model->setData(m_editorIndex, text, Qt::EditRole);
    // Checked again: m_editor is a QPointer, and the editor may have been closed while the field
    // was written, since the Link drops editors on cursor changes.
    if (m_editor) m_editor->setPending(false);
}

void DbGrid::dropEditor() {
    if (!m_editor) return;
    closeEditor(m_editor, QAbstractItemDelegate::NoHint);
}

void DbGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // While this flag is set, focus leaving the editor is not taken as the user leaving the grid.
    const QScopedValueRollback guard(m_closingEditor, true);
    // Only the tracked editor clears the grid's record of it; the view closes whatever editor is
    // passed.
    if (editor == m_editor) {
        m_editor = nullptr;
        m_editorIndex = QPersistentModelIndex();
    }
    QTableView::closeEditor(editor, hint);
}

void DbGrid::refocus() {
    if (m_editor)
        m_editor->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

// ------------------------------------------------------------------ focus and mouse

bool DbGrid::leavesGrid(const QFocusEvent* event) const {
    // Focus that only moves to another window leaves the grid's row and editor as they are.
    if (focusOnlyLeftWindow(event)) return false;
    const QWidget* now = QApplication::focusWidget();
    // The grid is left only when focus goes to a widget that is neither the grid nor inside it, as
    // its cell editor is.
    return !(now && (now == this || isAncestorOf(now)));
}

void DbGrid::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    // Skipped while an editor closes or the model updates, because both move focus without the
    // user leaving.
    if (!m_closingEditor && !m_model->isUpdating() && leavesGrid(event)) exitGrid();
}

// Reached from the cell editor, which is a friend of the grid, when the editor loses focus.
void DbGrid::editorFocusOut(QFocusEvent* event) {
    if (m_closingEditor || m_model->isUpdating() || focusOnlyLeftWindow(event)) return;
    if (leavesGrid(event)) {
        exitGrid();
        return;
    }
    // A click elsewhere in the grid: the text goes into the field and the editor closes.
    try {
        commitEditor();
    } catch (...) {
        // On a failed write, focus returns to the editor before the failure goes on, so the text
        // can be corrected in place.
        refocus();
        throw;
    }
    dropEditor();
}

void DbGrid::exitGrid() {
    TableCursor* c = cursor();
    if (!active()) {
        dropEditor();
        return;
    }
    try {
        if (untouchedNewRow()) {
            dropEditor();
            // A user who walks away leaves no empty row behind; one who moves into a box that
            // edits the same row is about to fill it.
            if (boundSourceOf(QApplication::focusWidget()) != dataSource()) c->Cancel();
        } else {
            // A touched row or a non-new row keeps its change: the editor's text is written into
            // the field, which is not posted here.
            commitEditor();
            dropEditor();
        }
    } catch (...) {
        refocus();
        throw;
    }
}

void DbGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Changes made by followCursor or by a model update are the grid's own; only other changes
    // come from the user.
    const bool byUser = !m_following && !m_model->isUpdating();
    if (byUser) {
        try {
            // The old cell's text is written before the current cell changes; if that fails, the
            // view returns to the cursor's row.
            commitEditor();
        } catch (...) {
            followCursor();
            throw;
        }
    }
    QTableView::currentChanged(current, previous);
    // Remembered so the column survives moves that leave the view without a current index.
    if (current.isValid()) m_column = current.column();
    if (!byUser || !current.isValid() || !active()) return;
    // Example: clicking row 7 while RecNo is 4 moves the cursor by 3, following moveRows' rules
    // for new rows.
    const int distance = current.row() - cursor()->RecNo();
    if (distance == 0) return;
    // A click on another row moves the cursor, which settles first.
    try {
        moveRows(distance);
    } catch (...) {
        followCursor();
        throw;
    }
    // The cursor may stop elsewhere, for example after a new row is dropped, so the view is put
    // back onto the cursor's actual row.
    followCursor();
}

void DbGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    // A double-click opens an editor on the current cell unless one is already open.
    if (currentIndex().isValid() && !m_editor) openEditor(nullptr);
}

bool DbGrid::viewportEvent(QEvent* event) {
    // Mouse events arrive through the viewport, so they go through the same guard as event().
    return guardedEvent(event, [&] { return QTableView::viewportEvent(event); });
}

}  // namespace paper
