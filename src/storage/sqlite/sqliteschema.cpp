/*
 * Builds and inspects SQLite register files. createDatabase makes a new file through its own raw
 * handle, since SqliteEngine only opens existing files. addOwnTables works through an engine the
 * caller has already opened, inside the caller's transaction: it adds the missing own tables and
 * the missing change and history triggers, then has the engine look for its own tables again.
 * addDemoRows and check each open their own engine on a path.
 */
#include "storage/sqlite/sqliteschema.h"

#include <sqlite3.h>

#include <QFileInfo>

#include "storage/dberror.h"
#include "storage/owntables.h"
#include "storage/sqlite/sqliteengine.h"

namespace paper::schema {

namespace {

// A raw handle for the tool's own writes; the program never creates or alters tables.
class Db {
public:
    Db(const QString& path, int flags) {
        const QByteArray name = path.toUtf8();
        // When open fails, sqlite3_open_v2 can still hand back a handle, so the message is read
        // from it before the handle is closed.
        if (sqlite3_open_v2(name.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
            const QString text = QString::fromUtf8(sqlite3_errmsg(m_db));
            sqlite3_close(m_db);
            throw DbError(text);
        }
        // Uses the same lock wait as the engine, so the tool's writes queue behind other processes
        // instead of failing at once.
        sqlite3_busy_timeout(m_db, SqliteEngine::kBusyTimeoutMs);
    }
    ~Db() { sqlite3_close(m_db); }
    void exec(const QString& sql) {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const QString text = QString::fromUtf8(error);
            sqlite3_free(error);
            throw DbError(text);
        }
    }

private:
    sqlite3* m_db = nullptr;
};

}  // namespace

void createDatabase(const QString& path) {
    if (QFileInfo::exists(path))
        throw DbError(QStringLiteral("'%1' exists already; it is left as it is.").arg(path));
    // The whole schema runs as one script inside a single transaction. If a statement fails, exec
    // stops there; closing the handle then rolls back the open transaction, so none of the tables
    // are kept.
    const QString ddl = QStringLiteral("BEGIN;%1;COMMIT;")
                            .arg(sql::createStatements(sql::sqlite).join(QLatin1Char(';')));
    Db db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE);
    db.exec(ddl);
}

namespace {

// For example, table "file" and op "update" give paper_file_update. addOwnTables tests for this
// same name to decide whether a trigger still has to be made.
QString triggerName(const QString& table, const QString& op) {
    return QStringLiteral("paper_%1_%2").arg(table, op);
}

// Plain SQL, calling no function of the program's, so that the feed and the history are kept
// whichever program writes the file. Who made the change is added by the program.
QString triggerStatement(const Table& t, const QString& op) {
    const QString key = owntables::keyColumnOf(t.name);
    const QString row =
        op == QLatin1String("delete") ? QStringLiteral("OLD") : QStringLiteral("NEW");
    // The op's first letter, 'I', 'U' or 'D', is what both tables store in op.
    const QString letter = op.left(1).toUpper();
    QStringList pairs;
    for (const Column& c : t.columns) {
        const QString column = SqliteEngine::quoted(c.name);
        const QString before = op == QLatin1String("insert") ? QStringLiteral("NULL")
                                                             : QStringLiteral("OLD.") + column;
        const QString after = op == QLatin1String("delete") ? QStringLiteral("NULL")
                                                            : QStringLiteral("NEW.") + column;
        pairs << QStringLiteral("SELECT '%1' AS c, %2 AS b, %3 AS a").arg(c.name, before, after);
    }
    return QStringLiteral(
               "CREATE TRIGGER %1 AFTER %2 ON %3 BEGIN "
               "INSERT INTO paper_change (tbl, key, op) VALUES ('%4', %5.%6, '%7'); "
               "INSERT INTO paper_history (tbl, key, op, col, before_value, after_value) "
               "SELECT '%4', %5.%6, '%7', c, b, a FROM (%8) WHERE b IS NOT a; END;")
        .arg(triggerName(t.name, op), op.toUpper(), SqliteEngine::quoted(t.name), t.name, row,
             SqliteEngine::quoted(key), letter, pairs.join(QLatin1String(" UNION ALL ")));
}

}  // namespace

// Makes the own tables first, then the triggers that write into them. For example, it may return
// "triggers on file (update, delete)" when only the insert trigger existed already.
QStringList addOwnTables(SqliteEngine& engine) {
    const QStringList missingTables = owntables::missingTables(engine);
    QStringList added;
    for (const QString& name : missingTables) {
        engine.execute(sql::ownTableStatements(sql::sqlite, name));
        added << QStringLiteral("table %1").arg(name);
    }
    for (const Table& t : tables()) {
        QStringList ops;
        for (const QString& op :
             {QStringLiteral("insert"), QStringLiteral("update"), QStringLiteral("delete")}) {
            if (engine.hasTrigger(triggerName(t.name, op))) continue;
            engine.execute(triggerStatement(t, op));
            ops << op;
        }
        if (!ops.isEmpty())
            added
                << QStringLiteral("triggers on %1 (%2)").arg(t.name, ops.join(QLatin1String(", ")));
    }
    // The engine's feed and history flags reflect only what it found when it looked, so it looks
    // again after anything is added.
    if (!added.isEmpty()) engine.findOwnTables();
    return added;
}

// Each parent row's key, returned by insert, goes into its children's rows: depid into cat and
// file, catid into file.
void addDemoRows(const QString& path) {
    SqliteEngine engine;
    engine.open(path);
    const QString opener = QStringLiteral("/usr/bin/xdg-open");
    engine.insert(QStringLiteral("filetype"),
                  {QStringLiteral("filetypename"), QStringLiteral("exename")},
                  {QStringLiteral("文書檔"), opener});
    engine.insert(QStringLiteral("filetype"),
                  {QStringLiteral("filetypename"), QStringLiteral("exename")},
                  {QStringLiteral("試算表"), opener});
    engine.insert(QStringLiteral("filetype"),
                  {QStringLiteral("filetypename"), QStringLiteral("exename")},
                  {QStringLiteral("純文字"), opener});

    struct Doc {
        const char* no;
        const char* name;
        // Stored as filetypeid as it stands, so it has to match a key given by the three filetype
        // inserts above.
        int type;
        const char* path;
        const char* memo;
    };
    struct Cat {
        const char* name;
        QVector<Doc> docs;
    };
    struct Dep {
        const char* name;
        QVector<Cat> cats;
    };
    const QVector<Dep> deps = {
        {"總務部",
         {{"公文",
           {{"A-001", "年度採購計畫", 1, "/usr/share/common-licenses/GPL-3", "每年一月更新"},
            {"A-002", "辦公室租約", 1, "/usr/share/common-licenses/Apache-2.0", ""}}},
          {"財產清冊",
           {{"B-001", "設備清單", 2, "/usr/share/common-licenses/BSD", "含電腦與印表機"}}}}},
        {"人事部",
         {{"規章",
           {{"P-001", "員工手冊", 1, "/usr/share/common-licenses/GPL-2", ""},
            {"P-002", "請假辦法", 3, "/usr/share/common-licenses/LGPL-3", ""}}},
          {"訓練", {}}}},
        {"資訊部", {{"系統文件", {{"I-001", "網路架構圖", 3, "/etc/hosts", "機房配置"}}}}},
    };
    for (const Dep& dep : deps) {
        const qint64 depid = engine.insert(QStringLiteral("dep"), {QStringLiteral("depname")},
                                           {QString::fromUtf8(dep.name)});
        for (const Cat& cat : dep.cats) {
            const qint64 catid = engine.insert(QStringLiteral("cat"),
                                               {QStringLiteral("depid"), QStringLiteral("catname")},
                                               {depid, QString::fromUtf8(cat.name)});
            for (const Doc& doc : cat.docs) {
                engine.insert(
                    QStringLiteral("file"),
                    {QStringLiteral("depid"), QStringLiteral("catid"), QStringLiteral("fileno"),
                     QStringLiteral("filename"), QStringLiteral("filetypeid"),
                     QStringLiteral("filepath"), QStringLiteral("filememo")},
                    {depid, catid, QString::fromUtf8(doc.no), QString::fromUtf8(doc.name),
                     qint64(doc.type), QString::fromUtf8(doc.path), QString::fromUtf8(doc.memo)});
            }
        }
    }
}

QStringList check(const QString& path) {
    SqliteEngine engine;
    // Open throws DbError when the file cannot be opened, so no check runs.
    engine.open(path);
    return check(engine);
}

}  // namespace paper::schema
