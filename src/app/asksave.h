#pragma once

#include <optional>

class QWidget;

namespace paper {

// The question asked before a window with unsaved changes closes: "要存檔嗎？" with the
// buttons 存檔 (the default, Enter), 不存檔 and 取消 (Esc and the box's close button).
enum class SaveAnswer { Save, Discard, Cancel };
SaveAnswer AskSave(QWidget* owner = nullptr);

// Test hook: while an answer is set, AskSave gives it at once, without a box. Every question
// is counted, answered by the hook or by the user.
namespace AskSaveHook {

void setAnswer(std::optional<SaveAnswer> answer);
int questionCount();
void reset();

}  // namespace AskSaveHook

}  // namespace paper
