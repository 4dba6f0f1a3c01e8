/*
 * TestDb gives each test a database on SQLite or on the shared PostgreSQL server, and points the
 * program's global dm1 at a Tdm1 connected to it for as long as the object lives. The constructor
 * takes the engine from its argument or from the default that useEngineOfThisRow sets per data
 * row, creates the schema when asked, and keeps the previous dm1 so the destructor can put it
 * back. rows, exec, insert, value and count reach the database by their own path: on SQLite a
 * fresh handle per statement, on PostgreSQL the helper's own PgEngine, with ? placeholders
 * rewritten to $n.
 */
#include "testdb.h"

#include <sqlite3.h>

#include <QDir>
#include <QtTest>
#include <stdexcept>

#include "register/datamodule.h"
#include "register/registerlocation.h"
#include "storage/dberror.h"
#include "storage/owntables.h"
#include "storage/postgres/pgengine.h"
#include "storage/postgres/pgschema.h"
#include "storage/sqlite/sqliteschema.h"

using namespace paper;

namespace paper::test {

namespace {

// Runs one statement with bound values on its own short-lived handle.
QVector<QVector<QVariant>> run(const QString& file, const QString& sql,
                               const QVector<QVariant>& values, qint64* rowid = nullptr) {
    // Opens read-write without the create flag, so a missing file fails instead of producing an
    // empty database.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so the handle is closed
        // before throwing.
        sqlite3_close(db);
        throw std::runtime_error("cannot open test database");
    }
    // Waits up to 15 s while the program under test holds a lock on the same file.
    sqlite3_busy_timeout(db, 15000);
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        const std::string error = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(error);
    }
    // Parameters are 1-based, so values[0] binds to the first ?. Int and LongLong bind as
    // integers, byte arrays as blobs, and any other type as its toString text.
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values.at(i);
        if (v.isNull()) {
            sqlite3_bind_null(stmt, i + 1);
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
            sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
        } else if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray b = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since b and s end with their branch,
            // before the statement runs.
            sqlite3_bind_blob(stmt, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        } else {
            const QByteArray s = v.toString().toUtf8();
            sqlite3_bind_text(stmt, i + 1, s.constData(), int(s.size()), SQLITE_TRANSIENT);
        }
    }
    QVector<QVector<QVariant>> result;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QVector<QVariant> row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            // INTEGER, TEXT and NULL columns are mapped one by one; any other column type is read
            // as bytes.
            switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    row << QVariant(qint64(sqlite3_column_int64(stmt, c)));
                    break;
                case SQLITE_TEXT:
                    row << QVariant(QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(stmt, c))));
                    break;
                case SQLITE_NULL:
                    row << QVariant();
                    break;
                default:
                    row << QVariant(
                        QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, c)),
                                   sqlite3_column_bytes(stmt, c)));
            }
        }
        result << row;
    }
    // The message is read before finalize and close; the handle is fresh, so the last insert rowid
    // can only come from this statement.
    const std::string error = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    if (rowid) *rowid = sqlite3_last_insert_rowid(db);
    sqlite3_close(db);
    // Any code other than SQLITE_DONE, such as a constraint failure, throws once the handle is
    // closed.
    if (rc != SQLITE_DONE) throw std::runtime_error(error);
    return result;
}

// Used by every TestDb built without an explicit backend; useEngineOfThisRow changes it for each
// data row.
Backend g_defaultBackend = Backend::Sqlite;

// Test SQL writes ? for each value; PostgreSQL numbers them.
QString numbered(const QString& sql) {
    QString out;
    int n = 0;
    bool quoted = false;
    // Each single quote flips the flag, so a ? inside a literal stays: "a = ? AND b = '?' AND c =
    // ?" becomes "a = $1 AND b = '?' AND c = $2".
    for (const QChar c : sql) {
        if (c == QLatin1Char('\'')) quoted = !quoted;
        if (c == QLatin1Char('?') && !quoted)
            out += QStringLiteral("$%1").arg(++n);
        else
            out += c;
    }
    return out;
}

}  // namespace

void TestDb::setDefaultBackend(Backend backend) { g_defaultBackend = backend; }

Backend TestDb::defaultBackend() { return g_defaultBackend; }

TestDb::TestDb(bool createFile) : TestDb(g_defaultBackend, createFile) {}

TestDb::TestDb(Backend backend, bool createFile) : m_backend(backend) {
    // PostgreSQL: starts the shared server when needed, takes a new or emptied database and opens
    // the helper's own engine on it; a server that cannot start makes the constructor throw.
    if (m_backend == Backend::Postgres) {
        PgServer& server = PgServer::shared();
        QString error;
        if (!server.start(&error)) throw std::runtime_error(error.toStdString());
        m_database = server.createDatabase();
        m_pg = std::make_unique<PgEngine>();
        m_pg->open(location());
        if (createFile) schema::createPostgres(*m_pg);
    } else if (createFile) {
        // SQLite writes the schema into paper.mdb inside m_dir; without createFile no file is made
        // here.
        schema::createDatabase(path());
    }
    // The Tdm1 is made after the database exists and reaches it through the same location, given
    // as a connection string.
    m_dm = std::make_unique<Tdm1>();
    m_dm->con1()->setConnectionString(connectionString());
    // Keeps the current dm1, so nested TestDb objects restore it in reverse order.
    m_previous = dm1;
    dm1 = m_dm.get();
}

TestDb::~TestDb() {
    // dm1 is put back only while it still points here, so a module installed in the meantime stays
    // in place.
    if (dm1 == m_dm.get()) dm1 = m_previous;
    m_dm.reset();
    if (m_pg) {
        // The engine's connection is closed before the name is handed back for reuse.
        m_pg.reset();
        PgServer::shared().dropDatabase(m_database);
    }
}

Connection* TestDb::connection() const { return m_dm->con1(); }

QString TestDb::path() const { return QDir(m_dir.path()).filePath(QStringLiteral("paper.mdb")); }

QString TestDb::location() const {
    return m_backend == Backend::Postgres ? PgServer::shared().url(m_database) : path();
}

QString TestDb::connectionString() const {
    return m_backend == Backend::Postgres ? RegisterLocation::postgresConnectionString(location())
                                          : Tdm1::connectionStringFor(m_dir.path());
}

QVector<QVector<QVariant>> TestDb::rows(const QString& sql, const QVector<QVariant>& values) const {
    if (m_backend == Backend::Sqlite) return run(path(), sql, values);
    RowStore found;
    try {
        found = m_pg->execute(numbered(sql), values);
    } catch (const DbError&) {
        // The helper's own connection may have met a restarted server: connect again then.
        if (m_pg->isOpen()) throw;
        m_pg->open(location());
        found = m_pg->execute(numbered(sql), values);
    }
    QVector<QVector<QVariant>> result;
    for (int r = 0; r < found.rowCount(); ++r) result << found.row(r);
    return result;
}

void TestDb::exec(const QString& sql, const QVector<QVariant>& values) const { rows(sql, values); }

qint64 TestDb::insert(const QString& sql, const QVector<QVariant>& values) const {
    if (m_backend == Backend::Sqlite) {
        qint64 id = 0;
        run(path(), sql, values, &id);
        return id;
    }
    // lastval() would name the history's sequence, which the triggers move last. The table
    // comes from the test's own INSERT INTO text.
    const QString table = sql.simplified().section(QLatin1Char(' '), 2, 2);
    const auto made =
        rows(sql + QStringLiteral(" RETURNING ") + owntables::keyColumnOf(table), values);
    // Returns that table's key value from RETURNING; no row gives 0.
    return made.isEmpty() ? 0 : made.first().first().toLongLong();
}

QVariant TestDb::value(const QString& sql, const QVector<QVariant>& values) const {
    const auto r = rows(sql, values);
    // An empty result, or a row with no columns, gives a null QVariant.
    return r.isEmpty() || r.first().isEmpty() ? QVariant() : r.first().first();
}

int TestDb::count(const QString& table) const {
    // Table names here come from the tests' own text, never from data.
    return value(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)).toInt();
}

void TestDb::addDepartments(int departments, int perDepartment) const {
    for (int dep = 1; dep <= departments; ++dep)
        exec(QStringLiteral("INSERT INTO dep (depname) VALUES (?)"),
             {QStringLiteral("部門%1").arg(dep)});
    // Categories are split evenly: with 2 departments of 3 each, categories 0..2 get depid 1 and
    // categories 3..5 get depid 2.
    for (int cat = 0; cat < departments * perDepartment; ++cat)
        exec(QStringLiteral("INSERT INTO cat (depid, catname) VALUES (?, ?)"),
             {cat / perDepartment + 1, QStringLiteral("分類%1").arg(cat)});
}

void TestDb::refuse(const QString& table, const QString& operation, const QString& message) const {
    // Names and message come from the tests' own text.
    const QString name = QStringLiteral("refuse_%1_%2").arg(operation.toLower(), table);
    if (m_backend == Backend::Sqlite) {
        // SQLite raises ABORT inside the trigger, so the statement fails with the message.
        exec(QStringLiteral(
                 "CREATE TRIGGER %1 BEFORE %2 ON \"%3\" BEGIN SELECT RAISE(ABORT, '%4'); END")
                 .arg(name, operation, table, message));
        return;
    }
    // PostgreSQL needs a trigger function first; the trigger then calls it for each affected row.
    exec(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS "
                        "$$ BEGIN RAISE EXCEPTION '%2'; END $$")
             .arg(name, message));
    exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON \"%3\" FOR EACH ROW EXECUTE FUNCTION %1()")
             .arg(name, operation, table));
}

void addEngineRows() {
    // A global data column, so every test function runs once per engine; useEngineOfThisRow reads
    // it with QFETCH_GLOBAL.
    QTest::addColumn<int>("engine");
    QTest::newRow("SQLite") << int(Backend::Sqlite);
    QTest::newRow("PostgreSQL") << int(Backend::Postgres);
}

void useEngineOfThisRow() {
    QFETCH_GLOBAL(int, engine);
    // Set before the PostgreSQL check, so every TestDb built without a backend in this row uses
    // this row's engine.
    TestDb::setDefaultBackend(Backend(engine));
    if (Backend(engine) == Backend::Postgres) PAPER_REQUIRE_POSTGRES();
}

}  // namespace paper::test
