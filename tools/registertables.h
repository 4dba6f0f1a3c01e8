#pragma once

#include <QHash>
#include <QString>

#include "storage/engine.h"

namespace paper::paperdb {

// Names of departments and categories by key, for commands that print documents.
struct RegisterNames {
    QHash<qint64, QString> departments;
    QHash<QPair<qint64, qint64>, QString> categories;  // (depid, catid)

    static RegisterNames read(Engine& engine);
};

// The text of a cell, empty for a null.
QString cellText(const RowStore& rows, int row, int column);

}  // namespace paper::paperdb
