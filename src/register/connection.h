#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "register/registerlocation.h"
#include "storage/engine.h"

namespace paper {

// The one database connection. It opens on demand (the first cursor open) and stays open;
// a failed open leaves it closed so that the next open tries again.
class Connection : public QObject {
    Q_OBJECT
public:
    explicit Connection(QObject* parent = nullptr);
    ~Connection() override;

    QString ConnectionString() const { return m_connectionString; }
    void setConnectionString(const QString& text);
    // A reason the register must not be opened (a paper.ini that names it badly): every open
    // fails with it. Cleared by setting another connection string.
    void setRefusal(const QString& text) { m_refusal = text; }
    QString refusal() const { return m_refusal; }

    bool Connected() const;
    // Opens the connection if it is closed; throws DbError when the file cannot be opened.
    // When a database server did not answer in time, every further open fails with the same
    // error until the event loop runs again (the end of the user's action).
    void Open();
    void Close();

    // The file named by "Data Source=" (everything after it: the path is not quoted).
    QString dataSource() const;
    // The engine named by "Provider=".
    QString provider() const;

    // When set, a missing register file is made empty, with the schema, when the connection
    // opens (a register in the user's data folder).
    void setCreateMissingFile(bool create) { m_createMissingFile = create; }
    // Who the file made then belongs to (the person who ran the program through sudo).
    void setMissingFileOwner(const std::optional<RegisterLocation::Account>& owner) {
        m_missingFileOwner = owner;
    }

    // Where cursors keep, between starts of the program, a copy of the rows they read from a
    // register over the network, so that the next start reads only what changed; empty (the
    // default) keeps none.
    QString rowCopyFolder() const { return m_rowCopyFolder; }
    void setRowCopyFolder(const QString& folder) { m_rowCopyFolder = folder; }

    // Opens the connection when needed and returns its engine.
    Engine& engine();
    // Runs with the register file before a file register opens, never while it already runs:
    // the program installs one that offers to convert an Access file found there. Without one
    // such a file fails to open as any other file that is not a register.
    using FileCheck = std::function<void(const QString& file)>;
    void setFileCheck(FileCheck check) { m_fileCheck = std::move(check); }

    // A cursor stored a change of the row with the key (an insert, an update or a delete).
    void noteWrite(const QString& table, qint64 key, QObject* by) { emit wrote(table, key, by); }

    // Lets a test put another engine behind the connection.
    void setEngineForTesting(std::unique_ptr<Engine> engine);

signals:
    // Around every attempt to open the connection, which may wait for a server.
    void opening();
    void openingDone();
    void wrote(const QString& table, qint64 key, QObject* by);

private:
    void checkFile(const QString& file);

    QString m_connectionString;
    FileCheck m_fileCheck;
    bool m_checking = false;
    QString m_refusal;
    QString m_rowCopyFolder;
    std::unique_ptr<Engine> m_engine;
    bool m_engineInjected = false;
    bool m_createMissingFile = false;
    // A server that did not answer, until the event loop runs again: the other opens of the
    // same user action fail at once instead of waiting each in turn.
    QString m_unreachable;
    std::optional<RegisterLocation::Account> m_missingFileOwner;
};

}  // namespace paper
