#pragma once

#include <QSplitter>

namespace paper {

// A splitter whose handles are painted silver, as the document window's splitters are.
class SilverSplitter : public QSplitter {
    Q_OBJECT
public:
    static const QColor& handleColor();

    explicit SilverSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    QSplitterHandle* createHandle() override;
};

}  // namespace paper
