#pragma once

#include <QString>

namespace paper {

class Connection;

// The question that offers to convert an Access register, with the file's name and the name
// its original is kept under.
QString accessOfferText(const QString& file, const QString& keptAs);

// Lets the connection ask the user, through the confirmation box, whether an Access register
// found in the register's place is converted.
void installAccessOffer(Connection& connection);

}  // namespace paper
