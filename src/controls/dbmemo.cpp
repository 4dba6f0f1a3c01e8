#include "controls/dbmemo.h"

#include "controls/failure.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QScopedValueRollback>

#include "controls/textkeys.h"

namespace paper {

DbMemo::DbMemo(QWidget* parent)
    : QPlainTextEdit(parent),
      m_binding({[this] { return toPlainText(); }, [this](const QString& t) { showText(t); }, {}})
{
    // Tab leaves the memo, as in the other boxes of a form.
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showing) m_binding.markModified();
    });
}

DbMemo::~DbMemo() = default;

void DbMemo::showText(const QString& text)
{
    const QScopedValueRollback guard(m_showing, true);
    if (text != toPlainText()) setPlainText(text);
}

void DbMemo::keyPressEvent(QKeyEvent* event)
{
    if (isPlainEscape(event)) {
        m_binding.reset();
        selectAll();
        event->accept();
        return;
    }
    if (isTextChangingKey(event, true) && !m_binding.beginChange()) {
        event->accept();
        return;
    }
    m_binding.guardChange([&] { QPlainTextEdit::keyPressEvent(event); });
}

void DbMemo::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    try {
        m_binding.commit();
    } catch (...) {
        selectAll();
        setFocus(Qt::OtherFocusReason);
        throw;
    }
}

void DbMemo::contextMenuEvent(QContextMenuEvent* event)
{
    m_binding.guardChange([&] { QPlainTextEdit::contextMenuEvent(event); });
}

void DbMemo::dropEvent(QDropEvent* event)
{
    m_binding.guardChange([&] { QPlainTextEdit::dropEvent(event); });
}

void DbMemo::mouseReleaseEvent(QMouseEvent* event)
{
    m_binding.guardChange([&] { QPlainTextEdit::mouseReleaseEvent(event); });
}

void DbMemo::inputMethodEvent(QInputMethodEvent* event)
{
    m_binding.guardChange([&] { QPlainTextEdit::inputMethodEvent(event); });
}

bool DbMemo::event(QEvent* event)
{
    return guardedEvent(event, [&] { return QPlainTextEdit::event(event); });
}

bool DbMemo::viewportEvent(QEvent* event)
{
    return guardedEvent(event, [&] { return QPlainTextEdit::viewportEvent(event); });
}

}  // namespace paper
