#include "storage/owntables.h"

#include <pwd.h>
#include <unistd.h>

#include "storage/schema.h"

namespace paper::owntables {

QString desktopUserName() {
    // The real user, also under sudo: the person who started the program.
    if (const char* sudo = getenv("SUDO_USER"); sudo && *sudo && getuid() == 0)
        return QString::fromLocal8Bit(sudo);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QString keyColumnOf(const QString& table) {
    for (const schema::Table& t : schema::tables())
        if (t.name == table)
            for (const schema::Column& c : t.columns)
                if (c.kind == ColumnKind::AutoKey) return c.name;
    return {};
}

}  // namespace paper::owntables
