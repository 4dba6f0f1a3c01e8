/*
 * Drives widgets the way a user would, for the widget tests. Keys go to whichever widget has the
 * focus at the moment each one is sent, or to a fallback. Named keys from the tests' tables become
 * a key and modifiers before they reach that same sender. Tree helpers walk a model in column 0
 * only, and a click expands the item's ancestors and scrolls before aiming at the centre of the
 * item's rectangle. ConfirmRecorder answers confirmations for as long as it lives. The file-dialog
 * helper queues its answer before showing the dialog, because show() blocks in the dialog's own
 * loop.
 */
#include "widgetkit.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include "controls/confirm.h"

namespace paper::test {

namespace {

// The widget that takes the next key.
QWidget* keyTarget(QWidget* fallback) {
    QWidget* focused = QApplication::focusWidget();
    return focused ? focused : fallback;
}

// Letter key codes are the upper-case code points, so a lower-case letter is shifted: 'b' (0x62)
// gives 0x62 - 0x61 + 0x41 = 0x42, Qt::Key_B. Digits and capitals are their own codes. Any other
// character, Chinese included, gets Key_unknown and reaches the widget through the event's text
// alone.
Qt::Key keyOf(char32_t c) {
    if ((c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z')) return Qt::Key(c);
    if (c >= U'a' && c <= U'z') return Qt::Key(c - U'a' + U'A');
    if (c == U' ') return Qt::Key_Space;
    return Qt::Key_unknown;
}

void sendCharacter(QWidget* target, char32_t c) {
    // The text holds the whole code point, so a character above U+FFFF is one event whose text is
    // a surrogate pair.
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
    // The lambda reads this->answer at every question, so a test may change answer later and the
    // next questions get the new value. Capturing this is why copying is deleted.
    setConfirmFunction([this](const QString& text) {
        asked << text;
        return this->answer;
    });
}

// Takes the recorder's lambda away, so that no question reaches a destroyed recorder.
ConfirmRecorder::~ConfirmRecorder() { setConfirmFunction(nullptr); }

void typeText(QWidget* widget, const QString& text) {
    for (const char32_t c : text.toUcs4()) sendCharacter(widget, c);
}

void type(const QString& text, QWidget* fallback) {
    for (const char32_t c : text.toUcs4()) {
        // The target is looked up again for each character, because the first one may move the
        // focus into an editor it opens.
        QWidget* target = keyTarget(fallback);
        // On failure QVERIFY2 returns from this function only; the caller keeps running.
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
    // Names are compared exactly and case-sensitively. A string that matches none, such as "down"
    // or "abc", is typed character by character instead.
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

QModelIndexList preOrder(const QAbstractItemModel* model, const QModelIndex& parent) {
    QModelIndexList out;
    // Each child list follows its parent directly, so a tree A(A1, A2), B gives A, A1, A2, B.
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        out << index << preOrder(model, index);
    }
    return out;
}

QModelIndex itemAt(const QAbstractItemModel* model, const QStringList& captions) {
    QModelIndex at;
    for (const QString& caption : captions) {
        QModelIndex found;
        // The first sibling with the caption wins, so a later duplicate cannot be reached. An
        // empty caption list returns the invalid root index itself.
        for (int i = 0; i < model->rowCount(at) && !found.isValid(); ++i)
            if (model->index(i, 0, at).data().toString() == caption) found = model->index(i, 0, at);
        if (!found.isValid()) return {};
        at = found;
    }
    return at;
}

void clickItem(QTreeView* view, const QModelIndex& item) {
    // A collapsed item has no visual rectangle, so every ancestor is expanded before the item is
    // scrolled to and measured.
    for (QModelIndex above = item.parent(); above.isValid(); above = above.parent())
        view->expand(above);
    view->scrollTo(item);
    const QRect rect = view->visualRect(item);
    QVERIFY(rect.isValid());
    // visualRect is in viewport coordinates, which is why the click goes to the viewport and not
    // to the view.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

void answerFileDialog(const std::function<void()>& show,
                      const std::function<void(QFileDialog& dialog)>& answer) {
    // The context object dies when this function returns, which disconnects both the queued answer
    // and the box-closing slot.
    QObject context;
    // A zero timeout fires only once an event loop runs, here the modal loop that show() enters.
    // QTRY_VERIFY then waits until the dialog is the active modal widget.
    QTimer::singleShot(0, &context, [&] {
        // QTRY_VERIFY returns from the immediately called lambda only. The rejection below
        // therefore still runs after a failed check, which ends the dialog's loop so that show()
        // can return.
        [&] {
            QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
            answer(*qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
        }();
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    // Every 100 ms, any message box that has become the active modal widget is rejected, for as
    // long as show() blocks.
    QTimer strayBoxes;
    QObject::connect(&strayBoxes, &QTimer::timeout, &context, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->reject();
    });
    strayBoxes.start(100);
    show();
}

void enterFileName(QFileDialog& dialog, const QString& name) {
    // The name box is found by its object name. The check fails when the dialog has no such child.
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    // Selecting everything first makes the typed name replace any name already in the box.
    edit->selectAll();
    QTest::keyClicks(edit, name);
    QCOMPARE(edit->text(), name);
    QTest::keyClick(edit, Qt::Key_Return);
}

}  // namespace paper::test
