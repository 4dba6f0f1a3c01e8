#include "testdb.h"

#include <sqlite3.h>

#include <QDir>
#include <stdexcept>

#include "data/dbschema.h"
#include "data/udm1.h"

using namespace paper;

namespace paper::test {

namespace {

// Runs one statement with bound values on its own short-lived handle.
QVector<QVector<QVariant>> run(const QString& file, const QString& sql,
                               const QVector<QVariant>& values, qint64* rowid = nullptr)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open test database");
    }
    sqlite3_busy_timeout(db, 15000);
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        const std::string error = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(error);
    }
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values.at(i);
        if (v.isNull()) {
            sqlite3_bind_null(stmt, i + 1);
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
            sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
        } else if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray b = v.toByteArray();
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
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER: row << QVariant(qint64(sqlite3_column_int64(stmt, c))); break;
            case SQLITE_TEXT:
                row << QVariant(QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt, c))));
                break;
            case SQLITE_NULL: row << QVariant(); break;
            default:
                row << QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, c)),
                                           sqlite3_column_bytes(stmt, c)));
            }
        }
        result << row;
    }
    const std::string error = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    if (rowid) *rowid = sqlite3_last_insert_rowid(db);
    sqlite3_close(db);
    if (rc != SQLITE_DONE) throw std::runtime_error(error);
    return result;
}

}  // namespace

TestDb::TestDb(bool createFile)
{
    if (createFile) schema::createDatabase(path());
    m_dm = std::make_unique<Tdm1>();
    m_dm->con1->setConnectionString(Tdm1::connectionStringFor(m_dir.path()));
    m_previous = dm1;
    dm1 = m_dm.get();
}

TestDb::~TestDb()
{
    dm1 = m_previous;
}

QString TestDb::path() const { return QDir(m_dir.path()).filePath(QStringLiteral("paper.mdb")); }

void TestDb::exec(const QString& sql, const QVector<QVariant>& values) const
{
    run(path(), sql, values);
}

qint64 TestDb::insert(const QString& sql, const QVector<QVariant>& values) const
{
    qint64 id = 0;
    run(path(), sql, values, &id);
    return id;
}

QVector<QVector<QVariant>> TestDb::rows(const QString& sql, const QVector<QVariant>& values) const
{
    return run(path(), sql, values);
}

QVariant TestDb::value(const QString& sql, const QVector<QVariant>& values) const
{
    const auto r = run(path(), sql, values);
    return r.isEmpty() || r.first().isEmpty() ? QVariant() : r.first().first();
}

int TestDb::count(const QString& table) const
{
    // Table names here come from the tests' own text, never from data.
    return value(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)).toInt();
}

}  // namespace paper::test
