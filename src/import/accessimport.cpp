/*
 * Copies an Access register into a new SQLite register file. run first checks every schema table
 * and column against the Access file. It then creates the schema in a temporary file beside the
 * target and drops its indexes. It copies dep, cat, filetype and file in that order, one
 * transaction per table, and sets each table's sqlite_sequence. Next it rebuilds the indexes,
 * counts the rows back and runs quick_check; only then does it add the register's own tables, sync
 * the file and rename it to the target. Target owns the single connection and Statement finalizes
 * each prepared statement; Findings collects link and width problems, which go into the report
 * without stopping the copy.
 */
#include "import/accessimport.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <cstdio>

#include "import/accessreader.h"
#include "storage/dberror.h"
#include "storage/sqlite/sqlitebind.h"
#include "storage/sqlite/sqliteengine.h"
#include "storage/sqlite/sqliteschema.h"

namespace paper {

namespace {

// How often, in rows, progress is told and cancelling is looked at.
constexpr qint64 kStep = 512;

// A register file being written: one connection, statements finalized on every way out.
class Target {
public:
    explicit Target(const QString& path) {
        const QByteArray name = QFile::encodeName(path);
        // No SQLITE_OPEN_CREATE: the file must exist already, as schema::createDatabase made it.
        // When a handle came back, fail() reports SQLite's own message.
        if (sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail();
        // Nobody else sees the file until it is complete and renamed: no journal is needed, and
        // the file is synced once before the rename.
        exec("PRAGMA journal_mode=OFF");
        exec("PRAGMA synchronous=OFF");
        // In exclusive mode the file's lock is kept from first access until the connection closes.
        exec("PRAGMA locking_mode=EXCLUSIVE");
        // The whole register stays in memory while it is written and checked.
        exec("PRAGMA cache_size=-262144");
    }
    ~Target() { close(); }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    // Can be called more than once; m_db is null after the first call, so the destructor closes
    // nothing twice.
    void close() {
        if (m_db) sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    // Takes the message of the connection's last error, or a fixed text when there is no
    // connection.
    [[noreturn]] void fail() const {
        throw DbError(m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                           : QStringLiteral("The new register cannot be opened."));
    }
    void exec(const char* sql) {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail();
    }
    // The statement comes back unfinalized; callers hold it in a Statement so it is finalized on
    // every path, throws included.
    sqlite3_stmt* prepare(const QString& sql) {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr) !=
            SQLITE_OK)
            fail();
        return stmt;
    }
    sqlite3* db() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

struct Statement {
    sqlite3_stmt* s;
    // Finalizing a null statement does nothing in SQLite, so a Statement holding null is harmless.
    ~Statement() { sqlite3_finalize(s); }
};

// Where the new file is written until it is complete: beside the target, a name of its own.
QString temporaryPathBeside(const QString& target) {
    const QFileInfo info(target);
    for (;;) {
        // A hidden name of "." plus the target's file name, ".import-" and eight hex digits;
        // target "reg.db" with the number 0x1a2b gives ".reg.db.import-00001a2b". Being in the
        // target's folder keeps the final rename within one directory.
        const QString candidate = info.absoluteDir().filePath(
            QStringLiteral(".%1.import-%2")
                .arg(info.fileName())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        // Loops on a fresh random number until no file has that name.
        if (!QFileInfo::exists(candidate)) return candidate;
    }
}

void removeFileAndJournal(const QString& path) {
    QFile::remove(path);
    // Also removes any "-journal" file left beside it.
    QFile::remove(path + QStringLiteral("-journal"));
}

void syncFile(const QString& path) {
    // Opened read-only only to fsync; the data was written with synchronous=OFF, so this is the
    // one flush to disk.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) {
        if (fd >= 0) ::close(fd);
        throw DbError(QStringLiteral("The new register cannot be written to disk."));
    }
    ::close(fd);
}

// Counts code points, not UTF-16 units: a surrogate pair counts once, so one letter plus one emoji
// has size 3 but gives 2.
qsizetype characters(const QString& text) {
    qsizetype n = 0;
    for (const QChar c : text)
        if (!c.isLowSurrogate()) ++n;
    return n;
}

bool sameKind(ColumnKind expected, ColumnKind found) {
    // A key kept as a plain number copies just as well.
    if (expected == ColumnKind::AutoKey)
        return found == ColumnKind::AutoKey || found == ColumnKind::Integer;
    // Every other kind must match exactly.
    return expected == found;
}

// Names a schema kind in Access's terms for the mismatch message in run.
QString kindName(ColumnKind kind) {
    switch (kind) {
        case ColumnKind::AutoKey:
            return QStringLiteral("AutoNumber");
        case ColumnKind::Integer:
            return QStringLiteral("Number");
        case ColumnKind::Text:
            return QStringLiteral("Text");
        case ColumnKind::Memo:
            return QStringLiteral("Memo");
        case ColumnKind::DateTime:
            return QStringLiteral("Date/Time");
        case ColumnKind::Binary:
            return QStringLiteral("OLE Object");
        case ColumnKind::Unknown:
            break;
    }
    return QStringLiteral("unknown");
}

// The register keeps dates as ISO text of the wall-clock time (Access dates are years 100 to
// 9999). Written by hand: Qt's formatter costs more than the rest of a row.
QByteArray isoText(const QDateTime& when) {
    int year = 0, month = 0, day = 0;
    when.date().getDate(&year, &month, &day);
    const QTime time = when.time();
    char text[] = "0000-00-00T00:00:00.000";
    // put writes the last `digits` digits of value from right to left, zero-padded, into the
    // template.
    const auto put = [&](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10) text[at + i] = char('0' + value % 10);
    };
    put(0, year, 4);
    put(5, month, 2);
    put(8, day, 2);
    put(11, time.hour(), 2);
    put(14, time.minute(), 2);
    put(17, time.second(), 2);
    // Milliseconds are appended only when non-zero, giving 19 or 23 bytes. The date and time
    // fields are taken as they are, without a zone shift.
    if (!time.msec()) return QByteArray(text, 19);
    put(20, time.msec(), 3);
    return QByteArray(text, 23);
}

// Binds without a copy: `keep` holds the bytes until the statement has run.
void bindValue(Target& target, sqlite3_stmt* stmt, int index, const QVariant& value,
               QByteArray& keep) {
    // Qualified call to reach the namespace-level bindValue with its own parameters, not this
    // local one. With BoundBytes::Kept the bytes stay in `keep`, so each column needs its own
    // buffer that lives until sqlite3_step.
    if (paper::bindValue(stmt, index, value, keep, BoundBytes::Kept, isoText) != SQLITE_OK)
        target.fail();
}

// Links and widths seen while copying, to list what looks wrong.
class Findings {
public:
    // Positions of the document columns, looked up once by name in the schema order that run also
    // uses for the values of a Row.
    explicit Findings(const QStringList& documentColumns)
        : m_id(documentColumns.indexOf(QLatin1String("fileid"))),
          m_dep(documentColumns.indexOf(QLatin1String("depid"))),
          m_cat(documentColumns.indexOf(QLatin1String("catid"))),
          m_type(documentColumns.indexOf(QLatin1String("filetypeid"))) {}

    // Relies on run's copy order: every department and type is in the sets before a category or
    // document that refers to it. For dep and filetype, column 0 is the key; for cat, column 0 is
    // the key and column 1 the department. NULL links (invalid values) are never reported.
    void row(const QString& table, const Row& row) {
        if (table == QLatin1String("dep")) {
            m_deps.insert(row.at(0).toLongLong());
        } else if (table == QLatin1String("filetype")) {
            m_types.insert(row.at(0).toLongLong());
        } else if (table == QLatin1String("cat")) {
            const qint64 id = row.at(0).toLongLong();
            // Stored even when NULL, so that a document can compare a category's missing
            // department with its own.
            m_catDep.insert(id, row.at(1));
            if (row.at(1).isValid() && !m_deps.contains(row.at(1).toLongLong()))
                m_list << QStringLiteral("cat %1: department %2 does not exist")
                              .arg(id)
                              .arg(row.at(1).toLongLong());
        } else if (table == QLatin1String("file")) {
            document(row);
        }
    }
    // Only records the finding; the caller decides that the text is too long.
    void width(const QString& table, const QString& key, const QString& column, qsizetype length,
               int width) {
        m_list << QStringLiteral("%1 %2: %3 holds %4 characters, the windows hold %5")
                      .arg(table, key, column)
                      .arg(length)
                      .arg(width);
    }
    const QStringList& list() const { return m_list; }

private:
    void document(const Row& row) {
        const QVariant& dep = row.at(m_dep);
        const QVariant& cat = row.at(m_cat);
        const QVariant& type = row.at(m_type);
        const auto key = [&] { return QStringLiteral("file %1: ").arg(row.at(m_id).toLongLong()); };
        if (dep.isValid() && !m_deps.contains(dep.toLongLong()))
            m_list << key() + QStringLiteral("department %1 does not exist").arg(dep.toLongLong());
        // A category that does not exist is reported alone, without the department comparison.
        if (cat.isValid() && !m_catDep.contains(cat.toLongLong())) {
            m_list << key() + QStringLiteral("category %1 does not exist").arg(cat.toLongLong());
        } else if (cat.isValid()) {
            const QVariant catDep = m_catDep.value(cat.toLongLong());
            // A document's department must equal its category's; both NULL counts as equal, one
            // NULL as different. Department 3 under category 7 with a NULL department gives
            // "department 3 differs from category 7's department NULL".
            if (catDep.isValid() != dep.isValid() ||
                (dep.isValid() && catDep.toLongLong() != dep.toLongLong()))
                m_list << key() + QStringLiteral(
                                      "department %1 differs from category %2's department %3")
                                      .arg(dep.isValid() ? QString::number(dep.toLongLong())
                                                         : QStringLiteral("NULL"))
                                      .arg(cat.toLongLong())
                                      .arg(catDep.isValid() ? QString::number(catDep.toLongLong())
                                                            : QStringLiteral("NULL"));
        }
        if (type.isValid() && !m_types.contains(type.toLongLong()))
            m_list << key() + QStringLiteral("type %1 does not exist").arg(type.toLongLong());
    }

    qsizetype m_id, m_dep, m_cat, m_type;
    QSet<qint64> m_deps;
    QSet<qint64> m_types;
    QHash<qint64, QVariant> m_catDep;
    QStringList m_list;
};

}  // namespace

AccessImport::AccessImport(QString source, QString target)
    : m_source(std::move(source)), m_target(std::move(target)) {}

ImportReport AccessImport::run() {
    // An existing target is refused before the Access file is even opened.
    if (QFileInfo::exists(m_target))
        throw DbError(QStringLiteral("'%1' exists already; it is left as it is.").arg(m_target));
    // The reader checks the file, its size and its charset here, and throws before anything is
    // written.
    AccessReader reader(m_source, m_charset);

    // Every table and column is looked at before anything is written.
    for (const schema::Table& t : schema::tables()) {
        if (!reader.hasTable(t.name))
            throw DbError(QStringLiteral("'%1' has no table '%2'.").arg(m_source, t.name));
        const QVector<AccessColumn> found = reader.columns(t.name);
        for (const schema::Column& c : t.columns) {
            const auto it = std::find_if(found.cbegin(), found.cend(), [&](const AccessColumn& f) {
                // Column names are compared case-insensitively; extra columns in the Access table
                // are ignored.
                return f.name.compare(c.name, Qt::CaseInsensitive) == 0;
            });
            if (it == found.cend())
                throw DbError(
                    QStringLiteral("'%1' has no column '%2.%3'.").arg(m_source, t.name, c.name));
            if (!sameKind(c.kind, it->kind))
                throw DbError(QStringLiteral("Column '%1.%2' of '%3' is %4, expected %5.")
                                  .arg(t.name, c.name, m_source, it->typeName, kindName(c.kind)));
        }
    }

    // Parents before their children, so that links can be looked at while copying.
    const QStringList order = {QStringLiteral("dep"), QStringLiteral("cat"),
                               QStringLiteral("filetype"), QStringLiteral("file")};
    // Chosen before the try, so the catch can remove it.
    const QString temporary = temporaryPathBeside(m_target);
    ImportReport report;
    QStringList documentColumns;
    // The file table's columns in schema order, which is also the order of its insert and of the
    // values that reader.read returns.
    for (const schema::Table& t : schema::tables())
        if (t.name == QLatin1String("file"))
            for (const schema::Column& c : t.columns) documentColumns << c.name;
    Findings findings(documentColumns);
    try {
        schema::createDatabase(temporary);
        Target target(temporary);
        // Indexes are built once from the copied rows rather than row by row.
        QList<QByteArray> indexes;
        {
            // sql IS NOT NULL leaves out SQLite's automatic constraint indexes, which cannot be
            // dropped; the CREATE text of the others is kept so it can be run again after the
            // copy.
            Statement list{target.prepare(QStringLiteral(
                "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"))};
            QStringList names;
            while (sqlite3_step(list.s) == SQLITE_ROW) {
                names << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(list.s, 0)));
                indexes << QByteArray(
                    reinterpret_cast<const char*>(sqlite3_column_text(list.s, 1)));
            }
            // Dropped only after the SELECT has stepped to its end.
            for (const QString& index : std::as_const(names))
                target.exec(("DROP INDEX " + SqliteEngine::quoted(index)).toUtf8().constData());
        }
        for (const QString& name : order) {
            const schema::Table& table =
                *std::find_if(schema::tables().cbegin(), schema::tables().cend(),
                              [&](const schema::Table& t) { return t.name == name; });
            QStringList columns;
            QStringList marks;
            int keyIndex = -1;
            for (const schema::Column& c : table.columns) {
                // Position of the table's AutoKey column in a row, used in messages and for the
                // highest key.
                if (c.kind == ColumnKind::AutoKey) keyIndex = int(columns.size());
                columns << c.name;
                // Numbered parameters ?1, ?2, ... follow the positions in columns, the same order
                // reader.read gives values in.
                marks << QStringLiteral("?%1").arg(columns.size());
            }
            QStringList quoted;
            for (const QString& c : columns) quoted << SqliteEngine::quoted(c);
            Statement insert{target.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                .arg(SqliteEngine::quoted(name),
                                                     quoted.join(QLatin1String(", ")),
                                                     marks.join(QLatin1String(", "))))};

            // The row count the Access file records, checked against the rows actually read once
            // the loop ends.
            const qint64 total = reader.rowCount(name);
            ImportReport::Table counts{name, 0, 0};
            qint64 highest = 0;
            if (m_progress) m_progress(name, 0, total);
            // One transaction per table; when a throw leaves it open, the catch discards the whole
            // file anyway.
            target.exec("BEGIN");
            {
                const auto rows = reader.read(name, columns);
                Row row;
                // One byte buffer per column, reused row after row; a bind's bytes stay valid
                // until the next bind of that column, after the step.
                QVector<QByteArray> bound(columns.size());
                while (rows->next(row)) {
                    ++counts.read;
                    for (int i = 0; i < row.size(); ++i) {
                        bindValue(target, insert.s, i + 1, row.at(i), bound[i]);
                        const schema::Column& c = table.columns.at(i);
                        if (c.kind == ColumnKind::Text && row.at(i).isValid()) {
                            const QString text = row.at(i).toString();
                            // The cheap size() test comes first, and code points are counted only
                            // when the UTF-16 length exceeds the width. With width 10, an 11-unit
                            // text holding one surrogate pair has 10 characters and is not
                            // reported.
                            if (text.size() > c.width && characters(text) > c.width)
                                findings.width(name, row.at(keyIndex).toString(), c.name,
                                               characters(text), c.width);
                        }
                    }
                    // A single failed insert stops the whole import, naming the row's key.
                    if (sqlite3_step(insert.s) != SQLITE_DONE) {
                        const QString why = QString::fromUtf8(sqlite3_errmsg(target.db()));
                        throw DbError(QStringLiteral("Row %1 of table '%2' cannot be written: %3")
                                          .arg(row.at(keyIndex).toString(), name, why));
                    }
                    // Reset so the statement can be stepped for the next row; every value is bound
                    // again before that.
                    sqlite3_reset(insert.s);
                    // written counts the rows SQLite reports as changed, and read counts the rows
                    // fetched; the report keeps both.
                    counts.written += sqlite3_changes(target.db());
                    highest = std::max(highest, row.at(keyIndex).toLongLong());
                    findings.row(name, row);
                    // Every kStep rows: at 512, 1024 and so on. The call for the last row comes
                    // after COMMIT.
                    if (counts.read % kStep == 0) {
                        if (m_cancelled && m_cancelled())
                            throw DbError(QStringLiteral("Interrupted; nothing was written."));
                        if (m_progress) m_progress(name, counts.read, total);
                    }
                }
            }
            // Reading more or fewer rows than the table records aborts the import.
            if (counts.read != total)
                throw DbError(QStringLiteral("Table '%1' of '%2' records %3 rows but %4 could be "
                                             "read; the file is damaged.")
                                  .arg(name, m_source)
                                  .arg(total)
                                  .arg(counts.read));
            // New keys continue after the highest the file ever handed out, deleted rows too.
            const qint64 last = std::max(highest, reader.lastAutoNumber(name));
            {
                // sqlite_sequence has no unique constraint on name, so the existing rowid for this
                // name is looked up. OR REPLACE then overwrites that row, and when there is none a
                // NULL rowid inserts a new one.
                Statement sequence{target.prepare(QStringLiteral(
                    "INSERT OR REPLACE INTO sqlite_sequence (rowid, name, seq) VALUES "
                    "((SELECT rowid FROM sqlite_sequence WHERE name = ?1), ?1, ?2)"))};
                const QByteArray table8 = name.toUtf8();
                // SQLITE_TRANSIENT makes SQLite take its own copy of the name.
                sqlite3_bind_text(sequence.s, 1, table8.constData(), int(table8.size()),
                                  SQLITE_TRANSIENT);
                sqlite3_bind_int64(sequence.s, 2, last);
                if (sqlite3_step(sequence.s) != SQLITE_DONE) target.fail();
            }
            target.exec("COMMIT");
            if (m_progress) m_progress(name, counts.read, total);
            report.tables.append(counts);
        }

        target.exec("BEGIN");
        // All kept CREATE INDEX statements run again, in one transaction.
        for (const QByteArray& sql : std::as_const(indexes)) target.exec(sql.constData());
        target.exec("COMMIT");

        // What was written is read back before the file takes the target's name.
        for (const ImportReport::Table& counts : std::as_const(report.tables)) {
            Statement count{target.prepare(
                QStringLiteral("SELECT count(*) FROM %1").arg(SqliteEngine::quoted(counts.name)))};
            // Compared with the rows read, not with the rows written.
            if (sqlite3_step(count.s) != SQLITE_ROW ||
                sqlite3_column_int64(count.s, 0) != counts.read)
                throw DbError(QStringLiteral("Table '%1' of the new register does not hold the "
                                             "rows that were read.")
                                  .arg(counts.name));
        }
        {
            Statement check{target.prepare(QStringLiteral("PRAGMA quick_check"))};
            // quick_check gives a single row "ok" when it finds nothing wrong.
            if (sqlite3_step(check.s) != SQLITE_ROW ||
                qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(check.s, 0)), "ok") != 0)
                throw DbError(QStringLiteral("The new register fails its own check."));
        }
        // The last point at which cancelling is looked at before the file leaves its temporary
        // name.
        if (m_cancelled && m_cancelled())
            throw DbError(QStringLiteral("Interrupted; nothing was written."));
        // Closed before SqliteEngine opens the same file, since the exclusive locking mode holds
        // its lock until this connection closes.
        target.close();
        {
            // The feed and the history begin with the register, not with the copied rows.
            SqliteEngine own;
            own.open(temporary);
            own.begin();
            schema::addOwnTables(own);
            own.commit();
        }
        // With synchronous=OFF, this one fsync puts every page on disk before the rename makes the
        // file visible under the target's name.
        syncFile(temporary);
        // The target is checked again, so a file created there since the start is not replaced.
        if (QFileInfo::exists(m_target) || !QFile::rename(temporary, m_target))
            throw DbError(
                QStringLiteral("'%1' cannot be made; nothing was written there.").arg(m_target));
    } catch (...) {
        // Target lives inside the try, so its connection is already closed here; any exception,
        // not only DbError, removes the file and is rethrown.
        removeFileAndJournal(temporary);
        throw;
    }
    // Findings are handed out only after a complete import.
    report.findings = findings.list();
    return report;
}

}  // namespace paper
