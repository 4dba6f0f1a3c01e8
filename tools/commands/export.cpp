/*
 * Writes each table of a register as a CSV file in a folder. run opens the register, makes the
 * folder and calls writeTable once per table in schema::tables(). writeTable reads every row in
 * one call, builds the lines with appendCell and writes them through a QSaveFile in chunks.
 * appendCell picks each cell's text from its stored type and the column's kind, using isoDateTime
 * for date-time columns.
 */
#include <QDateTime>
#include <QDir>
#include <QSaveFile>

#include "storage/schema.h"
#include "tools/command.h"
#include "tools/csv.h"
#include "tools/progress.h"
#include "tools/register.h"

namespace paper::paperdb {

namespace {

// A stored date-time as ISO 8601 (a date alone stays a date); text that is no date is kept.
QByteArray isoDateTime(QByteArrayView stored) {
    // Trimming applies only to the parsing; text that matches no format is returned untrimmed as
    // stored.
    const QString text = QString::fromUtf8(stored).trimmed();
    // Example: "2024-03-01 09:30:00.250" matches the third format and becomes
    // "2024-03-01T09:30:00.250". Without the .250 part it matches the fourth and becomes
    // "2024-03-01T09:30:00", because milliseconds are written only when nonzero.
    for (const char* format :
         {"yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz",
          "yyyy-MM-dd HH:mm:ss", "yyyy/MM/dd HH:mm:ss", "yyyy-MM-ddTHH:mm"}) {
        const QDateTime t = QDateTime::fromString(text, QLatin1String(format));
        if (t.isValid())
            return t.toString(t.time().msec() ? Qt::ISODateWithMs : Qt::ISODate).toUtf8();
    }
    // Dates alone come after the date-time formats; "2024/03/01" becomes "2024-03-01" with no time
    // added.
    for (const char* format : {"yyyy-MM-dd", "yyyy/MM/dd"}) {
        const QDate d = QDate::fromString(text, QLatin1String(format));
        if (d.isValid()) return d.toString(Qt::ISODate).toUtf8();
    }
    return stored.toByteArray();
}

// A null cell appends nothing, so it becomes an empty field. Numbers are written unquoted. Text
// and blobs go through appendCsvField, which handles quoting.
void appendCell(QByteArray& line, const RowStore& rows, int row, int column, ColumnKind kind) {
    const RowStore::Cell& cell = rows.cell(row, column);
    switch (cell.type) {
        case RowStore::Cell::Null:
            return;
        case RowStore::Cell::Integer:
            line.append(QByteArray::number(cell.integer));
            return;
        case RowStore::Cell::Real:
            // FloatingPointShortest gives the fewest digits that read back to the same double, so
            // 0.1 prints as "0.1".
            line.append(QString::number(cell.real, 'g', QLocale::FloatingPointShortest).toUtf8());
            return;
        case RowStore::Cell::Text:
        case RowStore::Cell::Blob:
            break;
    }
    const QByteArrayView bytes = rows.bytes(cell);
    // A blob cell is base64 even in a column not marked Binary, so raw bytes never go into the
    // file.
    if (kind == ColumnKind::Binary || cell.type == RowStore::Cell::Blob)
        appendCsvField(line, bytes.toByteArray().toBase64());
    else if (kind == ColumnKind::DateTime)
        appendCsvField(line, isoDateTime(bytes));
    else
        appendCsvField(line, bytes);
}

void writeTable(Engine& engine, const QString& table, const QDir& folder, Invocation& inv) {
    // describe fixes the column order; reading with the same names makes row column c match
    // columns.at(c).
    const QVector<ColumnInfo> columns = engine.describe(table);
    QStringList names;
    for (const ColumnInfo& c : columns) names << c.name;
    const RowStore rows = engine.readAll(table, names);

    const QString path = folder.filePath(table + QStringLiteral(".csv"));
    QSaveFile file(path);  // a temporary name until commit() renames it
    if (!file.open(QIODevice::WriteOnly))
        throw Failure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    QByteArray line;
    for (int c = 0; c < names.size(); ++c) {
        if (c) line.append(',');
        appendCsvField(line, names.at(c).toUtf8());
    }
    line.append("\r\n");
    Progress progress(inv.err, inv.terminal, table, rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r) {
        for (int c = 0; c < columns.size(); ++c) {
            if (c) line.append(',');
            appendCell(line, rows, r, c, columns.at(c).kind);
        }
        line.append("\r\n");
        // The buffer is written once it passes 65536 bytes, which bounds memory for large tables;
        // the rest goes out after the loop.
        if (line.size() > (1 << 16)) {
            file.write(line);
            line.clear();
        }
        progress.setDone(r + 1);
    }
    file.write(line);
    // Only commit gives the file its name; a failure before it leaves any older TABLE.csv in
    // place.
    if (!file.commit())
        throw Failure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    inv.out << path << ": " << rows.rowCount() << " rows\n";
}

int run(Invocation& inv) {
    const auto engine = openRegister(inv.arguments.at(0));
    const QDir folder(inv.arguments.at(1));
    // mkpath also makes missing parent folders, and it succeeds when the folder already exists.
    if (!QDir().mkpath(folder.path()))
        throw Failure(QStringLiteral("cannot make the folder %1").arg(folder.path()));
    // Tables are written one after another; a Failure stops the loop, and tables already committed
    // stay written.
    for (const schema::Table& t : schema::tables()) writeTable(*engine, t.name, folder, inv);
    return 0;
}

}  // namespace

Command exportCommand() {
    return {QStringLiteral("export"),
            {QStringLiteral("REGISTER"), QStringLiteral("FOLDER")},
            {},
            QStringLiteral("write every table as a CSV file"),
            QStringLiteral(
                "Writes TABLE.csv into FOLDER for each table (made if missing): UTF-8, a header\n"
                "row with the column names, CRLF line ends, fields quoted as RFC 4180 says.\n"
                "A null is an empty field and an empty text a quoted empty field (\"\"); dates\n"
                "are ISO 8601 (2024-03-01T09:30:00), pictures and other binary values base64.\n"
                "Each file is written under a temporary name and renamed when complete, so an\n"
                "older export of the same table is replaced whole or not at all."),
            &run};
}

}  // namespace paper::paperdb
