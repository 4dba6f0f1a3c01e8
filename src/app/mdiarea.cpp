#include "app/mdiarea.h"

#include <QMdiSubWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QSvgRenderer>

#include "app/imagelist.h"

namespace paper {

MdiBackground::MdiBackground(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("rmMDIBackground1"));
    QSvgRenderer renderer(paper::pictures::backgroundPath());
    QImage image(240, 180, QImage::Format_RGB32);
    image.fill(m_color);
    QPainter p(&image);
    renderer.render(&p, QRectF(0, 0, 240, 180));
    p.end();
    m_picture = QPixmap::fromImage(image);
}

QPoint MdiBackground::pictureTopLeft(const QSize& clientSize) const {
    // Each half truncated on its own: with odd sizes the picture sits a pixel further up or
    // left than (size − picture) / 2 would put it.
    return {clientSize.width() / 2 - m_picture.width() / 2,
            clientSize.height() / 2 - m_picture.height() / 2};
}

void MdiBackground::paint(QPainter& painter, const QSize& clientSize, const QRect& exposed) const {
    painter.fillRect(exposed, m_color);
    const QPoint at = pictureTopLeft(clientSize);
    const QRect target(at, m_picture.size());
    const QRect part = target.intersected(exposed);
    if (!part.isEmpty()) painter.drawPixmap(part, m_picture, part.translated(-at));
}

MdiArea::MdiArea(QWidget* parent) : QMdiArea(parent), m_background(new MdiBackground(this)) {
    setBackground(m_background->color());
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setActivationOrder(QMdiArea::ActivationHistoryOrder);
    // Each child window takes the state that its own opening gives it: one that comes in front
    // of a maximized window is not maximized for that.
    setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
}

void MdiArea::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    m_background->paint(painter, viewport()->size(), event->rect());
}

void MdiArea::resizeEvent(QResizeEvent* event) {
    QMdiArea::resizeEvent(event);
    // The picture moves with the centre: paint the whole client again.
    viewport()->update();
}

QList<QMdiSubWindow*> MdiArea::visibleSubWindows() const {
    QList<QMdiSubWindow*> result;
    for (QMdiSubWindow* window : subWindowList(QMdiArea::CreationOrder))
        if (!window->isHidden()) result << window;
    return result;
}

void MdiArea::tileHorizontally() { tile(Qt::Vertical); }

void MdiArea::tileVertically() { tile(Qt::Horizontal); }

void MdiArea::tile(Qt::Orientation orientation) {
    // Minimized windows keep their place at the bottom; the others share the client area,
    // the active one first.
    QList<QMdiSubWindow*> windows;
    const QList<QMdiSubWindow*> stacked = subWindowList(QMdiArea::StackingOrder);
    for (auto it = stacked.crbegin(); it != stacked.crend(); ++it)
        if (!(*it)->isHidden() && !(*it)->isMinimized()) windows << *it;
    if (windows.isEmpty()) return;
    QMdiSubWindow* active = activeSubWindow();

    const QRect area = viewport()->rect();
    const int n = int(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* window = windows.at(i);
        if (window->isMaximized()) window->showNormal();
        QRect r;
        if (orientation == Qt::Vertical) {
            const int top = area.height() * i / n;
            const int bottom = area.height() * (i + 1) / n;
            r = QRect(0, top, area.width(), bottom - top);
        } else {
            const int left = area.width() * i / n;
            const int right = area.width() * (i + 1) / n;
            r = QRect(left, 0, right - left, area.height());
        }
        window->setGeometry(r);
    }
    if (active) setActiveSubWindow(active);
}

}  // namespace paper
