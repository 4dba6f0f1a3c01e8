/*
 * A one-line find bar. Typing restarts a single-shot pause timer, and searchChanged is emitted
 * when the pause runs out. Enter or the previous/next buttons emit it at once while a search is
 * still pending; only once none is pending do they ask to step. open remembers the widget of the
 * same window that had the focus, and dismiss gives the focus back to it.
 */
#include "documents/findbar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace paper {

namespace {

QToolButton* barButton(QWidget* parent, const char* name, QStyle::StandardPixmap picture) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(parent->style()->standardIcon(picture));
    button->setAutoRaise(true);
    // A click leaves the focus in the line edit, so that typing goes on.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

FindBar::FindBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FindBar1"));
    setFrameShape(QFrame::StyledPanel);
    // One line along the bottom edge; the rest of the window keeps its height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(4);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("findEdit"));
    m_edit->setPlaceholderText(QStringLiteral("尋找文件：編號、名稱、路徑、備註"));
    m_edit->setClearButtonEnabled(true);
    m_edit->installEventFilter(this);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("findCount"));
    // The width of the text for two five-digit numbers keeps the label from resizing the bar as
    // counts change; larger counts can still grow it.
    m_count->setMinimumWidth(m_count->fontMetrics().horizontalAdvance(countText(99999, 99999)));
    m_previous = barButton(this, "findPrevious", QStyle::SP_ArrowUp);
    m_next = barButton(this, "findNext", QStyle::SP_ArrowDown);
    m_close = barButton(this, "findClose", QStyle::SP_TitleBarCloseButton);

    layout->addWidget(m_edit, 1);
    layout->addWidget(m_count);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addStretch(0);
    layout->addWidget(m_close);

    m_pause = new QTimer(this);
    m_pause->setSingleShot(true);
    m_pause->setInterval(PauseMs);
    // Every keystroke restarts the timer, so a burst of typing yields one searchChanged, PauseMs
    // after the last key.
    connect(m_edit, &QLineEdit::textChanged, m_pause, qOverload<>(&QTimer::start));
    connect(m_pause, &QTimer::timeout, this, [this] { emit searchChanged(text()); });
    connect(m_previous, &QToolButton::clicked, this, [this] {
        // With a search pending, the click only sends it; stepping takes a further click, after
        // the results are up to date.
        if (!flush()) emit previousRequested();
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        if (!flush()) emit nextRequested();
    });
    connect(m_close, &QToolButton::clicked, this, &FindBar::dismiss);
    // Hidden until open is called.
    hide();
}

QString FindBar::text() const { return m_edit->text(); }

void FindBar::open() {
    QWidget* focus = QApplication::focusWidget();
    // Only a widget elsewhere in this window is remembered; focus already inside the bar, for
    // example on a second open, leaves the earlier one in place.
    if (focus && !isAncestorOf(focus) && window()->isAncestorOf(focus)) m_focusBefore = focus;
    show();
    m_edit->setFocus(Qt::ShortcutFocusReason);
    m_edit->selectAll();
}

void FindBar::dismiss() {
    m_pause->stop();
    // Read before hide, because hiding takes the focus away from the line edit.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    // When the remembered widget is gone or hidden, the parent takes the focus, but only if the
    // bar had it.
    if (m_focusBefore && m_focusBefore->isVisible())
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    else if (hadFocus)
        parentWidget()->setFocus(Qt::OtherFocusReason);
    m_focusBefore = nullptr;
}

QString FindBar::countText(int current, int total) {
    if (total == 0) return QStringLiteral("找不到");
    // A current value of 0 or less gives the total alone; countText(3, 12) names match 3 of 12.
    if (current <= 0) return QStringLiteral("共 %1 筆").arg(total);
    return QStringLiteral("第 %1 筆，共 %2 筆").arg(current).arg(total);
}

void FindBar::showCount(int current, int total) { m_count->setText(countText(current, total)); }

void FindBar::clearCount() { m_count->clear(); }

bool FindBar::flush() {
    // True only when a pending search was sent, which callers take as "do not step this time".
    if (!m_pause->isActive()) return false;
    m_pause->stop();
    emit searchChanged(text());
    return true;
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_edit) return QFrame::eventFilter(watched, event);
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool escape = key->key() == Qt::Key_Escape;
    // Keypad Enter carries KeypadModifier; masking it lets Shift plus keypad Enter count as
    // Shift+Return.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (!(enter && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) &&
        !(escape && mods == Qt::NoModifier))
        return false;
    // Accepting the override keeps window shortcuts on Enter or Escape from taking the key, so the
    // KeyPress still reaches this filter.
    if (event->type() == QEvent::ShortcutOverride) {
        // These keys belong to the bar while its line edit has the focus.
        event->accept();
        return true;
    }
    // Shift+Enter steps back and Enter forward, unless a pending search is flushed instead.
    if (escape)
        dismiss();
    else if (!flush())
        emit(mods == Qt::ShiftModifier ? previousRequested() : nextRequested());
    return true;
}

}  // namespace paper
