#pragma once

#include <QIcon>
#include <QString>

// A numbered list of pictures, as ImageList1 and ImageList2: index → icon. The
// pictures are our own SVG files in src/resources (":/imagelist1/<index>.svg"); an index
// without a picture gives an empty icon.
class ImageList {
public:
    ImageList(QString folder, int count);

    int count() const { return m_count; }
    bool has(int index) const;
    QString path(int index) const;
    QIcon icon(int index) const;

    // ImageList1: 46 pictures of 16×16 (menus and command bars).
    static const ImageList& list1();
    // ImageList2: 6 pictures of 16×16 (navigation bar and the main window's actions).
    static const ImageList& list2();

private:
    QString m_folder;
    int m_count;
};

namespace paper::pictures {

// The application icon MAINICON: a magnifying glass over a grey folder.
QIcon appIcon();
// The magnifier of the frame's find command.
QIcon findIcon();
// The 240×180 picture of the frame's client area.
QString backgroundPath();

}  // namespace paper::pictures
