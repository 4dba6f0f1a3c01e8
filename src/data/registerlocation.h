#pragma once

#include <QString>

namespace paper {

// Which register the program uses: paper.mdb beside the executable, unless a paper.ini there
// names a PostgreSQL database ([database] url=postgresql://host[:port]/dbname[?sslmode=...]).
// Reading it touches no database.
class RegisterLocation {
public:
    static RegisterLocation inFolder(const QString& folder);

    // The connection string of con1.
    QString connectionString() const { return m_connectionString; }
    // Why the register named in paper.ini must not be used (a URL holding a password, a URL
    // of another kind); empty when it may be used. The connection fails with it when it opens.
    QString refusal() const { return m_refusal; }

    // "Provider=SQLite;User ID=Admin;Data Source=" + folder (ending in its separator) + paper.mdb.
    static QString sqliteConnectionString(const QString& folder);
    // "Provider=PostgreSQL;User ID=<user>;Data Source=<url without any password>".
    static QString postgresConnectionString(const QString& url);

private:
    QString m_connectionString;
    QString m_refusal;
};

}  // namespace paper
