/*
 * Presents the rows of a data source's cursor as a Qt table model. The private Link receives each
 * notification from the cursor, and the model turns it into Qt's reset, row insert, row remove,
 * dataChanged and headerDataChanged calls. Fields are resolved once per rebuild, and the current
 * row number is cached in m_current so that only the rows losing and gaining the indicator need
 * repainting. Each notification handler raises m_updating for its own duration. A reset the cursor
 * announces spans aboutToReset and rebuild; a reset without warning runs wholly inside rebuild.
 */
#include "controls/dbgridmodel.h"

#include <QColor>
#include <QScopedValueRollback>

#include "cursor/datasource.h"
#include "cursor/field.h"
#include "cursor/tablecursor.h"

namespace paper {

// Hands each cursor notification to the model's matching handler; the model owns it through
// m_link, so the raw back pointer never outlives its target.
class DbGridModel::Link final : public DataLink {
public:
    explicit Link(DbGridModel* model) : m_model(model) {}
    void dataSetAboutToChange() override { m_model->aboutToReset(); }
    void dataSetChanged() override { m_model->rebuild(); }
    void rowAboutToBeInserted(int row) override { m_model->rowAboutToBeInserted(row); }
    void rowInserted(int) override { m_model->rowCountChanged(true); }
    void rowAboutToBeRemoved(int row) override { m_model->rowAboutToBeRemoved(row); }
    void rowRemoved(int) override { m_model->rowCountChanged(false); }
    void rowChanged(int row) override { m_model->storedRowChanged(row); }
    void dataSetScrolled(int) override { m_model->scrolled(); }
    void recordChanged(Field* field) override { m_model->fieldChanged(field); }
    void stateChanged() override { m_model->stateChanged(); }

private:
    DbGridModel* m_model;
};

DbGridModel::DbGridModel(QObject* parent)
    : QAbstractTableModel(parent), m_link(std::make_unique<Link>(this)) {}

DbGridModel::~DbGridModel() = default;

DataSource* DbGridModel::dataSource() const { return m_link->dataSource(); }

void DbGridModel::setDataSource(DataSource* source) {
    m_link->setDataSource(source);
    rebuild();
}

void DbGridModel::setColumns(const QList<DbGridColumn>& columns) {
    m_columns = columns;
    rebuild();
}

TableCursor* DbGridModel::cursor() const { return m_link->dataSet(); }

Field* DbGridModel::fieldAt(int column) const {
    return column >= 0 && size_t(column) < m_fields.size() ? m_fields[size_t(column)] : nullptr;
}

int DbGridModel::widthAt(int column) const {
    // Gives the 64-pixel default for an index with no configured entry, which is every column when
    // the grid shows all of the cursor's fields.
    return column >= 0 && column < m_columns.size() ? m_columns.at(column).width : 64;
}

QString DbGridModel::indicator(DataSetState state) {
    switch (state) {
        case DataSetState::Edit:
            return QStringLiteral("I");
        case DataSetState::Insert:
            return QStringLiteral("*");
        default:
            return QStringLiteral("\u25B6");
    }
}

void DbGridModel::resolveFields() {
    m_fields.clear();
    const TableCursor* c = cursor();
    // Without configured columns each cursor field becomes a column. With them, each column keeps
    // its slot, holding null when its name is not found, so column indexes stay aligned with
    // m_columns.
    if (m_columns.isEmpty()) {
        if (c) m_fields = c->Fields();
        return;
    }
    for (const DbGridColumn& column : std::as_const(m_columns))
        m_fields.push_back(c ? c->FindField(column.fieldName) : nullptr);
}

void DbGridModel::aboutToReset() {
    // A repeated announcement before rebuild must not call beginResetModel a second time.
    if (m_resetting) return;
    const QScopedValueRollback guard(m_updating, true);
    m_resetting = true;
    beginResetModel();
}

void DbGridModel::rebuild() {
    const QScopedValueRollback guard(m_updating, true);
    // Told without warning (a new data source or columns): the reset starts now.
    if (!m_resetting) beginResetModel();
    m_resetting = false;
    resolveFields();
    const TableCursor* c = cursor();
    const bool active = c && c->Active();
    m_rows = active ? c->RecordCount() : 0;
    m_current = active ? c->RecNo() : -1;
    endResetModel();
}

void DbGridModel::rowAboutToBeInserted(int row) {
    const QScopedValueRollback guard(m_updating, true);
    beginInsertRows(QModelIndex(), row, row);
}

void DbGridModel::rowAboutToBeRemoved(int row) {
    const QScopedValueRollback guard(m_updating, true);
    beginRemoveRows(QModelIndex(), row, row);
}

void DbGridModel::rowCountChanged(bool inserted) {
    const QScopedValueRollback guard(m_updating, true);
    const TableCursor* c = cursor();
    // The count is read again only now, after the cursor has finished, so views keep the old count
    // until the end call.
    m_rows = c && c->Active() ? c->RecordCount() : 0;
    if (inserted)
        endInsertRows();
    else
        endRemoveRows();
    currentMoved();
}

void DbGridModel::storedRowChanged(int row) {
    const QScopedValueRollback guard(m_updating, true);
    rowChanged(row);
    currentMoved();
}

void DbGridModel::currentMoved() {
    // The indicator may have gone to another row, or the rows under it shifted.
    const TableCursor* c = cursor();
    m_current = c && c->Active() ? c->RecNo() : -1;
    if (m_rows > 0) emit headerDataChanged(Qt::Vertical, 0, m_rows - 1);
}

void DbGridModel::scrolled() {
    const QScopedValueRollback guard(m_updating, true);
    const TableCursor* c = cursor();
    const int previous = m_current;
    m_current = c && c->Active() ? c->RecNo() : -1;
    // Only the rows losing and gaining the indicator repaint; e.g. a move from row 3 to 5
    // refreshes rows 3 and 5, and rowChanged drops a -1.
    if (previous == m_current) return;
    rowChanged(previous);
    rowChanged(m_current);
}

void DbGridModel::fieldChanged(Field* field) {
    const QScopedValueRollback guard(m_updating, true);
    // Nothing repaints without a current row in range. A null field repaints every column of the
    // current row; any other field repaints only the columns that show it.
    if (m_current < 0 || m_current >= m_rows || m_fields.empty()) return;
    for (size_t col = 0; col < m_fields.size(); ++col) {
        if (field && m_fields[col] != field) continue;
        const QModelIndex at = index(m_current, int(col));
        emit dataChanged(at, at);
    }
}

void DbGridModel::stateChanged() {
    const QScopedValueRollback guard(m_updating, true);
    rowChanged(m_current);
}

void DbGridModel::rowChanged(int row) {
    if (row < 0 || row >= m_rows) return;
    if (!m_fields.empty()) emit dataChanged(index(row, 0), index(row, int(m_fields.size()) - 1));
    emit headerDataChanged(Qt::Vertical, row, row);
}

int DbGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int DbGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant DbGridModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return QVariant();
    if (role == Qt::ForegroundRole || role == Qt::ToolTipRole) {
        // An empty text, or no m_why set, leaves the row's default colour and no tooltip.
        const QString why = m_why ? m_why(index.row()) : QString();
        if (why.isEmpty()) return QVariant();
        return role == Qt::ToolTipRole ? QVariant(why) : QVariant(QColor(Qt::gray));
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) return QVariant();
    const TableCursor* c = cursor();
    const Field* field = fieldAt(index.column());
    if (!c || !field) return QVariant();
    return Field::textOf(c->valueAt(index.row(), field));
}

QVariant DbGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Horizontal) {
        // A column whose field was not found is titled with its configured name instead.
        if (const Field* field = fieldAt(section)) return field->DisplayLabel();
        return section < m_columns.size() ? m_columns.at(section).fieldName : QString();
    }
    const TableCursor* c = cursor();
    // Only the current row's header shows a mark, picked by the cursor's state.
    if (!c || !c->Active() || section != m_current) return QString();
    return indicator(c->State());
}

Qt::ItemFlags DbGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool DbGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) return false;
    TableCursor* c = cursor();
    Field* field = fieldAt(index.column());
    // Only the cursor's current row takes a value; e.g. writing row 4 while RecNo is 2 returns
    // false and leaves the field alone.
    if (!c || !c->Active() || !field || index.row() != c->RecNo()) return false;
    field->setAsString(value.toString());
    return true;
}

}  // namespace paper
