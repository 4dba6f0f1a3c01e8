#pragma once

#include <QPlainTextEdit>

#include "controls/textbox.h"

namespace paper {

// A box of several lines over a memo field of the current row; behaves as DbEdit (Enter is
// a change too) and has no width limit.
class DbMemo : public FieldTextBox<QPlainTextEdit> {
    Q_OBJECT
public:
    explicit DbMemo(QWidget* parent = nullptr);
    ~DbMemo() override;

protected:
    bool viewportEvent(QEvent* event) override;
    void showText(const QString& text) override;

private:
    bool m_showing = false;
};

}  // namespace paper
