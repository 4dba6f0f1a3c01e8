/*
 * Connects a text box to its field through a FieldDataLink. A cursor change shows the field again
 * and drops pending text, and the cursor's call for pending input commits it. beginChange starts
 * an edit only when the first change is about to happen.
 */
#include "controls/textfieldbinding.h"

#include "cursor/field.h"
#include "cursor/tablecursor.h"

namespace paper {

TextFieldBinding::TextFieldBinding(View view) : m_view(std::move(view)) {
    m_link.onDataChange = [this] { dataChange(); };
    m_link.onUpdateData = [this] { commit(); };
}

void TextFieldBinding::setDataSource(DataSource* source) { m_link.attach(source); }

void TextFieldBinding::setDataField(const QString& name) { m_link.setFieldName(name); }

QString TextFieldBinding::fieldText() const {
    const TableCursor* cursor = m_link.dataSet();
    if (!cursor || !cursor->Active() || !m_link.field()) return QString();
    return m_link.field()->AsString();
}

bool TextFieldBinding::beginChange() {
    // Already editing: no new edit is started, only whether the field is writable counts.
    if (m_link.editing()) return m_link.canModify();
    return m_link.edit();
}

void TextFieldBinding::reset() {
    m_view.show(fieldText());
    m_modified = false;
}

void TextFieldBinding::commit() {
    if (!m_modified) return;
    Field* field = m_link.field();
    // With no field or no open cursor the typed text has nowhere to go, so it is dropped.
    if (!field || !m_link.active()) {
        m_modified = false;
        return;
    }
    field->setAsString(m_view.text());
    // Writing told the box to show the field's value, which also cleared the flag.
    m_modified = false;
}

void TextFieldBinding::dataChange() {
    Field* field = m_link.field();
    // fieldBound fires on the first data change even when the field is null; after that it fires
    // only when a different field is found.
    if (!m_fieldAnnounced || field != m_shownField) {
        m_fieldAnnounced = true;
        m_shownField = field;
        if (m_view.fieldBound) m_view.fieldBound(field);
    }
    reset();
}

}  // namespace paper
