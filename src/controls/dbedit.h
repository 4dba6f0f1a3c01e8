#pragma once

#include <QLineEdit>

#include "controls/databound.h"
#include "controls/textfieldbinding.h"

namespace paper {

class Field;

// An edit box that shows one field of its data source's current row and edits it. The first
// change starts an edit; leaving the box writes the text into the field without storing it.
class DbEdit : public QLineEdit, public DataBoundControl {
    Q_OBJECT
public:
    explicit DbEdit(QWidget* parent = nullptr);
    ~DbEdit() override;

    DataSource* dataSource() const override { return m_binding.dataSource(); }
    void setDataSource(DataSource* source) { m_binding.setDataSource(source); }
    // The field's name; letter case does not matter.
    QString dataField() const { return m_binding.dataField(); }
    void setDataField(const QString& name) { m_binding.setDataField(name); }
    Field* field() const { return m_binding.field(); }
    // Typed text not yet written into the field.
    bool isPending() const { return m_binding.isModified(); }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void showText(const QString& text);
    void fitLimit();

    int m_width = 0;  // declared width of a text field; 0 for no limit
    TextFieldBinding m_binding;
};

}  // namespace paper
