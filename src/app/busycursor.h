#pragma once

namespace paper {

class Connection;

// Shows the busy mouse pointer while the connection opens (a database server may take up to
// its time limit to answer, or not answer at all).
void showBusyWhileConnecting(Connection& connection);

}  // namespace paper
