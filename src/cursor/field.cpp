/*
 * Gives access to one column of the current row. Every read and write goes through the owning
 * cursor by this field's identity. Field itself only converts between text, integers and variants
 * according to the column kind. Only text columns keep their declared size, and AutoKey columns
 * start read-only.
 */
#include "cursor/field.h"

#include <QDateTime>

#include "cursor/tablecursor.h"
#include "storage/dberror.h"

namespace paper {

Field::Field(TableCursor* cursor, int index, const QString& column, ColumnKind kind, int size,
             const QString& displayLabel)
    : QObject(cursor),
      m_cursor(cursor),
      m_index(index),
      m_name(column),
      m_kind(kind),
      m_size(kind == ColumnKind::Text ? size : 0),
      m_label(displayLabel),
      m_readOnly(kind == ColumnKind::AutoKey) {
    // Joins the cursor's name and the column name, e.g. cursor Orders and column Id give OrdersId.
    setObjectName(cursor->objectName() + column);
}

QVariant Field::Value() const { return m_cursor->fieldValue(this); }

bool Field::IsNull() const {
    const QVariant v = Value();
    return !v.isValid() || v.isNull();
}

// Integers print in plain decimal, date-times in ISO 8601 and byte arrays as Latin-1, one
// character per byte; an invalid or null value gives an empty string.
QString Field::textOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return QString();
    switch (value.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
            return QString::number(value.toLongLong());
        case QMetaType::QDateTime:
            return value.toDateTime().toString(Qt::ISODate);
        case QMetaType::QByteArray:
            return QString::fromLatin1(value.toByteArray());
        default:
            return value.toString();
    }
}

QString Field::AsString() const { return textOf(Value()); }

int Field::AsInteger() const { return int(AsInt64()); }

qint64 Field::AsInt64() const {
    // The stored cell is tried first to skip the variant conversion; a null cell reads as 0.
    if (const auto cell = m_cursor->currentCell(this)) {
        if (cell->type == RowStore::Cell::Integer) return cell->integer;
        if (cell->type == RowStore::Cell::Null) return 0;
    }
    const QVariant v = Value();
    if (!v.isValid() || v.isNull()) return 0;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    // A value that does not convert, such as the text "abc", raises DbError rather than reading as
    // 0.
    if (!ok) throw DbError(QStringLiteral("'%1' is not a valid integer value").arg(textOf(v)));
    return n;
}

void Field::setAsString(const QString& text) {
    // The state and read-only checks come before the text is looked at.
    m_cursor->requireWritable(this);
    switch (m_kind) {
        case ColumnKind::Integer:
        case ColumnKind::AutoKey: {
            // Blank or whitespace-only text stores null for integer and date-time columns.
            if (text.trimmed().isEmpty()) {
                setValue(QVariant());
                return;
            }
            bool ok = false;
            // Parsed as an int and then widened, so text outside the int range fails as invalid.
            const int n = text.trimmed().toInt(&ok);
            if (!ok)
                throw DbError(QStringLiteral("'%1' is not a valid integer value for field '%2'")
                                  .arg(text, DisplayLabel()));
            setValue(QVariant(qint64(n)));
            return;
        }
        case ColumnKind::DateTime: {
            if (text.trimmed().isEmpty()) {
                setValue(QVariant());
                return;
            }
            // Only ISO text is accepted, the same form textOf writes, so a date-time that is shown
            // can be written back unchanged.
            const QDateTime when = QDateTime::fromString(text.trimmed(), Qt::ISODate);
            if (!when.isValid())
                throw DbError(QStringLiteral("'%1' is not a valid date and time").arg(text));
            setValue(when);
            return;
        }
        case ColumnKind::Binary:
            setValue(text.toLatin1());
            return;
        default:
            setValue(text);
            return;
    }
}

void Field::setAsInteger(int value) { setValue(QVariant(qint64(value))); }

void Field::setValue(const QVariant& value) { m_cursor->setFieldValue(this, value); }

}  // namespace paper
