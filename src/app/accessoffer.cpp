#include "app/accessoffer.h"

#include <QApplication>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>

#include "app/application.h"
#include "app/askconfirm.h"
#include "app/childwindow.h"
#include "app/dialogframe.h"
#include "import/accessconversion.h"
#include "import/accessreader.h"
#include "register/connection.h"
#include "storage/dberror.h"

namespace paper {

namespace {

int g_progressDelayMs = 400;

// Converts with a dialog of the rows copied, shown once the conversion has taken a moment.
void convertShowingProgress(const QString& file, const QString& kept) {
    QProgressDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("conversionProgress"));
    dialog.setWindowFlags(kDialogFrame);
    dialog.setWindowTitle(Application::title());
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setCancelButton(nullptr);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(g_progressDelayMs);
    dialog.setLabelText(QStringLiteral("正在轉換 Access 資料庫……"));
    dialog.setValue(0);
    convertAccessRegister(file, kept, [&](const QString& table, qint64 done, qint64 total) {
        dialog.setLabelText(QStringLiteral("正在轉換 Access 資料庫：資料表 %1，已複製 %2 / %3 筆。")
                                .arg(table)
                                .arg(done)
                                .arg(total));
        dialog.setMaximum(int(std::max<qint64>(total, 1)));
        // A modal dialog lets the window paint here; the user's input waits.
        dialog.setValue(int(std::min(done, total)));
    });
}

}  // namespace

void setConversionProgressDelay(int ms) { g_progressDelayMs = ms; }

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
        if (!ask(file, kept))
            throw DbError(QStringLiteral("'%1' is an Access register that was not converted.")
                              .arg(QFileInfo(file).fileName()),
                          QStringLiteral("「%1」是 Access 資料庫，沒有轉換成本程式的格式。"
                                         "按「更新」或開啟下一個視窗時會再問一次。")
                              .arg(QFileInfo(file).fileName()));
        {
            const DbError::Doing converting(DbError::During::Conversion);
            convertShowingProgress(file, kept);
        }
        // The windows that could not open before it was converted read it now.
        QTimer::singleShot(0, qApp, [] { ChildWindow::openFailedAgain(); });
    });
}

}  // namespace paper
