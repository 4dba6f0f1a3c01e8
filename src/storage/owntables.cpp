/*
 * Answers questions about the register's own tables and its users: who sits at the desktop, which
 * column keys a schema table, how the schema spells a table's name, and which own tables are
 * absent. The name lookups walk schema::tables() on each call. missingTables first refuses a
 * database that schema::check faults, then compares each own table's columns with the engine's
 * description; it only reads, so a throw leaves the register unchanged.
 */
#include "storage/owntables.h"

#include <pwd.h>
#include <unistd.h>

#include "storage/dberror.h"
#include "storage/engine.h"
#include "storage/schema.h"

namespace paper::owntables {

QString desktopUserName() {
    // The real user, also under sudo: the person who started the program.
    if (const char* sudo = getenv("SUDO_USER"); sudo && *sudo && getuid() == 0)
        return QString::fromLocal8Bit(sudo);
    // Without sudo, or when SUDO_USER is set but the process is not root, the account of the real
    // user id names the person; USER is the last resort when that account has no entry.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QString keyColumnOf(const QString& table) {
    // The table name must match exactly; the first AutoKey column is returned, or empty for an
    // unknown table or one without such a column.
    for (const schema::Table& t : schema::tables())
        if (t.name == table)
            for (const schema::Column& c : t.columns)
                if (c.kind == ColumnKind::AutoKey) return c.name;
    return {};
}

QString recordedName(const QString& table) {
    // Returns the schema's own spelling, so names that differ only in case are recorded alike.
    for (const schema::Table& t : schema::tables())
        if (t.name.compare(table, Qt::CaseInsensitive) == 0) return t.name;
    return {};
}

QStringList missingTables(Engine& engine, const QStringList& changeColumns) {
    if (const QStringList problems = schema::check(engine); !problems.isEmpty())
        throw DbError(QStringLiteral("Not a document register (%1); nothing was changed.")
                          .arg(problems.join(QLatin1String("; "))));
    // The columns each own table must have for the program to use it.
    const QVector<QPair<QString, QStringList>> shapes = {
        {kFeed, {QStringLiteral("register"), QStringLiteral("pruned_below")}},
        {kChange, QStringList{QStringLiteral("id"), QStringLiteral("tbl"), QStringLiteral("key"),
                              QStringLiteral("op")} +
                      changeColumns},
        {kHistory, kHistoryColumns},
    };
    QStringList missing;
    for (const auto& [name, columns] : shapes) {
        // An absent table is only listed; a present one must have every listed column, and extra
        // columns are allowed.
        if (!engine.hasTable(name)) {
            missing << name;
            continue;
        }
        QStringList have;
        for (const ColumnInfo& c : engine.describe(name)) have << c.name;
        for (const QString& c : columns)
            if (!have.contains(c))
                throw DbError(QStringLiteral("The table %1 is not one of the program's (it has no "
                                             "column %2); nothing was changed.")
                                  .arg(name, c));
    }
    return missing;
}

}  // namespace paper::owntables
