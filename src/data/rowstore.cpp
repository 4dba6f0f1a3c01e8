/*
 * Keeps rows in one growable byte buffer. Each row starts at an offset in m_rowStart, with a
 * header of four-bit type codes (two columns to a byte) followed by the values, packed back to
 * back. Writing a row is beginRow followed by one put per column in order. Reading walks the
 * header and skips each value by its size until it reaches the wanted columns. setRow writes the
 * new values at the end and moves the row's offset there.
 */
#include "data/rowstore.h"

#include <QDateTime>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace paper {

namespace {

// Lengths are kept in as few bytes as they need, seven bits a byte.
char* putLength(char* at, quint32 n) {
    // Low seven bits first, with the high bit marking that more bytes follow. 300 (0x12C) becomes
    // 0xAC, 0x02.
    while (n >= 0x80) {
        *at++ = char((n & 0x7f) | 0x80);
        n >>= 7;
    }
    *at++ = char(n);
    return at;
}

// This reverses putLength: 0xAC, 0x02 gives 0x2C + (2 << 7) = 300. The pointer returned is just
// past the length.
const char* getLength(const char* at, quint32& n) {
    n = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = static_cast<unsigned char>(*at++);
        n |= quint32(b & 0x7f) << shift;
        if (!(b & 0x80)) return at;
    }
}

}  // namespace

RowStore::RowStore(RowStore&& other) noexcept
    : m_columns(other.m_columns),
      m_rowStart(std::move(other.m_rowStart)),
      m_memory(std::move(other.m_memory)),
      m_size(std::exchange(other.m_size, 0)),
      m_putColumn(std::exchange(other.m_putColumn, 0)) {
    // The source is left with no rows whatever the move leaves in it; it keeps its column count.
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

// The buffer keeps its capacity, so a refill reuses the memory.
void RowStore::clear(int columns) {
    m_columns = columns;
    m_rowStart.clear();
    m_size = 0;
    m_putColumn = 0;
}

void RowStore::reserveBytes(qsizetype bytes) { m_memory.reserve(size_t(bytes)); }

// Growth is at least half the capacity plus 4096 bytes. For example, with 8192 bytes of capacity,
// any overflow reserves max(needed, 16384). The pointer is taken after any reserve, since
// reserving may move the buffer, and it stays valid only until the next grow.
char* RowStore::grow(size_t bytes) {
    if (m_size + bytes > m_memory.capacity())
        m_memory.reserve(std::max(m_size + bytes, m_memory.capacity() / 2 * 3 + 4096));
    char* at = data() + m_size;
    m_size += bytes;
    m_memory.use(m_size);
    return at;
}

int RowStore::beginRow() {
    const int row = rowCount();
    m_rowStart.push_back(m_size);
    // The header is zeroed so that setType can OR each column's code into its half-byte.
    std::memset(grow(size_t(headerBytes())), 0, size_t(headerBytes()));
    m_putColumn = 0;
    return row;
}

// Column n is in header byte n/2: the low half for even columns, the high half for odd ones.
// Column 3 goes in the high half of byte 1. The counter only moves forward, so the puts must come
// in column order.
void RowStore::setType(Stored type) {
    const int column = m_putColumn++;
    auto& b = reinterpret_cast<unsigned char&>(data()[m_rowStart.back() + size_t(column / 2)]);
    b |= (column & 1) ? (type << 4) : type;
}

// A value within the 32-bit range takes 4 bytes (5 does), and any other takes 8 (1 << 40 does).
void RowStore::putInteger(qint64 v) {
    if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()) {
        setType(SInt32);
        const qint32 n = qint32(v);
        std::memcpy(grow(sizeof n), &n, sizeof n);
    } else {
        setType(SInt64);
        std::memcpy(grow(sizeof v), &v, sizeof v);
    }
}

void RowStore::putReal(double v) {
    setType(SReal);
    std::memcpy(grow(sizeof v), &v, sizeof v);
}

void RowStore::putBytes(Cell::Type type, const char* data, int bytes) {
    setType(type == Cell::Text ? SText : SBlob);
    // Five bytes of seven bits each hold any 32-bit length.
    char lengthBytes[5];
    const size_t lengthSize = size_t(putLength(lengthBytes, quint32(bytes)) - lengthBytes);
    char* at = grow(lengthSize + size_t(bytes));
    std::memcpy(at, lengthBytes, lengthSize);
    if (bytes > 0) std::memcpy(at + lengthSize, data, size_t(bytes));
}

RowStore::Cell RowStore::cell(int row, int column) const {
    Cell c;
    cells(row, &column, 1, &c);
    return c;
}

// The columns must be in ascending order, because the walk only goes forward and matches
// columns[wanted] at each step. Text and Blob cells point into the buffer, and those pointers stay
// valid only until it grows.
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
                    c.data = getLength(at, c.length);
                    break;
            }
            // The walk stops at the last wanted column instead of skipping the rest of the row.
            if (wanted == count) return;
        }
        // Each value not asked for is skipped by its stored size to reach the next column.
        switch (type) {
            case SNull:
                break;
            case SInt32:
                at += 4;
                break;
            case SInt64:
            case SReal:
                at += 8;
                break;
            case SText:
            case SBlob: {
                quint32 n;
                at = getLength(at, n);
                at += n;
                break;
            }
        }
    }
}

QVariant RowStore::value(int row, int column) const {
    const Cell c = cell(row, column);
    switch (c.type) {
        case Cell::Integer:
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

// Bool and UInt are stored as integers, so a UInt above the 32-bit maximum takes the 8-byte form.
// A date-time is stored as ISO text, and any other type as its string.
void RowStore::putVariant(const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        putNull();
        return;
    }
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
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
        default: {
            const QByteArray t = v.toString().toUtf8();
            putText(t.constData(), int(t.size()));
            return;
        }
    }
}

// Missing trailing values are stored as null, and values beyond the column count are ignored.
int RowStore::appendRow(const Row& values) {
    const int index = beginRow();
    for (int c = 0; c < m_columns; ++c) putVariant(c < values.size() ? values.at(c) : QVariant());
    return index;
}

void RowStore::setRow(int row, const Row& values) {
    // The new values go to the end of the buffer; the row's old bytes stay there unused.
    appendRow(values);
    // The row keeps its index, but its old bytes stay in the buffer, so the buffer grows with
    // every setRow.
    m_rowStart[size_t(row)] = m_rowStart.back();
    m_rowStart.pop_back();
}

}  // namespace paper
