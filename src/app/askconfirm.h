#pragma once

#include <QString>

namespace paper {

// The program's one confirmation box: a modal box captioned "Confirm" with a
// question-mark icon, the text word-wrapped to at most half the screen width, and the buttons
// "OK" and "Cancel", centred on the screen. Enter presses the button that has the focus (OK
// when the box opens); Esc and the box's close button are Cancel.
// Returns true only when OK was chosen.
bool AskConfirm(const QString& text);

// Test hook: the next AskConfirm returns the given answer at once, without a box and without
// a modal loop. Every question is recorded, answered by the hook or by the user.
namespace AskConfirmHook {

void setNextAnswer(bool ok);
// Drops an answer that no question has taken yet.
void clearNextAnswer();
bool hasNextAnswer();

// The text of the last question asked, and how many were asked since the last reset.
QString lastQuestion();
int questionCount();
void reset();

}  // namespace AskConfirmHook

}  // namespace paper
