#pragma once

#include <QFrame>
#include <QPointer>

class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

namespace paper {

// The find bar of the document window: a line edit for the words, the count of the matches,
// previous and next buttons and a close button. It only tells what the user asks for; the
// finding is done by whoever listens. Hidden until opened.
class FindBar : public QFrame {
    Q_OBJECT
public:
    // How long typing pauses before the words are searched.
    static constexpr int PauseMs = 150;

    explicit FindBar(QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    QString text() const;

    // Shows the bar and puts the focus in its line edit, its text selected; remembers where
    // the focus was, to give it back when the bar closes.
    void open();
    // Hides the bar and gives the focus back to where it was when the bar was opened.
    void dismiss();

    // The count shown: current is the 1-based number of the match on which the user stands, 0
    // when he stands on none.
    void showCount(int current, int total);
    void clearCount();
    static QString countText(int current, int total);

    // Sends a search that is still waiting for typing to pause now; false when none waits.
    bool flush();

signals:
    // The words changed and typing paused.
    void searchChanged(const QString& text);
    void nextRequested();
    void previousRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_edit;
    QLabel* m_count;
    QToolButton* m_previous;
    QToolButton* m_next;
    QToolButton* m_close;
    QTimer* m_pause;
    QPointer<QWidget> m_focusBefore;
};

}  // namespace paper
