#include "app/errorbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace paper {

namespace {

bool g_caught = false;
QString g_lastText;
int g_count = 0;

}  // namespace

void ShowErrorBox(const QString& text, QWidget* owner) {
    g_lastText = text;
    ++g_count;
    if (g_caught) return;

    QWidget* parent = owner ? owner->window() : QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::NoButton,
                    parent);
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
int count() { return g_count; }

void reset() {
    g_lastText.clear();
    g_count = 0;
}

}  // namespace ErrorBoxHook

}  // namespace paper
