/*
 * Gives the commands a single place to recognise a PostgreSQL URL and to open any register.
 */
#include "tools/register.h"

#include "register/registercopy.h"
#include "storage/postgres/pgurl.h"

namespace paper::paperdb {

bool isRegisterUrl(const QString& name) { return pgurl::isUrl(name); }

std::unique_ptr<Engine> openRegister(const QString& name) { return registercopy::open(name); }

}  // namespace paper::paperdb
