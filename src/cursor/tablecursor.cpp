#include "cursor/tablecursor.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <utility>

#include "cursor/datasource.h"
#include "cursor/rowcopy.h"
#include "cursor/roworder.h"
#include "storage/dberror.h"
#include "storage/owntables.h"
#include "storage/schema.h"
#include "support/textwidth.h"

namespace paper {

namespace {

bool kindsMatch(ColumnKind declared, ColumnKind actual) { return declared == actual; }

// The feed records the changes of the register's four tables only: any other table is read
// whole every time.
bool feedRecords(const QString& table) { return !owntables::recordedName(table).isEmpty(); }

}  // namespace

// Makes a detail follow its master: it is a link on the master's data source.
class TableCursor::MasterLink final : public DataLink {
public:
    explicit MasterLink(TableCursor* detail) : m_detail(detail) {}
    TableCursor* detail() const { return m_detail; }

    void activeChanged() override { m_detail->followMaster(); }
    void dataSetChanged() override { m_detail->followMaster(); }
    void dataSetScrolled(int) override { m_detail->followMaster(); }
    void recordChanged(Field* field) override {
        if (!field || m_detail->isMasterField(field)) m_detail->followMaster();
    }

private:
    TableCursor* m_detail;
};

// A handler that an operation calls out to (AfterPost, a control asked for its input) may
// close or reopen the cursor. The operation then does nothing further with the rows it
// started with: it asks lost() after every call out.
class TableCursor::RowsWatch {
public:
    explicit RowsWatch(const TableCursor& cursor)
        : m_cursor(cursor), m_generation(cursor.m_generation) {}
    bool lost() const { return m_generation != m_cursor.m_generation || !m_cursor.Active(); }

private:
    const TableCursor& m_cursor;
    quint64 m_generation;
};

struct TableCursor::Data {
    RowStore store;            // every row read or stored since, in no particular order
    RowOrder order{store};     // rows of the store in index order
    qsizetype lo = 0, hi = 0;  // the rows shown: order[lo, hi)
    int cur = -1;              // the current row among those shown
    int insertPos = -1;        // where a new row is shown while inserting
    int beforeInsert = -1;     // the row to return to when an insert is cancelled
    bool bofBeforeInsert = true, eofBeforeInsert = true;
    Row buffer;                    // values of the row being edited or inserted
    std::vector<bool> changed;     // fields written since the edit or insert began
    QVector<QVariant> linkValues;  // what a detail is restricted to
    bool restricted = false;
    bool canModify = false;
    bool activeWhenDisabled = false;
    int keyColumn = -1;       // the auto-increment key field
    mutable QByteArray utf8;  // what fieldUtf8 gives for a value not stored as text
    bool conflict = false;    // the edit's post found its row changed by someone else
    // Where the table stood when the rows were read. Kept while nothing but this cursor has
    // written to the table since: a reopen then keeps the rows instead of reading them again.
    std::optional<WriteMark> mark;
    // On a register with a change feed, the feed's mark instead, taken before the rows were
    // read: a reopen reads only the rows changed since, whoever changed them.
    QByteArray feedMark;
    const Engine* markEngine = nullptr;
    QStringList readColumns;
    std::vector<int> touched;  // rows of the store this cursor has posted since the read
    bool retained = false;     // closed with its rows kept for the next open
    bool keptAtOpen = false;
    int readAgainAtOpen = -1;        // rows the last open read again by key; -1 when it read all
    std::vector<qint64> keysAtOpen;  // their keys, and those of the rows deleted before
    std::vector<int> rowsAtOpen;     // the rows of the store they were put into
    std::vector<qint64> ownDeletes;  // keys of the rows deleted here since the last open
    quint64 opens = 0;
    // The copy of these rows kept between starts of the program (see rowcopy.h); empty when
    // none is kept for this cursor. copySaved: it holds these rows already (its mark may be
    // older, which costs the next start only the rows changed in between).
    QString copyFile;
    QString copyIdentity;
    bool copySaved = false;

    qsizetype shown() const { return hi - lo; }
};

TableCursor::TableCursor(QObject* parent) : QObject(parent), d(std::make_unique<Data>()) {}

TableCursor::~TableCursor() {
    saveCopy();
    // Destroying drops unsaved rows and tells nobody: the controls and details go with it.
    m_state = DataSetState::Inactive;
    ++m_generation;
    for (DataSource* source : std::as_const(m_sources)) source->m_dataSet = nullptr;
    m_sources.clear();
    if (m_masterLink) m_masterLink->setDataSource(nullptr);
}

Field* TableCursor::addField(const QString& column, ColumnKind kind, int size,
                             const QString& displayLabel) {
    auto* field = new Field(this, int(m_fields.size()), column, kind, size, displayLabel);
    m_fields.push_back(field);
    return field;
}

Field* TableCursor::addField(const schema::Column& column) {
    return addField(column.name, column.kind, column.width, column.label);
}

void TableCursor::declareTable(const schema::Table& table) {
    m_tableName = table.name;
    for (const schema::Column& column : table.columns) addField(column);
}

DataSource* TableCursor::MasterSource() const {
    return m_masterLink ? m_masterLink->dataSource() : nullptr;
}

void TableCursor::setMasterSource(DataSource* source) {
    if (!m_masterLink) m_masterLink = std::make_unique<MasterLink>(this);
    m_masterLink->setDataSource(source);
}

void TableCursor::attachSource(DataSource* source) {
    if (!m_sources.contains(source)) m_sources.append(source);
}

void TableCursor::detachSource(DataSource* source) { m_sources.removeAll(source); }

// ---------------------------------------------------------------- failures

// The cursor's own messages in the user's language, for the box; the message itself stays.
static QString shownText(const QString& text) {
    static const QList<std::pair<QRegularExpression, QString>> texts = {
        {QRegularExpression(QStringLiteral("^Cannot perform this operation on a closed dataset$")),
         QStringLiteral("資料表沒有開啟，無法進行這個操作。")},
        {QRegularExpression(QStringLiteral("^Dataset not in edit or insert mode$")),
         QStringLiteral("資料列不在編輯或新增狀態。")},
        {QRegularExpression(QStringLiteral("^Cannot perform this operation on an empty dataset$")),
         QStringLiteral("沒有資料列，無法進行這個操作。")},
        {QRegularExpression(QStringLiteral("^Cannot modify a read-only dataset$")),
         QStringLiteral("資料表是唯讀的，無法修改。")},
        {QRegularExpression(QStringLiteral("^Field '(.*)' not found$")),
         QStringLiteral("資料表中沒有欄位「\\1」。")},
        {QRegularExpression(
             QStringLiteral("^Type mismatch for field '(.*)', expecting: (.*) actual: (.*)$")),
         QStringLiteral("欄位「\\1」的型態不符：應為 \\2，實為 \\3。")},
    };
    for (const auto& [pattern, shown] : texts) {
        const QRegularExpressionMatch m = pattern.match(text);
        if (!m.hasMatch()) continue;
        QString result = shown;
        for (int i = 1; i <= m.lastCapturedIndex(); ++i)
            result.replace(QStringLiteral("\\%1").arg(i), m.captured(i));
        return result;
    }
    return {};
}

void TableCursor::failState(const QString& text) const {
    throw DbError(objectName() + QStringLiteral(": ") + text, shownText(text));
}

void TableCursor::requireActive() const {
    if (!Active()) failState(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TableCursor::requireModifiable() const {
    if (!CanModify()) failState(QStringLiteral("Cannot modify a read-only dataset"));
}

bool TableCursor::editing() const {
    return m_state == DataSetState::Edit || m_state == DataSetState::Insert;
}

// ---------------------------------------------------------------- telling others

template <typename Fn>
void TableCursor::tell(Fn fn) {
    if (m_disableCount > 0) return;
    const QList<DataSource*> sources = m_sources;
    for (DataSource* source : sources)
        if (m_sources.contains(source)) source->forEachLink(fn);
}

void TableCursor::notifyScrolled(int distance) {
    tell([distance](DataLink* link) { link->dataSetScrolled(distance); });
}

void TableCursor::notifyAboutToReset() {
    tell([](DataLink* link) { link->dataSetAboutToChange(); });
}

void TableCursor::notifyReset() {
    tell([](DataLink* link) { link->dataSetChanged(); });
}

void TableCursor::notifyRow(void (DataLink::*event)(int), int row) {
    tell([event, row](DataLink* link) { (link->*event)(row); });
}

void TableCursor::notifyState() {
    tell([](DataLink* link) { link->stateChanged(); });
}

void TableCursor::notifyActive() {
    tell([](DataLink* link) {
        link->activeChanged();
        link->dataSetChanged();
    });
}

void TableCursor::notifyRecord(Field* field) {
    tell([field](DataLink* link) { link->recordChanged(field); });
}

void TableCursor::askForInput() {
    tell([](DataLink* link) { link->updateData(); });
}

void TableCursor::UpdateRecord() {
    if (editing()) askForInput();
}

QList<TableCursor*> TableCursor::details() const {
    QList<TableCursor*> result;
    for (DataSource* source : m_sources)
        for (DataLink* link : source->links())
            if (auto* master = dynamic_cast<MasterLink*>(link)) result.append(master->detail());
    return result;
}

// ---------------------------------------------------------------- settling

void TableCursor::settleDetails() {
    // Details of a cursor whose controls are disabled are not reached through it.
    if (m_disableCount > 0) return;
    for (TableCursor* detail : details()) {
        if (!detail->Active()) continue;
        detail->settleDetails();
        detail->settleOwnRow();
    }
}

void TableCursor::settleOwnRow() {
    if (!editing()) return;
    const RowsWatch rows(*this);
    askForInput();
    if (rows.lost() || !editing()) return;
    if (m_modified)
        Post();
    else
        Cancel();
}

void TableCursor::settle() {
    requireActive();
    settleDetails();
    settleOwnRow();
}

// ---------------------------------------------------------------- open and close

void TableCursor::Open() {
    const DbError::Doing doing(DbError::During::Open);
    if (Active()) return;
    Connection* con = connection();
    if (!con) throw DbError(QStringLiteral("Missing connection"));
    Engine& engine = con->engine();

    const QVector<ColumnInfo> columns = engine.describe(m_tableName);
    QStringList names;
    for (Field* field : m_fields) {
        const auto it = std::find_if(columns.cbegin(), columns.cend(), [&](const ColumnInfo& c) {
            return c.name.compare(field->FieldName(), Qt::CaseInsensitive) == 0;
        });
        if (it == columns.cend())
            failState(QStringLiteral("Field '%1' not found").arg(field->DisplayLabel()));
        if (!kindsMatch(field->Kind(), it->kind))
            failState(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                          .arg(field->DisplayLabel(), columnKindName(field->Kind()),
                               columnKindName(it->kind)));
        names << it->name;
    }

    std::vector<int> indexColumns;
    bool integerKeys = true;
    for (const QString& name : m_indexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const Field* field = FieldByName(name.trimmed());
        indexColumns.push_back(field->Index());
        integerKeys = integerKeys && (field->Kind() == ColumnKind::Integer ||
                                      field->Kind() == ColumnKind::AutoKey);
    }
    int keyColumn = -1;
    for (Field* field : m_fields)
        if (field->Kind() == ColumnKind::AutoKey) keyColumn = field->Index();

    const bool follow = m_masterLink && m_masterLink->active();
    const QVector<QVariant> linkValues = follow ? masterLinkValues() : QVector<QVariant>();

    notifyAboutToReset();
    const bool held = d->retained;
    const bool mayKeep = held && d->markEngine == &engine && d->readColumns == names &&
                         d->order.indexColumns() == indexColumns && d->keyColumn == keyColumn;
    d->retained = false;
    d->readAgainAtOpen = -1;
    d->keysAtOpen.clear();
    d->rowsAtOpen.clear();
    d->keptAtOpen =
        mayKeep && (d->feedMark.isEmpty() ? keepRows(engine, names) : readChanges(engine, names));
    findCopy(*con, engine, names, keyColumn);
    if (d->keptAtOpen) {
        if (d->readAgainAtOpen != 0) d->copySaved = false;
    } else if (!held && !d->copyFile.isEmpty()) {
        d->keptAtOpen = readCopy(engine, names, indexColumns, integerKeys, keyColumn);
    }
    if (d->keptAtOpen)
        d->keysAtOpen.insert(d->keysAtOpen.end(), d->ownDeletes.cbegin(), d->ownDeletes.cend());
    else {
        d->keysAtOpen.clear();
        d->rowsAtOpen.clear();
    }
    d->ownDeletes.clear();
    if (!d->keptAtOpen) {
        d->copySaved = false;
        d->mark.reset();
        d->feedMark.clear();
        std::optional<WriteMark> mark;
        QByteArray feedMark;
        try {
            // Taken before the read: a write that comes between only costs a read too many.
            // The feed tells every writer's changes, so with one the cursor's own writes need
            // no counting of their own.
            if (engine.hasChangeFeed() && feedRecords(m_tableName))
                feedMark = engine.changeMark();
            else
                mark = engine.writeMark(m_tableName);
            // Into the memory of the previous read: a reopened cursor fills pages it has
            // already.
            engine.readAllInto(m_tableName, names, d->store);
            d->store.settle();
        } catch (...) {
            d->store.clear(0);
            d->order.clear();
            notifyReset();
            throw;
        }
        d->order.setIndex(std::move(indexColumns), integerKeys);
        d->keyColumn = keyColumn;
        d->order.orderAll();
        // Without a key a row cannot be read back: such a table is read whole every time.
        if (keyColumn >= 0) {
            d->mark = mark;
            d->feedMark = feedMark;
        }
        d->markEngine = &engine;
        d->readColumns = names;
        d->touched.clear();
    }
    d->canModify = engine.canWrite();
    d->lo = 0;
    d->hi = qsizetype(d->order.size());
    d->restricted = false;
    d->linkValues.clear();
    d->insertPos = d->beforeInsert = -1;
    d->buffer.clear();
    d->changed.assign(m_fields.size(), false);
    m_modified = false;
    m_state = DataSetState::Browse;
    ++m_generation;
    if (follow) {
        d->linkValues = linkValues;
        d->restricted = true;
        applyRestriction();
    }
    d->cur = d->shown() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = d->shown() == 0;
    ++d->opens;
    notifyActive();
}

void TableCursor::Close() {
    if (!Active()) return;
    notifyAboutToReset();
    m_state = DataSetState::Inactive;
    ++m_generation;
    // Rows held with a mark are kept for the next open, which looks what changed since.
    d->retained = d->mark.has_value() || !d->feedMark.isEmpty();
    if (!d->retained) {
        d->store.clear(0);  // keeps its memory for the next open
        d->order.clear();
    }
    d->lo = d->hi = 0;
    d->cur = d->insertPos = d->beforeInsert = -1;
    d->buffer.clear();
    d->restricted = false;
    d->linkValues.clear();
    m_modified = false;
    m_bof = m_eof = true;
    notifyActive();
}

// ---------------------------------------------------------------- the copy between starts

void TableCursor::findCopy(const Connection& con, Engine& engine, const QStringList& names,
                           int keyColumn) {
    const QString folder = con.rowCopyFolder();
    const QString place = folder.isEmpty() ? QString() : engine.placeForCopies();
    if (place.isEmpty() || keyColumn < 0 || !engine.hasChangeFeed() || !feedRecords(m_tableName)) {
        d->copyFile.clear();
        d->copyIdentity.clear();
        return;
    }
    QString identity = place + QLatin1Char('\n') + m_tableName;
    for (qsizetype i = 0; i < names.size(); ++i)
        identity += QLatin1Char('\n') + names.at(i) + QLatin1Char(' ') +
                    columnKindName(m_fields[size_t(i)]->Kind());
    if (identity == d->copyIdentity && !d->copyFile.isEmpty()) return;
    d->copyIdentity = identity;
    d->copyFile = rowcopy::fileFor(folder, identity);
    d->copySaved = false;
}

bool TableCursor::readCopy(Engine& engine, const QStringList& names,
                           const std::vector<int>& indexColumns, bool integerKeys, int keyColumn) {
    QByteArray mark;
    if (rowcopy::load(d->copyFile, d->copyIdentity, int(names.size()), d->store, mark)) {
        d->order.setIndex(indexColumns, integerKeys);
        d->keyColumn = keyColumn;
        d->order.orderAll();
        d->mark.reset();
        d->feedMark = mark;
        d->markEngine = &engine;
        d->readColumns = names;
        d->touched.clear();
        // The feed answers for the copy's mark only on the register, database and server it
        // was taken on: a restored register or another server's gets a full read.
        if (readChanges(engine, names)) {
            d->copySaved = d->readAgainAtOpen == 0;
            return true;
        }
    }
    // Missing, damaged, of other columns, of another register or too far behind: the full
    // read that follows makes the next copy.
    rowcopy::drop(d->copyFile);
    d->feedMark.clear();
    d->order.clear();
    d->store.clear(0);
    return false;
}

void TableCursor::saveCopy() noexcept {
    if (d->copyFile.isEmpty() || d->copySaved || d->feedMark.isEmpty() ||
        (!Active() && !d->retained))
        return;
    d->copySaved = true;
    try {
        // Called as the cursor goes: its rows go to the writer, which keeps the window's
        // thread free of the file's bytes.
        rowcopy::Copy copy;
        copy.table = m_tableName;
        copy.file = d->copyFile;
        copy.identity = d->copyIdentity;
        copy.rows.assign(d->order.begin(), d->order.end());
        copy.mark = d->feedMark;
        copy.store = std::move(d->store);
        d->order.clear();
        rowcopy::saveLater(std::move(copy));
    } catch (const std::exception& e) {
        // The next start reads the table whole; nothing the user did is lost.
        qWarning("paper: the rows of %s are not kept for the next start: %s",
                 qUtf8Printable(m_tableName), e.what());
    }
}

// ---------------------------------------------------------------- order and restriction

bool TableCursor::keepRows(Engine& engine, const QStringList& names) {
    std::optional<WriteMark> now;
    try {
        now = engine.writeMark(m_tableName);
    } catch (const DbError&) {
        return false;
    }
    if (!now || !d->mark || *now != *d->mark) return false;
    d->readAgainAtOpen = int(d->touched.size());
    if (d->touched.empty()) return true;
    if (d->keyColumn < 0) return false;
    // The rows this cursor posted are read back as they are stored and put where a full read
    // puts them; every other row is where a full read has it already.
    const std::vector<int> held = d->order.take(d->touched);
    d->touched.clear();
    QVector<qint64> keys;
    for (const int row : held) keys << d->store.integer(row, d->keyColumn);
    QVector<Row> fresh;
    try {
        fresh = engine.readRows(m_tableName, names, names.at(d->keyColumn), keys);
    } catch (const DbError&) {
        return false;
    }
    QHash<qint64, qsizetype> where;
    for (qsizetype i = 0; i < fresh.size(); ++i) where.insert(fresh.at(i).value(0).toLongLong(), i);
    for (size_t i = 0; i < held.size(); ++i) {
        const auto it = where.constFind(keys.at(qsizetype(i)));
        if (it == where.cend()) return false;
        d->store.setRow(held[i], fresh.at(*it).mid(1));
    }
    for (const int row : held) d->order.insertAsRead(row, d->keyColumn);
    d->keysAtOpen.assign(keys.cbegin(), keys.cend());
    d->rowsAtOpen = held;
    return true;
}

void TableCursor::noteOwnWrite(Engine& engine, const std::optional<WriteMark>& before, int row) {
    // Rows kept this way are read back one by one at the next open: past a few, a read of the
    // whole table is cheaper.
    constexpr size_t kMostTouched = 256;
    if (!before || d->touched.size() >= kMostTouched) return;
    std::optional<WriteMark> now;
    try {
        now = engine.writeMark(m_tableName);
    } catch (const DbError&) {
        return;
    }
    // Exactly this cursor's one write since the read, and nobody else's.
    if (!now || now->session != before->session || now->others != before->others ||
        now->own != before->own + 1)
        return;
    d->mark = now;
    if (row >= 0) d->touched.push_back(row);
}

bool TableCursor::keptRowsAtOpen() const { return d->keptAtOpen; }

int TableCursor::rowsReadAgainAtOpen() const { return d->keptAtOpen ? d->readAgainAtOpen : -1; }

const std::vector<qint64>& TableCursor::keysChangedAtOpen() const { return d->keysAtOpen; }

quint64 TableCursor::opens() const { return d->opens; }

bool TableCursor::readChanges(Engine& engine, const QStringList& names) {
    TableChanges changes;
    try {
        changes = engine.changesSince(m_tableName, d->feedMark);
    } catch (const DbError&) {
        return false;
    }
    if (!changes.known || d->keyColumn < 0) return false;
    // A row read by its key costs the database a lookup where a whole read walks the table,
    // and the cursor a search for its place: past about a quarter of the table, reading it
    // whole is as cheap on a local file and the bytes saved on a network are few.
    constexpr qsizetype kAlwaysFew = 256;
    if (changes.keys.size() > kAlwaysFew + d->order.size() / 4) return false;
    // Rows deleted since the last full read keep their room in the store until then.
    if (d->store.rowCount() - d->order.size() > kAlwaysFew + d->order.size()) return false;
    if (!changes.isEmpty() && !readRowsAgain(engine, names, changes.keys)) return false;
    d->feedMark = changes.mark;
    d->readAgainAtOpen = int(changes.keys.size());
    d->keysAtOpen.assign(changes.keys.cbegin(), changes.keys.cend());
    return true;
}

bool TableCursor::readRowsAgain(Engine& engine, const QStringList& names,
                                const QVector<qint64>& keys) {
    // Read first: a failure leaves the rows as they were, for the full read that follows.
    QVector<Row> fresh;
    try {
        fresh = engine.readRows(m_tableName, names, names.at(d->keyColumn), keys);
    } catch (const DbError&) {
        return false;
    }
    const QSet<qint64> wanted(keys.cbegin(), keys.cend());
    QHash<qint64, int> heldRow;
    for (const int row : d->order) {
        const qint64 key = d->store.integer(row, d->keyColumn);
        if (wanted.contains(key)) heldRow.insert(key, row);
    }
    std::vector<int> held;
    held.reserve(size_t(heldRow.size()));
    for (auto it = heldRow.cbegin(); it != heldRow.cend(); ++it) held.push_back(it.value());
    d->order.take(held);
    // A changed row takes its own place in the store again; a deleted one's place goes to an
    // added row; the rest are added at the end.
    QSet<qint64> returned;
    for (const Row& row : std::as_const(fresh)) returned.insert(row.value(0).toLongLong());
    std::vector<int> free;
    for (auto it = heldRow.cbegin(); it != heldRow.cend(); ++it)
        if (!returned.contains(it.key())) free.push_back(it.value());
    std::vector<int> placed;
    placed.reserve(size_t(fresh.size()));
    for (const Row& row : std::as_const(fresh)) {
        int at = heldRow.value(row.value(0).toLongLong(), -1);
        if (at < 0 && !free.empty()) {
            at = free.back();
            free.pop_back();
        }
        if (at >= 0)
            d->store.setRow(at, row.mid(1));
        else
            at = d->store.appendRow(row.mid(1));
        placed.push_back(at);
    }
    d->order.insertAsRead(placed, d->keyColumn);
    d->rowsAtOpen = std::move(placed);
    return true;
}

void TableCursor::applyRestriction() {
    if (!d->restricted) {
        d->lo = 0;
        d->hi = qsizetype(d->order.size());
        return;
    }
    // No master row: show no row.
    const bool empty = std::all_of(d->linkValues.cbegin(), d->linkValues.cend(), isNullValue);
    if (empty || d->order.indexColumns().empty()) {
        d->lo = d->hi = 0;
        return;
    }
    const RowOrder::Range range = d->order.find(d->linkValues, d->hi);
    d->lo = range.begin;
    d->hi = range.end;
}

QStringList TableCursor::masterFieldNames() const {
    QStringList names;
    for (const QString& n : m_masterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        names << n.trimmed();
    return names;
}

bool TableCursor::isMasterField(const Field* field) const {
    for (const QString& name : masterFieldNames())
        if (name.compare(field->FieldName(), Qt::CaseInsensitive) == 0) return true;
    return false;
}

QVector<QVariant> TableCursor::masterLinkValues() const {
    QVector<QVariant> values;
    TableCursor* master = m_masterLink ? m_masterLink->dataSet() : nullptr;
    const QStringList names = masterFieldNames();
    const bool hasRow = master && master->Active() && master->RecNo() >= 0;
    for (int i = 0; i < names.size(); ++i) {
        QVariant v;
        if (hasRow) {
            v = master->FieldByName(names.at(i))->Value();
            if (!isNullValue(v) && size_t(i) < d->order.indexColumns().size()) {
                const ColumnKind kind =
                    m_fields[size_t(d->order.indexColumns()[size_t(i)])]->Kind();
                if (kind == ColumnKind::Integer || kind == ColumnKind::AutoKey) {
                    bool ok = false;
                    const qint64 n = v.toLongLong(&ok);
                    v = ok ? QVariant(n) : QVariant();
                }
            }
        }
        values.append(v);
    }
    return values;
}

void TableCursor::followMaster() {
    if (!Active() || !m_masterLink) return;
    const RowsWatch rows(*this);
    settle();
    if (rows.lost()) return;
    const QVector<QVariant> values = masterLinkValues();
    bool same = d->restricted && values.size() == d->linkValues.size();
    for (qsizetype i = 0; same && i < values.size(); ++i)
        same = compareValues(values.at(i), d->linkValues.at(i)) == 0 &&
               isNullValue(values.at(i)) == isNullValue(d->linkValues.at(i));
    if (same) return;
    notifyAboutToReset();
    d->linkValues = values;
    d->restricted = true;
    applyRestriction();
    d->cur = d->shown() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = d->shown() == 0;
    notifyReset();
}

// ---------------------------------------------------------------- reading

bool TableCursor::IsEmpty() const { return RecordCount() == 0; }

bool TableCursor::CanModify() const { return Active() && d->canModify; }

int TableCursor::RecordCount() const {
    if (!Active()) return 0;
    return int(d->shown()) + (m_state == DataSetState::Insert ? 1 : 0);
}

int TableCursor::heldRows() const { return Active() ? int(d->order.size()) : 0; }

int TableCursor::firstShownRow() const { return Active() ? int(d->lo) : 0; }

void TableCursor::visitRows(
    const std::vector<const Field*>& fields,
    const std::function<void(int index, const RowStore::Cell* cells)>& visit) const {
    visitStoredRows(fields, nullptr, visit);
}

void TableCursor::visitRowsReadAgainAtOpen(
    const std::vector<const Field*>& fields,
    const std::function<void(int index, const RowStore::Cell* cells)>& visit) const {
    if (d->rowsAtOpen.empty()) return;
    visitStoredRows(fields, &d->rowsAtOpen, visit);
}

void TableCursor::visitStoredRows(
    const std::vector<const Field*>& fields, const std::vector<int>* rows,
    const std::function<void(int index, const RowStore::Cell* cells)>& visit) const {
    if (!Active() || fields.empty()) return;
    const auto& place = d->order.places();
    // Columns ascending, each read once a row.
    std::vector<int> columns, slot(fields.size());
    for (const Field* field : fields) columns.push_back(field->Index());
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    for (size_t f = 0; f < fields.size(); ++f)
        slot[f] = int(std::lower_bound(columns.cbegin(), columns.cend(), fields[f]->Index()) -
                      columns.cbegin());
    std::vector<RowStore::Cell> read(columns.size()), given(fields.size());
    const auto one = [&](int row) {
        if (row < 0 || row >= d->store.rowCount() || place[size_t(row)] < 0) return;
        d->store.cells(row, columns.data(), int(columns.size()), read.data());
        for (size_t f = 0; f < fields.size(); ++f) given[f] = read[size_t(slot[f])];
        visit(place[size_t(row)], given.data());
    };
    if (rows) {
        for (const int row : *rows) one(row);
        return;
    }
    for (int row = 0; row < d->store.rowCount(); ++row) {
        if (row + 8 < d->store.rowCount()) d->store.prefetchRow(row + 8);
        one(row);
    }
}

int TableCursor::RecNo() const { return Active() ? d->cur : -1; }

int TableCursor::insertedRow() const { return m_state == DataSetState::Insert ? d->insertPos : -1; }

QVariant TableCursor::valueAt(int row, const Field* field) const {
    if (!Active() || !field || row < 0 || row >= RecordCount()) return QVariant();
    if (editing() && row == d->cur) return d->buffer.at(field->Index());
    int stored = row;
    if (m_state == DataSetState::Insert && row > d->insertPos) --stored;
    return d->store.value(d->order[size_t(d->lo + stored)], field->Index());
}

QVariant TableCursor::fieldValue(const Field* field) const {
    if (!Active() || d->cur < 0) return QVariant();
    return valueAt(d->cur, field);
}

std::optional<RowStore::Cell> TableCursor::currentCell(const Field* field) const {
    if (!Active() || d->cur < 0 || d->cur >= d->shown() || !field || editing()) return {};
    if (field->DataSet() != this) return {};
    return d->store.cell(d->order[size_t(d->lo + d->cur)], field->Index());
}

QByteArrayView TableCursor::fieldUtf8(const Field* field) const {
    if (const auto cell = currentCell(field); cell && cell->type == RowStore::Cell::Text)
        return RowStore::bytes(*cell);
    d->utf8 = Field::textOf(fieldValue(field)).toUtf8();
    return d->utf8;
}

Field* TableCursor::FindField(const QString& name) const {
    for (Field* field : m_fields)
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0) return field;
    return nullptr;
}

Field* TableCursor::FieldByName(const QString& name) const {
    Field* field = FindField(name);
    if (!field) failState(QStringLiteral("Field '%1' not found").arg(name));
    return field;
}

// ---------------------------------------------------------------- moving

void TableCursor::moveTo(int index) {
    const int distance = index - d->cur;
    d->cur = index;
    if (distance == 1) {
        // A walk reads the rows ahead next, and they lie anywhere in the store: have their
        // cells fetched while this one is read.
        constexpr int ahead = 8;
        if (index + ahead < d->shown())
            d->store.prefetchRow(d->order[size_t(d->lo + index + ahead)]);
    }
    notifyScrolled(distance);
}

void TableCursor::First() {
    requireActive();
    settle();
    requireActive();
    m_bof = true;
    m_eof = d->shown() == 0;
    moveTo(d->shown() > 0 ? 0 : -1);
}

void TableCursor::Last() {
    requireActive();
    settle();
    requireActive();
    m_eof = true;
    m_bof = d->shown() == 0;
    moveTo(int(d->shown()) - 1);
}

void TableCursor::Next() {
    requireActive();
    if (m_eof && !editing()) return;
    MoveBy(1);
}

void TableCursor::Prior() {
    requireActive();
    if (m_bof && !editing()) return;
    MoveBy(-1);
}

void TableCursor::MoveBy(int distance) {
    requireActive();
    settle();
    requireActive();
    const int count = int(d->shown());
    if (count == 0) {
        m_bof = m_eof = true;
        return;
    }
    if (distance == 0) return;
    const int wanted = d->cur + distance;
    const int target = std::clamp(wanted, 0, count - 1);
    const bool wasBof = m_bof, wasEof = m_eof;
    m_bof = wanted < 0;
    m_eof = wanted > count - 1;
    if (target != d->cur)
        moveTo(target);
    else if (m_bof != wasBof || m_eof != wasEof)
        notifyScrolled(0);  // still on the same row, but now at an end: navigators follow
}

bool TableCursor::Locate(const QString& keyFields, const QVariant& keyValue,
                         LocateOptions options) {
    requireActive();
    settle();
    requireActive();
    int found = -1;
    try {
        const Field* field = FieldByName(keyFields.section(QLatin1Char(';'), 0, 0).trimmed());
        const bool numeric =
            field->Kind() == ColumnKind::Integer || field->Kind() == ColumnKind::AutoKey;
        qint64 number = 0;
        if (numeric) {
            bool ok = false;
            number = isNumberValue(keyValue) ? keyValue.toLongLong(&ok)
                                             : keyValue.toString().trimmed().toLongLong(&ok);
            if (!ok) return false;
        }
        const QString text = Field::textOf(keyValue);
        const Qt::CaseSensitivity cs = options.testFlag(LocateOption::CaseInsensitive)
                                           ? Qt::CaseInsensitive
                                           : Qt::CaseSensitive;
        for (qsizetype i = d->lo; i < d->hi && found < 0; ++i) {
            const int row = d->order[size_t(i)];
            bool match;
            if (numeric) {
                match = !d->store.isNull(row, field->Index()) &&
                        d->store.integer(row, field->Index()) == number;
                if (match) found = int(i - d->lo);
                continue;
            }
            const QVariant v = d->store.value(row, field->Index());
            if (options.testFlag(LocateOption::PartialKey)) {
                match = Field::textOf(v).startsWith(text, cs);
            } else {
                match = Field::textOf(v).compare(text, cs) == 0 &&
                        isNullValue(v) == isNullValue(keyValue);
            }
            if (match) found = int(i - d->lo);
        }
    } catch (const DbError&) {
        return false;
    }
    if (found < 0) return false;
    m_bof = m_eof = false;
    moveTo(found);
    return true;
}

// ---------------------------------------------------------------- editing

void TableCursor::Edit() {
    requireActive();
    if (editing()) return;
    if (d->shown() == 0) {
        Insert();
        return;
    }
    settle();
    requireActive();
    if (editing()) return;
    requireModifiable();
    d->buffer = d->store.row(d->order[size_t(d->lo + d->cur)]);
    d->changed.assign(m_fields.size(), false);
    d->conflict = false;
    m_modified = false;
    m_state = DataSetState::Edit;
    notifyState();
}

void TableCursor::Insert() { startInsert(false); }

void TableCursor::Append() { startInsert(true); }

void TableCursor::startInsert(bool append) {
    requireActive();
    settle();
    requireActive();
    requireModifiable();
    const bool follow = m_masterLink && m_masterLink->active();
    const QVector<QVariant> linkValues = follow ? masterLinkValues() : QVector<QVariant>();
    const int at = append || d->cur < 0 ? int(d->shown()) : d->cur;
    notifyRow(&DataLink::rowAboutToBeInserted, at);
    d->beforeInsert = d->cur;
    d->bofBeforeInsert = m_bof;
    d->eofBeforeInsert = m_eof;
    d->insertPos = at;
    d->buffer = Row(qsizetype(m_fields.size()));
    d->changed.assign(m_fields.size(), false);
    m_state = DataSetState::Insert;
    d->cur = d->insertPos;
    fillLinkValues(linkValues);
    m_modified = false;
    m_bof = m_eof = false;
    notifyRow(&DataLink::rowInserted, at);
    notifyState();
}

void TableCursor::fillLinkValues(const QVector<QVariant>& values) {
    for (size_t i = 0; i < d->order.indexColumns().size() && i < size_t(values.size()); ++i) {
        const int column = d->order.indexColumns()[i];
        d->buffer[column] = values.at(qsizetype(i));
        d->changed[size_t(column)] = true;
    }
}

void TableCursor::requireWritable(const Field* field) const {
    if (field->ReadOnly())
        throw DbError(QStringLiteral("Field '%1' cannot be modified").arg(field->DisplayLabel()));
    if (!editing()) failState(QStringLiteral("Dataset not in edit or insert mode"));
}

// A NUL character would end the text on one engine and not on the other: refused on both.
static QString storableText(const QString& text, const Field* field) {
    if (text.contains(QChar(0)))
        throw DbError(
            QStringLiteral("Text for field '%1' holds a NUL character").arg(field->DisplayLabel()),
            QStringLiteral(
                "欄位「%1」的文字含有 NUL 字元（代碼 0），無法存入。請刪除該字元再存檔。")
                .arg(field->DisplayLabel()));
    return text;
}

// The years that a date-time column holds on both engines and writes as a four-digit year.
static QVariant storableDate(const QVariant& value, const Field* field) {
    const QDateTime when = value.toDateTime();
    if (!when.isValid())
        throw DbError(QStringLiteral("'%1' is not a valid date and time").arg(value.toString()),
                      QStringLiteral("「%1」不是有效的日期時間。").arg(value.toString()));
    const int year = when.date().year();
    if (year < 1 || year > 9999)
        throw DbError(
            QStringLiteral("The date %1 for field '%2' lies outside 0001-01-01 to 9999-12-31")
                .arg(when.date().toString(Qt::ISODate), field->DisplayLabel()),
            QStringLiteral("欄位「%1」只能存 0001-01-01 到 9999-12-31 之間的日期，%2 不在其中。")
                .arg(field->DisplayLabel(), QString::number(year) + QStringLiteral(" 年")));
    return when;
}

void TableCursor::setFieldValue(Field* field, const QVariant& value) {
    requireWritable(field);
    QVariant stored = value;
    if (!isNullValue(stored)) {
        switch (field->Kind()) {
            case ColumnKind::Text: {
                const QString text = storableText(stored.toString(), field);
                stored = field->Size() > 0 ? cutToWidth(text, field->Size()) : text;
                break;
            }
            case ColumnKind::Memo:
                stored = storableText(stored.toString(), field);
                break;
            case ColumnKind::DateTime:
                stored = storableDate(stored, field);
                break;
            case ColumnKind::Integer:
            case ColumnKind::AutoKey: {
                bool ok = false;
                const qint64 n = stored.toLongLong(&ok);
                if (!ok)
                    throw DbError(QStringLiteral("'%1' is not a valid integer value for field '%2'")
                                      .arg(Field::textOf(stored), field->DisplayLabel()));
                stored = n;
                break;
            }
            default:
                break;
        }
    }
    d->buffer[field->Index()] = stored;
    d->changed[size_t(field->Index())] = true;
    m_modified = true;
    notifyRecord(field);
}

void TableCursor::Post() {
    const DbError::Doing doing(DbError::During::Post);
    if (!editing()) failState(QStringLiteral("Dataset not in edit or insert mode"));
    const RowsWatch rows(*this);
    askForInput();
    if (rows.lost() || !editing()) return;
    settleDetails();
    if (rows.lost() || !editing()) return;

    QStringList columns;
    Row values;
    for (Field* field : m_fields) {
        if (!d->changed[size_t(field->Index())]) continue;
        columns << field->FieldName();
        values << d->buffer.at(field->Index());
    }
    Engine& engine = connection()->engine();
    const QString table = m_tableName;
    Row posted = d->buffer;
    const bool wasEdit = m_state == DataSetState::Edit;
    const int shownAt = wasEdit ? d->cur : d->insertPos;
    const qsizetype at = d->lo + shownAt;
    int row;
    if (wasEdit) {
        row = d->order[size_t(at)];
        const std::optional<WriteMark> before = std::exchange(d->mark, std::nullopt);
        if (!postEdit(engine, row, at, rows)) return;
        posted = d->buffer;
        d->store.setRow(row, posted);
        if (!columns.isEmpty()) noteOwnWrite(engine, before, row);
    } else {
        const std::optional<WriteMark> before = std::exchange(d->mark, std::nullopt);
        const qint64 key = engine.insert(table, columns, values, referenceChecks(columns, values));
        if (d->keyColumn >= 0) {
            posted[d->keyColumn] = key;
            readBackDefaults(engine, key, posted);
        }
        row = d->store.appendRow(posted);
        noteOwnWrite(engine, before, row);
    }
    if (d->keyColumn >= 0)
        connection()->noteWrite(table, d->store.integer(row, d->keyColumn), this);
    const qsizetype to = d->order.placeFor(row, at, wasEdit);
    // A row that keeps its place among the rows shown is only told as changed.
    const bool inPlace = to == at && shows(row);
    if (!inPlace) notifyAboutToReset();
    if (!wasEdit) {
        d->order.insert(to, row);
    } else if (to != at) {
        d->order.erase(at);
        d->order.insert(to, row);
    }
    const bool bof = m_bof, eof = m_eof;
    m_state = DataSetState::Browse;
    m_modified = false;
    d->buffer.clear();
    d->insertPos = d->beforeInsert = -1;
    standOn(to);
    // Storing is no move: an edited row that kept its place keeps Bof and Eof; one that
    // sorted elsewhere stands at its new place with neither.
    if (inPlace && wasEdit) {
        m_bof = bof;
        m_eof = eof;
    }
    if (inPlace)
        notifyRow(&DataLink::rowChanged, shownAt);
    else
        notifyReset();
    notifyState();
    if (AfterPost) AfterPost(this);
}

QVector<Reference> TableCursor::referenceChecks(const QStringList& columns,
                                                const Row& values) const {
    // A new row must name every row it needs; a change checks the references it changes.
    const bool inserting = m_state == DataSetState::Insert;
    QVector<Reference> checks;
    for (const Reference& ref : schema::referencesFrom(m_tableName)) {
        const qsizetype at = columns.indexOf(ref.column);
        if (at < 0 && !inserting) continue;
        const bool empty = at < 0 || !values.at(at).isValid() || values.at(at).isNull();
        if (empty && ref.required) throw DbError(ref.absent);
        if (!empty) checks << ref;
    }
    return checks;
}

static const QString& conflictText() {
    static const QString text = QStringLiteral(
        "Row cannot be located for updating. Some values may have been changed since it was "
        "last read.");
    return text;
}

bool TableCursor::postEdit(Engine& engine, int row, qsizetype at, const RowsWatch& rows) {
    // Only where the changed columns still hold what this cursor read: a change someone else
    // stored meanwhile is never overwritten unseen. When there is one, the user decides.
    int quietTries = 0;
    for (;;) {
        QStringList columns;
        Row values, originals;
        for (Field* field : m_fields) {
            if (!d->changed[size_t(field->Index())]) continue;
            columns << field->FieldName();
            values << d->buffer.at(field->Index());
            originals << d->store.value(row, field->Index());
        }
        if (columns.isEmpty()) return true;
        if (d->keyColumn < 0) throw DbError(QStringLiteral("The table has no key"));
        const QString keyName = m_fields[size_t(d->keyColumn)]->FieldName();
        const qint64 key = keyOf(at);
        if (engine.update(m_tableName, keyName, key, columns, values, originals,
                          referenceChecks(columns, values))) {
            d->conflict = false;
            return true;
        }
        d->conflict = true;
        const ConflictResolver& resolver = conflictResolver();
        if (!resolver) throw DbError(conflictText());

        QStringList names, labels;
        for (Field* field : m_fields) {
            names << field->FieldName();
            labels << field->DisplayLabel();
        }
        const QVector<Row> again = engine.readRows(m_tableName, names, keyName, {key});
        std::optional<Row> stored;
        if (!again.isEmpty()) stored = again.first().mid(1);
        const PostConflict conflict(labels, d->store.row(row), stored, d->buffer, d->changed);
        if (stored && conflict.columns().isEmpty()) {
            // The other side changed other columns, or these to what the user typed: merged.
            // A column that never matches what was read again would loop; it fails instead.
            if (++quietTries > 2) throw DbError(conflictText());
            takeResolution(row, conflict.resolve());
            continue;
        }
        const ConflictAnswer answer = resolver(conflict, *this);
        if (rows.lost() || m_state != DataSetState::Edit) return false;
        switch (answer.kind) {
            case ConflictAnswer::Kind::Post:
                if (!stored) break;
                quietTries = 0;
                takeResolution(row, conflict.resolve(answer.choices));
                continue;
            case ConflictAnswer::Kind::StoreAsNew:
                if (stored) break;
                storeAsNew(engine, row);
                return true;
            case ConflictAnswer::Kind::Drop:
                if (stored) break;
                dropGoneRow(at);
                throw Abort(QStringLiteral("這筆資料已被別人刪除，您的修改已放棄。"));
            case ConflictAnswer::Kind::KeepEditing:
                break;
        }
        throw Abort(conflictText());
    }
}

void TableCursor::takeResolution(int row, const PostConflict::Resolution& resolution) {
    // What is stored now becomes what the next post expects to find.
    d->store.setRow(row, resolution.base);
    d->buffer = resolution.row;
    d->changed = resolution.changed;
    notifyRow(&DataLink::rowChanged, d->cur);
}

void TableCursor::storeAsNew(Engine& engine, int row) {
    // The row is gone: the user's values go in as a new row with a key of its own.
    QStringList columns;
    Row values;
    for (Field* field : m_fields) {
        if (field->Index() == d->keyColumn) continue;
        columns << field->FieldName();
        values << d->buffer.at(field->Index());
    }
    const qint64 key =
        engine.insert(m_tableName, columns, values, referenceChecks(columns, values));
    Row posted = d->buffer;
    posted[d->keyColumn] = key;
    readBackDefaults(engine, key, posted);
    d->store.setRow(row, posted);
    d->buffer = posted;
    d->conflict = false;
}

void TableCursor::dropGoneRow(qsizetype at) {
    // The row is gone from the table: it leaves the cursor with the user's change.
    const int shownAt = int(at - d->lo);
    m_state = DataSetState::Browse;
    m_modified = false;
    d->buffer.clear();
    d->conflict = false;
    notifyState();
    notifyRow(&DataLink::rowAboutToBeRemoved, shownAt);
    d->order.erase(at);
    standOn(at);
    notifyRow(&DataLink::rowRemoved, shownAt);
}

void TableCursor::readBackDefaults(Engine& engine, qint64 key, Row& posted) {
    // The database may have filled columns that were not written (defaults).
    QStringList names;
    for (Field* field : m_fields) names << field->FieldName();
    try {
        const QVector<Row> again =
            engine.readRows(m_tableName, names, m_fields[size_t(d->keyColumn)]->FieldName(), {key});
        if (!again.isEmpty()) posted = again.first().mid(1);
    } catch (const DbError&) {
        // The row is stored; what we hold of it is what we wrote.
    }
}

bool TableCursor::shows(int row) const {
    if (!d->restricted) return true;
    const bool empty = std::all_of(d->linkValues.cbegin(), d->linkValues.cend(), isNullValue);
    return !empty && !d->order.indexColumns().empty() &&
           d->order.compareToLink(row, d->linkValues) == 0;
}

void TableCursor::standOn(qsizetype rowIndex) {
    applyRestriction();
    if (d->shown() == 0) {
        d->cur = -1;
        m_bof = m_eof = true;
        return;
    }
    if (rowIndex >= d->lo && rowIndex < d->hi)
        d->cur = int(rowIndex - d->lo);
    else
        d->cur = std::clamp(d->cur, 0, int(d->shown()) - 1);
    m_bof = m_eof = false;
}

qint64 TableCursor::keyOf(qsizetype rowIndex) const {
    if (d->keyColumn < 0) throw DbError(QStringLiteral("The table has no key"));
    return d->store.integer(d->order[size_t(rowIndex)], d->keyColumn);
}

void TableCursor::Cancel() {
    if (!editing()) return;
    const RowsWatch rows(*this);
    settleDetails();
    if (rows.lost() || !editing()) return;
    const bool wasInsert = m_state == DataSetState::Insert;
    const int shownAt = wasInsert ? d->insertPos : d->cur;
    if (wasInsert) {
        notifyRow(&DataLink::rowAboutToBeRemoved, shownAt);
        d->cur = d->beforeInsert;
        m_bof = d->bofBeforeInsert;
        m_eof = d->eofBeforeInsert;
    }
    m_state = DataSetState::Browse;
    m_modified = false;
    d->buffer.clear();
    d->insertPos = d->beforeInsert = -1;
    if (d->shown() == 0) {
        d->cur = -1;
        m_bof = m_eof = true;
    } else {
        d->cur = std::clamp(d->cur, 0, int(d->shown()) - 1);
    }
    notifyRow(wasInsert ? &DataLink::rowRemoved : &DataLink::rowChanged, shownAt);
    notifyState();
}

void TableCursor::Delete() {
    const DbError::Doing doing(DbError::During::Delete);
    requireActive();
    if (m_state == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (d->shown() == 0)
        failState(QStringLiteral("Cannot perform this operation on an empty dataset"));
    requireModifiable();
    if (d->keyColumn < 0) throw DbError(QStringLiteral("The table has no key"));
    const RowsWatch rows(*this);
    settleDetails();
    if (rows.lost() || d->shown() == 0) return;
    // A change in progress on the row goes with it, also when the delete is refused.
    const bool wasEditing = editing();
    m_state = DataSetState::Browse;
    m_modified = false;
    d->buffer.clear();
    if (wasEditing) notifyState();
    const int shownAt = d->cur;
    const qsizetype at = d->lo + shownAt;
    // A row that others name stays: deleting it would leave them in no window.
    Engine& engine = connection()->engine();
    const QVector<Reference> referrers = schema::referencesTo(m_tableName);
    const qint64 key = keyOf(at);
    const std::optional<WriteMark> before = std::exchange(d->mark, std::nullopt);
    const QVector<qint64> counts =
        engine.remove(m_tableName, m_fields[size_t(d->keyColumn)]->FieldName(), key, referrers);
    const QString refusal = schema::deleteRefusal(m_tableName, referrers, counts);
    if (!refusal.isEmpty()) throw DbError(refusal);
    noteOwnWrite(engine, before, -1);
    d->ownDeletes.push_back(key);
    connection()->noteWrite(m_tableName, key, this);
    notifyRow(&DataLink::rowAboutToBeRemoved, shownAt);
    d->order.erase(at);
    standOn(at);
    notifyRow(&DataLink::rowRemoved, shownAt);
    if (AfterDelete) AfterDelete(this);
}

void TableCursor::Refresh() {
    const DbError::Doing doing(DbError::During::Refresh);
    requireActive();
    if (m_state == DataSetState::Edit && d->conflict) {
        refreshConflictingRow();
        return;
    }
    settle();
    requireActive();
    Engine& engine = connection()->engine();
    QStringList names;
    for (Field* field : m_fields) names << field->FieldName();
    RowStore fresh = engine.readAll(m_tableName, names);
    if (d->keyColumn < 0) return;
    // Only the rows held before stay: no longer what a full read would give.
    d->mark.reset();
    d->feedMark.clear();
    QHash<qint64, int> where;
    where.reserve(fresh.rowCount());
    for (int i = 0; i < fresh.rowCount(); ++i) where.insert(fresh.integer(i, d->keyColumn), i);
    const qint64 currentKey = d->cur >= 0 ? keyOf(d->lo + d->cur) : 0;
    RowOrder::Rows kept;
    kept.reserve(size_t(d->order.size()));
    for (int row : d->order) {
        const auto it = where.constFind(d->store.integer(row, d->keyColumn));
        if (it != where.cend()) kept.push_back(*it);
    }
    notifyAboutToReset();
    d->store = std::move(fresh);
    d->order.order(std::move(kept));
    applyRestriction();
    d->cur = -1;
    for (qsizetype i = d->lo; i < d->hi; ++i)
        if (keyOf(i) == currentKey) d->cur = int(i - d->lo);
    if (d->cur < 0 && d->shown() > 0) d->cur = 0;
    if (d->shown() == 0) m_bof = m_eof = true;
    notifyReset();
}

void TableCursor::refreshConflictingRow() {
    // The edit stays: the user's changed fields keep their values, the others show what is
    // stored now, and what is stored now becomes what the next post expects to find.
    QStringList names;
    for (Field* field : m_fields) names << field->FieldName();
    const QVector<Row> again = connection()->engine().readRows(
        m_tableName, names, m_fields[size_t(d->keyColumn)]->FieldName(), {keyOf(d->lo + d->cur)});
    if (again.isEmpty()) return;  // deleted meanwhile: only Cancel or Delete can end the edit
    const Row fresh = again.first().mid(1);
    d->mark.reset();
    d->feedMark.clear();
    d->store.setRow(d->order[size_t(d->lo + d->cur)], fresh);
    for (Field* field : m_fields)
        if (!d->changed[size_t(field->Index())])
            d->buffer[field->Index()] = fresh.at(field->Index());
    d->conflict = false;
    notifyRow(&DataLink::rowChanged, d->cur);
}

// ---------------------------------------------------------------- control updates

void TableCursor::DisableControls() {
    if (m_disableCount == 0) d->activeWhenDisabled = Active();
    ++m_disableCount;
}

void TableCursor::EnableControls() {
    if (m_disableCount == 0) return;
    if (--m_disableCount > 0) return;
    if (d->activeWhenDisabled != Active()) {
        notifyAboutToReset();
        notifyActive();
    } else if (Active()) {
        notifyAboutToReset();
        notifyReset();
    }
}

}  // namespace paper
