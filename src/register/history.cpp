/*
 * Queries and maintains the register's history through the Engine that a History object holds.
 * entries builds a filtered SELECT. deletedSince folds delete records into whole rows and drops
 * those whose key is back in its table. restore inserts one such row again after checking its key
 * and the rows it names. prune removes old history and the change-feed entries every reader has
 * passed, in one transaction. Kept values pass through parsed to get back their column types from
 * the schema, and times travel as UTC text through storedTime and fromStoredTime.
 */
#include "register/history.h"

#include <QHash>
#include <QSet>

#include "storage/dberror.h"
#include "storage/owntables.h"
#include "storage/postgres/pgengine.h"
#include "storage/schema.h"

namespace paper {

// The user-facing text of the DbError that requireHistory throws when the engine reports no
// history.
const QString History::kNoHistory =
    QStringLiteral("這個資料庫沒有歷史記錄（較舊的資料庫；paperdb upgrade 可加上）。");

namespace {

// Linear search over every schema table and column. Null when either is not in the schema;
// deletedSince then drops the column and parsed returns the value unchanged.
const schema::Column* columnOf(const QString& table, const QString& column) {
    for (const schema::Table& t : schema::tables())
        if (t.name == table)
            for (const schema::Column& c : t.columns)
                if (c.name == column) return &c;
    return nullptr;
}

// Reads one row of kSelect by position, so these indexes must stay in step with kSelect's column
// list. op keeps only the first character of the stored text, and 0 when it is empty.
HistoryEntry entryOf(const RowStore& rows, int r) {
    HistoryEntry e;
    e.id = rows.integer(r, 0);
    e.at = History::fromStoredTime(rows.value(r, 1).toString());
    e.desktopUser = rows.value(r, 2).toString();
    e.dbRole = rows.value(r, 3).toString();
    e.table = rows.value(r, 4).toString();
    e.key = rows.integer(r, 5);
    const QString op = rows.value(r, 6).toString();
    e.op = op.isEmpty() ? 0 : op.at(0).toLatin1();
    e.column = rows.value(r, 7).toString();
    e.before = rows.value(r, 8);
    e.after = rows.value(r, 9);
    return e;
}

// Ten columns in the order entryOf reads them; callers append the WHERE and ORDER BY clauses.
const QString kSelect = QStringLiteral(
    "SELECT id, at, desktop_user, db_role, tbl, key, op, col, before_value, after_value "
    "FROM paper_history");

}  // namespace

// columns and values are parallel lists, filled together by deletedSince. An invalid QVariant
// means the row holds no such column.
QVariant DeletedRow::value(const QString& column) const {
    const qsizetype i = columns.indexOf(column);
    return i < 0 ? QVariant() : values.at(i);
}

// Joins the labelled text columns the row holds, in schema order, skipping exename. For example, a
// number "12" and a name "Plan" give "12 Plan". The result is empty when the table is not in the
// schema.
QString DeletedRow::title() const {
    QStringList parts;
    for (const schema::Table& t : schema::tables()) {
        if (t.name != table) continue;
        // The labelled texts are a row's names: number and name, or the name alone.
        for (const schema::Column& c : t.columns)
            if (!c.label.isEmpty() && c.kind == ColumnKind::Text &&
                c.name != QLatin1String("exename") && columns.contains(c.name))
                parts << value(c.name).toString();
    }
    return parts.join(QLatin1Char(' '));
}

// Called first by entries, deletedSince and prune; restore does not call it.
void History::requireHistory() const {
    if (!available()) throw DbError(QStringLiteral("The register has no history"), kNoHistory);
}

// Each filter binds its value and then numbers its placeholder by the count bound so far. With
// only key and since given, key becomes $1 and since becomes $2. The leading "1 = 1" lets every
// filter start with AND.
QVector<HistoryEntry> History::entries(const QString& table, std::optional<qint64> key,
                                       const QDateTime& since, bool oldestFirst) {
    requireHistory();
    QString sql = kSelect + QStringLiteral(" WHERE 1 = 1");
    Row values;
    if (!table.isEmpty()) {
        values << table;
        sql += QStringLiteral(" AND tbl = $%1").arg(values.size());
    }
    if (key) {
        values << *key;
        sql += QStringLiteral(" AND key = $%1").arg(values.size());
    }
    if (since.isValid()) {
        values << storedTime(since);
        sql += QStringLiteral(" AND at >= $%1").arg(values.size());
    }
    // Sorting on id gives a fixed order even where several entries share the same at.
    sql += oldestFirst ? QStringLiteral(" ORDER BY id") : QStringLiteral(" ORDER BY id DESC");
    const RowStore rows = m_engine.query(sql, values);
    QVector<HistoryEntry> found;
    found.reserve(rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r) found.append(entryOf(rows, r));
    return found;
}

// Reads every delete record since the time, newest first, and builds one DeletedRow per (table,
// key) from the columns' before values.
QVector<DeletedRow> History::deletedSince(const QDateTime& since) {
    requireHistory();
    const RowStore rows =
        m_engine.query(kSelect + QStringLiteral(" WHERE op = 'D' AND at >= $1 ORDER BY id DESC"),
                       {storedTime(since)});
    // Newest first: the first rows met of a (table, key) are its latest delete, which made
    // its rows in one statement at one time.
    QVector<DeletedRow> deleted;
    // latest maps a (table, key) to its index in deleted. latestAt keeps the raw at text of the
    // first delete met for that pair.
    QHash<QPair<QString, qint64>, qsizetype> latest;
    QHash<QPair<QString, qint64>, QString> latestAt;
    for (int r = 0; r < rows.rowCount(); ++r) {
        const HistoryEntry e = entryOf(rows, r);
        const QPair<QString, qint64> id{e.table, e.key};
        // The raw text is compared rather than e.at, because fromStoredTime cuts the fraction to
        // milliseconds and could merge two deletes that fall within the same millisecond.
        const QString at = rows.value(r, 1).toString();
        auto it = latest.find(id);
        if (it == latest.end()) {
            // Tables without a key column cannot be checked or restored, so their records are
            // skipped. They never enter latest.
            if (owntables::keyColumnOf(e.table).isEmpty()) continue;
            DeletedRow d;
            d.table = e.table;
            d.key = e.key;
            d.at = e.at;
            d.desktopUser = e.desktopUser;
            d.dbRole = e.dbRole;
            it = latest.insert(id, deleted.size());
            latestAt.insert(id, at);
            deleted.append(d);
        } else if (latestAt.value(id) != at) {
            continue;
        }
        DeletedRow& d = deleted[*it];
        // Each column is taken once, and columns the schema no longer has are dropped, so a
        // restore names only existing columns.
        if (d.columns.contains(e.column) || !columnOf(e.table, e.column)) continue;
        d.columns << e.column;
        d.values << parsed(e.table, e.column, e.before);
    }
    // Those whose key is back in the table (restored, or taken again) are not in the bin.
    QHash<QString, QVector<qint64>> keys;
    // Groups keys by table, so each table is probed once for all of its keys.
    for (const DeletedRow& d : std::as_const(deleted)) keys[d.table].append(d.key);
    QSet<QPair<QString, qint64>> present;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        const QString keyColumn = owntables::keyColumnOf(it.key());
        // Asks the table for the key column of the rows whose key is among the deleted ones; each
        // row found marks its key as present.
        for (const Row& row : m_engine.readRows(it.key(), {keyColumn}, keyColumn, it.value()))
            present.insert({it.key(), row.at(0).toLongLong()});
    }
    // What remains keeps its newest-first order.
    deleted.removeIf([&](const DeletedRow& d) { return present.contains({d.table, d.key}); });
    return deleted;
}

// The refusal check runs before the insert, to give a specific reason without writing anything. It
// runs again after a failed insert, to explain a conflict that arose in between.
void History::restore(const DeletedRow& row) {
    const QString keyColumn = owntables::keyColumnOf(row.table);
    const auto refusal = [&]() -> std::optional<DbError> {
        if (!m_engine.readRows(row.table, {keyColumn}, keyColumn, {row.key}).isEmpty())
            return DbError(QStringLiteral("The key %1 of %2 is taken").arg(row.key).arg(row.table),
                           QStringLiteral("無法還原：這筆%1的編號 %2 已被另一筆資料使用。")
                               .arg(rowName(row.table))
                               .arg(row.key));
        // A null or absent reference needs no parent. Any other reference must find its value
        // under the parent table's key.
        for (const Reference& ref : schema::referencesFrom(row.table)) {
            const QVariant v = row.value(ref.column);
            if (!v.isValid() || v.isNull()) continue;
            if (m_engine.readRows(ref.parent, {ref.parentKey}, ref.parentKey, {v.toLongLong()})
                    .isEmpty())
                return DbError(QStringLiteral("The %1 %2 that the row names is gone")
                                   .arg(ref.parent, v.toString()),
                               QStringLiteral("無法還原：這筆%1所屬的%2已不存在，請先還原該%2。")
                                   .arg(rowName(row.table), rowName(ref.parent)));
        }
        return std::nullopt;
    };
    if (auto refused = refusal()) throw *refused;
    try {
        // One statement: the rows it names are checked as it is inserted.
        m_engine.insert(row.table, row.columns, row.values, schema::referencesFrom(row.table));
    } catch (const DbError&) {
        // Someone took the key or deleted a row it names meanwhile: say which.
        if (auto refused = refusal()) throw *refused;
        // The second check found no reason, so the engine's own error goes up unchanged.
        throw;
    }
}

// Counts and then deletes inside one begin and commit, so the counts match what went. Any
// exception rolls everything back and is rethrown.
PruneCounts History::prune(const QDateTime& before) {
    requireHistory();
    const QString when = storedTime(before);
    PruneCounts counts;
    m_engine.begin();
    try {
        counts.historyRows =
            m_engine
                .query(QStringLiteral("SELECT count(*) FROM paper_history WHERE at < $1"), {when})
                .integer(0, 0);
        // One delete of a row writes one record per column with the same tbl, key and at. Distinct
        // triples therefore count deleted rows, as deletedSince groups them.
        counts.deletedRows =
            m_engine
                .query(QStringLiteral("SELECT count(*) FROM (SELECT DISTINCT tbl, key, at FROM "
                                      "paper_history WHERE op = 'D' AND at < $1) d"),
                       {when})
                .integer(0, 0);
        m_engine.query(QStringLiteral("DELETE FROM paper_history WHERE at < $1"), {when});
        if (m_engine.hasChangeFeed()) {
            // When the engine has no change feed, feedEntries stays 0.
            if (dynamic_cast<PgEngine*>(&m_engine)) {
                // Every transaction below the snapshot's xmin has ended: none of them can add
                // an entry there any more.
                const QVariant xmin =
                    m_engine
                        .query(
                            QStringLiteral("SELECT pg_snapshot_xmin(pg_current_snapshot())::text"))
                        .value(0, 0);
                // xmin arrives as text and is cast to xid8 in each statement that uses it.
                counts.feedEntries =
                    m_engine
                        .query(QStringLiteral(
                                   "SELECT count(*) FROM paper_change WHERE xid < $1::xid8"),
                               {xmin})
                        .integer(0, 0);
                m_engine.query(QStringLiteral("DELETE FROM paper_change WHERE xid < $1::xid8"),
                               {xmin});
                // The WHERE clause only ever raises pruned_below; it never lowers it.
                m_engine.query(QStringLiteral("UPDATE paper_feed SET pruned_below = $1::xid8 "
                                              "WHERE pruned_below < $1::xid8"),
                               {xmin});
            } else {
                // One writer at a time: every entry up to the counter is committed.
                const qint64 last =
                    m_engine
                        .query(QStringLiteral("SELECT coalesce(max(seq), 0) FROM sqlite_sequence "
                                              "WHERE name = 'paper_change'"))
                        .integer(0, 0);
                // sqlite_sequence holds the highest id handed out for paper_change. coalesce gives
                // 0 before the first one, which deletes nothing and sets pruned_below to 1. With
                // last = 120, ids 1 to 120 go and pruned_below becomes 121.
                counts.feedEntries =
                    m_engine
                        .query(QStringLiteral("SELECT count(*) FROM paper_change WHERE id <= $1"),
                               {last})
                        .integer(0, 0);
                m_engine.query(QStringLiteral("DELETE FROM paper_change WHERE id <= $1"), {last});
                m_engine.query(QStringLiteral("UPDATE paper_feed SET pruned_below = $1"),
                               {last + 1});
            }
        }
        m_engine.commit();
    } catch (...) {
        m_engine.rollback();
        throw;
    }
    return counts;
}

// Uses the schema's label first, then this fixed list for columns without one, and otherwise the
// column name itself.
QString History::columnLabel(const QString& table, const QString& column) {
    if (const schema::Column* c = columnOf(table, column); c && !c->label.isEmpty())
        return c->label;
    static const QHash<QString, QString> others = {
        {QStringLiteral("depid"), QStringLiteral("部門")},
        {QStringLiteral("catid"), QStringLiteral("文件類別")},
        {QStringLiteral("fileid"), QStringLiteral("文件序號")},
        {QStringLiteral("filememo"), QStringLiteral("備註")},
        {QStringLiteral("filetypeid"), QStringLiteral("文件類型")},
        {QStringLiteral("createday"), QStringLiteral("建立日期")},
        {QStringLiteral("editday"), QStringLiteral("修改日期")},
        {QStringLiteral("bmp"), QStringLiteral("圖示")},
        {QStringLiteral("ico"), QStringLiteral("圖示")},
        {QStringLiteral("filepath"), QStringLiteral("檔案路徑")},
    };
    return others.value(column, column);
}

QString History::rowName(const QString& table) {
    static const QHash<QString, QString> names = {
        {QStringLiteral("dep"), QStringLiteral("部門")},
        {QStringLiteral("cat"), QStringLiteral("文件類別")},
        {QStringLiteral("file"), QStringLiteral("文件")},
        {QStringLiteral("filetype"), QStringLiteral("文件類型")},
    };
    // A table without a name here is shown by its table name.
    return names.value(table, table);
}

// Only non-null strings are converted. Values already typed, as SQLite keeps them, pass through
// unchanged, as do unknown columns and integer text that does not parse.
QVariant History::parsed(const QString& table, const QString& column, const QVariant& kept) {
    if (!kept.isValid() || kept.isNull() || kept.typeId() != QMetaType::QString) return kept;
    const schema::Column* c = columnOf(table, column);
    if (!c) return kept;
    const QString text = kept.toString();
    switch (c->kind) {
        case ColumnKind::Integer:
        case ColumnKind::AutoKey: {
            bool ok = false;
            const qint64 n = text.toLongLong(&ok);
            return ok ? QVariant(n) : kept;
        }
        case ColumnKind::Binary:
            // The server writes binary data as text: \x and two hex digits a byte.
            if (text.startsWith(QLatin1String("\\x")))
                return QByteArray::fromHex(text.mid(2).toLatin1());
            return kept;
        default:
            // Dates stay in the text the database wrote, which it reads back exactly.
            return kept;
    }
}

// Null or invalid values show as empty text. Binary data is shown by its byte count only, and
// date-times have their ISO "T" replaced by a space.
QString History::displayValue(const QString& table, const QString& column, const QVariant& kept) {
    if (!kept.isValid() || kept.isNull()) return {};
    const QVariant value = parsed(table, column, kept);
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("（二進位資料，%1 位元組）").arg(value.toByteArray().size());
    const schema::Column* c = columnOf(table, column);
    QString text = value.toString();
    if (c && c->kind == ColumnKind::DateTime) text.replace(QLatin1Char('T'), QLatin1Char(' '));
    return text;
}

QString History::storedTime(const QDateTime& when) {
    // Converts to UTC first, so callers may pass local times. Milliseconds are always written as
    // three digits.
    return when.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QDateTime History::fromStoredTime(const QString& text) {
    // Both engines write yyyy-MM-ddTHH:mm:ss with a fraction of up to six digits.
    QString t = text;
    // Accepts a space between date and time as well as "T".
    t.replace(QLatin1Char(' '), QLatin1Char('T'));
    // Forces exactly three fraction digits: ".123456" becomes ".123", ".5" becomes ".500", and no
    // fraction gets ".000".
    if (const qsizetype dot = t.indexOf(QLatin1Char('.')); dot >= 0)
        t = t.left(dot + 4).leftJustified(dot + 4, QLatin1Char('0'));
    else
        t += QStringLiteral(".000");
    QDateTime at = QDateTime::fromString(t, QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // The parsed wall-clock time is marked as UTC, not converted, because storedTime wrote it in
    // UTC.
    at.setTimeSpec(Qt::UTC);
    return at;
}

}  // namespace paper
