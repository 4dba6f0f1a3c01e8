#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "data/engine.h"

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
    void Open();
    void Close();

    // The file named by "Data Source=" (everything after it: the path is not quoted).
    QString dataSource() const;
    // The engine named by "Provider=".
    QString provider() const;

    // When set, a missing register file is made empty, with the schema, when the connection
    // opens (a register in the user's data folder).
    void setCreateMissingFile(bool create) { m_createMissingFile = create; }

    // Opens the connection when needed and returns its engine.
    Engine& engine();
    // Asked when an open finds an Access database where the register should be, with the file
    // and the name its original would be kept under; true converts it and the open goes on.
    // The program installs one that asks the user; without one the open fails as for any
    // other file that is not a register.
    using AccessOffer = std::function<bool(const QString& file, const QString& keptAs)>;
    void setAccessOffer(AccessOffer offer) { m_accessOffer = std::move(offer); }

    // A cursor stored a change of the row with the key (an insert, an update or a delete).
    void noteWrite(const QString& table, qint64 key, QObject* by) { emit wrote(table, key, by); }

    // Lets a test put another engine behind the connection.
    void setEngineForTesting(std::unique_ptr<Engine> engine);

signals:
    void wrote(const QString& table, qint64 key, QObject* by);

private:
    void offerAccessConversion(const QString& file);

    QString m_connectionString;
    AccessOffer m_accessOffer;
    bool m_offering = false;
    QString m_refusal;
    std::unique_ptr<Engine> m_engine;
    bool m_engineInjected = false;
    bool m_createMissingFile = false;
};

}  // namespace paper
