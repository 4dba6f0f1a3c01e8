#pragma once

#include <QString>
#include <functional>

#include "controls/fieldlink.h"

namespace paper {

class DataSource;
class Field;

// What an edit box and a memo share: the link to their field, the pending (typed but not yet
// written) text, and the order of things around a change: an edit is started before the
// text changes (TextBox sees to that), and the text reaches the field when the box is left or
// the cursor settles.
class TextFieldBinding {
public:
    struct View {
        std::function<QString()> text;             // the text the box shows now
        std::function<void(const QString&)> show;  // shows a text; not a change by the user
        std::function<void(Field*)> fieldBound;    // the bound field (or none) became known
    };

    explicit TextFieldBinding(View view);
    TextFieldBinding(const TextFieldBinding&) = delete;
    TextFieldBinding& operator=(const TextFieldBinding&) = delete;

    DataSource* dataSource() const { return m_link.dataSource(); }
    void setDataSource(DataSource* source);
    QString dataField() const { return m_link.fieldName(); }
    void setDataField(const QString& name);
    Field* field() const { return m_link.field(); }
    const FieldDataLink& link() const { return m_link; }

    // The field's text in the current row; empty without a row or an open cursor.
    QString fieldText() const;
    // The box holds text that has not been written into the field yet.
    bool isModified() const { return m_modified; }

    // Called before a key changes the text: true when it may, after starting an edit (or a
    // new row on an empty cursor). False when the field cannot be changed; cursor failures
    // propagate with nothing changed.
    bool beginChange();
    // The user changed the text (or a change was taken back).
    void setModified(bool modified) { m_modified = modified; }
    // Shows the field's value again, dropping what was typed.
    void reset();
    // Writes the typed text into the field (not stored until the row is posted).
    void commit();

private:
    void dataChange();

    View m_view;
    FieldDataLink m_link;
    Field* m_shownField = nullptr;
    bool m_fieldAnnounced = false;
    bool m_modified = false;
};

}  // namespace paper
