#pragma once

#include <QFlags>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cursor/field.h"
#include "cursor/postconflict.h"
#include "register/connection.h"
#include "storage/engine.h"
#include "storage/rowstore.h"
#include "storage/schema.h"

namespace paper {

class Connection;
class DataLink;
class DataSource;

enum class DataSetState { Inactive, Browse, Edit, Insert };
enum class CursorType { Keyset, Static };
enum class LocateOption { CaseInsensitive = 0x1, PartialKey = 0x2 };
Q_DECLARE_FLAGS(LocateOptions, LocateOption)

// An open view of one whole table held in memory: a private snapshot that stands on one
// current row, moves, locates, edits, inserts, posts, cancels and deletes, and may follow a
// master cursor as its detail. Before every move it settles (details first, then post a
// changed row or cancel an untouched one). Failures throw DbError; messages about the
// cursor's own state start with its objectName and ": ".
class TableCursor : public QObject {
    Q_OBJECT
public:
    explicit TableCursor(QObject* parent = nullptr);
    ~TableCursor() override;

    // ---- settings, fixed before Open ----
    QString TableName() const { return m_tableName; }
    void setTableName(const QString& name) { m_tableName = name; }
    // Given by whoever declares the cursor (a window: the data module's con1).
    Connection* connection() const { return m_connection; }
    void setConnection(Connection* connection) { m_connection = connection; }
    // Declares a field (objectName: cursor name + column). Auto-increment keys are read-only.
    Field* addField(const QString& column, ColumnKind kind, int size = 0,
                    const QString& displayLabel = QString());
    // A column of the register as its table declares it.
    Field* addField(const schema::Column& column);
    // The cursor reads the table, with every column declared as a field, in the table's order.
    void declareTable(const schema::Table& table);
    const std::vector<Field*>& Fields() const { return m_fields; }
    QString IndexFieldNames() const { return m_indexFieldNames; }
    void setIndexFieldNames(const QString& names) { m_indexFieldNames = names; }
    DataSource* MasterSource() const;
    void setMasterSource(DataSource* source);
    QString MasterFields() const { return m_masterFields; }
    void setMasterFields(const QString& names) { m_masterFields = names; }
    CursorType cursorType() const { return m_cursorType; }
    void setCursorType(CursorType type) { m_cursorType = type; }

    // Called after every successful post and delete; a handler may close and reopen the cursor.
    std::function<void(TableCursor*)> AfterPost;
    std::function<void(TableCursor*)> AfterDelete;

    // ---- state ----
    void Open();
    void Close();
    bool Active() const { return m_state != DataSetState::Inactive; }
    DataSetState State() const { return m_state; }
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    bool IsEmpty() const;
    bool CanModify() const;
    bool Modified() const { return m_modified; }
    // Hands what the bound controls hold and have not written yet to the fields; afterwards
    // Modified tells whether the row holds anything unsaved. Throws what a write would.
    void UpdateRecord();

    // ---- moves (each settles first) ----
    void First();
    void Prior();
    void Next();
    void Last();
    // Moves by a number of rows, stopping at either end (which sets Bof or Eof).
    void MoveBy(int distance);
    bool Locate(const QString& keyFields, const QVariant& keyValue, LocateOptions options = {});

    // ---- fields ----
    Field* FieldByName(const QString& name) const;  // throws "Field '%s' not found"
    Field* FindField(const QString& name) const;    // null when not declared

    // ---- editing ----
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    void Refresh();

    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // ---- what grids need: the rows shown (an inserted row counts) ----
    int RecordCount() const;
    // Index of the current row among the rows shown; -1 when there is none.
    int RecNo() const;
    // The value shown at a row: the edit buffer for the current row in edit or insert state.
    QVariant valueAt(int row, const Field* field) const;
    // Index of the row being inserted, or -1.
    int insertedRow() const;

    // ---- reading the whole snapshot at once ----
    // The rows the cursor holds, whatever its master lets it show; a row being inserted does
    // not count.
    int heldRows() const;
    // Where the rows shown begin among the rows held, in index order.
    int firstShownRow() const;
    // Visits every row held, in the order the rows lie in memory (about the order in which
    // they were read), without moving the cursor or telling anyone: visit(index, cells) gets
    // the row's place among the rows held in index order and one stored cell per field given,
    // in that order. Reading a large table front to back is much faster than following its
    // index order. The cells' bytes stay valid until visitRows returns; visit must not change
    // the cursor.
    void visitRows(const std::vector<const Field*>& fields,
                   const std::function<void(int index, const RowStore::Cell* cells)>& visit) const;
    // True when the last Open kept the rows this cursor held before instead of reading the
    // table (the rows come out as a full read would give them): on a register with a change
    // feed, it read again only the rows changed since its last read; without one, nothing was
    // written to the table since but by this cursor itself, whose writes it holds already.
    bool keptRowsAtOpen() const;
    // How many rows that Open read again by key (changed, added or deleted since the read
    // before); -1 when it read the table whole.
    int rowsReadAgainAtOpen() const;
    // The keys of the rows that Open read again by key, and of the rows this cursor deleted
    // since the Open before (their rows were taken out then); empty after a full read.
    const std::vector<qint64>& keysChangedAtOpen() const;
    // Visits, as visitRows does, the rows that Open read again by key and still holds.
    void visitRowsReadAgainAtOpen(
        const std::vector<const Field*>& fields,
        const std::function<void(int index, const RowStore::Cell* cells)>& visit) const;
    // How many times the cursor was opened.
    quint64 opens() const;

    // ---- used by Field ----
    QVariant fieldValue(const Field* field) const;
    // The stored cell of the field in the current row; null when there is no current row or
    // it is being edited or inserted (its values are then in the edit buffer).
    std::optional<RowStore::Cell> currentCell(const Field* field) const;
    // The field's value in the current row as UTF-8 text, the text that AsString gives,
    // without making a QVariant or a QString for a stored text. The bytes stay valid until
    // the cursor changes (moves, edits, closes) or this is asked again.
    QByteArrayView fieldUtf8(const Field* field) const;
    void setFieldValue(Field* field, const QVariant& value);
    // Throws what writing the field now would: a read-only field, or not editing.
    void requireWritable(const Field* field) const;

    // The data sources that serve this cursor register themselves here.
    void attachSource(DataSource* source);
    void detachSource(DataSource* source);

private:
    class MasterLink;
    class RowsWatch;
    struct Data;

    [[noreturn]] void failState(const QString& text) const;
    void requireActive() const;
    void requireModifiable() const;
    bool editing() const;
    template <typename Fn>
    void tell(Fn fn);
    void notifyScrolled(int distance);
    void notifyAboutToReset();
    void notifyReset();
    void notifyRow(void (DataLink::*event)(int), int row);
    void notifyState();
    void notifyActive();
    void notifyRecord(Field* field);
    void askForInput();
    QList<TableCursor*> details() const;
    void settle();
    void settleDetails();
    void settleOwnRow();
    bool keepRows(Engine& engine, const QStringList& names);
    void findCopy(const Connection& con, Engine& engine, const QStringList& names, int keyColumn);
    bool readCopy(Engine& engine, const QStringList& names, const std::vector<int>& indexColumns,
                  bool integerKeys, int keyColumn);
    // Hands the rows held to be kept for the next start of the program, when they are worth
    // it; only as the cursor goes (the rows go with the copy).
    void saveCopy() noexcept;
    bool readChanges(Engine& engine, const QStringList& names);
    bool readRowsAgain(Engine& engine, const QStringList& names, const QVector<qint64>& keys);
    // visitRows over these rows of the store only (null: all).
    void visitStoredRows(
        const std::vector<const Field*>& fields, const std::vector<int>* rows,
        const std::function<void(int index, const RowStore::Cell* cells)>& visit) const;
    void noteOwnWrite(Engine& engine, const std::optional<WriteMark>& before, int row);
    void applyRestriction();
    QStringList masterFieldNames() const;
    bool isMasterField(const Field* field) const;
    QVector<QVariant> masterLinkValues() const;
    void followMaster();
    void moveTo(int index);
    void startInsert(bool append);
    void fillLinkValues(const QVector<QVariant>& values);
    void readBackDefaults(Engine& engine, qint64 key, Row& posted);
    bool postEdit(Engine& engine, int row, qsizetype at, const RowsWatch& rows);
    void takeResolution(int row, const PostConflict::Resolution& resolution);
    void storeAsNew(Engine& engine, int row);
    void dropGoneRow(qsizetype at);
    QVector<Reference> referenceChecks(const QStringList& columns, const Row& values) const;
    void refreshConflictingRow();
    bool shows(int row) const;
    void standOn(qsizetype rowIndex);
    qint64 keyOf(qsizetype rowIndex) const;

    QString m_tableName;
    QPointer<Connection> m_connection;
    std::vector<Field*> m_fields;
    QString m_indexFieldNames;
    QString m_masterFields;
    CursorType m_cursorType = CursorType::Keyset;
    QList<DataSource*> m_sources;

    DataSetState m_state = DataSetState::Inactive;
    bool m_bof = true;
    bool m_eof = true;
    bool m_modified = false;
    int m_disableCount = 0;
    std::unique_ptr<MasterLink> m_masterLink;
    std::unique_ptr<Data> d;
    // Counts opens and closes; see RowsWatch.
    quint64 m_generation = 0;
};

}  // namespace paper

Q_DECLARE_OPERATORS_FOR_FLAGS(paper::LocateOptions)
