#include "controls/dbmemo.h"

#include <QScopedValueRollback>

namespace paper {

DbMemo::DbMemo(QWidget* parent) : FieldTextBox<QPlainTextEdit>(parent) {
    // Tab leaves the memo, as in the other boxes of a form.
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showing) setPending(true);
    });
}

DbMemo::~DbMemo() = default;

void DbMemo::showText(const QString& text) {
    const QScopedValueRollback guard(m_showing, true);
    if (text != toPlainText()) setPlainText(text);
}

bool DbMemo::viewportEvent(QEvent* event) {
    return guardedEvent(event, [&] { return QPlainTextEdit::viewportEvent(event); });
}

}  // namespace paper
