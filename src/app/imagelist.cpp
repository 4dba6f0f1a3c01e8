/*
 * Maps picture indexes to SVG files in the Qt resources. A path is built from the folder and the
 * index, for example index 4 of list2 gives ":/imagelist2/4.svg". An icon is made only for an
 * index below the count whose file exists; otherwise an empty QIcon comes back. Both shared lists
 * are function-local statics, built on first use.
 */
#include "app/imagelist.h"

#include <QFile>

ImageList::ImageList(QString folder, int count) : m_folder(std::move(folder)), m_count(count) {}

QString ImageList::path(int index) const {
    return QStringLiteral(":/%1/%2.svg").arg(m_folder).arg(index);
}

bool ImageList::has(int index) const {
    return index >= 0 && index < m_count && QFile::exists(path(index));
}

QIcon ImageList::icon(int index) const {
    if (!has(index)) return {};
    return QIcon(path(index));
}

const ImageList& ImageList::list1() {
    static const ImageList list(QStringLiteral("imagelist1"), 46);
    return list;
}

const ImageList& ImageList::list2() {
    static const ImageList list(QStringLiteral("imagelist2"), 6);
    return list;
}

namespace paper::pictures {

QIcon appIcon() { return QIcon(QStringLiteral(":/icons/app.svg")); }
QIcon findIcon() { return QIcon(QStringLiteral(":/icons/find.svg")); }

QString backgroundPath() { return QStringLiteral(":/pictures/background.svg"); }

}  // namespace paper::pictures
