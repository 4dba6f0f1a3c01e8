#pragma once

#include <QPlainTextEdit>

#include "controls/databound.h"
#include "controls/textfieldbinding.h"

namespace paper {

class Field;

// A box of several lines over a memo field of the current row; behaves as DbEdit (Enter is
// a change too) and has no width limit.
class DbMemo : public QPlainTextEdit, public DataBoundControl {
    Q_OBJECT
public:
    explicit DbMemo(QWidget* parent = nullptr);
    ~DbMemo() override;

    DataSource* dataSource() const override { return m_binding.dataSource(); }
    void setDataSource(DataSource* source) { m_binding.setDataSource(source); }
    QString dataField() const { return m_binding.dataField(); }
    void setDataField(const QString& name) { m_binding.setDataField(name); }
    Field* field() const { return m_binding.field(); }
    bool isPending() const { return m_binding.isModified(); }

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void showText(const QString& text);

    bool m_showing = false;
    TextFieldBinding m_binding;
};

}  // namespace paper
