#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "app/recordcommands.h"

namespace paper {

class MdiArea;

// One command of the frame. It keeps no target: evaluate() finds it anew and sets
// the enabled state; a click (trigger()) evaluates first and runs once only when enabled.
// A command has no shortcut key; the "&" of its caption only underlines the letter on the bar.
class FrameCommand : public QAction {
    Q_OBJECT
public:
    FrameCommand(const QString& name, const QString& caption, int imageIndex, QObject* parent);

    int imageIndex() const { return m_imageIndex; }

    // Finds the target and applies the enabling rule; sets and returns the enabled state.
    bool evaluate();
    // What a click does: evaluate, then run once on the target found again, if enabled.
    // A failure of the operation goes to the application-wide failure handler.
    void execute();

protected:
    virtual bool computeEnabled() const = 0;
    virtual void perform() = 0;

private:
    int m_imageIndex;
};

// A record command: acts on the target cursor found from the keyboard focus.
class RecordCommandAction : public FrameCommand {
    Q_OBJECT
public:
    RecordCommandAction(paper::RecordCommand command, const QString& name, const QString& caption,
                        int imageIndex, QWidget* mainWindow, QObject* parent);

    paper::RecordCommand command() const { return m_command; }
    // The cursor it would act on now (null: none).
    paper::TableCursor* target() const;

protected:
    bool computeEnabled() const override;
    void perform() override;

private:
    paper::RecordCommand m_command;
    QPointer<QWidget> m_mainWindow;
};

// A window command: closes the active child window, tiles the child windows, or opens the
// active child window's find bar.
class WindowCommandAction : public FrameCommand {
    Q_OBJECT
public:
    enum class Kind { Close, TileHorizontal, TileVertical, Find };
    WindowCommandAction(Kind kind, const QString& name, const QString& caption, int imageIndex,
                        MdiArea* area, QObject* parent);

    Kind kind() const { return m_kind; }

protected:
    bool computeEnabled() const override;
    void perform() override;

private:
    Kind m_kind;
    QPointer<MdiArea> m_area;
};

class ActionToolBar;

// ActionManager1: holds the frame commands and refreshes the ones shown on a bar whenever the
// application has handled all pending input and becomes idle.
class ActionManager : public QObject {
    Q_OBJECT
public:
    ActionManager(QWidget* mainWindow, MdiArea* area, QObject* parent = nullptr);

    QList<FrameCommand*> commands() const { return m_commands; }
    FrameCommand* command(const QString& name) const;

    // Makes the bar show the commands, left to right, and refreshes them with the others.
    void addBar(ActionToolBar* bar, const QList<FrameCommand*>& commands);
    QList<ActionToolBar*> bars() const;

    // Re-evaluates every command shown on a bar.
    void refresh();
    // Refresh on idle (on by default).
    void setIdleRefresh(bool on);
    bool idleRefresh() const { return m_idle; }

private:
    FrameCommand* addRecord(paper::RecordCommand command, const QString& name,
                            const QString& caption, int imageIndex);
    FrameCommand* addWindow(WindowCommandAction::Kind kind, const QString& name,
                            const QString& caption, int imageIndex);

    QWidget* m_mainWindow;
    MdiArea* m_area;
    QList<FrameCommand*> m_commands;
    QList<QPointer<ActionToolBar>> m_bars;
    QMetaObject::Connection m_idleConnection;
    bool m_idle = false;
    bool m_refreshing = false;
};

// A button of a command bar: the command's picture, with or without its caption. The caption
// is drawn by the button with the letter after "&" underlined; it is never a mnemonic, so no
// key presses the button. A click does not take the keyboard focus.
class CommandButton : public QAbstractButton {
    Q_OBJECT
public:
    CommandButton(FrameCommand* command, bool showCaption, QWidget* parent = nullptr);

    FrameCommand* command() const { return m_command; }
    bool showsCaption() const { return m_showCaption; }
    // The caption as shown, without the "&".
    QString shownCaption() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void sync();

    QPointer<FrameCommand> m_command;
    bool m_showCaption;
    bool m_hover = false;
};

// A command bar (ActionToolBar1, ActionToolBar2): full width, 26 pixels high, buttons left to
// right after the margin, no space between them; it does not resize to its buttons.
class ActionToolBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int BarHeight = 26;

    explicit ActionToolBar(QWidget* parent = nullptr);

    int margin() const { return m_margin; }
    void setMargin(int margin);
    bool showCaptions() const { return m_showCaptions; }
    void setShowCaptions(bool on) { m_showCaptions = on; }
    // The highlight colour of a button under the pointer (light grey 208).
    QColor highlightColor() const { return m_highlight; }
    QColor selectedColor() const;

    CommandButton* addCommand(FrameCommand* command);
    QList<CommandButton*> buttons() const { return m_buttons; }
    // A button at the right end of the bar, apart from the others.
    CommandButton* addTrailingCommand(FrameCommand* command);
    QList<CommandButton*> trailingButtons() const { return m_trailing; }
    CommandButton* button(const QString& commandName) const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutButtons();

    int m_margin = 0;
    bool m_showCaptions = true;
    QColor m_highlight{208, 208, 208};
    QList<CommandButton*> m_buttons;
    QList<CommandButton*> m_trailing;
};

}  // namespace paper
