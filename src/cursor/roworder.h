#pragma once

#include <QVariant>
#include <QVector>
#include <vector>

#include "storage/rowstore.h"
#include "support/largememory.h"

namespace paper {

inline bool isNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

inline bool isNumberValue(const QVariant& v) {
    const int t = v.typeId();
    return t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::Double;
}

// Orders values of one column: empty first, numbers numerically, the rest as text.
int compareValues(const QVariant& a, const QVariant& b);

// The rows of a store in the order of a cursor's index columns, and the range of them that a
// detail shows for its master's link values. A table of a million documents is sorted and
// searched on every open and every master move, so the common cases take shortcuts: integer
// keys of a narrow range are counted into buckets, and a range is looked for right after the
// previous one first.
class RowOrder {
public:
    using Rows = std::vector<int, LargeAllocator<int>>;
    using Iterator = Rows::const_iterator;

    explicit RowOrder(const RowStore& store) : m_store(store) {}

    // The store's columns that order the rows, most significant first; integerKeys tells that
    // every one of them holds integers (auto-increment keys and link columns).
    void setIndex(std::vector<int> columns, bool integerKeys);
    const std::vector<int>& indexColumns() const { return m_columns; }

    // Every row of the store, in index order (equal keys in the order of the store).
    void orderAll();
    // These rows of the store, in index order (equal keys in the order given).
    void order(Rows rows);

    // -- the rows as a sequence --
    qsizetype size() const { return qsizetype(m_rows.size()); }
    int operator[](size_t i) const { return m_rows[i]; }
    Iterator begin() const { return m_rows.cbegin(); }
    Iterator end() const { return m_rows.cend(); }
    void insert(qsizetype at, int row) { m_rows.insert(m_rows.begin() + at, row); }
    void erase(qsizetype at) { m_rows.erase(m_rows.begin() + at); }
    void clear() { m_rows.clear(); }

    // Orders two rows of the store by the index: empty first, numbers numerically, the rest as
    // text.
    int compare(int a, int b) const;
    // Orders a row against link values, one for each index column from the first.
    int compareToLink(int row, const QVector<QVariant>& link) const;

    struct Range {
        qsizetype begin = 0, end = 0;
    };
    // The rows whose index columns hold the link values. A master walked in order asks for the
    // range right after the last one: it is looked for after `hint` first, and its end found by
    // galloping from its start.
    Range find(const QVector<QVariant>& link, qsizetype hint) const;

    // Where a row of the store belongs: at `at` when that keeps the order, otherwise after
    // every row that sorts before it or with it. `held` tells that row `at` is the row itself;
    // the result is its place once it is moved there.
    qsizetype placeFor(int row, qsizetype at, bool held) const;

    // Takes these rows out of the order; gives them back in the order they stood.
    std::vector<int> take(const std::vector<int>& rows);
    // Puts a row where a full read of the table puts it: by the index, rows of the same index
    // values in the order of their key column (the order they are read in).
    void insertAsRead(int row, int keyColumn);
    // The same for many rows at once: each place is looked for, then the order is rebuilt in
    // one pass (inserting one by one moves the whole order for each).
    void insertAsRead(const std::vector<int>& rows, int keyColumn);

    // For each row of the store its place in this order, or -1 for a row not held (one
    // deleted). Valid until the next call or sort.
    const Rows& places() const;

private:
    // The order of a full read: by the index, then by the key column.
    bool beforeAsRead(int a, int b, int keyColumn) const;
    void sort();
    void sortIntegers();

    const RowStore& m_store;
    Rows m_rows;
    std::vector<int> m_columns;
    bool m_integerKeys = false;
    // Room for sorting and for places(), kept from one open to the next like the store.
    std::vector<qint64, LargeAllocator<qint64>> m_keys[2];
    mutable Rows m_scratch;
};

}  // namespace paper
