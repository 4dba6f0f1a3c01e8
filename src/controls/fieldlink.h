#pragma once

#include <QString>
#include <functional>

#include "cursor/datasource.h"

namespace paper {

class Field;

// A data link that follows one field of its cursor, found by name (letter case ignored).
// The control that owns it is called back when what it shows may have changed and when the
// cursor wants its pending input.
class FieldDataLink final : public DataLink {
public:
    FieldDataLink() = default;

    QString fieldName() const { return m_fieldName; }
    void setFieldName(const QString& name);
    // The bound field, or null (no cursor, or no field of that name).
    Field* field() const { return m_field; }

    // The current row's field may be changed through this link now or after an edit starts.
    bool canModify() const;
    // The cursor is in edit or insert state.
    bool editing() const;
    // Starts an edit through the data source (a new row on an empty cursor) unless the field
    // cannot be changed. True when the cursor is then editing. Cursor failures propagate.
    bool edit();

    // Binds to a data source (or none) and shows its field.
    void attach(DataSource* source);
    // Looks the field up again.
    void resolve();

    std::function<void()> onDataChange;   // show the field of the current row anew
    std::function<void()> onUpdateData;   // write pending input into the field
    std::function<void()> onStateChange;  // browse, edit or insert changed

    void activeChanged() override;
    void dataSetChanged() override;
    void dataSetScrolled(int distance) override;
    void recordChanged(Field* field) override;
    void stateChanged() override;
    void updateData() override;

private:
    void dataChange();

    QString m_fieldName;
    Field* m_field = nullptr;
};

}  // namespace paper
