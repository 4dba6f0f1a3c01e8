/*
 * The frame's commands and the bars that show them. ActionManager makes record commands, which act
 * on the cursor found from the main window, and window commands, which act on the MDI area, and
 * keeps both in one list. addBar puts a CommandButton for each given command on an ActionToolBar.
 * Whenever the event dispatcher is about to wait, refresh calls evaluate on every command that has
 * a button on a bar that still exists; the enabled state this sets fires QAction::changed, and
 * each button then syncs to it. A click triggers the action, whose execute evaluates again and
 * calls perform only if the command is enabled.
 */
#include "app/commandbars.h"

#include <QAbstractEventDispatcher>
#include <QEnterEvent>
#include <QMdiSubWindow>
#include <QPainter>
#include <QStyle>

#include "app/application.h"
#include "app/childwindow.h"
#include "app/imagelist.h"
#include "app/mdiarea.h"

namespace paper {

using paper::RecordCommand;

// ---- FrameCommand ---------------------------------------------------------------------------

FrameCommand::FrameCommand(const QString& name, const QString& caption, int imageIndex,
                           QObject* parent)
    : QAction(caption, parent), m_imageIndex(imageIndex) {
    // The object name is the key that ActionManager::command and ActionToolBar::button search by,
    // and CommandButton builds its own name from it.
    setObjectName(name);
    // The find command is made with index -1 and sets its own icon afterwards in the ActionManager
    // constructor.
    setIcon(ImageList::list1().icon(imageIndex));
    // The bars are worked with the mouse: no shortcut, and the caption's letter is no key.
    setShortcutContext(Qt::WidgetShortcut);
    setAutoRepeat(false);
    setMenuRole(QAction::NoRole);
    // Every trigger goes through execute, so a click cannot run perform while the enabling rule
    // says no.
    connect(this, &QAction::triggered, this, &FrameCommand::execute);
}

bool FrameCommand::evaluate() {
    bool on = false;
    try {
        // An exception from the rule counts as disabled, so a failing rule greys the command
        // instead of escaping from the idle refresh.
        on = computeEnabled();
    } catch (...) {
        on = false;
    }
    setEnabled(on);
    return on;
}

void FrameCommand::execute() {
    // Evaluated again at click time because the target may have changed since the last idle
    // refresh, for example when the focus moved.
    if (!evaluate()) return;
    Application::guarded([this] { perform(); });
}

// ---- RecordCommandAction --------------------------------------------------------------------

RecordCommandAction::RecordCommandAction(RecordCommand command, const QString& name,
                                         const QString& caption, int imageIndex,
                                         QWidget* mainWindow, QObject* parent)
    : FrameCommand(name, caption, imageIndex, parent),
      m_command(command),
      m_mainWindow(mainWindow) {}

paper::TableCursor* RecordCommandAction::target() const {
    // Nothing is cached: each call looks the target up again from the main window.
    return paper::CommandTarget::find(m_mainWindow);
}

bool RecordCommandAction::computeEnabled() const {
    return paper::RecordCommandRules::enabled(m_command, target());
}

void RecordCommandAction::perform() {
    // A null target does nothing, because the cursor is looked up once more here after execute's
    // evaluate.
    if (paper::TableCursor* cursor = target()) paper::RecordCommandRules::run(m_command, *cursor);
}

// ---- WindowCommandAction --------------------------------------------------------------------

WindowCommandAction::WindowCommandAction(Kind kind, const QString& name, const QString& caption,
                                         int imageIndex, MdiArea* area, QObject* parent)
    : FrameCommand(name, caption, imageIndex, parent), m_kind(kind), m_area(area) {}

bool WindowCommandAction::computeEnabled() const {
    // The area is held by QPointer; once it is gone, every window command is disabled and perform
    // does nothing.
    if (!m_area) return false;
    if (m_kind == Kind::Close) return m_area->currentSubWindow() != nullptr;
    if (m_kind == Kind::Find) {
        // Find also needs the current sub-window to be a ChildWindow that reports a find bar; the
        // tile commands only need at least one sub-window.
        const auto* window = qobject_cast<const ChildWindow*>(m_area->currentSubWindow());
        return window && window->canFind();
    }
    return !m_area->subWindowList().isEmpty();
}

void WindowCommandAction::perform() {
    if (!m_area) return;
    switch (m_kind) {
        case Kind::Close:
            // Exactly as the window's own close box: its close handler runs.
            if (QMdiSubWindow* window = m_area->currentSubWindow()) window->close();
            break;
        case Kind::TileHorizontal:
            m_area->tileHorizontally();
            break;
        case Kind::TileVertical:
            m_area->tileVertically();
            break;
        case Kind::Find:
            // A current sub-window that is not a ChildWindow is skipped.
            if (auto* window = qobject_cast<ChildWindow*>(m_area->currentSubWindow()))
                window->showFind();
            break;
    }
}

// ---- ActionManager --------------------------------------------------------------------------

ActionManager::ActionManager(QWidget* mainWindow, MdiArea* area, QObject* parent)
    : QObject(parent), m_mainWindow(mainWindow), m_area(area) {
    setObjectName(QStringLiteral("ActionManager1"));
    // The order of these calls is the order of m_commands; the names are distinct, so
    // command(name) finds each one.
    addRecord(RecordCommand::Insert, QStringLiteral("DataSetInsert1"), QStringLiteral("新增(&Z)"),
              22);
    addRecord(RecordCommand::Delete, QStringLiteral("DataSetDelete1"), QStringLiteral("刪除(&Y)"),
              19);
    addRecord(RecordCommand::Edit, QStringLiteral("DataSetEdit1"), QStringLiteral("編輯(&X)"), 20);
    addRecord(RecordCommand::Post, QStringLiteral("DataSetPost1"), QStringLiteral("存檔(&W)"), 25);
    addRecord(RecordCommand::Cancel, QStringLiteral("DataSetCancel1"), QStringLiteral("復原(&V)"),
              18);
    addRecord(RecordCommand::Refresh, QStringLiteral("DataSetRefresh1"), QStringLiteral("更新(&U)"),
              27);
    addWindow(WindowCommandAction::Kind::Close, QStringLiteral("WindowClose1"),
              QStringLiteral("關閉(&T)"), 43);
    // The data-set commands' own captions; their bar shows the pictures only, and the captions
    // as tooltips.
    addRecord(RecordCommand::First, QStringLiteral("DataSetFirst1"), QStringLiteral("&First"), 21);
    addRecord(RecordCommand::Prior, QStringLiteral("DataSetPrior1"), QStringLiteral("&Prior"), 26);
    addRecord(RecordCommand::Next, QStringLiteral("DataSetNext1"), QStringLiteral("&Next"), 24);
    addRecord(RecordCommand::Last, QStringLiteral("DataSetLast1"), QStringLiteral("&Last"), 23);
    addWindow(WindowCommandAction::Kind::TileHorizontal, QStringLiteral("WindowTileHorizontal1"),
              QStringLiteral("水平排列"), 15);
    addWindow(WindowCommandAction::Kind::TileVertical, QStringLiteral("WindowTileVertical1"),
              QStringLiteral("垂直排列"), 16);
    // Opens the find bar of the active child window; a picture of its own and no caption.
    FrameCommand* find =
        addWindow(WindowCommandAction::Kind::Find, QStringLiteral("FindDocument1"), QString(), -1);
    // Replaces the icon that the FrameCommand constructor looked up with index -1.
    find->setIcon(paper::pictures::findIcon());
    find->setToolTip(QStringLiteral("尋找文件：編號、名稱、路徑、備註"));
    // The window commands start disabled; so do the others until the first refresh.
    for (FrameCommand* c : m_commands) c->setEnabled(false);
    // This connects the idle refresh because m_idle starts false; were it true, the early return
    // in setIdleRefresh would skip the connection.
    setIdleRefresh(true);
}

FrameCommand* ActionManager::addRecord(RecordCommand command, const QString& name,
                                       const QString& caption, int imageIndex) {
    // The manager is the QObject parent, so every command is destroyed with it.
    auto* c = new RecordCommandAction(command, name, caption, imageIndex, m_mainWindow, this);
    m_commands << c;
    return c;
}

FrameCommand* ActionManager::addWindow(WindowCommandAction::Kind kind, const QString& name,
                                       const QString& caption, int imageIndex) {
    auto* c = new WindowCommandAction(kind, name, caption, imageIndex, m_area, this);
    m_commands << c;
    return c;
}

FrameCommand* ActionManager::command(const QString& name) const {
    // Linear search by object name; the first match wins and null means no such command.
    for (FrameCommand* c : m_commands)
        if (c->objectName() == name) return c;
    return nullptr;
}

// The bar is not owned; it is kept by QPointer, so a destroyed bar drops out of bars() and
// refresh. A command on no bar is never evaluated and stays disabled.
void ActionManager::addBar(ActionToolBar* bar, const QList<FrameCommand*>& commands) {
    for (FrameCommand* c : commands) bar->addCommand(c);
    m_bars << bar;
}

QList<ActionToolBar*> ActionManager::bars() const {
    QList<ActionToolBar*> result;
    for (const auto& bar : m_bars)
        if (bar) result << bar.data();
    return result;
}

void ActionManager::refresh() {
    // Guards against re-entry: a refresh started while one is running, for example from a nested
    // event loop inside a rule, returns at once.
    if (m_refreshing) return;
    m_refreshing = true;
    // A command shown on two bars is evaluated once per button.
    for (ActionToolBar* bar : bars())
        for (CommandButton* button : bar->buttons() + bar->trailingButtons())
            if (FrameCommand* c = button->command()) c->evaluate();
    m_refreshing = false;
}

void ActionManager::setIdleRefresh(bool on) {
    if (on == m_idle) return;
    m_idle = on;
    // The old connection goes first, so refresh is never connected twice.
    if (m_idleConnection) disconnect(m_idleConnection);
    if (!on) return;
    // aboutToBlock: the application has handled everything pending and is about to wait.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
        m_idleConnection = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                                   &ActionManager::refresh);
}

// ---- CommandButton --------------------------------------------------------------------------

CommandButton::CommandButton(FrameCommand* command, bool showCaption, QWidget* parent)
    : QAbstractButton(parent), m_command(command), m_showCaption(showCaption) {
    // For example DataSetPost1 gives the button name DataSetPost1Button.
    setObjectName(command->objectName() + QStringLiteral("Button"));
    // A click on a bar leaves the keyboard focus where it is.
    setFocusPolicy(Qt::NoFocus);
    // Needed for the enter and leave events that set m_hover and repaint the button.
    setAttribute(Qt::WA_Hover);
    // No setText(): QAbstractButton would make the "&" letter a shortcut.
    setToolTip(command->toolTip().isEmpty() ? shownCaption() : command->toolTip());
    // changed fires when setEnabled or setVisible alter the action, so the button mirrors the
    // command's state.
    connect(command, &QAction::changed, this, &CommandButton::sync);
    // The command is the connection's context, so the connection ends with the command; m_command
    // is still checked because it is a QPointer.
    connect(this, &QAbstractButton::clicked, command, [this] {
        if (m_command) m_command->trigger();
    });
    // The first sync makes the button match the command's current enabled and visible state.
    sync();
}

QString CommandButton::shownCaption() const {
    if (!m_command) return {};
    QString text = m_command->text();
    // For example 存檔(&W) becomes 存檔(W); the tooltip uses this when the command has none of its
    // own.
    text.remove(QLatin1Char('&'));
    return text;
}

void CommandButton::sync() {
    if (!m_command) return;
    setEnabled(m_command->isEnabled());
    setVisible(m_command->isVisible());
    update();
}

QSize CommandButton::sizeHint() const {
    // BarHeight 26 gives a 24-pixel button; without a caption it is a 24 by 24 square.
    const int height = ActionToolBar::BarHeight - 2;
    if (!m_showCaption) return {height, height};
    const int text =
        fontMetrics().size(Qt::TextShowMnemonic, m_command ? m_command->text() : QString()).width();
    // A 4-pixel left margin, the 16-pixel picture, a 4-pixel gap, the text and 6 pixels at the
    // right; 40 pixels of text give 70. The text is measured with TextShowMnemonic, so the "&"
    // adds no width.
    return {4 + 16 + 4 + text + 6, height};
}

void CommandButton::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CommandButton::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CommandButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const auto* bar = qobject_cast<const ActionToolBar*>(parentWidget());
    // Falls back to the same grey as the bar's default when the parent is not an ActionToolBar.
    const QColor highlight = bar ? bar->highlightColor() : QColor(208, 208, 208);
    // Shrunk by one pixel so the 1-pixel frame of drawRect stays inside the widget.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    const bool enabled = isEnabled();
    // "XP Style": a flat button; under the pointer a light grey face with a thin frame, a
    // darker one while it is pressed.
    if (enabled && (isDown() || m_hover)) {
        // Pressed: a face darker by 18 percent and the plain shadow colour; hovered: the highlight
        // face and a shadow lightened to 160.
        QColor face = isDown() ? highlight.darker(118) : highlight;
        p.fillRect(r, face);
        p.setPen(palette().color(QPalette::Shadow).lighter(isDown() ? 100 : 160));
        p.drawRect(r);
    }
    const QIcon icon = m_command ? m_command->icon() : QIcon();
    // With a caption the picture sits at x 4, matching sizeHint's left margin; otherwise it is
    // centred, so a 24-wide button gives 4 as well.
    const int x = m_showCaption ? 4 : (width() - 16) / 2;
    const QRect iconRect(x, (height() - 16) / 2, 16, 16);
    // While pressed, picture and text move down and right by one pixel.
    const QPoint shift = (enabled && isDown()) ? QPoint(1, 1) : QPoint();
    // Greyed when disabled: a faded grey picture and grey text.
    if (!enabled) p.setOpacity(0.4);
    icon.paint(&p, iconRect.translated(shift), Qt::AlignCenter,
               enabled ? QIcon::Normal : QIcon::Disabled);
    // Opacity is restored so the caption is not faded too; disabled text is greyed by colour
    // instead.
    p.setOpacity(1.0);
    if (m_showCaption && m_command) {
        // iconRect.right() is 4 + 15 = 19, so the text starts at 24, the same offset that sizeHint
        // reserves.
        const QRect textRect =
            QRect(iconRect.right() + 5, 0, width() - iconRect.right() - 6, height())
                .translated(shift);
        p.setFont(font());
        QPalette pal = palette();
        if (!enabled) pal.setColor(QPalette::WindowText, QColor(160, 160, 160));
        // TextShowMnemonic draws the underline only; no shortcut exists.
        style()->drawItemText(&p, textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                              pal, true, m_command->text(), QPalette::WindowText);
    }
}

// ---- ActionToolBar --------------------------------------------------------------------------

ActionToolBar::ActionToolBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(BarHeight);
    // The width is ignored as a hint, so the bar takes the width it is given rather than the width
    // of its buttons.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
}

void ActionToolBar::setMargin(int margin) {
    m_margin = margin;
    // Relayouts at once, moving the buttons that are already on the bar.
    layoutButtons();
}

QColor ActionToolBar::selectedColor() const { return palette().color(QPalette::Button); }

CommandButton* ActionToolBar::addCommand(FrameCommand* command) {
    // The caption setting is read when the button is made; setShowCaptions later leaves existing
    // buttons unchanged.
    auto* button = new CommandButton(command, m_showCaptions, this);
    m_buttons << button;
    layoutButtons();
    button->show();
    return button;
}

CommandButton* ActionToolBar::addTrailingCommand(FrameCommand* command) {
    auto* button = new CommandButton(command, m_showCaptions, this);
    m_trailing << button;
    layoutButtons();
    button->show();
    return button;
}

CommandButton* ActionToolBar::button(const QString& commandName) const {
    // Leading buttons are searched before trailing ones; null when no button shows that command.
    for (CommandButton* b : m_buttons + m_trailing)
        if (b->command() && b->command()->objectName() == commandName) return b;
    return nullptr;
}

QSize ActionToolBar::sizeHint() const { return {m_margin + 100, BarHeight}; }

void ActionToolBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Each resize relayouts, so the trailing buttons follow the right edge.
    layoutButtons();
}

void ActionToolBar::layoutButtons() {
    // Leading buttons run from the margin rightwards. Each is centred vertically: height 26 and
    // button height 24 give y 1.
    int x = m_margin;
    for (CommandButton* b : m_buttons) {
        const QSize size = b->sizeHint();
        b->setGeometry(x, (height() - size.height()) / 2, size.width(), size.height());
        x += size.width();  // no space between buttons
    }
    int right = width();
    // Trailing buttons are placed from the right edge leftwards, walking the list backwards, so
    // the last one added ends up rightmost and their added order reads left to right.
    for (auto it = m_trailing.crbegin(); it != m_trailing.crend(); ++it) {
        const QSize size = (*it)->sizeHint();
        right -= size.width();
        (*it)->setGeometry(right, (height() - size.height()) / 2, size.width(), size.height());
    }
}

}  // namespace paper
