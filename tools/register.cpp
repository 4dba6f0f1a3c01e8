#include "tools/register.h"

#include "data/sqliteengine.h"
#include "tools/command.h"

namespace paper::paperdb {

bool isRegisterUrl(const QString& name) { return name.contains(QLatin1String("://")); }

std::unique_ptr<Engine> openRegister(const QString& name) {
    if (isRegisterUrl(name))
        throw Failure(QStringLiteral("'%1': this build reads register files only").arg(name));
    auto engine = std::make_unique<SqliteEngine>();
    engine->open(name);
    return engine;
}

}  // namespace paper::paperdb
