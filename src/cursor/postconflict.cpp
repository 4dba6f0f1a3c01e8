/*
 * Holds the program-wide conflict resolver and works out two things for a refused post: which
 * columns need a question, and which row to post afterwards. The constructor compares the read,
 * stored and typed rows field by field. resolve lays the user's writes and the Theirs choices over
 * the stored row. It then marks as changed only what still differs from that row.
 */
#include "cursor/postconflict.h"

namespace paper {

// A function-local static, so it exists before its first use whatever order statics start in; it
// holds an empty function until setConflictResolver runs.
static ConflictResolver& installedResolver() {
    static ConflictResolver resolver;
    return resolver;
}

void setConflictResolver(ConflictResolver resolver) { installedResolver() = std::move(resolver); }

const ConflictResolver& conflictResolver() { return installedResolver(); }

static bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

static bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            return true;
        default:
            return false;
    }
}

bool PostConflict::same(const QVariant& a, const QVariant& b) {
    // Example: Int 5 and Double 5.0 are the same. Text "5" and Int 5 are not both numbers and
    // differ in type, so they are compared as text and also count as the same.
    if (isNull(a) || isNull(b)) return isNull(a) && isNull(b);
    if (isNumber(a) && isNumber(b)) return a.toDouble() == b.toDouble();
    if (a.typeId() == b.typeId()) return a == b;
    return a.toString() == b.toString();
}

PostConflict::PostConflict(QStringList labels, Row read, std::optional<Row> stored, Row mine,
                           std::vector<bool> changed)
    : m_labels(std::move(labels)),
      m_read(std::move(read)),
      m_stored(std::move(stored)),
      m_mine(std::move(mine)),
      m_changed(std::move(changed)) {
    if (!m_stored) return;
    for (int i = 0; i < int(m_changed.size()); ++i) {
        if (!m_changed[size_t(i)]) continue;
        // Example: read 3, stored 4, typed 4 is skipped, since both sides reached 4. Read 3,
        // stored 3 is skipped, since only the user changed it. Read 3, stored 4, typed 5 is asked
        // about.
        const QVariant& now = m_stored->value(i);
        // Changed by the other side too, and to something else than the user typed.
        if (same(m_read.value(i), now) || same(m_mine.value(i), now)) continue;
        m_columns.append({i, m_labels.value(i), m_read.value(i), now, m_mine.value(i)});
    }
}

PostConflict::Resolution PostConflict::resolve(const QVector<Choice>& choices) const {
    Resolution r;
    if (!m_stored) {
        // A row that is gone has nothing to merge with, so the user's row is posted as typed, with
        // no base to check against.
        r.row = m_mine;
        r.changed = m_changed;
        return r;
    }
    r.base = *m_stored;
    r.row = *m_stored;
    for (size_t i = 0; i < m_changed.size(); ++i)
        if (m_changed[i]) r.row[qsizetype(i)] = m_mine.value(qsizetype(i));
    for (qsizetype c = 0; c < m_columns.size(); ++c)
        if (c < choices.size() && choices.at(c) == Choice::Theirs)
            r.row[m_columns.at(c).field] = m_columns.at(c).stored;
    // Recomputed against the stored row, so a field the user set to what is stored now, or one
    // switched to Theirs, is not written. Example: stored 4, typed 4 gives false.
    r.changed.assign(size_t(r.row.size()), false);
    for (qsizetype i = 0; i < r.row.size(); ++i)
        r.changed[size_t(i)] = !same(r.row.at(i), r.base.value(i));
    return r;
}

}  // namespace paper
