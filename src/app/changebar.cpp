/*
 * Is a pale bar that says what a ChangeWatch has counted and offers 更新. It works in one of two
 * modes. In the normal mode it follows the watch's changed signal. In the failure mode, entered
 * when m_retry is set, its text stays until the button runs the retry. settleEdit and readAgain do
 * the cursor's part of a refresh.
 */
#include "app/changebar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/windowkit.h"
#include "cursor/field.h"
#include "cursor/tablecursor.h"
#include "register/changewatch.h"

namespace paper {

ChangeBar::ChangeBar(ChangeWatch* watch, std::function<void()> refresh, QWidget* parent)
    : QFrame(parent),
      m_watch(watch),
      m_refresh(std::move(refresh)),
      m_label(new QLabel(this)),
      m_button(new QPushButton(QStringLiteral("更新"), this)) {
    setObjectName(QStringLiteral("changeBar"));
    m_label->setObjectName(QStringLiteral("changeText"));
    m_button->setObjectName(QStringLiteral("changeRefresh"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette look = palette();
    look.setColor(QPalette::Window, QColor(0xff, 0xf4, 0xc2));
    setPalette(look);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 4, 2);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_button);
    hide();
    connect(watch, &ChangeWatch::changed, this, &ChangeBar::update);
    connect(m_button, &QPushButton::clicked, this, guardedHandler([this] { this->refresh(); }));
}

QString ChangeBar::text() const { return m_label->text(); }

void ChangeBar::showFailure(const QString& text, std::function<void()> retry) {
    m_retry = std::move(retry);
    m_label->setText(text);
    show();
}

// This does nothing unless a failure is shown. Otherwise the bar goes back to the watch's summary
// and shows itself only while something is pending.
void ChangeBar::clearFailure() {
    if (!m_retry) return;
    m_retry = {};
    update();
}

void ChangeBar::update() {
    if (m_retry) return;  // the failure stays until 更新
    m_label->setText(m_watch->summary());
    setVisible(m_watch->pending());
}

void ChangeBar::refresh() {
    if (m_retry) {
        hide();
        // m_retry is cleared before the retry runs, so a retry that fails again can set a new one
        // through showFailure.
        std::exchange(m_retry, {})();
        return;
    }
    // Counted from before the read: a change made while reading is told again, never lost.
    const QString told = m_watch->summary();
    hide();
    try {
        // The watch is reset before the read, so a change made during the read is counted.
        m_watch->reset();
        m_refresh();
    } catch (...) {
        // The window still shows what it read before: the bar stays, to try again.
        m_watch->keepPending(told);
        // The failure is rethrown so that the caller still sees it.
        throw;
    }
}

void addChangeBar(QWidget* client, QObject* window, Connection* connection,
                  const QStringList& tables, std::function<void()> refresh) {
    if (!connection) return;
    auto* watch = new ChangeWatch(connection, tables, window);
    auto* bar = new ChangeBar(watch, std::move(refresh), client);
    // The bar is inserted first only when the client's layout is a box layout. Otherwise it is
    // parented to the client but sits in no layout.
    if (auto* box = qobject_cast<QBoxLayout*>(client->layout())) box->insertWidget(0, bar);
}

void settleEdit(TableCursor* cursor) {
    // Nothing happens to an inactive cursor or to one that is browsing.
    if (!cursor->Active() || cursor->State() == DataSetState::Browse) return;
    if (cursor->Modified())
        cursor->Post();
    else
        cursor->Cancel();
}

void readAgain(TableCursor* cursor, const QString& keyField) {
    if (!cursor->Active()) return;
    settleEdit(cursor);
    // The current row's key is kept. For an empty table the key stays invalid, so no Locate
    // follows the reopen.
    const QVariant key = cursor->IsEmpty() ? QVariant() : cursor->FieldByName(keyField)->Value();
    cursor->Close();
    cursor->Open();
    if (key.isValid()) cursor->Locate(keyField, key);
}

}  // namespace paper
