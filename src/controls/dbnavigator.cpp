/*
 * Builds a row of tool buttons, one per entry of kRecordCommands, whose SVG pictures and object
 * names come from the same per-command name. Each click goes through runGuarded into click, which
 * checks RecordCommandRules::enabled again before running the command on the cursor. A private
 * DataLink refreshes the enabled state of every button on each cursor notification it receives,
 * and setDataSource and click refresh it too.
 */
#include "controls/dbnavigator.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QToolButton>

#include "controls/confirm.h"
#include "controls/failure.h"
#include "cursor/datasource.h"
#include "cursor/tablecursor.h"

// Resources of a static library are brought in by name, outside any namespace.
static void initControlResources() { Q_INIT_RESOURCE(controls); }

namespace paper {

namespace {

// Button size in pixels, auto-repeat timings in milliseconds for Prior and Next, and the edge of
// the square picture in logical pixels.
constexpr int kButtonWidth = 30;
constexpr int kButtonHeight = 41;
constexpr int kRepeatDelay = 400;
constexpr int kRepeatInterval = 100;
constexpr int kPictureSize = 16;

QString pictureName(RecordCommand which) {
    switch (which) {
        case RecordCommand::First:
            return QStringLiteral("first");
        case RecordCommand::Prior:
            return QStringLiteral("prior");
        case RecordCommand::Next:
            return QStringLiteral("next");
        case RecordCommand::Last:
            return QStringLiteral("last");
        case RecordCommand::Insert:
            return QStringLiteral("insert");
        case RecordCommand::Delete:
            return QStringLiteral("delete");
        case RecordCommand::Edit:
            return QStringLiteral("edit");
        case RecordCommand::Post:
            return QStringLiteral("post");
        case RecordCommand::Cancel:
            return QStringLiteral("cancel");
        case RecordCommand::Refresh:
            return QStringLiteral("refresh");
    }
    // Reached only for a value outside the listed commands, giving an empty name.
    return QString();
}

// The picture drawn at one and two times its size; the disabled look is made from it.
QIcon picture(RecordCommand which) {
    QSvgRenderer renderer(
        QStringLiteral(":/paper/controls/navigator/%1.svg").arg(pictureName(which)));
    QIcon icon;
    // A missing or unreadable picture leaves the button with an empty icon rather than failing.
    if (!renderer.isValid()) return icon;
    for (int scale : {1, 2}) {
        QPixmap pixmap(kPictureSize * scale, kPictureSize * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        // Setting the ratio after drawing marks the 32-pixel copy as the double-density version of
        // the same 16-pixel icon, so high-density screens can pick it.
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

// Refreshes the buttons when the cursor is activated, reopened or scrolled, and when its state or
// record changes; it overrides no other notifications.
class DbNavigator::Link final : public DataLink {
public:
    explicit Link(DbNavigator* navigator) : m_navigator(navigator) {}
    void activeChanged() override { m_navigator->updateButtons(); }
    void dataSetChanged() override { m_navigator->updateButtons(); }
    void dataSetScrolled(int) override { m_navigator->updateButtons(); }
    void stateChanged() override { m_navigator->updateButtons(); }
    void recordChanged(Field*) override { m_navigator->updateButtons(); }

private:
    DbNavigator* m_navigator;
};

DbNavigator::DbNavigator(QWidget* parent) : QWidget(parent), m_link(std::make_unique<Link>(this)) {
    initControlResources();
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The button for kRecordCommands[i] is stored at m_buttons[i], while button() indexes
    // m_buttons by the command's enum value, so the two rely on that list following the enum's
    // order.
    for (size_t i = 0; i < kRecordCommands.size(); ++i) {
        const RecordCommand which = kRecordCommands[i];
        auto* button = new QToolButton(this);
        button->setObjectName(buttonName(which));
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(kButtonWidth, kButtonHeight);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setIcon(picture(which));
        button->setIconSize(QSize(kPictureSize, kPictureSize));
        if (which == RecordCommand::Prior || which == RecordCommand::Next) {
            // Held down, they keep moving.
            button->setAutoRepeat(true);
            button->setAutoRepeatDelay(kRepeatDelay);
            button->setAutoRepeatInterval(kRepeatInterval);
        }
        connect(button, &QToolButton::clicked, this,
                [this, which] { runGuarded([this, which] { click(which); }); });
        row->addWidget(button);
        m_buttons[i] = button;
    }
    updateButtons();
}

DbNavigator::~DbNavigator() = default;

DataSource* DbNavigator::dataSource() const { return m_link->dataSource(); }

void DbNavigator::setDataSource(DataSource* source) {
    m_link->setDataSource(source);
    updateButtons();
}

QToolButton* DbNavigator::button(RecordCommand which) const { return m_buttons[size_t(which)]; }

QString DbNavigator::buttonName(RecordCommand which) {
    QString name = pictureName(which);
    // Capitalises the first letter: e.g. next becomes nbNext.
    name[0] = name[0].toUpper();
    return QStringLiteral("nb") + name;
}

QSize DbNavigator::sizeHint() const {
    // One button width per command; e.g. ten commands give 300 by 41 pixels.
    return QSize(kButtonWidth * int(kRecordCommands.size()), kButtonHeight);
}

void DbNavigator::updateButtons() {
    const TableCursor* cursor = m_link->dataSet();
    for (size_t i = 0; i < kRecordCommands.size(); ++i)
        m_buttons[i]->setEnabled(RecordCommandRules::enabled(kRecordCommands[i], cursor));
}

void DbNavigator::click(RecordCommand which) {
    TableCursor* cursor = m_link->dataSet();
    // Checked again at the moment of the click, so a button whose enabled state is out of date
    // does nothing.
    if (!RecordCommandRules::enabled(which, cursor)) return;
    if (which == RecordCommand::Delete) {
        // Declining the question leaves the cursor untouched.
        if (!confirm(QStringLiteral("Delete record?"))) return;
        // The question may have let other things happen to the cursor.
        if (m_link->dataSet() != cursor || !cursor->Active()) {
            updateButtons();
            return;
        }
    }
    // updateButtons follows the command directly, in addition to any refresh the link triggers.
    RecordCommandRules::run(which, *cursor);
    updateButtons();
}

}  // namespace paper
