/*
 * Turns a caught exception into the text of the error box. A DbError gives paragraphs: a sentence
 * for the operation it failed during, a note when the connection was lost, then its shown text or,
 * when that is empty, its message. Any other exception gives a generic sentence and its what()
 * text.
 */
#include "app/failuretext.h"

#include <QStringList>

#include "storage/dberror.h"

namespace paper {

namespace {

QString doing(DbError::During during) {
    switch (during) {
        case DbError::During::Open:
            return QStringLiteral("無法開啟資料庫。");
        case DbError::During::Post:
            return QStringLiteral("無法存檔。");
        case DbError::During::Delete:
            return QStringLiteral("無法刪除。");
        case DbError::During::Refresh:
            return QStringLiteral("無法重新讀取資料。");
        case DbError::During::Conversion:
            return QStringLiteral("無法轉換 Access 資料庫。");
        case DbError::During::Unknown:
            break;
    }
    return {};
}

}  // namespace

QString failureText(const std::exception& failure) {
    const auto* db = dynamic_cast<const DbError*>(&failure);
    if (!db) return QStringLiteral("發生錯誤。\n\n") + QString::fromUtf8(failure.what());
    QStringList parts;
    parts << doing(db->during());
    if (db->connectionLost())
        parts << QStringLiteral("與資料庫伺服器的連線中斷了；下一個操作會重新連線。");
    // An Unknown operation with the connection intact adds nothing above, so the generic sentence
    // takes the first place.
    if (parts.join(QString()).isEmpty()) parts << QStringLiteral("發生錯誤。");
    parts << (db->shown().isEmpty() ? db->message() : db->shown());
    // Drops empty parts, such as the empty sentence of an Unknown operation or an empty message,
    // so the join leaves no blank paragraphs.
    parts.removeAll(QString());
    return parts.join(QStringLiteral("\n\n"));
}

QString unknownFailureText() { return QStringLiteral("發生不明的錯誤。"); }

}  // namespace paper
