/*
 * User edits mark the box pending and call fitWidth; binding a text field makes its Size the width
 * limit, and any other field or none sets 0.
 */
#include "controls/dbedit.h"

#include "cursor/field.h"

namespace paper {

DbEdit::DbEdit(QWidget* parent) : FieldTextBox<QLineEdit>(parent) {
    connect(this, &QLineEdit::textEdited, this, [this] {
        setPending(true);
        fitWidth();
    });
}

DbEdit::~DbEdit() = default;

void DbEdit::fieldBound(Field* field) {
    setWidthLimit(field && field->Kind() == ColumnKind::Text ? field->Size() : 0);
}

}  // namespace paper
