#pragma once

#include <QColor>
#include <QMdiArea>
#include <QPixmap>

namespace paper {

// The painter of the frame's client background (rmMDIBackground1): colour teal,
// display style centred, one picture of 240×180.
class MdiBackground : public QObject {
    Q_OBJECT
public:
    explicit MdiBackground(QObject* parent = nullptr);

    QColor color() const { return m_color; }
    const QPixmap& picture() const { return m_picture; }

    // Where the picture goes in a client window of that size: left = width / 2 − picture
    // width / 2, top = height / 2 − picture height / 2, each half truncated to a whole pixel.
    QPoint pictureTopLeft(const QSize& clientSize) const;
    // Fills a bitmap of the client's size with the colour, copies the picture into it, and
    // copies the bitmap to the painter.
    void paint(QPainter& painter, const QSize& clientSize, const QRect& exposed) const;

private:
    QColor m_color{0, 128, 128};
    QPixmap m_picture;
};

// The main window's client area: child windows live in it, drawn over the background.
class MdiArea : public QMdiArea {
    Q_OBJECT
public:
    explicit MdiArea(QWidget* parent = nullptr);

    MdiBackground* background() const { return m_background; }

    // The child windows that the user sees (not hidden), in creation order.
    QList<QMdiSubWindow*> visibleSubWindows() const;
    // The tiling: one above another across the client area, or side by side.
    void tileHorizontally();
    void tileVertically();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void tile(Qt::Orientation orientation);

    MdiBackground* m_background;
};

}  // namespace paper
