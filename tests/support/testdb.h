#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVector>
#include <memory>

namespace paper {
class Tdm1;
}

namespace paper::test {

// A fresh database file with the schema in a temporary folder, and a data module whose
// connection points at it. Also makes the module the program's dm1 while it lives.
class TestDb {
public:
    explicit TestDb(bool createFile = true);
    ~TestDb();

    QString folder() const { return m_dir.path(); }
    QString path() const;
    paper::Tdm1* module() const { return m_dm.get(); }

    // Direct access to the file, beside the program's own connection.
    void exec(const QString& sql, const QVector<QVariant>& values = {}) const;
    qint64 insert(const QString& sql, const QVector<QVariant>& values = {}) const;
    QVector<QVector<QVariant>> rows(const QString& sql, const QVector<QVariant>& values = {}) const;
    QVariant value(const QString& sql, const QVector<QVariant>& values = {}) const;
    int count(const QString& table) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<paper::Tdm1> m_dm;
    paper::Tdm1* m_previous = nullptr;
};

}  // namespace paper::test
