/*
 * Binds one QVariant to a SQLite statement parameter, choosing the storage class from the
 * variant's type and keeping the bytes of texts, blobs and dates in the caller's buffer.
 */
#include "storage/sqlite/sqlitebind.h"

#include <sqlite3.h>

#include "storage/dberror.h"

namespace paper {

int bindValue(sqlite3_stmt* stmt, int index, const QVariant& value, QByteArray& bytes,
              BoundBytes how, QByteArray (*dateText)(const QDateTime&)) {
    // An invalid variant and a null one both become SQL NULL here, so no case of the switch ever
    // sees them.
    if (!value.isValid() || value.isNull()) return sqlite3_bind_null(stmt, index);
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the bind. SQLITE_STATIC makes it read
    // them later, so the caller's buffer must outlive the step.
    const auto destructor = how == BoundBytes::Copied ? SQLITE_TRANSIENT : SQLITE_STATIC;
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
            // Every one of these types fits in a 64-bit integer; a Bool binds as 0 or 1.
            return sqlite3_bind_int64(stmt, index, value.toLongLong());
        case QMetaType::Double:
            return sqlite3_bind_double(stmt, index, value.toDouble());
        case QMetaType::QByteArray:
            bytes = value.toByteArray();
            return sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), destructor);
        case QMetaType::QDateTime:
            bytes = dateText(value.toDateTime());
            // The date text goes on to the text bind below, like any other string.
            break;
        default:
            bytes = value.toString().toUtf8();
            // Refused as on the server, where a NUL cannot be stored in a text.
            if (bytes.contains('\0'))
                throw DbError(QStringLiteral("A text holding a NUL character cannot be stored"),
                              QStringLiteral("文字含有 NUL 字元（代碼 0），無法存入。"));
            break;
    }
    return sqlite3_bind_text(stmt, index, bytes.constData(), int(bytes.size()), destructor);
}

}  // namespace paper
