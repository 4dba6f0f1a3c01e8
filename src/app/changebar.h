#pragma once

#include <QFrame>
#include <functional>

class QLabel;
class QPushButton;

namespace paper {

class ChangeWatch;
class Connection;
class TableCursor;

// The bar at the top of a window whose tables changed elsewhere after it read them: what
// changed and a button 更新 that reads them again. Hidden until there is something to say; it
// never reads by itself, so an edit in progress is never disturbed.
class ChangeBar : public QFrame {
    Q_OBJECT
public:
    // refresh reads the window's tables again; the watch counts from just before it.
    ChangeBar(ChangeWatch* watch, std::function<void()> refresh, QWidget* parent = nullptr);

    QString text() const;
    // The window could not read its tables: the bar says why, and 更新 runs retry.
    void showFailure(const QString& text, std::function<void()> retry);
    // The window has read its tables after all.
    void clearFailure();
    QPushButton* button() const { return m_button; }
    ChangeWatch* watch() const { return m_watch; }

private:
    void update();
    void refresh();

    ChangeWatch* m_watch;
    std::function<void()> m_refresh;
    std::function<void()> m_retry;
    QLabel* m_label;
    QPushButton* m_button;
};

// Puts a change bar at the top of a window's client area (a box layout), watching the tables
// on the connection; the window's open resets the watch before it reads them. Nothing when
// there is no connection.
void addChangeBar(QWidget* client, QObject* window, Connection* connection,
                  const QStringList& tables, std::function<void()> refresh);

// What 更新 does to a cursor: posts an edit in progress (cancels an untouched one), reads the
// table again whole, new rows included, and goes back to the row it was on.
void readAgain(TableCursor* cursor, const QString& keyField);

// Posts an edit in progress of the cursor, cancels an untouched one.
void settleEdit(TableCursor* cursor);

}  // namespace paper
