/*
 * Builds the tree-node icons from four images stored as resources, each loaded by its index
 * through path. Icons are cached as normal/selected pairs.
 */
#include "documents/treeimages.h"

#include <QPixmap>
#include <array>

namespace paper {

TreeImages::TreeImages(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("ImageList1"));
}

QString TreeImages::path(int index) {
    return QStringLiteral(":/documents/images/%1.svg").arg(index);
}

QIcon TreeImages::icon(int image, int selectedImage) {
    if (!has(image) || !has(selectedImage)) return {};
    // Every node asks for its icon whenever it is painted: build each pair once.
    static std::array<QIcon, Count * Count> cache;
    // image * Count + selectedImage gives each of the 16 pairs its own slot; image 2 with selected
    // image 3 lands in slot 11.
    QIcon& icon = cache[size_t(image * Count + selectedImage)];
    if (icon.isNull()) {
        const QIcon normal(path(image));
        const QIcon selected(path(selectedImage));
        // Pixmaps at 16 and 32 pixels give the icon a picture for both sizes; without the second,
        // requests at double scale would have only the 16-pixel one.
        for (int scale : {1, 2}) {
            const QSize size(Size * scale, Size * scale);
            icon.addPixmap(normal.pixmap(size), QIcon::Normal);
            icon.addPixmap(selected.pixmap(size), QIcon::Selected);
        }
    }
    return icon;
}

}  // namespace paper
