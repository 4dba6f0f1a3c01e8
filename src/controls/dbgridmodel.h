#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace paper {

class DataSource;
class Field;
class TableCursor;
enum class DataSetState;

// One configured grid column: the field it shows and its width in pixels. The title is the
// field's display label.
struct DbGridColumn {
    QString fieldName;
    int width = 64;
};

// The rows of a data source's cursor as a table. The vertical header is the indicator: it
// marks the current row and whether that row is being edited or inserted. The model tells
// its views about every change the cursor reports; it never moves the cursor itself.
class DbGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DbGridModel(QObject* parent = nullptr);
    ~DbGridModel() override;

    DataSource* dataSource() const;
    void setDataSource(DataSource* source);
    // Without configured columns every declared field of the cursor is shown.
    QList<DbGridColumn> columns() const { return m_columns; }
    void setColumns(const QList<DbGridColumn>& columns);

    TableCursor* cursor() const;
    // The field of a column, or null.
    Field* fieldAt(int column) const;
    int widthAt(int column) const;
    // True while the model passes on a change of the cursor (its views then follow, they do
    // not move the cursor).
    bool isUpdating() const { return m_updating; }

    // Rows for which why gives a text show greyed, with that text as their tooltip.
    void setRowMarks(std::function<QString(int row)> why) { m_why = std::move(why); }

    // Indicator marks: the current row while browsing, being edited, being inserted.
    static QString indicator(DataSetState state);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Writes the text into the field of the current row (the cursor must be editing);
    // false for any other row. Field failures propagate.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    class Link;
    friend class Link;

    void resolveFields();
    void aboutToReset();
    void rebuild();
    void rowAboutToBeInserted(int row);
    void rowAboutToBeRemoved(int row);
    // Ends an announced insert or removal of a row.
    void rowCountChanged(bool inserted);
    void storedRowChanged(int row);
    void currentMoved();
    void scrolled();
    void fieldChanged(Field* field);
    void stateChanged();
    void rowChanged(int row);

    std::unique_ptr<Link> m_link;
    QList<DbGridColumn> m_columns;
    std::vector<Field*> m_fields;
    int m_rows = 0;
    std::function<QString(int row)> m_why;
    int m_current = -1;
    bool m_updating = false;
    bool m_resetting = false;
};

}  // namespace paper
