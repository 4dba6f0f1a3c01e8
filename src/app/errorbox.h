#pragma once

#include <QString>

class QWidget;

namespace paper {

// The program's one error box: captioned "錯誤" (or the caption given), the critical icon, the
// text and one button "OK". Modal over its owner (or the active window). Every failure that
// the user is told of goes through it, with a copy on standard error.
void ShowErrorBox(const QString& text, QWidget* owner = nullptr, const QString& caption = {});

// Test hook: while boxes are caught, ShowErrorBox returns at once without a box and without
// a modal loop. Every box is recorded, caught or shown.
namespace ErrorBoxHook {

void setCaught(bool caught);
bool caught();

// The text and caption of the last box, and how many were shown since the last reset.
QString lastText();
QString lastCaption();
int count();
// Forgets the boxes; catching stays as it is.
void reset();

}  // namespace ErrorBoxHook

}  // namespace paper
