#include "app/accessoffer.h"

#include <QApplication>
#include <QFileInfo>

#include "app/askconfirm.h"
#include "import/accessconversion.h"
#include "import/accessreader.h"
#include "register/connection.h"
#include "storage/dberror.h"

namespace paper {

QString accessOfferText(const QString& file, const QString& keptAs) {
    return QStringLiteral("%1 是 Access 資料庫。要轉換成本程式的格式嗎？原檔案會保留為 %2。")
        .arg(QFileInfo(file).fileName(), QFileInfo(keptAs).fileName());
}

void installAccessOffer(Connection& connection, AccessQuestion ask) {
    if (!ask) {
        ask = [](const QString& file, const QString& keptAs) {
            // A cursor opened while another box waits for its answer does not ask over it; the
            // next open asks.
            if (QApplication::activeModalWidget()) return false;
            return AskConfirm(accessOfferText(file, keptAs));
        };
    }
    connection.setFileCheck([ask = std::move(ask)](const QString& file) {
        if (!AccessReader::isAccessFile(file)) return;
        const QString kept = keptAccessName(file);
        if (!ask(file, kept)) return;
        const DbError::Doing converting(DbError::During::Conversion);
        convertAccessRegister(file, kept);
    });
}

}  // namespace paper
