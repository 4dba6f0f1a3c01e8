#include "documents/nametooltip.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

namespace paper {

NameToolTip::NameToolTip(QAbstractItemView* view) : QObject(view), m_view(view) {
    view->viewport()->installEventFilter(this);
}

bool NameToolTip::cut(const QAbstractItemView* view, const QModelIndex& index) {
    if (!index.isValid()) return false;
    const QRect place = view->visualRect(index);
    const int needed = view->sizeHintForIndex(index).width();
    // Cut by the column (the caption is elided) or by the viewport's right edge.
    return needed > place.width() || place.left() + needed > view->viewport()->width();
}

bool NameToolTip::eventFilter(QObject* watched, QEvent* event) {
    // The type first: the view may be half destroyed when its viewport's last events come.
    if (event->type() != QEvent::ToolTip || watched != m_view->viewport())
        return QObject::eventFilter(watched, event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = m_view->indexAt(help->pos());
    QStringList lines;
    if (cut(m_view, index)) lines << index.data(Qt::DisplayRole).toString();
    if (index.isValid()) {
        const QString note = index.data(Qt::ToolTipRole).toString();
        if (!note.isEmpty()) lines << note;
    }
    if (!lines.isEmpty())
        QToolTip::showText(help->globalPos(), lines.join(QLatin1Char('\n')), m_view->viewport(),
                           m_view->visualRect(index));
    else
        QToolTip::hideText();
    return true;
}

}  // namespace paper
