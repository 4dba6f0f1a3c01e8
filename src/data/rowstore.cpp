#include "data/rowstore.h"

#include <QDateTime>

namespace paper {

QVariant RowStore::value(int row, int column) const
{
    const Cell& c = cell(row, column);
    switch (c.type) {
    case Cell::Integer: return QVariant(c.integer);
    case Cell::Real: return QVariant(c.real);
    case Cell::Text:
        return QVariant(QString::fromUtf8(m_bytes.data() + c.offset, qsizetype(c.length)));
    case Cell::Blob: return QVariant(QByteArray(m_bytes.data() + c.offset, qsizetype(c.length)));
    case Cell::Null: break;
    }
    return QVariant();
}

Row RowStore::row(int row) const
{
    Row values(m_columns);
    for (int c = 0; c < m_columns; ++c) values[c] = value(row, c);
    return values;
}

qint64 RowStore::integer(int row, int column) const
{
    const Cell& c = cell(row, column);
    if (c.type == Cell::Integer) return c.integer;
    if (c.type == Cell::Real) return qint64(c.real);
    return 0;
}

int RowStore::beginRow() { return rowCount(); }

void RowStore::putInteger(qint64 v)
{
    Cell& c = m_cells.emplace_back();
    c.type = Cell::Integer;
    c.integer = v;
}

void RowStore::putReal(double v)
{
    Cell& c = m_cells.emplace_back();
    c.type = Cell::Real;
    c.real = v;
}

RowStore::Cell RowStore::bytesCell(Cell::Type type, const char* data, int bytes)
{
    Cell c;
    c.type = type;
    c.length = quint32(bytes);
    c.offset = quint64(m_bytes.size());
    m_bytes.append(data, size_t(bytes));
    return c;
}

void RowStore::putText(const char* utf8, int bytes)
{
    m_cells.push_back(bytesCell(Cell::Text, utf8, bytes));
}

void RowStore::putBlob(const void* data, int bytes)
{
    m_cells.push_back(bytesCell(Cell::Blob, static_cast<const char*>(data), bytes));
}

RowStore::Cell RowStore::cellFor(const QVariant& v)
{
    Cell c;
    if (!v.isValid() || v.isNull()) return c;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        c.type = Cell::Integer;
        c.integer = v.toLongLong();
        return c;
    case QMetaType::Double:
        c.type = Cell::Real;
        c.real = v.toDouble();
        return c;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return bytesCell(Cell::Blob, b.constData(), int(b.size()));
    }
    case QMetaType::QDateTime: {
        const QByteArray t = v.toDateTime().toString(Qt::ISODate).toUtf8();
        return bytesCell(Cell::Text, t.constData(), int(t.size()));
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        return bytesCell(Cell::Text, t.constData(), int(t.size()));
    }
    }
}

int RowStore::appendRow(const Row& values)
{
    const int index = beginRow();
    for (int c = 0; c < m_columns; ++c)
        m_cells.push_back(cellFor(c < values.size() ? values.at(c) : QVariant()));
    return index;
}

void RowStore::setRow(int row, const Row& values)
{
    // The new cells are made apart, then copied into place: appending them to the table's
    // cells would make a table read to its reserved size grow, and be copied whole, for the
    // sake of one row.
    std::vector<Cell> cells;
    cells.reserve(size_t(m_columns));
    for (int c = 0; c < m_columns; ++c)
        cells.push_back(cellFor(c < values.size() ? values.at(c) : QVariant()));
    std::copy(cells.cbegin(), cells.cend(),
              m_cells.begin() + qsizetype(size_t(row) * size_t(m_columns)));
}

}  // namespace paper
