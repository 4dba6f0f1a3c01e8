#pragma once

// What the widget tests share: the child windows found in a client area, a recorder that
// answers the questions of the data-bound controls, keys typed and pressed as a user does, the
// items of a tree clicked as a user does, and a file dialog answered from inside its own loop.

#include <QList>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QModelIndexList>
#include <QString>
#include <QStringList>
#include <functional>

class QAbstractItemModel;
class QFileDialog;
class QTreeView;
class QWidget;

namespace paper::test {

// The windows of exactly class T in the client area, in the area's order: a window of a class
// derived from T is another window.
template <typename T>
QList<T*> windowsOf(const QMdiArea* area) {
    QList<T*> found;
    for (QMdiSubWindow* w : area->subWindowList())
        if (w->metaObject() == &T::staticMetaObject) found << static_cast<T*>(w);
    return found;
}

// The one window of class T in the area; null when there is none, and when there are two (a
// second one is a fault too).
template <typename T>
T* only(const QMdiArea* area) {
    const QList<T*> found = windowsOf<T>(area);
    return found.size() == 1 ? found.first() : nullptr;
}

// Opens a child window of class T in the area: added, shown and its creation handler run.
template <typename T>
T* addChildWindow(QMdiArea* area) {
    auto* window = new T;
    area->addSubWindow(window);
    window->show();
    window->create();
    return window;
}

// Shows a window (unless it is shown already) and makes it the active one, so that focus
// changes happen as for a user.
bool showActive(QWidget& window);

// While it lives, answers every question of the data-bound controls ("Delete record?") with
// `answer` and records the questions.
class ConfirmRecorder {
public:
    explicit ConfirmRecorder(bool answer);
    ~ConfirmRecorder();
    ConfirmRecorder(const ConfirmRecorder&) = delete;
    ConfirmRecorder& operator=(const ConfirmRecorder&) = delete;

    bool answer;
    QStringList asked;
};

// Types text as a keyboard with an input method delivers it: one key event per character (a
// character outside the Basic Multilingual Plane is one event too), with the key code of an
// ASCII letter, digit or space and none for anything else.
void typeText(QWidget* widget, const QString& text);

// Types text into the widget that has the focus at each character, since the first one may open
// an editor that takes the rest; into the fallback when nothing has the focus.
void type(const QString& text, QWidget* fallback = nullptr);

// Presses a key on the widget that has the focus, or on the fallback when nothing has it.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           QWidget* fallback = nullptr);

// Presses one key named as in the tests' tables: "Down", "Up", "PgDn", "PgUp", "Home", "End",
// "^Home", "^End", "Left", "Right", "Tab", "BackTab", "Esc", "Enter", "F2", "Ins", "Del", "^Del",
// "Bksp", "^V", "^X", "^A", "+Ins"; anything else is typed as text.
void press(const QString& key, QWidget* fallback = nullptr);
void pressAll(const QStringList& keys, QWidget* fallback = nullptr);

// Every item of the model below the parent in pre-order, collapsed ones included.
QModelIndexList preOrder(const QAbstractItemModel* model, const QModelIndex& parent = {});

// The item reached from the top by its captions, one a level; invalid when one is missing.
QModelIndex itemAt(const QAbstractItemModel* model, const QStringList& captions);

// Clicks an item as a user does: the items above it are opened first, and it is scrolled into
// view.
void clickItem(QTreeView* view, const QModelIndex& item);

// Shows a file dialog with `show` (a click on the button that opens it) and, from inside the
// dialog's own loop, hands the dialog to `answer`, which reads it and answers it with keys. A
// dialog that did not take the answer is closed afterwards, and so is any box that the dialog
// raises over itself (a name it refuses), so that the test goes on.
void answerFileDialog(const std::function<void()>& show,
                      const std::function<void(QFileDialog& dialog)>& answer);

// Types a file name into the dialog's name box, as a user does, and presses Return.
void enterFileName(QFileDialog& dialog, const QString& name);

}  // namespace paper::test
