#pragma once

#include <QString>

#include "app/application.h"

class QFrame;
class QObject;
class QWidget;

namespace paper {

class DataSource;
class TableCursor;
namespace schema {
struct Table;
}

// The pieces that every window builds itself from, so that a window's construction reads like
// its component table.

// Gives a component its name (its objectName) and hands it back for its other settings.
template <typename T>
T* named(T* object, const char* name) {
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// A handler bound to a component's signal: a failure ends the handler and goes to the
// application's failure handler here, instead of unwinding through Qt's event delivery.
template <typename Fn>
auto guardedHandler(Fn handler) {
    return [handler] { Application::guarded(handler); };
}

// A borderless panel whose children are laid out without margins, top to bottom or left to
// right.
QFrame* makePanel(const QString& name, QWidget* parent, bool horizontal = false);

// A cursor over one of the register's tables, every column declared as the table declares it,
// on the data module's connection (none while there is no data module: it fails to open).
TableCursor* makeCursor(const QString& name, const schema::Table& table, QObject* owner);

// The data source of a cursor, named and owned as the windows declare it.
DataSource* makeDataSource(const QString& name, TableCursor* cursor, QObject* owner);

}  // namespace paper
