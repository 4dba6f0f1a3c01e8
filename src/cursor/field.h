#pragma once

#include <QObject>
#include <QVariant>

#include "storage/engine.h"

namespace paper {

class TableCursor;

// A declared column of a table cursor. Reads and writes go to the cursor's current row.
class Field : public QObject {
    Q_OBJECT
public:
    Field(TableCursor* cursor, int index, const QString& column, ColumnKind kind, int size,
          const QString& displayLabel);

    TableCursor* DataSet() const { return m_cursor; }
    int Index() const { return m_index; }
    QString FieldName() const { return m_name; }
    ColumnKind Kind() const { return m_kind; }
    // Declared width in characters (text fields); 0 otherwise.
    int Size() const { return m_size; }
    // Before the cursor opens and controls bind to the field.
    void setSize(int size) { m_size = size; }
    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // The display label, or the column name where there is none.
    QString DisplayLabel() const { return m_label.isEmpty() ? m_name : m_label; }
    void setDisplayLabel(const QString& label) { m_label = label; }
    int DisplayWidth() const { return m_displayWidth > 0 ? m_displayWidth : m_size; }
    void setDisplayWidth(int width) { m_displayWidth = width; }
    bool isText() const { return m_kind == ColumnKind::Text || m_kind == ColumnKind::Memo; }

    // Reading: the whole stored value of the current row (or of the edit buffer).
    QVariant Value() const;
    bool IsNull() const;
    QString AsString() const;  // integers as decimal digits; empty value as empty text
    int AsInteger() const;     // empty value as 0
    qint64 AsInt64() const;    // as AsInteger, without narrowing; a stored integer is read as it is

    // Writing: only in edit or insert state; text is cut to the declared width.
    void setAsString(const QString& text);
    void setAsInteger(int value);
    void setValue(const QVariant& value);

    // The value as text, as AsString gives it, for any value of this field's kind.
    static QString textOf(const QVariant& value);

private:
    TableCursor* m_cursor;
    int m_index;
    QString m_name;
    ColumnKind m_kind;
    int m_size;
    QString m_label;
    int m_displayWidth = 0;
    bool m_readOnly;
};

}  // namespace paper
