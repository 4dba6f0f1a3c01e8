#pragma once

#include <QStringList>

// The shared register over a shaped link (needs root):
//
//   paperbench --network lan|wifi|vpn [--sizes 10000,100000] [--runs N] [--fresh N]
//
// makes a register of each size, copies it to a private PostgreSQL server in a network
// namespace of its own, and prints, over the link, the bare binary libpq read of the document
// table and the document window's figures, each with the bytes the desktop received. Returns
// the program's exit code, or -1 when the arguments ask for no network figures.
int benchNetworkMode(const QStringList& args);
