#pragma once

#include <QString>
#include <functional>

namespace paper {

class Connection;

// The question that offers to convert an Access register, with the file's name and the name
// its original is kept under.
QString accessOfferText(const QString& file, const QString& keptAs);

// Asked with an Access file found in the register's place and the name its original would be
// kept under; true converts it and the open goes on.
using AccessQuestion = std::function<bool(const QString& file, const QString& keptAs)>;

// Makes the connection look at its file before it opens it: an Access register is converted
// when the question (by default the confirmation box) says so.
// Cancel refuses the open with a text that says so; the next open asks again.
void installAccessOffer(Connection& connection, AccessQuestion ask = {});

// How long a conversion runs before its progress dialog shows (tests: 0).
void setConversionProgressDelay(int ms);

}  // namespace paper
