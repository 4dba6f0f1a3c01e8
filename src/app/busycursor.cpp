/*
 * Each opening signal pushes a wait cursor and each openingDone pops one, so the two must come in
 * pairs.
 */
#include "app/busycursor.h"

#include <QApplication>

#include "register/connection.h"

namespace paper {

void showBusyWhileConnecting(Connection& connection) {
    QObject::connect(&connection, &Connection::opening, &connection,
                     [] { QApplication::setOverrideCursor(Qt::WaitCursor); });
    QObject::connect(&connection, &Connection::openingDone, &connection,
                     [] { QApplication::restoreOverrideCursor(); });
}

}  // namespace paper
