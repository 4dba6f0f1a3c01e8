#pragma once

#include <QIcon>
#include <QObject>

namespace paper {

// ImageList1 of the document window: four 16×16 pictures of our own,
//   0 yellow closed folder, 1 green-blue letter X, 2 blue letter W, 3 blank page.
class TreeImages : public QObject {
    Q_OBJECT
public:
    static constexpr int Folder = 0;
    static constexpr int LetterX = 1;
    static constexpr int LetterW = 2;
    static constexpr int BlankPage = 3;
    static constexpr int Count = 4;
    static constexpr int Size = 16;

    explicit TreeImages(QObject* parent = nullptr);

    static QString path(int index);
    static bool has(int index) { return index >= 0 && index < Count; }
    // The picture drawn while the node is not selected and the one drawn while it is; the
    // style's tint of selected icons is not applied. Empty for an index outside the list.
    static QIcon icon(int image, int selectedImage);
    static QIcon icon(int image) { return icon(image, image); }
};

}  // namespace paper
