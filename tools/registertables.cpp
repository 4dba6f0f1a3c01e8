/*
 * Reads the dep and cat tables through the engine into hashes from key to name, and cellText turns
 * null cells into empty strings.
 */
#include "tools/registertables.h"

namespace paper::paperdb {

QString cellText(const RowStore& rows, int row, int column) {
    const QVariant v = rows.value(row, column);
    // An invalid variant is how a null cell comes back here, so it becomes an empty string.
    return v.isValid() ? v.toString() : QString();
}

RegisterNames RegisterNames::read(Engine& engine) {
    RegisterNames names;
    const RowStore deps =
        engine.readAll(QStringLiteral("dep"), {QStringLiteral("depid"), QStringLiteral("depname")});
    for (int r = 0; r < deps.rowCount(); ++r)
        names.departments.insert(deps.integer(r, 0), cellText(deps, r, 1));
    const RowStore cats = engine.readAll(
        QStringLiteral("cat"),
        {QStringLiteral("depid"), QStringLiteral("catid"), QStringLiteral("catname")});
    // Category rows missing either key are skipped; a repeated (depid, catid) pair keeps the later
    // row's name, since QHash::insert replaces.
    for (int r = 0; r < cats.rowCount(); ++r)
        if (!cats.isNull(r, 0) && !cats.isNull(r, 1))
            names.categories.insert({cats.integer(r, 0), cats.integer(r, 1)}, cellText(cats, r, 2));
    return names;
}

}  // namespace paper::paperdb
