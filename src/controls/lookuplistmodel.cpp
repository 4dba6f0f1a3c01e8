/*
 * Presents a list cursor's rows as a flat Qt list model, with display text from the list field and
 * the key under UserRole. A private link on the list source calls rebuild when the cursor opens or
 * closes or its rows change. Rebuild looks up both fields by name and caches the row count inside
 * a model reset. Values are read by row index through valueAt, so building the list never moves
 * the cursor.
 */
#include "controls/lookuplistmodel.h"

#include "cursor/datasource.h"
#include "cursor/field.h"
#include "cursor/tablecursor.h"

namespace paper {

// Only open/close and whole-rowset notices are overridden; the DataLink defaults turn single-row
// inserts, removals and changes into dataSetChanged, so each of them rebuilds too.
class LookupListModel::Link final : public DataLink {
public:
    explicit Link(LookupListModel* model) : m_model(model) {}
    void activeChanged() override {
        m_model->rebuild();
        emit m_model->listActiveChanged();
    }
    void dataSetChanged() override { m_model->rebuild(); }

private:
    LookupListModel* m_model;
};

LookupListModel::LookupListModel(QObject* parent)
    : QAbstractListModel(parent), m_link(std::make_unique<Link>(this)) {}

LookupListModel::~LookupListModel() = default;

DataSource* LookupListModel::listSource() const { return m_link->dataSource(); }

void LookupListModel::setListSource(DataSource* source) {
    m_link->setDataSource(source);
    rebuild();
    emit listActiveChanged();
}

void LookupListModel::setListField(const QString& name) {
    m_listName = name;
    rebuild();
}

void LookupListModel::setKeyField(const QString& name) {
    m_keyName = name;
    rebuild();
    emit listActiveChanged();
}

TableCursor* LookupListModel::cursor() const { return m_link->dataSet(); }

// Needs both fields found, so a misspelt key or list field name leaves the model empty even on an
// open cursor.
bool LookupListModel::active() const { return m_link->active() && m_key && m_list; }

void LookupListModel::rebuild() {
    beginResetModel();
    const TableCursor* c = cursor();
    m_list = c ? c->FindField(m_listName) : nullptr;
    m_key = c ? c->FindField(m_keyName) : nullptr;
    // Runs after both fields are resolved because active() checks them.
    m_rows = active() ? c->RecordCount() : 0;
    endResetModel();
}

QVariant LookupListModel::keyAt(int row) const {
    if (!active() || row < 0 || row >= m_rows) return QVariant();
    return cursor()->valueAt(row, m_key);
}

// Two empty keys match, and an empty key never matches a value. Otherwise keys compare by their
// text, so integer 7 and string "7" are the same key.
bool LookupListModel::sameKey(const QVariant& a, const QVariant& b) {
    const bool aNull = !a.isValid() || a.isNull();
    const bool bNull = !b.isValid() || b.isNull();
    if (aNull || bNull) return aNull == bNull;
    return Field::textOf(a) == Field::textOf(b);
}

// A linear scan over the cached rows; when keys repeat, the first match wins.
int LookupListModel::rowOf(const QVariant& key) const {
    if (!key.isValid() || key.isNull()) return -1;
    for (int row = 0; row < m_rows; ++row)
        if (sameKey(keyAt(row), key)) return row;
    return -1;
}

int LookupListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

QVariant LookupListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || !active()) return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return Field::textOf(cursor()->valueAt(index.row(), m_list));
    if (role == Qt::UserRole) return keyAt(index.row());
    return QVariant();
}

}  // namespace paper
