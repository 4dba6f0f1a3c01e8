#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace paper {

// What one import did: rows read and written per table, and what looked wrong but was copied
// as it stands.
struct ImportReport {
    struct Table {
        QString name;
        qint64 read = 0;
        qint64 written = 0;
    };
    QVector<Table> tables;
    QStringList findings;
};

// Copies the four tables of an Access register into a new register file, keeping every key.
// The new file is written beside the target under a temporary name and renamed into place only
// when everything was copied and checked; on any failure nothing is left at the target.
class AccessImport {
public:
    AccessImport(QString source, QString target);

    // The code page of Jet 3 text (Big5 when not set).
    void setCharset(const QString& charset) { m_charset = charset; }
    // Called while a table is copied, now and then and after its last row.
    void setProgress(
        std::function<void(const QString& table, qint64 done, qint64 total)> progress) {
        m_progress = std::move(progress);
    }
    // Asked now and then; true stops the import (as a failure, nothing left behind).
    void setCancelled(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }

    // Throws DbError with a one-line message.
    ImportReport run();

private:
    QString m_source;
    QString m_target;
    QString m_charset;
    std::function<void(const QString&, qint64, qint64)> m_progress;
    std::function<bool()> m_cancelled;
};

}  // namespace paper
