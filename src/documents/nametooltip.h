#pragma once

#include <QModelIndex>
#include <QObject>

class QAbstractItemView;

namespace paper {

// Shows the whole caption of an item view's node as its tooltip when the view is too narrow
// to show it, and the node's own tooltip (why a document's file is missing) below it; a node
// that shows whole and has none has no tooltip.
class NameToolTip : public QObject {
    Q_OBJECT
public:
    explicit NameToolTip(QAbstractItemView* view);

    // Whether the node's caption is cut or hidden at the view's present width.
    static bool cut(const QAbstractItemView* view, const QModelIndex& index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* m_view;
};

}  // namespace paper
