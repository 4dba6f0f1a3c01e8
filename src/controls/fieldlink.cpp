/*
 * Binds one named field of a data source's cursor to a control through optional callbacks for data
 * changes, state changes and updateData. The field pointer is resolved again when the name, the
 * source or the cursor's activation changes, each time followed by a data-change call so the
 * control redisplays.
 */
#include "controls/fieldlink.h"

#include "cursor/field.h"
#include "cursor/tablecursor.h"

namespace paper {

void FieldDataLink::setFieldName(const QString& name) {
    m_fieldName = name;
    resolve();
    dataChange();
}

void FieldDataLink::attach(DataSource* source) {
    setDataSource(source);
    resolve();
    dataChange();
}

void FieldDataLink::resolve() {
    const TableCursor* cursor = dataSet();
    m_field = cursor && !m_fieldName.isEmpty() ? cursor->FindField(m_fieldName) : nullptr;
}

bool FieldDataLink::canModify() const {
    const TableCursor* cursor = dataSet();
    return cursor && cursor->Active() && m_field && !m_field->ReadOnly() && cursor->CanModify();
}

bool FieldDataLink::editing() const {
    const TableCursor* cursor = dataSet();
    return cursor &&
           (cursor->State() == DataSetState::Edit || cursor->State() == DataSetState::Insert);
}

bool FieldDataLink::edit() {
    if (!canModify()) return false;
    if (editing()) return true;
    // Edit is asked of the data source only for a writable field on a cursor not already in Edit
    // or Insert.
    return dataSource()->Edit();
}

void FieldDataLink::dataChange() {
    if (onDataChange) onDataChange();
}

void FieldDataLink::activeChanged() {
    resolve();
    dataChange();
}

void FieldDataLink::dataSetChanged() { dataChange(); }

void FieldDataLink::dataSetScrolled(int) { dataChange(); }

void FieldDataLink::recordChanged(Field* field) {
    // A null field stands for the whole record; changes to other fields are ignored.
    if (!field || field == m_field) dataChange();
}

void FieldDataLink::stateChanged() {
    if (onStateChange) onStateChange();
}

void FieldDataLink::updateData() {
    if (onUpdateData) onUpdateData();
}

}  // namespace paper
