/*
 * Classifies key presses for text controls: whether a key would change the text, whether it is a
 * plain Esc, and whether it is a Tab that a grid keeps for itself.
 */
#include "controls/textkeys.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace paper {

bool isPrintableKey(const QKeyEvent* event) {
    const QString text = event->text();
    // Only the first character is checked; the control characters that Ctrl+letter produces are
    // not printable.
    if (text.isEmpty() || !text.at(0).isPrint()) return false;
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Ctrl+Alt is AltGr on some layouts and does produce characters.
    const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    if ((mods & ctrlAlt) == ctrlAlt) return true;
    // Ctrl, Alt or Meta on its own marks a shortcut: Ctrl+C carries text but types nothing. Shift
    // alone is allowed.
    return !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool isTextChangingKey(const QKeyEvent* event, bool multiLine) {
    if (isPrintableKey(event)) return true;
    switch (event->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            return true;
        case Qt::Key_Insert:
            return event->modifiers() & Qt::ShiftModifier;  // Shift+Insert pastes
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter adds a line break only in a multi-line box; in a single-line box it leaves the
            // text as it is.
            return multiLine;
        default:
            break;
    }
    // Matching against standard keys follows the platform's own bindings, so this one list covers
    // each desktop's shortcuts for these edits.
    static const QKeySequence::StandardKey changing[] = {
        QKeySequence::Paste,
        QKeySequence::Cut,
        QKeySequence::Undo,
        QKeySequence::Redo,
        QKeySequence::DeleteEndOfLine,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteCompleteLine,
    };
    for (QKeySequence::StandardKey key : changing)
        if (event->matches(key)) return true;
    return false;
}

bool isPlainEscape(const QKeyEvent* event) {
    return event->key() == Qt::Key_Escape &&
           !(event->modifiers() &
             (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier));
}

bool isTabKey(const QKeyEvent* event) {
    return (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool isForwardTab(const QKeyEvent* event) {
    return event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
}

}  // namespace paper
