#pragma once

#include <QString>
#include <exception>

namespace paper {

// The text of the error box for a failure that reached the failure handler: what the user was
// doing, in the user's language, then what went wrong (the program's own words, or the
// database's text where it says more).
QString failureText(const std::exception& failure);
QString unknownFailureText();

}  // namespace paper
