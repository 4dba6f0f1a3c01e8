#pragma once

#include <QAbstractListModel>
#include <QVariant>
#include <memory>

namespace paper {

class DataSource;
class Field;
class TableCursor;

// The rows of a list cursor as a list of names (the list field), each with its key (the key
// field), in the cursor's order. Reading it never moves the cursor.
class LookupListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit LookupListModel(QObject* parent = nullptr);
    ~LookupListModel() override;

    DataSource* listSource() const;
    void setListSource(DataSource* source);
    QString listField() const { return m_listName; }
    void setListField(const QString& name);
    QString keyField() const { return m_keyName; }
    void setKeyField(const QString& name);

    TableCursor* cursor() const;
    bool active() const;
    QVariant keyAt(int row) const;
    // The row whose key equals the key; -1 for none (also for an empty key).
    int rowOf(const QVariant& key) const;

    static bool sameKey(const QVariant& a, const QVariant& b);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    // The list cursor was opened or closed.
    void listActiveChanged();

private:
    class Link;
    void rebuild();

    std::unique_ptr<Link> m_link;
    QString m_listName;
    QString m_keyName;
    Field* m_list = nullptr;
    Field* m_key = nullptr;
    int m_rows = 0;
};

}  // namespace paper
