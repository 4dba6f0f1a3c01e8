#pragma once

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <algorithm>
#include <functional>
#include <type_traits>

#include "controls/characterlimit.h"
#include "controls/databound.h"
#include "controls/failure.h"
#include "controls/focuschange.h"
#include "controls/textfieldbinding.h"
#include "controls/textkeys.h"

namespace paper {

class Field;

// What the edit box, the memo and the grid's cell editor share (Box is QLineEdit or
// QPlainTextEdit): no change reaches the text before the cursor is ready for it. A key that
// would change the text first starts an edit (or a new row) and is dropped when none can
// start; a change that no key announces (context menu, drop, middle-button paste, input
// method) is made, taken back, and made again once the edit has started.
template <typename Box>
class TextBox : public Box {
public:
    using Box::Box;

    // The user changed the text since it was last shown or written into the field.
    virtual bool isPending() const = 0;

protected:
    static constexpr bool MultiLine = std::is_base_of_v<QPlainTextEdit, Box>;

    // The cursor is editing and the text may change: nothing has to start first.
    virtual bool changeOpen() const = 0;
    // Starts an edit before the first change; false when the text may not change. Cursor
    // failures propagate with nothing changed.
    virtual bool beginChange() = 0;
    virtual void setPending(bool pending) = 0;
    // Shows a text; not a change by the user.
    virtual void showText(const QString& text) = 0;
    // Keys that the control takes before they reach the text; true when taken.
    virtual bool takeKey(QKeyEvent*) { return false; }

    QString currentText() const {
        if constexpr (MultiLine)
            return this->toPlainText();
        else
            return this->text();
    }

    void guardChange(const std::function<void()>& apply) {
        if (changeOpen()) {
            apply();
            return;
        }
        const bool wasPending = isPending();
        const QString before = currentText();
        apply();
        const QString after = currentText();
        if (after != before) showText(before);
        setPending(wasPending);
        if (after == before || !beginChange()) return;
        showText(after);
        setPending(true);
    }

    // Line edits only: the declared width of a text field (0 for none) stops typing, but a
    // longer stored value is shown whole.
    void setWidthLimit(int width) {
        m_width = width;
        fitWidth();
    }
    void fitWidth() { limitCharacters(this, m_width); }
    void showLine(const QString& text) {
        fitWidth();
        showWhole(this, text);
    }

    bool event(QEvent* event) override {
        return guardedEvent(event, [&] { return Box::event(event); });
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (takeKey(event) || (isTextChangingKey(event, MultiLine) && !beginChange())) {
            event->accept();
            return;
        }
        guardChange([&] { Box::keyPressEvent(event); });
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        guardChange([&] { Box::contextMenuEvent(event); });
    }
    void dropEvent(QDropEvent* event) override {
        guardChange([&] { Box::dropEvent(event); });
    }
    // The middle button pastes the selection on some desktops.
    void mouseReleaseEvent(QMouseEvent* event) override {
        guardChange([&] { Box::mouseReleaseEvent(event); });
    }
    void inputMethodEvent(QInputMethodEvent* event) override {
        guardChange([&] { Box::inputMethodEvent(event); });
    }

private:
    int m_width = 0;
};

// A text box bound to one field of its data source's current row. Esc puts the field's
// value back; leaving the box writes the typed text into the field without storing the row.
template <typename Box>
class FieldTextBox : public TextBox<Box>, public DataBoundControl {
public:
    explicit FieldTextBox(QWidget* parent = nullptr)
        : TextBox<Box>(parent),
          m_binding({[this] { return this->currentText(); },
                     [this](const QString& text) { this->showText(text); },
                     [this](Field* field) { fieldBound(field); }}) {}

    DataSource* dataSource() const override { return m_binding.dataSource(); }
    void setDataSource(DataSource* source) { m_binding.setDataSource(source); }
    // The field's name; letter case does not matter.
    QString dataField() const { return m_binding.dataField(); }
    void setDataField(const QString& name) { m_binding.setDataField(name); }
    Field* field() const { return m_binding.field(); }
    // Typed text not yet written into the field.
    bool isPending() const override { return m_binding.isModified(); }

protected:
    // The bound field (or none) became known.
    virtual void fieldBound(Field*) {}

    bool changeOpen() const override {
        return m_binding.link().editing() && m_binding.link().canModify();
    }
    bool beginChange() override { return m_binding.beginChange(); }
    void setPending(bool pending) override { m_binding.setModified(pending); }
    bool takeKey(QKeyEvent* event) override {
        if (!isPlainEscape(event)) return false;
        m_binding.reset();
        this->selectAll();
        return true;
    }
    void focusOutEvent(QFocusEvent* event) override {
        Box::focusOutEvent(event);
        if (focusOnlyLeftWindow(event)) return;
        try {
            m_binding.commit();
        } catch (...) {
            // The box keeps the focus so that the user can put the value right.
            this->selectAll();
            this->setFocus(Qt::OtherFocusReason);
            throw;
        }
    }

    TextFieldBinding m_binding;
};

}  // namespace paper
