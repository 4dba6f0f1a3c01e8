#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace paper::paperdb {

// One field of an RFC 4180 record: quoted when it holds a comma, a quote, CR or LF, with its
// quotes doubled. An empty text is written quoted ("") so that it differs from a null, which
// is an empty unquoted field (nothing appended).
void appendCsvField(QByteArray& line, QByteArrayView utf8);

}  // namespace paper::paperdb
