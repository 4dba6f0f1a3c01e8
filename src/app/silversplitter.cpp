/*
 * Makes splitters whose handles are painted one silver colour: createHandle returns an anonymous
 * handle subclass whose paint handler fills its whole rectangle with handleColor.
 */
#include "app/silversplitter.h"

#include <QPainter>
#include <QSplitterHandle>

namespace paper {

namespace {

class SilverHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), SilverSplitter::handleColor());
    }
};

}  // namespace

const QColor& SilverSplitter::handleColor() {
    // Built once, on the first call; the returned reference stays valid for the rest of the
    // program.
    static const QColor silver(0xC0, 0xC0, 0xC0);
    return silver;
}

SilverSplitter::SilverSplitter(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent) {}

QSplitterHandle* SilverSplitter::createHandle() { return new SilverHandle(orientation(), this); }

}  // namespace paper
