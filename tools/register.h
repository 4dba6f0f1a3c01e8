#pragma once

#include <QString>
#include <memory>

#include "storage/engine.h"

namespace paper::paperdb {

// True when REGISTER names a database server by URL rather than a file.
bool isRegisterUrl(const QString& name);

// Opens the register named on the command line through the engine seam. Throws DbError or
// Failure when it cannot be opened.
std::unique_ptr<Engine> openRegister(const QString& name);

}  // namespace paper::paperdb
