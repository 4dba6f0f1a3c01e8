#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>
#include <vector>

#include "storage/engine.h"

namespace paper {

// A post refused because someone else changed or deleted the row since it was read: the row as
// this window read it, as it is stored now and as the user typed it, and what to post once the
// user has chosen. Columns that only one side changed merge without a question: the user's
// change is kept, the other's is taken in; only columns that both changed, to different values,
// are asked about.
class PostConflict {
public:
    enum class Choice { Mine, Theirs };
    struct Column {
        int field = -1;  // place in the row
        QString label;
        QVariant read, stored, mine;
    };
    // What to post after the choices: the row, the fields to write (those that differ from
    // what is stored now) and the row they are checked against (what is stored now).
    struct Resolution {
        Row row;
        std::vector<bool> changed;
        Row base;
    };

    // labels: one a field; changed: the fields the user wrote; stored: nothing when the row is
    // gone.
    PostConflict(QStringList labels, Row read, std::optional<Row> stored, Row mine,
                 std::vector<bool> changed);

    bool deleted() const { return !m_stored.has_value(); }
    // The columns to ask about, in field order; empty when the row is gone, or when the other
    // side's changes merge without a question.
    const QVector<Column>& columns() const { return m_columns; }
    const Row& mine() const { return m_mine; }

    // One choice a column of columns(); a missing choice keeps the user's value.
    Resolution resolve(const QVector<Choice>& choices = {}) const;

    // Equal as stored values: null only equals null; numbers by value, whatever their type.
    static bool same(const QVariant& a, const QVariant& b);

private:
    QStringList m_labels;
    Row m_read;
    std::optional<Row> m_stored;
    Row m_mine;
    std::vector<bool> m_changed;
    QVector<Column> m_columns;
};

// What the user answered: post with a choice a column, keep editing (nothing changes), or for a
// row that is gone: store the row again as a new one, or drop the change.
struct ConflictAnswer {
    enum class Kind { KeepEditing, Post, StoreAsNew, Drop };
    Kind kind = Kind::KeepEditing;
    QVector<PostConflict::Choice> choices;
};

class TableCursor;
// Asks the user about a conflict; the program installs one that shows a dialog. Without one a
// conflicting post fails with the cursor's conflict message.
using ConflictResolver =
    std::function<ConflictAnswer(const PostConflict& conflict, const TableCursor& cursor)>;
void setConflictResolver(ConflictResolver resolver);
const ConflictResolver& conflictResolver();

}  // namespace paper
