#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <string>
#include <QVariant>
#include <QVector>
#include <vector>

namespace paper {

using Row = QVector<QVariant>;

// Rows held compactly: every value is a small cell, and text and binary values live as UTF-8
// or raw bytes in one buffer. A whole table is read into it without a heap allocation per
// value; values become QVariants only when they are read.
class RowStore {
public:
    struct Cell {
        enum Type : quint8 { Null, Integer, Real, Text, Blob };
        Type type = Null;
        quint32 length = 0;  // bytes, for Text and Blob
        union {
            qint64 integer = 0;
            double real;
            quint64 offset;  // into the byte buffer, for Text and Blob
        };
    };

    explicit RowStore(int columns = 0) : m_columns(columns) {}

    int columnCount() const { return m_columns; }
    int rowCount() const { return m_columns ? int(m_cells.size() / size_t(m_columns)) : 0; }
    void reserveRows(int rows) { m_cells.reserve(size_t(rows) * size_t(m_columns)); }
    void reserveBytes(qsizetype bytes) { m_bytes.reserve(size_t(bytes)); }
    qsizetype byteCount() const { return qsizetype(m_bytes.size()); }

    const Cell& cell(int row, int column) const
    {
        return m_cells[size_t(row) * size_t(m_columns) + size_t(column)];
    }
    QVariant value(int row, int column) const;
    Row row(int row) const;
    bool isNull(int row, int column) const { return cell(row, column).type == Cell::Null; }
    // The bytes of a Text or Blob cell, held in the buffer until the store changes; empty
    // for other cells.
    QByteArrayView bytes(const Cell& c) const
    {
        if (c.type != Cell::Text && c.type != Cell::Blob) return {};
        return QByteArrayView(m_bytes.data() + c.offset, qsizetype(c.length));
    }
    // Hints that a row's cells are read soon; reads nothing.
    void prefetchCells(int row) const
    {
        const char* at = reinterpret_cast<const char*>(&cell(row, 0));
        const char* end = at + sizeof(Cell) * size_t(m_columns);
        for (; at < end; at += 64) __builtin_prefetch(at);
    }
    // The integer of an Integer cell (a Real is truncated); 0 otherwise.
    qint64 integer(int row, int column) const;

    // Appending a row: begin, then one put per column in order.
    int beginRow();
    void putNull() { m_cells.emplace_back(); }
    void putInteger(qint64 v);
    void putReal(double v);
    void putText(const char* utf8, int bytes);
    void putBlob(const void* data, int bytes);

    // Adds a row of variants; returns its index.
    int appendRow(const Row& values);
    // Replaces a row's values (the old bytes stay unused in the buffer).
    void setRow(int row, const Row& values);

private:
    // The cell of a value; its bytes, if any, are added to the buffer.
    Cell cellFor(const QVariant& value);
    Cell bytesCell(Cell::Type type, const char* data, int bytes);

    int m_columns;
    std::vector<Cell> m_cells;
    std::string m_bytes;
};

}  // namespace paper
