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

constexpr int kButtonWidth = 30;
constexpr int kButtonHeight = 41;
constexpr int kRepeatDelay = 400;
constexpr int kRepeatInterval = 100;
constexpr int kPictureSize = 16;

QString pictureName(NavigatorButton which) {
    switch (which) {
        case NavigatorButton::First:
            return QStringLiteral("first");
        case NavigatorButton::Prior:
            return QStringLiteral("prior");
        case NavigatorButton::Next:
            return QStringLiteral("next");
        case NavigatorButton::Last:
            return QStringLiteral("last");
        case NavigatorButton::Insert:
            return QStringLiteral("insert");
        case NavigatorButton::Delete:
            return QStringLiteral("delete");
        case NavigatorButton::Edit:
            return QStringLiteral("edit");
        case NavigatorButton::Post:
            return QStringLiteral("post");
        case NavigatorButton::Cancel:
            return QStringLiteral("cancel");
        case NavigatorButton::Refresh:
            return QStringLiteral("refresh");
    }
    return QString();
}

// The picture drawn at one and two times its size; the disabled look is made from it.
QIcon picture(NavigatorButton which) {
    QSvgRenderer renderer(
        QStringLiteral(":/paper/controls/navigator/%1.svg").arg(pictureName(which)));
    QIcon icon;
    if (!renderer.isValid()) return icon;
    for (int scale : {1, 2}) {
        QPixmap pixmap(kPictureSize * scale, kPictureSize * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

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
    for (size_t i = 0; i < kNavigatorButtons.size(); ++i) {
        const NavigatorButton which = kNavigatorButtons[i];
        auto* button = new QToolButton(this);
        button->setObjectName(buttonName(which));
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(kButtonWidth, kButtonHeight);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setIcon(picture(which));
        button->setIconSize(QSize(kPictureSize, kPictureSize));
        if (which == NavigatorButton::Prior || which == NavigatorButton::Next) {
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

QToolButton* DbNavigator::button(NavigatorButton which) const { return m_buttons[size_t(which)]; }

QString DbNavigator::buttonName(NavigatorButton which) {
    QString name = pictureName(which);
    name[0] = name[0].toUpper();
    return QStringLiteral("nb") + name;
}

QSize DbNavigator::sizeHint() const {
    return QSize(kButtonWidth * int(kNavigatorButtons.size()), kButtonHeight);
}

void DbNavigator::updateButtons() {
    const TableCursor* cursor = m_link->dataSet();
    for (size_t i = 0; i < kNavigatorButtons.size(); ++i)
        m_buttons[i]->setEnabled(navigatorButtonEnabled(kNavigatorButtons[i], cursor));
}

void DbNavigator::click(NavigatorButton which) {
    TableCursor* cursor = m_link->dataSet();
    if (!navigatorButtonEnabled(which, cursor)) return;
    switch (which) {
        case NavigatorButton::First:
            cursor->First();
            break;
        case NavigatorButton::Prior:
            cursor->Prior();
            break;
        case NavigatorButton::Next:
            cursor->Next();
            break;
        case NavigatorButton::Last:
            cursor->Last();
            break;
        case NavigatorButton::Insert:
            cursor->Insert();
            break;
        case NavigatorButton::Delete:
            if (!confirm(QStringLiteral("Delete record?"))) return;
            // The question may have let other things happen to the cursor.
            if (m_link->dataSet() == cursor && cursor->Active()) cursor->Delete();
            break;
        case NavigatorButton::Edit:
            cursor->Edit();
            break;
        case NavigatorButton::Post:
            cursor->Post();
            break;
        case NavigatorButton::Cancel:
            cursor->Cancel();
            break;
        case NavigatorButton::Refresh:
            cursor->Refresh();
            break;
    }
    updateButtons();
}

}  // namespace paper
