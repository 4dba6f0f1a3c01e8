#pragma once

#include <QString>
#include <QStringList>

namespace paper {
class Engine;
}

namespace paper::owntables {

// The register's own tables, beside the four: the change feed (one row per changed row, for
// re-reads and announcements), the feed's identity and horizon, and the history of changes
// (one row per changed column; a delete records the whole row). Triggers on the four tables
// fill the feed and the history in the transaction of the change, whoever makes it.
inline const QString kFeed = QStringLiteral("paper_feed");
inline const QString kChange = QStringLiteral("paper_change");
inline const QString kHistory = QStringLiteral("paper_history");
// The database role whose members may write the four tables and add history, but never
// change or remove history (PostgreSQL).
inline const QString kWriterRole = QStringLiteral("paper_user");
// The channel of the notifications a change sends (PostgreSQL); the payload is the table.
inline const QString kChannel = QStringLiteral("paper_change");

// The history's columns, in their declared order.
inline const QStringList kHistoryColumns = {
    QStringLiteral("id"),         QStringLiteral("at"),  QStringLiteral("desktop_user"),
    QStringLiteral("db_role"),    QStringLiteral("tbl"), QStringLiteral("key"),
    QStringLiteral("op"),         QStringLiteral("col"), QStringLiteral("before_value"),
    QStringLiteral("after_value")};

// The name of the person at this desktop, as history records it.
QString desktopUserName();

// The key column of one of the four tables.
QString keyColumnOf(const QString& table);
// The name the feed and the history record a table by: the name of one of the four tables,
// matched regardless of case as a file matches names; empty for any other table, whose
// changes they do not record.
QString recordedName(const QString& table);

// The own tables that the register lacks; the feed's table has the engine's changeColumns
// beside id, tbl, key and op. Throws DbError when the register is not a document register or
// a table of an own table's name is not the program's; it only looks, so a refusal has
// changed nothing.
QStringList missingTables(Engine& engine, const QStringList& changeColumns = {});

}  // namespace paper::owntables
