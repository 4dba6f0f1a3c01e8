#pragma once

#include <QString>

class QWidget;

namespace paper {

// A box in the manner of the desktop's own error boxes: captioned "Error", the critical icon,
// the text in English and one button "OK". Modal over its owner (or the active window).
void ShowErrorBox(const QString& text, QWidget* owner = nullptr);

// Test hook: while boxes are caught, ShowErrorBox returns at once without a box and without
// a modal loop. Every box is recorded, caught or shown.
namespace ErrorBoxHook {

void setCaught(bool caught);
bool caught();

// The text of the last box, and how many were shown since the last reset.
QString lastText();
int count();
// Forgets the boxes; catching stays as it is.
void reset();

}  // namespace ErrorBoxHook

}  // namespace paper
