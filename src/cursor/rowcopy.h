#pragma once

#include <QByteArray>
#include <QString>

#include "cursor/roworder.h"
#include "storage/rowstore.h"

namespace paper::rowcopy {

// A copy of the rows a cursor read from a register over the network, kept on this desktop
// between starts of the program with the change feed's mark they are valid at: the next start
// reads only what changed since. One file per register, table and columns, named by a hash of
// them (no part of a connection's text shows in the name), readable by the desktop's user
// only, replaced whole or not at all, and checked by a checksum when read.

// The folder for the copies in the user's cache folder.
QString defaultFolder();

// The file for a copy of rows identified by the text (the register, the table, the columns).
QString fileFor(const QString& folder, const QString& identity);

// What a copy holds: the rows of the store in the order given, valid at the feed's mark.
struct Copy {
    QString table;  // for the message when it cannot be written
    QString file;
    QString identity;
    RowStore store;
    RowOrder::Rows rows;
    QByteArray mark;
};

// Writes the copy. False with the reason when the file could not be written (what was there
// before stays).
bool save(const Copy& copy, QString* error = nullptr);
// Writes it on a thread of its own, after the copies handed over before; a failure is told on
// standard error. Any file there is a whole copy, older or newer: each is replaced at once.
void saveLater(Copy copy);
// Waits until every copy handed over is written (before the program ends).
void waitForWrites();

// Reads a copy into the store (cleared first, columns as many as the copy's) and its mark.
// False when there is none, it cannot be read, it is of another identity or it is damaged:
// the store then holds nothing to be used.
bool load(const QString& file, const QString& identity, int columns, RowStore& store,
          QByteArray& mark);

// Removes a copy that is not to be used again.
void drop(const QString& file);

}  // namespace paper::rowcopy
