#pragma once

#include <QLineEdit>

#include "controls/textbox.h"

namespace paper {

class Field;

// An edit box that shows one field of its data source's current row and edits it. The first
// change starts an edit; leaving the box writes the text into the field without storing it.
class DbEdit : public FieldTextBox<QLineEdit> {
    Q_OBJECT
public:
    explicit DbEdit(QWidget* parent = nullptr);
    ~DbEdit() override;

protected:
    void showText(const QString& text) override { showLine(text); }
    void fieldBound(Field* field) override;
};

}  // namespace paper
