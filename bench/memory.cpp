/*
 * Reads this process's resident memory figures, in kB, from the named fields of /proc/self/status.
 */
#include "memory.h"

#include <QFile>

namespace paper::bench {

namespace {

// Returns the first number after "name:" on its line, e.g. "VmHWM:   5120 kB" gives 5120; 0 when
// the file cannot be read or the field is absent.
qint64 statusField(const char* name) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    return 0;
}

}  // namespace

qint64 peakResidentKb() { return statusField("VmHWM"); }

qint64 residentKb() { return statusField("VmRSS"); }

}  // namespace paper::bench
