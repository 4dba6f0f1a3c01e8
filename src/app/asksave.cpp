/*
 * Asks the save question in a QMessageBox with three buttons and maps the button clicked to a
 * SaveAnswer. Unlike AskConfirm's hook, an answer set here stays in force for every call until it
 * is replaced with nullopt. Each call is counted.
 */
#include "app/asksave.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "app/application.h"
#include "app/dialogframe.h"

namespace paper {

namespace {

std::optional<SaveAnswer> g_answer;
int g_questions = 0;

}  // namespace

SaveAnswer AskSave(QWidget* owner) {
    ++g_questions;
    // The hook answer is not used up. It answers every question while it is set.
    if (g_answer) return *g_answer;

    // The box belongs to the owner's top-level window, or else to the active window.
    QWidget* parent = owner ? owner->window() : QApplication::activeWindow();
    QMessageBox box(QMessageBox::Question, Application::title(), QStringLiteral("要存檔嗎？"),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("AskSaveBox"));
    box.setWindowFlags(kDialogFrame);
    box.setTextFormat(Qt::PlainText);
    QPushButton* save = box.addButton(QStringLiteral("存檔"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("不存檔"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    save->setObjectName(QStringLiteral("Save"));
    discard->setObjectName(QStringLiteral("Discard"));
    cancel->setObjectName(QStringLiteral("Cancel"));
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save) return SaveAnswer::Save;
    if (box.clickedButton() == discard) return SaveAnswer::Discard;
    // Cancel, Esc, the close button and a box closed without any button clicked all end here.
    return SaveAnswer::Cancel;
}

namespace AskSaveHook {

void setAnswer(std::optional<SaveAnswer> answer) { g_answer = answer; }
int questionCount() { return g_questions; }
// Only the count is cleared. An answer that is set stays in force.
void reset() { g_questions = 0; }

}  // namespace AskSaveHook

}  // namespace paper
