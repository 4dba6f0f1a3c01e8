#pragma once

#include <QDateTime>
#include <QString>

namespace paper::paperdb {

// A DATE option: 2026-01-31 (the start of that day), 2026-01-31T14:00[:05] in local time, or
// with Z or an offset. Throws UsageError naming the option when the text is none of these.
QDateTime timeOption(const QString& text, const char* option);

}  // namespace paper::paperdb
