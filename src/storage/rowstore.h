#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QVariant>
#include <QVector>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "support/largememory.h"

namespace paper {

using Row = QVector<QVariant>;

// Rows held compactly in one buffer, row after row as they were added: a row is a small header
// (the type of each column, four bits each), then each value that is not empty: an integer in
// four bytes where it fits (else eight), a real in eight, a text or binary value as its length
// and its bytes. An empty value takes no space beyond its header bits. A whole table is read
// into it without a heap allocation per value; values become QVariants only when they are
// read. Clearing keeps the memory, so a table read again fills the same pages.
//
// Filling, for any engine: clear(columns), then per row beginRow() and one put per column in
// order (putNull for an empty value).
class RowStore {
public:
    // A decoded value; the bytes of a Text or Blob point into the store and stay valid until
    // the store changes.
    struct Cell {
        enum Type : quint8 { Null, Integer, Real, Text, Blob };
        Type type = Null;
        quint32 length = 0;  // bytes, for Text and Blob
        const char* data = nullptr;
        union {
            qint64 integer = 0;
            double real;
        };
    };

    explicit RowStore(int columns = 0) : m_columns(columns) {}
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;
    RowStore(RowStore&& other) noexcept;
    RowStore& operator=(RowStore&& other) noexcept;

    // Drops every row but keeps the memory, for a read of the same size again.
    void clear(int columns);
    // Says that the rows read are all in: memory made ready ahead of them goes back.
    void settle() { m_memory.settle(m_size); }

    int columnCount() const { return m_columns; }
    int rowCount() const { return int(m_rowStart.size()); }
    void reserveRows(int rows) { m_rowStart.reserve(size_t(rows)); }
    void reserveBytes(qsizetype bytes);
    // Bytes the rows take.
    qsizetype byteCount() const { return qsizetype(m_size); }
    qsizetype capacityBytes() const { return qsizetype(m_memory.capacity()); }

    Cell cell(int row, int column) const;
    // The cells of several columns of a row, given in ascending order, in one walk of the row.
    void cells(int row, const int* columns, int count, Cell* out) const;
    QVariant value(int row, int column) const;
    Row row(int row) const;
    bool isNull(int row, int column) const { return typeOf(row, column) == SNull; }
    // The bytes of a Text or Blob cell; empty for other cells.
    static QByteArrayView bytes(const Cell& c) {
        if (c.type != Cell::Text && c.type != Cell::Blob) return {};
        return QByteArrayView(c.data, qsizetype(c.length));
    }
    // The integer of an Integer cell (a Real is truncated); 0 otherwise.
    qint64 integer(int row, int column) const { return integerOf(cell(row, column)); }
    static qint64 integerOf(const Cell& c) {
        if (c.type == Cell::Integer) return c.integer;
        if (c.type == Cell::Real) return qint64(c.real);
        return 0;
    }
    // Hints that a row is read soon; reads nothing.
    void prefetchRow(int row) const { __builtin_prefetch(data() + m_rowStart[size_t(row)]); }

    // Appending a row: begin, then one put per column in order.
    int beginRow();
    void putNull() { ++m_putColumn; }
    void putInteger(qint64 v);
    void putReal(double v);
    void putText(const char* utf8, int bytes) { putBytes(Cell::Text, utf8, bytes); }
    void putBlob(const void* data, int bytes) {
        putBytes(Cell::Blob, static_cast<const char*>(data), bytes);
    }

    // Adds a row of variants; returns its index.
    int appendRow(const Row& values);
    // Replaces a row's values (the old bytes stay unused in the buffer).
    void setRow(int row, const Row& values);

    // A row's bytes as the store keeps them, for a copy of the rows kept elsewhere.
    QByteArrayView rowBytes(int row) const;
    // Appends a row from bytes that rowBytes gave for a store of as many columns; returns how
    // many bytes the row took, or 0 when the bytes do not begin with a whole row.
    qsizetype appendRowBytes(QByteArrayView bytes);

private:
    // How a value is kept; the header's four bits.
    enum Stored : quint8 { SNull, SInt32, SInt64, SReal, SText, SBlob };
    // The bytes a value of a fixed width takes; text and blobs carry their length instead.
    static constexpr int fixedBytes(Stored type) {
        return type == SInt32 ? 4 : (type == SInt64 || type == SReal) ? 8 : 0;
    }

    int headerBytes() const { return (m_columns + 1) / 2; }
    Stored typeOf(int row, int column) const {
        const unsigned char b =
            static_cast<unsigned char>(data()[m_rowStart[size_t(row)] + size_t(column / 2)]);
        return Stored((column & 1) ? b >> 4 : b & 0x0f);
    }
    char* data() const { return m_memory.data(); }
    // The length of the row at `at`, checked against `available` bytes; 0 when it is no row.
    qsizetype rowLength(const char* at, qsizetype available) const;
    char* grow(size_t bytes);
    void setType(Stored type);
    void putBytes(Cell::Type type, const char* bytes, int size);
    void putVariant(const QVariant& value);

    int m_columns;
    LargeArray<size_t> m_rowStart;
    LargeMemory m_memory;
    size_t m_size = 0;
    int m_putColumn = 0;
};

// Filling is the inner loop of every read: inline.

inline char* RowStore::grow(size_t bytes) {
    if (m_size + bytes > m_memory.capacity())
        m_memory.reserve(std::max(m_size + bytes, m_memory.capacity() / 2 * 3 + 4096));
    char* at = data() + m_size;
    m_size += bytes;
    m_memory.use(m_size);
    return at;
}

inline int RowStore::beginRow() {
    const int row = rowCount();
    m_rowStart.push_back(m_size);
    std::memset(grow(size_t(headerBytes())), 0, size_t(headerBytes()));
    m_putColumn = 0;
    return row;
}

inline void RowStore::setType(Stored type) {
    const int column = m_putColumn++;
    auto& b = reinterpret_cast<unsigned char&>(data()[m_rowStart.back() + size_t(column / 2)]);
    b |= (column & 1) ? (type << 4) : type;
}

inline void RowStore::putInteger(qint64 v) {
    if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()) {
        setType(SInt32);
        const qint32 n = qint32(v);
        std::memcpy(grow(sizeof n), &n, sizeof n);
    } else {
        setType(SInt64);
        std::memcpy(grow(sizeof v), &v, sizeof v);
    }
}

inline void RowStore::putReal(double v) {
    setType(SReal);
    std::memcpy(grow(sizeof v), &v, sizeof v);
}

inline void RowStore::putBytes(Cell::Type type, const char* bytes, int size) {
    setType(type == Cell::Text ? SText : SBlob);
    // The length in as few bytes as it needs, seven bits a byte.
    char length[5];
    size_t lengthSize = 0;
    for (quint32 n = quint32(size);; n >>= 7) {
        length[lengthSize++] = char(n >= 0x80 ? (n & 0x7f) | 0x80 : n);
        if (n < 0x80) break;
    }
    char* at = grow(lengthSize + size_t(size));
    std::memcpy(at, length, lengthSize);
    if (size > 0) std::memcpy(at + lengthSize, bytes, size_t(size));
}

}  // namespace paper
