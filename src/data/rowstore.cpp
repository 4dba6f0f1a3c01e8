#include "rowstore.h"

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

void RowStore::putText(const char* utf8, int bytes)
{
    Cell& c = m_cells.emplace_back();
    c.type = Cell::Text;
    c.length = quint32(bytes);
    c.offset = quint64(m_bytes.size());
    m_bytes.append(utf8, size_t(bytes));
}

void RowStore::putBlob(const void* data, int bytes)
{
    Cell& c = m_cells.emplace_back();
    c.type = Cell::Blob;
    c.length = quint32(bytes);
    c.offset = quint64(m_bytes.size());
    m_bytes.append(static_cast<const char*>(data), size_t(bytes));
}

void RowStore::put(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        putNull();
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool: putInteger(v.toLongLong()); return;
    case QMetaType::Double: putReal(v.toDouble()); return;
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

int RowStore::appendRow(const Row& values)
{
    const int index = beginRow();
    for (int c = 0; c < m_columns; ++c) put(c < values.size() ? values.at(c) : QVariant());
    return index;
}

void RowStore::setRow(int row, const Row& values)
{
    // Build the new cells at the end, then move them into place.
    const size_t at = m_cells.size();
    for (int c = 0; c < m_columns; ++c) put(c < values.size() ? values.at(c) : QVariant());
    std::copy(m_cells.begin() + qsizetype(at), m_cells.end(),
              m_cells.begin() + qsizetype(size_t(row) * size_t(m_columns)));
    m_cells.resize(at);
}

}  // namespace paper
