/*
 * Reads Jet 3 and Jet 4 Access files through libmdb for the import. AccessReader checks the file's
 * header, size and character set, opens it with libmdb set to give UTF-8, and answers questions
 * about tables, columns, row counts and counters. read returns a Rows cursor whose next fills a
 * Row field by field from the page libmdb has just read. Handle owns the libmdb handle and counts
 * open cursors; because cursors share the handle's page buffer, read allows only one at a time.
 * QuietLibmdb silences stderr around libmdb calls, and ScopedEnv sets the environment that
 * mdb_open reads.
 */
#include "import/accessreader.h"

#include <iconv.h>
#include <mdbtools.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "storage/dberror.h"

namespace paper {

namespace {

constexpr int kOffsetMask = 0x1fff;  // a row offset without its deleted and overflow flags
// Jet 3 and Jet 4 page sizes; every whole file is a whole number of pages.
constexpr qint64 kJet3Page = 2048;
// The constructor's size check uses these: a file under three pages, or not a whole number of
// pages, is refused.
constexpr qint64 kJet4Page = 4096;

// Sets an environment variable for a scope and puts the old value back after it.
class ScopedEnv {
public:
    // The old value is saved only when it was set, so a variable that was absent before is unset
    // again after. The name pointer is kept, not copied, and must outlive the object; string
    // literals do here.
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = QByteArray(old);
        ::setenv(name, value.constData(), 1);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name, m_old->constData(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<QByteArray> m_old;
};

// For messages: Access's name of a type, or "type N" for one not listed.
QString typeName(int type) {
    switch (type) {
        case MDB_BOOL:
            return QStringLiteral("Yes/No");
        case MDB_BYTE:
            return QStringLiteral("Byte");
        case MDB_INT:
            return QStringLiteral("Integer");
        case MDB_LONGINT:
            return QStringLiteral("Long Integer");
        case MDB_MONEY:
            return QStringLiteral("Currency");
        case MDB_FLOAT:
            return QStringLiteral("Single");
        case MDB_DOUBLE:
            return QStringLiteral("Double");
        case MDB_DATETIME:
            return QStringLiteral("Date/Time");
        case MDB_BINARY:
            return QStringLiteral("Binary");
        case MDB_TEXT:
            return QStringLiteral("Text");
        case MDB_OLE:
            return QStringLiteral("OLE Object");
        case MDB_MEMO:
            return QStringLiteral("Memo");
        case MDB_REPID:
            return QStringLiteral("Replication ID");
        case MDB_NUMERIC:
            return QStringLiteral("Decimal");
        case MDB_COMPLEX:
            return QStringLiteral("Complex");
    }
    return QStringLiteral("type %1").arg(type);
}

// Long Integer is AutoKey only with the auto flag; Byte and Integer both give Integer. Every other
// type, such as Yes/No, Currency or Double, is Unknown and so matches no schema kind.
ColumnKind kindOf(const MdbColumn& col) {
    switch (col.col_type) {
        case MDB_LONGINT:
            return col.is_long_auto ? ColumnKind::AutoKey : ColumnKind::Integer;
        case MDB_BYTE:
        case MDB_INT:
            return ColumnKind::Integer;
        case MDB_TEXT:
            return ColumnKind::Text;
        case MDB_MEMO:
            return ColumnKind::Memo;
        case MDB_DATETIME:
            return ColumnKind::DateTime;
        case MDB_OLE:
        case MDB_BINARY:
            return ColumnKind::Binary;
    }
    return ColumnKind::Unknown;
}

}  // namespace

// Access keeps a date as days since 1899-12-30, the time of day as the fraction's size (also
// for days before it). Read from the number, so that every year comes out right.
QDateTime AccessReader::dateFromDays(double days) {
    // A non-finite number gives an invalid QDateTime.
    if (!std::isfinite(days)) return QDateTime();
    double whole = std::trunc(days);
    // The fraction is taken as its absolute value: -1.25 is the day before the base day at 06:00,
    // not 18:00.
    qint64 msecs = std::llround(std::fabs(days - whole) * 86400000.0);
    // Rounding to milliseconds can reach a whole day: 0.9999999999 rounds to 86400000 ms and
    // becomes the next day at midnight.
    if (msecs >= 86400000) {
        msecs -= 86400000;
        whole += 1;
    }
    const QDate date = QDate(1899, 12, 30).addDays(qint64(whole));
    // Marked UTC so the wall-clock fields are kept without a zone shift; isoText later writes the
    // same fields.
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msecs)), Qt::UTC);
}

namespace {

// libmdb tells of unreadable pages on stderr, where they would stand beside the one-line error
// that the reader throws for them. Its messages go nowhere while it runs.
class QuietLibmdb {
public:
    // Swaps the process-wide stderr for this scope; the /dev/null stream is opened once and kept.
    // When it cannot be opened, stderr is left as it is. Each instance puts back what it saved, so
    // nested ones unwind in order.
    QuietLibmdb() : m_saved(stderr) {
        static FILE* const nowhere = std::fopen("/dev/null", "w");
        if (nowhere) stderr = nowhere;
    }
    ~QuietLibmdb() { stderr = m_saved; }
    QuietLibmdb(const QuietLibmdb&) = delete;
    QuietLibmdb& operator=(const QuietLibmdb&) = delete;

private:
    FILE* m_saved;
};

// Takes a string that libmdb allocated.
QString takeText(char* text) {
    // fromUtf8 copies the text before g_free releases libmdb's buffer.
    const QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

}  // namespace

struct AccessReader::Handle {
    MdbHandle* mdb = nullptr;
    // Number of live Rows cursors; read refuses a new one while this is above zero.
    int openRows = 0;
    ~Handle() {
        if (mdb) mdb_close(mdb);
    }

    MdbCatalogEntry* entry(const QString& table) const {
        // A linear search of the catalog read in the constructor, skipping non-tables and system
        // tables. Names are compared case-insensitively and the first match wins.
        for (unsigned i = 0; i < mdb->num_catalog; ++i) {
            auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
            if (e->object_type != MDB_TABLE || mdb_is_system_table(e)) continue;
            if (QString::fromUtf8(e->object_name).compare(table, Qt::CaseInsensitive) == 0)
                return e;
        }
        return nullptr;
    }

    // A table with its columns; throws when the table does not exist.
    MdbTableDef* open(const QString& table) const {
        MdbCatalogEntry* e = entry(table);
        if (!e)
            throw DbError(QStringLiteral("The table '%1' does not exist in the file.").arg(table));
        // A partly read definition is freed before throwing. The caller owns the returned
        // definition and frees it with mdb_free_tabledef.
        const QuietLibmdb quiet;
        MdbTableDef* t = mdb_read_table(e);
        if (!t || !mdb_read_columns(t)) {
            if (t) mdb_free_tabledef(t);
            throw DbError(
                QStringLiteral("The definition of table '%1' cannot be read.").arg(table));
        }
        return t;
    }
};

// Frees a table definition on every way out.
struct TableDefHolder {
    MdbTableDef* t;
    ~TableDefHolder() { mdb_free_tabledef(t); }
};

bool AccessReader::isAccessFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // A file shorter than 20 bytes is not taken for Access.
    const QByteArray head = file.read(20);
    // Page 0 starts with its page type 0 and a version word, then the engine's name.
    return head.size() == 20 && head.startsWith(QByteArray("\x00\x01\x00\x00", 4)) &&
           (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB");
}

AccessReader::AccessReader(const QString& path, const QString& jet3Charset)
    : m_path(path), m_handle(std::make_unique<Handle>()) {
    const QFileInfo info(path);
    if (!info.exists()) throw DbError(QStringLiteral("Could not find file '%1'.").arg(path));
    if (info.isDir())
        throw DbError(QStringLiteral("'%1' is a folder, not an Access database.").arg(path));
    if (!isAccessFile(path))
        throw DbError(QStringLiteral("'%1' is not an Access database.").arg(path));

    // An empty charset falls back to kDefaultJet3Charset, as Latin-1 bytes for iconv and libmdb.
    const QByteArray charset =
        (jet3Charset.isEmpty() ? QString::fromLatin1(kDefaultJet3Charset) : jet3Charset).toLatin1();
    // Probed with iconv first, so an unknown charset gets its own message rather than failing
    // inside libmdb.
    const iconv_t probe = iconv_open("UTF-8", charset.constData());
    if (probe == iconv_t(-1))
        throw DbError(QStringLiteral("The character set '%1' is not known.")
                          .arg(QString::fromLatin1(charset)));
    iconv_close(probe);

    const QuietLibmdb quiet;
    {
        // libmdb takes both when the file opens: values as UTF-8, Jet 3 text in the charset.
        ScopedEnv out("MDBICONV", "UTF-8");
        ScopedEnv jet3("MDB_JET3_CHARSET", charset);
        m_handle->mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    }
    MdbHandle* mdb = m_handle->mdb;
    if (!mdb)
        throw DbError(QStringLiteral("'%1' cannot be opened as an Access database.").arg(path));
    // Only Jet 3 and Jet 4 are accepted.
    if (mdb->f->jet_version != MDB_VER_JET3 && mdb->f->jet_version != MDB_VER_JET4)
        throw DbError(
            QStringLiteral("'%1' is of an Access version newer than Access 2003.").arg(path));
    const qint64 page = mdb->f->jet_version == MDB_VER_JET3 ? kJet3Page : kJet4Page;
    // A Jet 4 file of 12288 bytes passes; one of 12000 bytes, or of 8192 (two pages), is refused.
    if (info.size() < 3 * page || info.size() % page != 0)
        throw DbError(QStringLiteral("'%1' is cut short: it ends inside a page.").arg(path));
    // The catalog is read once here; entry, tableNames and hasTable all use it.
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        throw DbError(QStringLiteral("The table list of '%1' cannot be read.").arg(path));
    // The default bind size already holds long texts whole; memos and OLE values are read
    // whole separately. Never less than a page.
    if (mdb->bind_size < 4096) mdb_set_bind_size(mdb, 4096);
}

AccessReader::~AccessReader() = default;

int AccessReader::jetVersion() const {
    // Anything but Jet 3 reports 4; the constructor lets only these two through.
    return m_handle->mdb->f->jet_version == MDB_VER_JET3 ? 3 : 4;
}

QStringList AccessReader::tableNames() const {
    QStringList names;
    MdbHandle* mdb = m_handle->mdb;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (e->object_type == MDB_TABLE && !mdb_is_system_table(e))
            names << QString::fromUtf8(e->object_name);
    }
    return names;
}

// Looks only at the catalog, without reading the table's definition.
bool AccessReader::hasTable(const QString& table) const { return m_handle->entry(table); }

QVector<AccessColumn> AccessReader::columns(const QString& table) const {
    // TableDefHolder frees the definition when the loop ends or throws.
    TableDefHolder t{m_handle->open(table)};
    QVector<AccessColumn> result;
    for (unsigned i = 0; i < t.t->num_cols; ++i) {
        const auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t.t->columns, i));
        AccessColumn c{QString::fromUtf8(col->name), kindOf(*col), 0, typeName(col->col_type)};
        if (col->col_type == MDB_TEXT)
            c.width = jetVersion() == 3 ? col->col_size : col->col_size / 2;
        // Shown as AutoNumber rather than Long Integer in run's mismatch message.
        if (c.kind == ColumnKind::AutoKey) c.typeName = QStringLiteral("AutoNumber");
        result.append(c);
    }
    return result;
}

qint64 AccessReader::rowCount(const QString& table) const {
    TableDefHolder t{m_handle->open(table)};
    // The count recorded in the table definition, not a count of readable rows; run compares the
    // two.
    return t.t->num_rows;
}

qint64 AccessReader::lastAutoNumber(const QString& table) const {
    MdbHandle* mdb = m_handle->mdb;
    MdbCatalogEntry* e = m_handle->entry(table);
    if (!e) throw DbError(QStringLiteral("The table '%1' does not exist in the file.").arg(table));
    const QuietLibmdb quiet;
    // Loads the table's definition page into the shared pg_buf. run calls this only after that
    // table's Rows is gone.
    if (mdb_read_pg(mdb, e->table_pg) != mdb->fmt->pg_size)
        throw DbError(QStringLiteral("The definition of table '%1' cannot be read.").arg(table));
    // The table definition keeps the counter after its length and row count.
    const int at = mdb->f->jet_version == MDB_VER_JET3 ? 16 : 20;
    // A 32-bit unsigned little-endian counter, widened to qint64.
    return qFromLittleEndian<quint32>(mdb->pg_buf + at);
}

struct AccessReader::Rows::State {
    Handle* handle = nullptr;
    MdbTableDef* table = nullptr;
    // Maps each position of a Row to the table column it is read from.
    QVector<int> wanted;  // column index in the table, for each value of a row
    std::vector<MdbField> fields;
    std::vector<char> text;  // decoding buffer
    std::vector<char> blob;  // the buffer libmdb reads long values into

    // bind_ptr is cleared on every column before the definition is freed, and the count drops so
    // another read may start.
    ~State() {
        for (unsigned i = 0; table && i < table->num_cols; ++i)
            static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i))->bind_ptr = nullptr;
        if (table) mdb_free_tabledef(table);
        if (handle) --handle->openRows;
    }

    QString decode(const void* bytes, size_t size) {
        // Jet 3 code pages and UCS-2 both give at most three bytes of UTF-8 per source byte.
        const size_t room = size * 3 + 8;
        if (text.size() < room + 1) text.resize(room + 1);
        const int n = mdb_unicode2ascii(handle->mdb, static_cast<const char*>(bytes), size,
                                        text.data(), room);
        // n is the number of UTF-8 bytes libmdb wrote.
        return QString::fromUtf8(text.data(), n);
    }

    // The whole of a memo or OLE value, through its long-value pages.
    QByteArray longValue(MdbColumn* col, const MdbField& f) {
        MdbHandle* mdb = handle->mdb;
        // A field too short for the long-value header gives an empty value.
        if (f.siz < MDB_MEMO_OVERHEAD) return QByteArray();
        const quint32 header = qFromLittleEndian<quint32>(mdb->pg_buf + f.start);
        // The expected length is the field's header masked with 0x3fffffff; the bytes read are
        // checked against it below.
        const size_t expected = header & 0x3fffffff;
        if (blob.size() < size_t(mdb->bind_size) + 2 * MDB_PGSIZE)
            blob.resize(size_t(mdb->bind_size) + 2 * MDB_PGSIZE);
        // mdb_ole_read_full works from the column: its current value is pointed at this field, and
        // the field's header is copied into the blob it reads through. bind_ptr is cleared right
        // after, so no later call sees the buffer.
        std::memcpy(blob.data(), mdb->pg_buf + f.start, MDB_MEMO_OVERHEAD);
        col->cur_value_start = f.start;
        col->cur_value_len = f.siz;
        col->bind_ptr = blob.data();
        size_t size = 0;
        void* data = mdb_ole_read_full(mdb, col, &size);
        col->bind_ptr = nullptr;
        // Copied into the QByteArray before libmdb's malloc buffer is freed.
        QByteArray result(static_cast<const char*>(data), qsizetype(size));
        std::free(data);
        if (size != expected)
            throw DbError(QStringLiteral("A value of column '%1' is damaged: %2 of %3 bytes could "
                                         "be read.")
                              .arg(QString::fromUtf8(col->name))
                              .arg(size)
                              .arg(expected));
        return result;
    }

    QVariant value(int index) {
        MdbHandle* mdb = handle->mdb;
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, index));
        const MdbField& f = fields[size_t(index)];
        // Yes/No lives in the null mask itself.
        if (col->col_type == MDB_BOOL) return QVariant(!f.is_null);
        // For every other type, NULL gives an invalid QVariant, kept apart from an empty text.
        if (f.is_null) return QVariant();
        const unsigned char* at = mdb->pg_buf + f.start;
        switch (col->col_type) {
            // All integers widen to qint64: Byte unsigned, Integer as signed 16-bit, Long Integer
            // as signed 32-bit.
            case MDB_BYTE:
                return QVariant(qint64(*at));
            case MDB_INT:
                return QVariant(qint64(qFromLittleEndian<qint16>(at)));
            case MDB_LONGINT:
                return QVariant(qint64(qFromLittleEndian<qint32>(at)));
            case MDB_FLOAT:
                return QVariant(double(qFromLittleEndian<float>(at)));
            case MDB_DOUBLE:
                return QVariant(qFromLittleEndian<double>(at));
            case MDB_DATETIME:
                return QVariant(AccessReader::dateFromDays(qFromLittleEndian<double>(at)));
            case MDB_TEXT:
                return QVariant(decode(at, size_t(f.siz)));
            case MDB_BINARY:
                return QVariant(QByteArray(reinterpret_cast<const char*>(at), f.siz));
            case MDB_OLE:
                return QVariant(longValue(col, f));
            case MDB_MEMO: {
                const QByteArray raw = longValue(col, f);
                return QVariant(decode(raw.constData(), size_t(raw.size())));
            }
            case MDB_MONEY:
                // Currency, Decimal and Replication ID come back as libmdb's text, not as numbers.
                return QVariant(takeText(mdb_money_to_string(mdb, f.start)));
            case MDB_NUMERIC:
                return QVariant(
                    takeText(mdb_numeric_to_string(mdb, f.start, col->col_scale, col->col_prec)));
            case MDB_REPID:
                return QVariant(
                    takeText(mdb_uuid_to_string_fmt(mdb->pg_buf, f.start, MDB_BRACES_4_2_2_8)));
        }
        // Types not handled above come back as the field's raw bytes.
        return QVariant(QByteArray(reinterpret_cast<const char*>(at), f.siz));
    }
};

AccessReader::Rows::Rows(std::unique_ptr<State> state) : m_state(std::move(state)) {}

AccessReader::Rows::~Rows() = default;

bool AccessReader::Rows::next(Row& row) {
    State& s = *m_state;
    MdbHandle* mdb = s.handle->mdb;
    const QuietLibmdb quiet;
    // false at the end of the table; the row just fetched is then found again at cur_row - 1.
    if (!mdb_fetch_row(s.table)) return false;
    // libmdb has just read this row from the page in pg_buf; read it again field by field,
    // which keeps NULL apart from an empty text and numbers and dates as they are stored.
    int start = 0;
    size_t size = 0;
    if (mdb_find_row(mdb, int(s.table->cur_row) - 1, &start, &size) != 0)
        throw DbError(QStringLiteral("A row of table '%1' cannot be read.")
                          .arg(QString::fromUtf8(s.table->name)));
    // The flags are masked off the start offset before the row is split into fields.
    if (mdb_crack_row(s.table, start & kOffsetMask, size, s.fields.data()) < 0)
        throw DbError(QStringLiteral("A row of table '%1' is damaged.")
                          .arg(QString::fromUtf8(s.table->name)));
    // Resized to the number of wanted columns; a Row reused across calls keeps its allocation.
    row.resize(s.wanted.size());
    for (int i = 0; i < s.wanted.size(); ++i) row[i] = s.value(s.wanted.at(i));
    return true;
}

std::unique_ptr<AccessReader::Rows> AccessReader::read(const QString& table,
                                                       const QStringList& columns) const {
    // Rows share the file's page buffer: one reading at a time.
    if (m_handle->openRows > 0)
        throw DbError(QStringLiteral("Another table of '%1' is being read.").arg(m_path));
    auto state = std::make_unique<Rows::State>();
    state->table = m_handle->open(table);
    MdbTableDef* t = state->table;
    // An empty column list means every column, in table order.
    if (columns.isEmpty()) {
        for (unsigned i = 0; i < t->num_cols; ++i) state->wanted.append(int(i));
    } else {
        for (const QString& name : columns) {
            int found = -1;
            // The first case-insensitive match is taken; an unknown name throws before the cursor
            // is counted.
            for (unsigned i = 0; i < t->num_cols && found < 0; ++i) {
                const auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i));
                if (QString::fromUtf8(col->name).compare(name, Qt::CaseInsensitive) == 0)
                    found = int(i);
            }
            if (found < 0)
                throw DbError(
                    QStringLiteral("The table '%1' has no column '%2'.").arg(table, name));
            state->wanted.append(found);
        }
    }
    // Sized for the most columns libmdb allows, since cracking writes one field per table column.
    state->fields.resize(MDB_MAX_COLS);
    // Rewound so that each read starts at the first row.
    mdb_rewind_table(t);
    // Set last, so a throw above leaves openRows as it was; State's destructor lowers the count
    // only when handle is set.
    state->handle = m_handle.get();
    ++m_handle->openRows;
    // The Rows owns the state; destroying it frees the table definition and lowers the open count.
    return std::unique_ptr<Rows>(new Rows(std::move(state)));
}

}  // namespace paper
