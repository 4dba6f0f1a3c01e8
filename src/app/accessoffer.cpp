#include "app/accessoffer.h"

#include <QApplication>
#include <QFileInfo>

#include "app/askconfirm.h"
#include "data/connection.h"

namespace paper {

QString accessOfferText(const QString& file, const QString& keptAs) {
    return QStringLiteral("%1 是 Access 資料庫。要轉換成本程式的格式嗎？原檔案會保留為 %2。")
        .arg(QFileInfo(file).fileName(), QFileInfo(keptAs).fileName());
}

void installAccessOffer(Connection& connection) {
    connection.setAccessOffer([](const QString& file, const QString& keptAs) {
        // A cursor opened while another box waits for its answer does not ask over it; the
        // next open asks.
        if (QApplication::activeModalWidget()) return false;
        return AskConfirm(accessOfferText(file, keptAs));
    });
}

}  // namespace paper
