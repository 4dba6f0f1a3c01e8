/*
 * Shows the program's error box and keeps a record of each one. Every call stores the text and
 * caption, counts the box and writes a one-line copy to standard error before it decides whether
 * to show anything. While the test hook has boxes caught, the call ends after that record, so
 * tests can read lastText, lastCaption and count without a modal loop. The record lives in
 * file-level variables that ShowErrorBox and the hook functions share.
 */
#include "app/errorbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

#include "app/dialogframe.h"

namespace paper {

namespace {

bool g_caught = false;
QString g_lastText;
QString g_lastCaption;
int g_count = 0;

}  // namespace

void ShowErrorBox(const QString& text, QWidget* owner, const QString& caption) {
    const QString title = caption.isEmpty() ? QStringLiteral("錯誤") : caption;
    g_lastText = text;
    g_lastCaption = title;
    ++g_count;
    // Line breaks become spaces and runs of white space collapse, so a message of several lines
    // stays one line on standard error: "a\n\n b" prints as "paper: a b".
    std::fprintf(stderr, "paper: %s\n",
                 QString(text)
                     .replace(QLatin1Char('\n'), QLatin1Char(' '))
                     .simplified()
                     .toLocal8Bit()
                     .constData());
    std::fflush(stderr);
    if (g_caught) return;

    QWidget* parent = owner ? owner->window() : QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::NoButton, parent);
    box.setWindowFlags(kDialogFrame);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OK"));
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

namespace ErrorBoxHook {

void setCaught(bool caught) { g_caught = caught; }
bool caught() { return g_caught; }
QString lastText() { return g_lastText; }
QString lastCaption() { return g_lastCaption; }
int count() { return g_count; }

void reset() {
    g_lastText.clear();
    g_lastCaption.clear();
    g_count = 0;
}

}  // namespace ErrorBoxHook

}  // namespace paper
