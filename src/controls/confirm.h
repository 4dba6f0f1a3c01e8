#pragma once

#include <QString>
#include <functional>

namespace paper {

// The controls ask their questions ("Delete record?") through the application's confirmation
// box, which the frame installs here; without one the answer is "Cancel".
using ConfirmFunction = std::function<bool(const QString& text)>;
void setConfirmFunction(ConfirmFunction fn);
bool confirm(const QString& text);

}  // namespace paper
