/*
 * Helpers that build a window's pieces. Each one names the new object and passes the given parent
 * or owner to its constructor. makeCursor gives the cursor its connection and declared table, and
 * makeDataSource binds a source to a cursor made this way.
 */
#include "app/windowkit.h"

#include <QBoxLayout>
#include <QFrame>

#include "cursor/datasource.h"
#include "cursor/tablecursor.h"
#include "register/datamodule.h"

namespace paper {

QFrame* makePanel(const QString& name, QWidget* parent, bool horizontal) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::NoFrame);
    // The cast gives both branches of the conditional one common type.
    QBoxLayout* layout =
        horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(panel)) : new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return panel;
}

TableCursor* makeCursor(const QString& name, const schema::Table& table, QObject* owner) {
    auto* cursor = new TableCursor(owner);
    cursor->setObjectName(name);
    // A null dm1 leaves the cursor without a connection instead of failing here.
    cursor->setConnection(dm1 ? dm1->con1() : nullptr);
    cursor->declareTable(table);
    return cursor;
}

DataSource* makeDataSource(const QString& name, TableCursor* cursor, QObject* owner) {
    auto* source = new DataSource(owner);
    source->setObjectName(name);
    source->setDataSet(cursor);
    return source;
}

}  // namespace paper
