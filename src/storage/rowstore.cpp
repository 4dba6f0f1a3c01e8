/*
 * Implements the reading, filling and byte copying of RowStore. m_rowStart holds each row's offset
 * into m_memory, and m_size counts the bytes used. cells walks a row's header nibbles and values
 * in one pass; value and row turn cells into QVariants; putVariant and appendRow map QVariants
 * onto the put calls. setRow writes a new copy of a row and points its slot at that copy.
 * rowLength checks a row's bytes against a limit, so that rowBytes and appendRowBytes can move
 * whole rows between stores with the same column count.
 */
#include "storage/rowstore.h"

#include <QDateTime>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace paper {

namespace {

// A length as putBytes writes it: seven bits a byte, the high bit set while more follow.
const char* getLength(const char* at, quint32& n) {
    // It reads without a bound, so it is only used on rows that are already stored. For example,
    // the bytes 0xAC 0x02 give 44 + (2 << 7) = 300.
    n = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = static_cast<unsigned char>(*at++);
        n |= quint32(b & 0x7f) << shift;
        if (!(b & 0x80)) return at;
    }
}

}  // namespace

// The moved-from store keeps its column count but has its offsets cleared, so it reports no rows.
RowStore::RowStore(RowStore&& other) noexcept
    : m_columns(other.m_columns),
      m_rowStart(std::move(other.m_rowStart)),
      m_memory(std::move(other.m_memory)),
      m_size(std::exchange(other.m_size, 0)),
      m_putColumn(std::exchange(other.m_putColumn, 0)) {
    other.m_rowStart.clear();
}

RowStore& RowStore::operator=(RowStore&& other) noexcept {
    if (this == &other) return *this;
    m_columns = other.m_columns;
    m_rowStart = std::move(other.m_rowStart);
    other.m_rowStart.clear();
    m_memory = std::move(other.m_memory);
    m_size = std::exchange(other.m_size, 0);
    m_putColumn = std::exchange(other.m_putColumn, 0);
    return *this;
}

// m_memory is left untouched, so the next fill reuses the same buffer.
void RowStore::clear(int columns) {
    m_columns = columns;
    m_rowStart.clear();
    m_size = 0;
    m_putColumn = 0;
}

void RowStore::reserveBytes(qsizetype bytes) { m_memory.reserve(size_t(bytes)); }

RowStore::Cell RowStore::cell(int row, int column) const {
    Cell c;
    cells(row, &column, 1, &c);
    return c;
}

// Columns must be ascending and in range. Column i's type sits in byte i/2: the low nibble when i
// is even, the high nibble when odd. The walk skips the values of unwanted columns and stops at
// the last wanted one.
void RowStore::cells(int row, const int* columns, int count, Cell* out) const {
    const char* start = data() + m_rowStart[size_t(row)];
    const char* at = start + headerBytes();
    int wanted = 0;
    for (int i = 0; wanted < count; ++i) {
        const auto b = static_cast<unsigned char>(start[i / 2]);
        const Stored type = Stored((i & 1) ? b >> 4 : b & 0x0f);
        if (i == columns[wanted]) {
            Cell& c = out[wanted++];
            c = Cell();
            switch (type) {
                case SNull:
                    break;
                case SInt32: {
                    qint32 n;
                    std::memcpy(&n, at, sizeof n);
                    c.type = Cell::Integer;
                    c.integer = n;
                    break;
                }
                case SInt64:
                    c.type = Cell::Integer;
                    std::memcpy(&c.integer, at, sizeof c.integer);
                    break;
                case SReal:
                    c.type = Cell::Real;
                    std::memcpy(&c.real, at, sizeof c.real);
                    break;
                case SText:
                case SBlob:
                    c.type = type == SText ? Cell::Text : Cell::Blob;
                    // For Text and Blob, data points past the length prefix at the first byte of
                    // the value.
                    c.data = getLength(at, c.length);
                    break;
            }
            if (wanted == count) return;
        }
        if (type == SText || type == SBlob) {
            quint32 n;
            at = getLength(at, n);
            at += n;
        } else {
            // A null takes no bytes, since fixedBytes gives 0 for it.
            at += fixedBytes(type);
        }
    }
}

QVariant RowStore::value(int row, int column) const {
    const Cell c = cell(row, column);
    switch (c.type) {
        case Cell::Integer:
            // Every integer comes back as a qint64, whether it was stored in four bytes or eight.
            return QVariant(c.integer);
        case Cell::Real:
            return QVariant(c.real);
        case Cell::Text:
            return QVariant(QString::fromUtf8(c.data, qsizetype(c.length)));
        case Cell::Blob:
            return QVariant(QByteArray(c.data, qsizetype(c.length)));
        case Cell::Null:
            break;
    }
    return QVariant();
}

Row RowStore::row(int row) const {
    Row values(m_columns);
    for (int c = 0; c < m_columns; ++c) values[c] = value(row, c);
    return values;
}

void RowStore::putVariant(const QVariant& v) {
    // Invalid and null variants both become an empty value.
    if (!v.isValid() || v.isNull()) {
        putNull();
        return;
    }
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
            // A Bool is stored as the integer 0 or 1.
            putInteger(v.toLongLong());
            return;
        case QMetaType::Double:
            putReal(v.toDouble());
            return;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            putBlob(b.constData(), int(b.size()));
            return;
        }
        case QMetaType::QDateTime: {
            const QByteArray t = v.toDateTime().toString(Qt::ISODate).toUtf8();
            putText(t.constData(), int(t.size()));
            return;
        }
        // Any other type is stored as its toString text.
        default: {
            const QByteArray t = v.toString().toUtf8();
            putText(t.constData(), int(t.size()));
            return;
        }
    }
}

int RowStore::appendRow(const Row& values) {
    const int index = beginRow();
    // Values missing at the end become empty; values past the column count are ignored.
    for (int c = 0; c < m_columns; ++c) putVariant(c < values.size() ? values.at(c) : QVariant());
    return index;
}

void RowStore::setRow(int row, const Row& values) {
    // The new values go to the end of the buffer; the row's old bytes stay there unused.
    appendRow(values);
    // appendRow pushed a new offset; moving it into the old slot and popping it keeps the row
    // count the same.
    m_rowStart[size_t(row)] = m_rowStart.back();
    m_rowStart.pop_back();
}

qsizetype RowStore::rowLength(const char* start, qsizetype available) const {
    qsizetype at = headerBytes();
    if (at > available) return 0;
    for (int i = 0; i < m_columns; ++i) {
        const auto b = static_cast<unsigned char>(start[i / 2]);
        const Stored type = Stored((i & 1) ? b >> 4 : b & 0x0f);
        // Codes above SBlob are not types, so the bytes are not a row.
        if (type > SBlob) return 0;
        if (type == SText || type == SBlob) {
            quint32 n = 0;
            for (int shift = 0;; shift += 7) {
                // A length of more than five bytes, or one that runs past the available bytes,
                // marks the bytes as no row.
                if (at >= available || shift > 28) return 0;
                const auto c = static_cast<unsigned char>(start[at++]);
                n |= quint32(c & 0x7f) << shift;
                if (!(c & 0x80)) break;
            }
            if (n > quint32(std::numeric_limits<int>::max())) return 0;
            at += qsizetype(n);
        } else {
            at += fixedBytes(type);
        }
        if (at > available) return 0;
    }
    // The header's spare half byte, when the columns are odd, is always empty.
    if ((m_columns & 1) && (static_cast<unsigned char>(start[m_columns / 2]) >> 4) != 0) return 0;
    return at;
}

QByteArrayView RowStore::rowBytes(int row) const {
    const char* start = data() + m_rowStart[size_t(row)];
    // The limit is the distance to the end of the used bytes, so the check never reads past them.
    const qsizetype available = qsizetype(m_size - m_rowStart[size_t(row)]);
    return QByteArrayView(start, rowLength(start, available));
}

qsizetype RowStore::appendRowBytes(QByteArrayView bytes) {
    const qsizetype length = rowLength(bytes.data(), bytes.size());
    if (length == 0) return 0;
    m_rowStart.push_back(m_size);
    std::memcpy(grow(size_t(length)), bytes.data(), size_t(length));
    // Marks every column as put, as if the row had been filled through the put calls.
    m_putColumn = m_columns;
    return length;
}

}  // namespace paper
