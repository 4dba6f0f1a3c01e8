#include "controls/dbedit.h"

#include "controls/failure.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "controls/characterlimit.h"
#include "controls/textkeys.h"
#include "data/field.h"

namespace paper {

namespace {

bool leavesForGood(const QFocusEvent* event)
{
    // A window switch or a popup menu keeps the box as the window's focus.
    return event->reason() != Qt::ActiveWindowFocusReason &&
           event->reason() != Qt::PopupFocusReason;
}

}  // namespace

DbEdit::DbEdit(QWidget* parent)
    : QLineEdit(parent),
      m_binding({[this] { return text(); }, [this](const QString& t) { showText(t); },
                 [this](Field* f) {
                     m_width = f && f->Kind() == ColumnKind::Text ? f->Size() : 0;
                     fitLimit();
                 }})
{
    connect(this, &QLineEdit::textEdited, this, [this] {
        m_binding.markModified();
        fitLimit();
    });
}

DbEdit::~DbEdit() = default;

void DbEdit::fitLimit()
{
    // The declared width stops typing, but a longer stored value is shown whole.
    limitCharacters(this, m_width);
}

void DbEdit::showText(const QString& text) { showWhole(this, text); }

void DbEdit::keyPressEvent(QKeyEvent* event)
{
    if (isPlainEscape(event)) {
        m_binding.reset();
        selectAll();
        event->accept();
        return;
    }
    if (isTextChangingKey(event, false) && !m_binding.beginChange()) {
        event->accept();
        return;
    }
    m_binding.guardChange([&] { QLineEdit::keyPressEvent(event); });
}

void DbEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (!leavesForGood(event)) return;
    try {
        m_binding.commit();
    } catch (...) {
        // The box keeps the focus so that the user can put the value right.
        selectAll();
        setFocus(Qt::OtherFocusReason);
        throw;
    }
}

void DbEdit::contextMenuEvent(QContextMenuEvent* event)
{
    m_binding.guardChange([&] { QLineEdit::contextMenuEvent(event); });
}

void DbEdit::dropEvent(QDropEvent* event)
{
    m_binding.guardChange([&] { QLineEdit::dropEvent(event); });
}

void DbEdit::mouseReleaseEvent(QMouseEvent* event)
{
    // The middle button pastes the selection on some desktops.
    m_binding.guardChange([&] { QLineEdit::mouseReleaseEvent(event); });
}

void DbEdit::inputMethodEvent(QInputMethodEvent* event)
{
    m_binding.guardChange([&] { QLineEdit::inputMethodEvent(event); });
}

bool DbEdit::event(QEvent* event)
{
    return guardedEvent(event, [&] { return QLineEdit::event(event); });
}

}  // namespace paper
