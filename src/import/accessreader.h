#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

#include "storage/engine.h"

namespace paper {

// One column of an Access table. `kind` is the nearest column kind of the register (Unknown
// for kinds the register has no use for: yes/no, currency, floating point, replication ids).
struct AccessColumn {
    QString name;
    ColumnKind kind = ColumnKind::Unknown;
    int width = 0;     // characters, for Text
    QString typeName;  // the Access name of the column's type
};

// Reads an Access (Jet 3 or Jet 4) file through libmdb, to copy it somewhere else. It never
// writes to the file.
//
// Values come as QVariants: NULL an invalid QVariant, text a QString (an empty text stays apart
// from NULL), whole numbers qint64, dates a QDateTime (wall-clock time of no zone, carried in
// UTC so that no daylight-saving gap moves it), OLE and binary values a QByteArray of the
// stored bytes, yes/no a bool, floating point a double, currency and decimals their text.
class AccessReader {
public:
    // Jet 3 files hold text in a code page of the machine that wrote them; the header's code
    // page is often wrong, so the caller names it.
    static constexpr const char* kDefaultJet3Charset = "BIG5";

    // Opens the file; throws DbError when it is missing, not an Access file or damaged.
    explicit AccessReader(const QString& path, const QString& jet3Charset = QString());
    ~AccessReader();
    AccessReader(const AccessReader&) = delete;
    AccessReader& operator=(const AccessReader&) = delete;

    // True when the file starts with the header of an Access database.
    static bool isAccessFile(const QString& path);

    // An Access date (days since 1899-12-30, the fraction the time of day) as a date-time.
    static QDateTime dateFromDays(double days);

    // 3 or 4.
    int jetVersion() const;
    QString path() const { return m_path; }

    // The user tables, in the order of the file's catalogue.
    QStringList tableNames() const;
    bool hasTable(const QString& table) const;
    // Throws DbError when the table does not exist.
    QVector<AccessColumn> columns(const QString& table) const;
    // The number of rows that the table's definition records.
    qint64 rowCount(const QString& table) const;
    // The last AutoNumber the table handed out (deleted rows included); 0 when it has none.
    qint64 lastAutoNumber(const QString& table) const;

    // Reads a table's rows in the file's order, the given columns (all when empty) in the given
    // order. Letter case of names is ignored.
    class Rows {
    public:
        ~Rows();
        Rows(const Rows&) = delete;
        Rows& operator=(const Rows&) = delete;
        // Fills `row` with the next row's values; false after the last row.
        bool next(Row& row);

    private:
        friend class AccessReader;
        struct State;
        explicit Rows(std::unique_ptr<State> state);
        std::unique_ptr<State> m_state;
    };
    std::unique_ptr<Rows> read(const QString& table, const QStringList& columns = {}) const;

private:
    struct Handle;
    QString m_path;
    std::unique_ptr<Handle> m_handle;
};

}  // namespace paper
