#include "widgetkit.h"

#include <QApplication>
#include <QtTest>

#include "controls/confirm.h"

namespace paper::test {

namespace {

// The widget that takes the next key.
QWidget* keyTarget(QWidget* fallback) {
    QWidget* focused = QApplication::focusWidget();
    return focused ? focused : fallback;
}

Qt::Key keyOf(char32_t c) {
    if ((c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z')) return Qt::Key(c);
    if (c >= U'a' && c <= U'z') return Qt::Key(c - U'a' + U'A');
    if (c == U' ') return Qt::Key_Space;
    return Qt::Key_unknown;
}

void sendCharacter(QWidget* target, char32_t c) {
    QTest::sendKeyEvent(QTest::Click, target, keyOf(c), QString::fromUcs4(&c, 1), Qt::NoModifier);
}

}  // namespace

bool showActive(QWidget& window) {
    if (!window.isVisible()) window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

ConfirmRecorder::ConfirmRecorder(bool answer) : answer(answer) {
    setConfirmFunction([this](const QString& text) {
        asked << text;
        return this->answer;
    });
}

ConfirmRecorder::~ConfirmRecorder() { setConfirmFunction(nullptr); }

void typeText(QWidget* widget, const QString& text) {
    for (const char32_t c : text.toUcs4()) sendCharacter(widget, c);
}

void type(const QString& text, QWidget* fallback) {
    for (const char32_t c : text.toUcs4()) {
        QWidget* target = keyTarget(fallback);
        QVERIFY2(target, "nothing has the focus");
        sendCharacter(target, c);
    }
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers, QWidget* fallback) {
    QWidget* target = keyTarget(fallback);
    QVERIFY2(target, "nothing has the focus");
    QTest::keyClick(target, key, modifiers);
}

void press(const QString& key, QWidget* fallback) {
    struct Named {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    static const Named named[] = {
        {"Down", Qt::Key_Down, Qt::NoModifier},       {"Up", Qt::Key_Up, Qt::NoModifier},
        {"PgDn", Qt::Key_PageDown, Qt::NoModifier},   {"PgUp", Qt::Key_PageUp, Qt::NoModifier},
        {"Home", Qt::Key_Home, Qt::NoModifier},       {"End", Qt::Key_End, Qt::NoModifier},
        {"^Home", Qt::Key_Home, Qt::ControlModifier}, {"^End", Qt::Key_End, Qt::ControlModifier},
        {"Left", Qt::Key_Left, Qt::NoModifier},       {"Right", Qt::Key_Right, Qt::NoModifier},
        {"Tab", Qt::Key_Tab, Qt::NoModifier},         {"BackTab", Qt::Key_Tab, Qt::ShiftModifier},
        {"Esc", Qt::Key_Escape, Qt::NoModifier},      {"Enter", Qt::Key_Return, Qt::NoModifier},
        {"F2", Qt::Key_F2, Qt::NoModifier},           {"Ins", Qt::Key_Insert, Qt::NoModifier},
        {"Del", Qt::Key_Delete, Qt::NoModifier},      {"^Del", Qt::Key_Delete, Qt::ControlModifier},
        {"Bksp", Qt::Key_Backspace, Qt::NoModifier},  {"^V", Qt::Key_V, Qt::ControlModifier},
        {"^X", Qt::Key_X, Qt::ControlModifier},       {"^A", Qt::Key_A, Qt::ControlModifier},
        {"+Ins", Qt::Key_Insert, Qt::ShiftModifier},
    };
    for (const Named& n : named) {
        if (key == QLatin1String(n.name)) {
            press(n.key, n.mods, fallback);
            return;
        }
    }
    type(key, fallback);
}

void pressAll(const QStringList& keys, QWidget* fallback) {
    for (const QString& key : keys) press(key, fallback);
}

}  // namespace paper::test
