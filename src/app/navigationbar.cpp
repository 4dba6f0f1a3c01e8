/*
 * Draws and drives a stacked page bar. NavigationBar owns the NavigationPage children and sizes
 * them in layoutPages: every closed page gets a header strip and the open page gets the rest. A
 * left press on a page header calls back into the bar's setOpenPage, which lays the pages out
 * again and emits openPageChanged. Each page may hold one NavigationButtonList, which paints its
 * cells itself. The list keeps a scroll offset (m_first) and hover and pressed indices, and
 * triggers a button's action only when the press and the release land on the same button.
 */
#include "app/navigationbar.h"

#include <qdrawutil.h>

#include <QAction>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace paper {

namespace {

// Shared by the page palette (the area below a header) and the list's own fill, so a page and its
// list show the same grey.
const QColor kListBackground(128, 128, 128);
const QColor kCaptionColor(Qt::white);
// Square size of the scroll arrows, which sit 2 pixels in from the list's right, top and bottom
// edges.
constexpr int kArrowSize = 16;

}  // namespace

// ---- NavigationBar --------------------------------------------------------------------------

NavigationBar::NavigationBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("rmOutlookControl1"));
    setFocusPolicy(Qt::NoFocus);
}

NavigationPage* NavigationBar::addPage(const QString& objectName, const QString& caption) {
    auto* page = new NavigationPage(caption, this);
    page->setObjectName(objectName);
    m_pages << page;
    // Only the first page added becomes open here, and without openPageChanged; later pages start
    // closed.
    if (!m_open) m_open = page;
    layoutPages();
    page->show();
    return page;
}

void NavigationBar::setOpenPage(NavigationPage* page) {
    // Ignores null, the page already open and a page this bar does not hold, so the signal fires
    // only on a real change.
    if (!page || page == m_open || !m_pages.contains(page)) return;
    m_open = page;
    layoutPages();
    emit openPageChanged(openPageIndex());
}

void NavigationBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPages();
}

void NavigationBar::layoutPages() {
    const int n = int(m_pages.size());
    // With a height of 200 and 3 pages the open page gets 200 − 18·2 = 164. When the bar is too
    // short the open page still keeps at least one header's height, and the lower pages run past
    // the bottom.
    const int openHeight = qMax(HeaderHeight, height() - HeaderHeight * (n - 1));
    int y = 0;
    for (NavigationPage* page : m_pages) {
        const bool open = page == m_open;
        const int h = open ? openHeight : HeaderHeight;
        page->setGeometry(0, y, width(), h);
        // The list's visibility follows the open page here; addButtonList only sets it from the
        // state at the time the list is made.
        if (page->m_list) page->m_list->setVisible(open);
        // Called directly because setGeometry sends no resize event when the page's size stays the
        // same.
        page->layoutList();
        page->update();
        y += h;
    }
}

// ---- NavigationPage -------------------------------------------------------------------------

NavigationPage::NavigationPage(const QString& caption, NavigationBar* bar)
    : QWidget(bar), m_bar(bar), m_caption(caption) {
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kListBackground);
    setPalette(pal);
}

bool NavigationPage::isOpen() const { return m_bar->openPage() == this; }

NavigationButtonList* NavigationPage::addButtonList(const QString& objectName, int fixedHeight) {
    // A second call replaces the list, deleting the old one with all its buttons.
    delete m_list;
    m_list = new NavigationButtonList(this);
    m_list->setObjectName(objectName);
    m_listHeight = fixedHeight;
    m_list->setVisible(isOpen());
    layoutList();
    return m_list;
}

void NavigationPage::layoutList() {
    if (!m_list) return;
    // A fixed height ignores this, so a fixed list taller than the page is cut off at the page's
    // bottom.
    const int available = qMax(0, height() - NavigationBar::HeaderHeight);
    const int h = m_listHeight > 0 ? m_listHeight : available;
    m_list->setGeometry(0, NavigationBar::HeaderHeight, width(), h);
}

void NavigationPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutList();
}

void NavigationPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect header = headerRect();
    // The header strip: a raised button-face panel with the caption centred.
    qDrawWinPanel(&p, header, palette(), false, &palette().brush(QPalette::Button));
    p.setPen(Qt::black);
    p.setFont(font());
    p.drawText(header.adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextSingleLine, m_caption);
}

void NavigationPage::mousePressEvent(QMouseEvent* event) {
    // Only a left press inside the header strip opens the page; every other press goes to the base
    // class.
    if (event->button() == Qt::LeftButton && headerRect().contains(event->position().toPoint())) {
        m_bar->setOpenPage(this);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// ---- NavigationButtonList -------------------------------------------------------------------

NavigationButtonList::NavigationButtonList(QWidget* parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    m_up->setObjectName(QStringLiteral("scrollUp"));
    m_down->setObjectName(QStringLiteral("scrollDown"));
    for (QToolButton* arrow : {m_up, m_down}) {
        arrow->setFocusPolicy(Qt::NoFocus);
        arrow->setFixedSize(kArrowSize, kArrowSize);
        arrow->setAutoRepeat(false);
        arrow->hide();
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    connect(m_up, &QToolButton::clicked, this, &NavigationButtonList::scrollUp);
    connect(m_down, &QToolButton::clicked, this, &NavigationButtonList::scrollDown);
}

void NavigationButtonList::addButton(const QString& caption, const QIcon& icon, QAction* action) {
    m_buttons << Button{caption, icon, action};
    updateArrows();
    update();
}

QRect NavigationButtonList::buttonRect(int index) const {
    // Buttons scrolled off the top give an empty rect; those below the bottom still get a rect,
    // lying past height().
    if (index < m_first || index >= count()) return {};
    return {0, (index - m_first) * CellHeight, width(), CellHeight};
}

QRect NavigationButtonList::iconRect(int index) const {
    const QRect cell = buttonRect(index);
    if (cell.isEmpty()) return {};
    // The frame is 40 pixels square, 4 pixels below the cell top. With width 127, center().x() is
    // 63, so left = 63 − 20 + 1 = 44.
    const int frame = IconSize + 8;
    return {cell.center().x() - frame / 2 + 1, cell.top() + 4, frame, frame};
}

int NavigationButtonList::buttonAt(const QPoint& pos) const {
    // A point on a visible arrow counts as no button, so clicking an arrow never presses the cell
    // beneath it.
    if (!rect().contains(pos)) return -1;
    for (QToolButton* arrow : {m_up, m_down})
        if (arrow->isVisible() && arrow->geometry().contains(pos)) return -1;
    // With m_first 1 and y 130: 1 + 130 / 62 = 3.
    const int index = m_first + pos.y() / CellHeight;
    return index < count() ? index : -1;
}

bool NavigationButtonList::canScrollUp() const { return m_first > 0; }

bool NavigationButtonList::canScrollDown() const {
    // True while the cells from m_first on need more height than the list has; for 5 buttons at
    // height 200: 5·62 = 310 > 200.
    return (count() - m_first) * CellHeight > height();
}

void NavigationButtonList::scrollUp() {
    if (!canScrollUp()) return;
    --m_first;
    updateArrows();
    update();
}

void NavigationButtonList::scrollDown() {
    if (!canScrollDown()) return;
    ++m_first;
    updateArrows();
    update();
}

QSize NavigationButtonList::sizeHint() const { return {127, CellHeight * qMax(1, count())}; }

void NavigationButtonList::updateArrows() {
    // Scrolled back when the list grew so that everything fits again.
    while (m_first > 0 && (count() - m_first + 1) * CellHeight <= height()) --m_first;
    m_up->move(width() - kArrowSize - 2, 2);
    m_down->move(width() - kArrowSize - 2, height() - kArrowSize - 2);
    m_up->setVisible(canScrollUp());
    m_down->setVisible(canScrollDown());
}

void NavigationButtonList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateArrows();
}

void NavigationButtonList::setHover(int index) {
    if (index == m_hover) return;
    m_hover = index;
    update();
}

void NavigationButtonList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kListBackground);
    p.setFont(font());
    const QFontMetrics metrics(font());
    for (int i = m_first; i < count(); ++i) {
        const QRect cell = buttonRect(i);
        // Cells are laid out from the top, so the first one starting below the bottom ends the
        // loop.
        if (cell.top() >= height()) break;
        const QRect frame = iconRect(i);
        // A sunken frame only while the pointer stays on the pressed button; the raised hover
        // frame only when no button is pressed.
        if (i == m_pressed && m_pressedInside)
            qDrawShadePanel(&p, frame, palette(), true, 1);
        else if (i == m_hover && m_pressed < 0)
            qDrawShadePanel(&p, frame, palette(), false, 1);
        const QRect iconArea(frame.center().x() - IconSize / 2 + 1,
                             frame.center().y() - IconSize / 2 + 1, IconSize, IconSize);
        // The pressed icon is moved one pixel right and down, together with the sunken frame.
        const QPoint shift = (i == m_pressed && m_pressedInside) ? QPoint(1, 1) : QPoint();
        m_buttons.at(i).icon.paint(&p, iconArea.translated(shift));
        // The caption, centred on one line below the icon.
        const QRect text(cell.left() + 2, frame.bottom() + 3, cell.width() - 4,
                         metrics.height() + 2);
        p.setPen(kCaptionColor);
        // Captions wider than the cell are cut with an ellipsis rather than wrapped.
        p.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                   metrics.elidedText(m_buttons.at(i).caption, Qt::ElideRight, text.width()));
    }
}

void NavigationButtonList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // A press on no button stores −1, so the release that follows triggers nothing.
    m_pressed = buttonAt(event->position().toPoint());
    m_pressedInside = m_pressed >= 0;
    update();
    event->accept();
}

void NavigationButtonList::mouseMoveEvent(QMouseEvent* event) {
    const int at = buttonAt(event->position().toPoint());
    // Only the pressed state's inside flag changes on a move, so the frame pops up when the
    // pointer leaves the pressed button and sinks again when it comes back.
    if (m_pressed >= 0) {
        const bool inside = at == m_pressed;
        if (inside != m_pressedInside) {
            m_pressedInside = inside;
            update();
        }
    }
    setHover(at);
}

void NavigationButtonList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // Copied before the reset so the action is triggered after the list is already back in its
    // released state.
    const int pressed = m_pressed;
    const int at = buttonAt(event->position().toPoint());
    m_pressed = -1;
    m_pressedInside = false;
    setHover(at);
    update();
    event->accept();
    if (pressed >= 0 && pressed == at) {
        // The QPointer is null if the action has been destroyed, and then the click does nothing.
        if (QAction* action = m_buttons.at(pressed).action) action->trigger();
    }
}

void NavigationButtonList::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHover(-1);
}

}  // namespace paper
