#pragma once

class QKeyEvent;

namespace paper {

// True when the key would change the text of an edit box: a printable character, Backspace,
// Delete, cut, paste (also Shift+Insert), undo and redo, and, in a box of several lines, Enter.
bool isTextChangingKey(const QKeyEvent* event, bool multiLine);

// A key that types a printable character.
bool isPrintableKey(const QKeyEvent* event);

// Plain Esc, which puts a control's field value back.
bool isPlainEscape(const QKeyEvent* event);

// Tab or Shift+Tab without Ctrl or Alt, which a grid keeps for moving between its cells.
bool isTabKey(const QKeyEvent* event);
// Tab forward, not Shift+Tab.
bool isForwardTab(const QKeyEvent* event);

}  // namespace paper
