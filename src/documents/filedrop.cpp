/*
 * Makes a widget and all widgets inside it drop targets for a single local file, as an event
 * filter on each of them. Drag enter and drag move are accepted only when the data carries exactly
 * one local file and the accepts callback, if there is one, agrees; the drop itself then hands the
 * file's path to the dropped handler.
 */
#include "documents/filedrop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "app/application.h"

namespace paper {

FileDrop::FileDrop(std::function<bool()> accepts, std::function<void(const QString&)> dropped,
                   QObject* parent)
    : QObject(parent), m_accepts(std::move(accepts)), m_dropped(std::move(dropped)) {}

void FileDrop::watch(QWidget* area) {
    QList<QWidget*> widgets{area};
    // Only the children that exist at this call are watched; widgets added to the area later get
    // no filter.
    widgets << area->findChildren<QWidget*>();
    for (QWidget* widget : std::as_const(widgets)) {
        widget->installEventFilter(this);
        widget->setAcceptDrops(true);
    }
}

QString FileDrop::fileOf(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile()) return {};
    return urls.first().toLocalFile();
}

bool FileDrop::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // Returning false passes text, several files or non-local URLs on to the widget
            // unchanged.
            if (fileOf(drag->mimeData()).isEmpty()) return false;
            if (m_accepts && !m_accepts()) {
                // Ignoring and consuming the drag shows it cannot be dropped here, without the
                // widget below taking it.
                drag->ignore();
                return true;
            }
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString path = fileOf(drop->mimeData());
            if (path.isEmpty()) return false;
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            Application::guarded([&] { m_dropped(path); });
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
    }
}

}  // namespace paper
