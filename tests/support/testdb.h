#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVector>
#include <memory>

namespace paper {
class Connection;
class Tdm1;
class PgEngine;
}  // namespace paper

namespace paper::test {

// The engines a register can live on.
enum class Backend { Sqlite, Postgres };

// A fresh register with the schema, and a data module whose connection points at it: a file
// in a temporary folder, or a new database on the tests' private PostgreSQL server. Also makes
// the module the program's dm1 while it lives.
class TestDb {
public:
    // On the backend chosen for the running test (see useEngineOfThisRow); without the schema's
    // tables when createFile is false (and, for a file, without the file).
    explicit TestDb(bool createFile = true);
    TestDb(Backend backend, bool createFile = true);
    ~TestDb();

    Backend backend() const { return m_backend; }
    QString folder() const { return m_dir.path(); }
    // The file (SQLite).
    QString path() const;
    // Where the register is: the file, or the database's URL.
    QString location() const;
    // The connection string that names the register.
    QString connectionString() const;
    paper::Tdm1* module() const { return m_dm.get(); }
    // The module's connection, which the tests give the cursors they declare.
    paper::Connection* connection() const;

    // Direct access to the register, beside the program's own connection. SQL is written
    // with ? for each value, whatever the backend.
    void exec(const QString& sql, const QVector<QVariant>& values = {}) const;
    qint64 insert(const QString& sql, const QVector<QVariant>& values = {}) const;
    QVector<QVector<QVariant>> rows(const QString& sql, const QVector<QVariant>& values = {}) const;
    QVariant value(const QString& sql, const QVector<QVariant>& values = {}) const;
    int count(const QString& table) const;
    // Departments 部門1.. and, for each in turn, perDepartment categories 分類0.., keys from 1.
    void addDepartments(int departments, int perDepartment) const;
    // Makes the database refuse every UPDATE, INSERT or DELETE (the operation) of a table with
    // a message.
    void refuse(const QString& table, const QString& operation, const QString& message) const;

    // The backend the next TestDb uses when none is named.
    static void setDefaultBackend(Backend backend);
    static Backend defaultBackend();

private:
    Backend m_backend;
    QTemporaryDir m_dir;
    QString m_database;  // PostgreSQL
    std::unique_ptr<paper::PgEngine> m_pg;
    std::unique_ptr<paper::Tdm1> m_dm;
    paper::Tdm1* m_previous = nullptr;
};

// A table of engines for a QtTest class: call addEngineRows() in initTestCase_data() and
// useEngineOfThisRow() in init(); every test then runs once per engine, and TestDb uses the
// row's engine. PostgreSQL rows skip only when PAPER_NO_POSTGRES=1.
void addEngineRows();
void useEngineOfThisRow();
// Skips the running test when it needs PostgreSQL and PAPER_NO_POSTGRES=1; fails it when the
// server cannot start.
#define PAPER_REQUIRE_POSTGRES()                                                             \
    do {                                                                                     \
        if (paper::test::PgServer::leftOut()) QSKIP(paper::test::PgServer::kLeftOutMessage); \
        QString pgError_;                                                                    \
        if (!paper::test::PgServer::shared().start(&pgError_)) QFAIL(qPrintable(pgError_));  \
    } while (false)

}  // namespace paper::test

#include "pgserver.h"
