#pragma once

#include <QList>
#include <QObject>

namespace paper {

class DataSource;
class Field;
class TableCursor;

// What a data source tells the controls (and detail cursors) bound to it. Every call comes
// synchronously from inside the cursor operation that caused it; nothing is told while the
// cursor's control updates are disabled.
class DataLink {
public:
    DataLink() = default;
    virtual ~DataLink();
    DataLink(const DataLink&) = delete;
    DataLink& operator=(const DataLink&) = delete;

    DataSource* dataSource() const { return m_source; }
    void setDataSource(DataSource* source);
    // The cursor behind the data source, or null.
    TableCursor* dataSet() const;
    // True when there is a cursor and it is open.
    bool active() const;

    // The cursor was opened or closed.
    virtual void activeChanged() {}
    // All rows are about to be replaced (open, close, a master move, Refresh, control
    // updates enabled again); dataSetChanged follows.
    virtual void dataSetAboutToChange() {}
    // The rows, the current row or its values may all have changed: show everything anew.
    virtual void dataSetChanged() {}
    // One row, named by its index among the rows shown (a row being inserted counts). The
    // "about to" call comes while the rows are still as they were. A link that does not
    // follow single rows takes each change as dataSetChanged.
    virtual void rowAboutToBeInserted(int row) { Q_UNUSED(row); }
    virtual void rowInserted(int row) {
        Q_UNUSED(row);
        dataSetChanged();
    }
    virtual void rowAboutToBeRemoved(int row) { Q_UNUSED(row); }
    virtual void rowRemoved(int row) {
        Q_UNUSED(row);
        dataSetChanged();
    }
    // The row's values were stored or dropped; it kept its place.
    virtual void rowChanged(int row) {
        Q_UNUSED(row);
        dataSetChanged();
    }
    // The current row moved within the same rows.
    virtual void dataSetScrolled(int distance) { Q_UNUSED(distance); }
    // A field of the current row was written (null: the whole row changed).
    virtual void recordChanged(Field* field) { Q_UNUSED(field); }
    // The state changed between browse, edit and insert.
    virtual void stateChanged() {}
    // The cursor is settling or posting: hand pending input to the fields now.
    virtual void updateData() {}

private:
    friend class DataSource;
    DataSource* m_source = nullptr;
};

// Connects one table cursor to its bound controls and detail cursors.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr);
    ~DataSource() override;

    TableCursor* DataSet() const { return m_dataSet; }
    void setDataSet(TableCursor* cursor);
    // Lets a bound control start an edit when the user changes a value (on by default).
    bool AutoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool on) { m_autoEdit = on; }
    // What a bound control calls on the user's first change: Edit when AutoEdit is on and
    // the cursor is browsing. Returns true when the cursor is then in edit or insert state.
    bool Edit();

    QList<DataLink*> links() const { return m_links; }

    // Calls fn on every link, also if links come or go on the way (a control may be destroyed
    // by a handler that a notification runs).
    template <typename Fn>
    void forEachLink(Fn fn) {
        const QList<DataLink*> snapshot = m_links;
        for (DataLink* link : snapshot)
            if (m_links.contains(link)) fn(link);
    }

private:
    friend class DataLink;
    friend class TableCursor;
    TableCursor* m_dataSet = nullptr;
    bool m_autoEdit = true;
    QList<DataLink*> m_links;
};

}  // namespace paper
