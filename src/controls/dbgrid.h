#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>
#include <memory>

#include "controls/databound.h"
#include "controls/dbgridcelleditor.h"
#include "controls/dbgridmodel.h"

namespace paper {

class DbGrid;
class TableCursor;

// A table of the rows of its data source's cursor, edited in place. The grid's current row
// always is the cursor's current row: the grid moves the cursor (which settles first), and
// follows it when it moves for any other reason.
class DbGrid : public QTableView, public DataBoundControl {
    Q_OBJECT
public:
    explicit DbGrid(QWidget* parent = nullptr);
    ~DbGrid() override;

    DataSource* dataSource() const override;
    void setDataSource(DataSource* source);
    void setColumns(const QList<DbGridColumn>& columns);
    QList<DbGridColumn> columns() const { return m_model->columns(); }
    // A read-only grid moves the current row but changes nothing.
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    DbGridModel* gridModel() const { return m_model; }
    // The open cell editor, or null.
    DbGridCellEditor* cellEditor() const { return m_editor; }
    // Rows that PgUp and PgDn move by.
    int pageRows() const;

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class DbGridCellEditor;
    class Link;
    class Delegate;

    TableCursor* cursor() const;
    bool active() const;
    bool canChange() const;
    bool canChangeColumn(int column) const;
    bool untouchedNewRow() const;
    bool newRowAtEnd() const;
    int currentColumn() const;
    void setCurrentColumn(int column);

    // Keys common to the grid and its editor; true when the key was taken.
    bool handleKey(QKeyEvent* event, bool fromEditor);
    void tab(bool forward);
    void up();
    void down();
    void moveRows(int distance);
    void typeCharacter(const QString& text);
    void openEditor(const QString* typed);
    void commitEditor();
    void dropEditor();
    void escape();
    void deleteRow();
    // The cell of the open editor may take changes (grid, field and cursor allow them).
    bool cellChangeable() const;
    bool editing() const;
    // Before the editor's first change: starts an edit; false when nothing may change.
    bool beginCellChange();
    void editorFocusOut(QFocusEvent* event);
    bool leavesGrid(const QFocusEvent* event) const;
    void exitGrid();
    void refocus();
    void followCursor();
    void applyWidths();

    DbGridModel* m_model;
    std::unique_ptr<Link> m_link;
    Delegate* m_delegate;
    QPointer<DbGridCellEditor> m_editor;
    QPersistentModelIndex m_editorIndex;
    bool m_readOnly = false;
    bool m_following = false;
    bool m_closingEditor = false;
    bool m_openingEditor = false;
    int m_column = 0;
};

}  // namespace paper
