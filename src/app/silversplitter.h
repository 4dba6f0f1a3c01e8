#pragma once

#include <QSplitter>

namespace paper {

// A splitter whose handles are painted silver: the main window's and the document window's.
class SilverSplitter : public QSplitter {
    Q_OBJECT
public:
    static const QColor& handleColor();

    explicit SilverSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    QSplitterHandle* createHandle() override;
};

}  // namespace paper
