/*
 * Parses a date option, trying a plain day before a full timestamp.
 */
#include "tools/timeoption.h"

#include "tools/command.h"

namespace paper::paperdb {

QDateTime timeOption(const QString& text, const char* option) {
    const QString t = text.trimmed();
    // A bare day such as 2026-01-31 yields local midnight of that day.
    if (const QDate day = QDate::fromString(t, Qt::ISODate); day.isValid()) return day.startOfDay();
    if (const QDateTime when = QDateTime::fromString(t, Qt::ISODateWithMs); when.isValid())
        return when;
    // The message quotes the untrimmed text as given.
    throw UsageError(QStringLiteral("--%1: '%2' is no date (2026-01-31 or 2026-01-31T14:00)")
                         .arg(QLatin1String(option), text));
}

}  // namespace paper::paperdb
