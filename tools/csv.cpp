/*
 * Appends one CSV field to a line, quoting it and doubling its quotes when needed. It appends no
 * separator itself.
 */
#include "tools/csv.h"

namespace paper::paperdb {

void appendCsvField(QByteArray& line, QByteArrayView utf8) {
    const bool quote = utf8.isEmpty() || utf8.contains(',') || utf8.contains('"') ||
                       utf8.contains('\r') || utf8.contains('\n');
    if (!quote) {
        line.append(utf8);
        return;
    }
    line.append('"');
    // Each quote is written twice: a"b becomes "a""b".
    for (char c : utf8) {
        if (c == '"') line.append('"');
        line.append(c);
    }
    line.append('"');
}

}  // namespace paper::paperdb
