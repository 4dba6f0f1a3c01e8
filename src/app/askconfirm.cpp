/*
 * Asks a yes-or-no question in a modal dialog that is laid out by hand, and records every question
 * for tests. The question text and the count are updated before the hook is checked, so a question
 * answered by the hook is recorded too. An answer set through the hook serves exactly one call and
 * is then dropped.
 */
#include "app/askconfirm.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <optional>

namespace paper {

namespace {

// This is the one-shot answer for the next question. It is empty when the user is to answer.
std::optional<bool> g_nextAnswer;
QString g_lastQuestion;
int g_questionCount = 0;

// The box uses the screen of the active window, falling back to the primary screen. The result may
// still be null, in which case a 1024x768 area is assumed.
QScreen* screenForBox() {
    if (QWidget* active = QApplication::activeWindow())
        if (QScreen* screen = active->screen()) return screen;
    return QGuiApplication::primaryScreen();
}

}  // namespace

bool AskConfirm(const QString& text) {
    g_lastQuestion = text;
    ++g_questionCount;
    if (g_nextAnswer) {
        const bool answer = *g_nextAnswer;
        g_nextAnswer.reset();
        return answer;
    }

    // With no active window, the box has no parent and is a top-level window.
    QDialog box(QApplication::activeWindow());
    box.setObjectName(QStringLiteral("AskConfirmBox"));
    box.setWindowTitle(QStringLiteral("Confirm"));
    box.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    QScreen* screen = screenForBox();
    const QRect screenRect = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);

    auto* icon = new QLabel(&box);
    const int iconSize = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    icon->setPixmap(
        box.style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, &box).pixmap(iconSize));
    icon->setAlignment(Qt::AlignTop);

    auto* label = new QLabel(text, &box);
    label->setObjectName(QStringLiteral("AskConfirmText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Wrapped to at most half the screen width.
    const int maxTextWidth = qMax(100, screenRect.width() / 2);
    label->setMaximumWidth(maxTextWidth);
    const int natural = label->fontMetrics().horizontalAdvance(text);
    // A short text stays on one line: a natural width of 300 gives a minimum of 300. A text 2000
    // wide gets 960 and wraps.
    label->setMinimumWidth(qMin(natural, maxTextWidth));

    auto* buttons = new QDialogButtonBox(&box);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("OK"));
    cancel->setObjectName(QStringLiteral("Cancel"));
    buttons->setCenterButtons(true);
    // OK is the default; Enter presses whichever button has the focus, so that a user who
    // tabbed to Cancel is not answered OK.
    ok->setDefault(true);
    ok->setAutoDefault(true);
    // With autoDefault set on both buttons, whichever of them has the focus acts as the default.
    cancel->setAutoDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addSpacing(8);
    row->addWidget(label, 1);
    auto* layout = new QVBoxLayout(&box);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // SetFixedSize sizes the box to its layout's hint and keeps the user from resizing it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    box.adjustSize();
    QRect frame(QPoint(0, 0), box.sizeHint());
    // The box is centred on the available area of the chosen screen, using the size computed by
    // adjustSize.
    frame.moveCenter(screenRect.center());
    box.move(frame.topLeft());
    ok->setFocus();

    // Esc and the close button reject; only OK accepts.
    return box.exec() == QDialog::Accepted;
}

namespace AskConfirmHook {

void setNextAnswer(bool ok) { g_nextAnswer = ok; }
void clearNextAnswer() { g_nextAnswer.reset(); }
bool hasNextAnswer() { return g_nextAnswer.has_value(); }
QString lastQuestion() { return g_lastQuestion; }
int questionCount() { return g_questionCount; }

// All three pieces of hook state are cleared, including an answer that is still pending.
void reset() {
    g_nextAnswer.reset();
    g_lastQuestion.clear();
    g_questionCount = 0;
}

}  // namespace AskConfirmHook

}  // namespace paper
