/*
 * Orders a store's row numbers by the index columns, then searches and updates that order.
 * orderAll or order fills m_rows and sorts it: sortIntegers handles up to two integer columns, and
 * a stable sort on compare handles everything else. find, placeFor, take and insertAsRead rely on
 * m_rows already being in that order, so setIndex must come first, and a changed index needs a new
 * orderAll or order. m_keys and m_scratch are working room reused between calls. places() returns
 * m_scratch itself, so the next insertAsRead or sort overwrites it.
 */
#include "cursor/roworder.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

#include "cursor/field.h"

namespace paper {

namespace {

// The first place in [from, end) where pred, true on a prefix of the range, turns false:
// looked for near from first, in steps that double, then by halving.
template <class It, class Pred>
It partitionPointFrom(It from, It end, Pred pred) {
    // Example: pred true on the first 5 of 10. Probes are from[0] (true, from moves to 1), then
    // index 2 (true, from moves to 3), then index 6 (false). The final search runs over [3,6) and
    // gives 5.
    for (std::ptrdiff_t step = 1;; step *= 2) {
        const std::ptrdiff_t left = end - from;
        if (left <= 0) return from;
        // A probe never passes the end, so near its end the range is checked at its last element.
        const std::ptrdiff_t probe = std::min(step, left) - 1;
        if (!pred(from[probe])) return std::partition_point(from, from + probe, pred);
        from += probe + 1;
    }
}

}  // namespace

int compareValues(const QVariant& a, const QVariant& b) {
    const bool an = isNullValue(a), bn = isNullValue(b);
    // Null sorts below every value, and two nulls are equal.
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    if (isNumberValue(a) && isNumberValue(b)) {
        const qint64 x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Any other pair, such as a number against text, is compared as the text textOf gives, by
    // QString::compare's default, which is case-sensitive.
    return Field::textOf(a).compare(Field::textOf(b));
}

void RowOrder::setIndex(std::vector<int> columns, bool integerKeys) {
    m_columns = std::move(columns);
    m_integerKeys = integerKeys;
}

void RowOrder::orderAll() {
    m_rows.resize(size_t(m_store.rowCount()));
    // Rows start in store order, 0 to n-1, which the stable sorts keep for equal keys.
    std::iota(m_rows.begin(), m_rows.end(), 0);
    sort();
}

void RowOrder::order(Rows rows) {
    m_rows = std::move(rows);
    sort();
}

int RowOrder::compare(int a, int b) const {
    for (int column : m_columns) {
        const int c = compareValues(m_store.value(a, column), m_store.value(b, column));
        if (c) return c;
    }
    return 0;
}

void RowOrder::sort() {
    // Without index columns, rows keep the order they were given.
    if (m_columns.empty()) return;
    // Integer keys (every link column) sort on plain numbers, which is much cheaper than
    // comparing variants.
    if (m_integerKeys && m_columns.size() <= 2) {
        sortIntegers();
        return;
    }
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [this](int a, int b) { return compare(a, b) < 0; });
}

void RowOrder::sortIntegers() {
    // One walk over the rows reads both keys of each, their ranges, and whether they are in
    // order already (a table read in key order is).
    const size_t rows = m_rows.size();
    // For a one-column index, keyColumns[1] is -1 and every k1 is 0, so the two-key code below
    // serves both cases.
    const int keyColumns[2] = {m_columns[0], m_columns.size() > 1 ? m_columns[1] : -1};
    const int keyCount = keyColumns[1] < 0 ? 1 : 2;
    constexpr qint64 nullKey = std::numeric_limits<qint64>::min();  // NULL sorts first
    auto& k0 = m_keys[0];
    auto& k1 = m_keys[1];
    k0.resize(rows);
    k1.resize(rows);
    // max0 starts at nullKey, which every key reaches. min1 and max1 are set from the first row
    // inside the loop.
    qint64 min0 = std::numeric_limits<qint64>::max(), max0 = nullKey, min1 = 0, max1 = 0;
    bool sorted = true;
    for (size_t i = 0; i < rows; ++i) {
        // Rows lie hundreds of bytes apart: the next ones are asked for ahead of time.
        if (i + 8 < rows) m_store.prefetchRow(m_rows[i + 8]);
        RowStore::Cell cells[2];
        m_store.cells(m_rows[i], keyColumns, keyCount, cells);
        const qint64 a =
            cells[0].type == RowStore::Cell::Null ? nullKey : RowStore::integerOf(cells[0]);
        const qint64 b = keyCount < 2                            ? 0
                         : cells[1].type == RowStore::Cell::Null ? nullKey
                                                                 : RowStore::integerOf(cells[1]);
        k0[i] = a;
        k1[i] = b;
        if (i == 0) {
            min1 = max1 = b;
        } else {
            // Ties on both keys count as sorted. An input already in order returns with m_rows
            // untouched.
            sorted = sorted && (k0[i - 1] < a || (k0[i - 1] == a && k1[i - 1] <= b));
            min1 = std::min(min1, b);
            max1 = std::max(max1, b);
        }
        min0 = std::min(min0, a);
        max0 = std::max(max0, a);
    }
    if (sorted) return;

    // Keys of a narrow range (department and category numbers) are counted into buckets: two
    // linear passes, stable.
    const quint64 bucketLimit = std::max<quint64>(quint64(1) << 16, quint64(rows) * 2);
    // Spans are taken in unsigned arithmetic, so a range from nullKey up to a large key does not
    // overflow.
    const quint64 span0 = quint64(max0) - quint64(min0), span1 = quint64(max1) - quint64(min1);
    const quint64 range0 = span0 + 1, range1 = span1 + 1;
    // Testing range0 against bucketLimit / range1 keeps range0 * range1 within bucketLimit without
    // multiplying. Example: 200000 rows give a limit of 400000 buckets.
    if (span0 < bucketLimit && span1 < bucketLimit && range0 <= bucketLimit / range1) {
        // Example: k0 in 3..5 and k1 in 0..1 give bucket (k0-3)*2 + k1, that is 0..5, so start has
        // 7 entries.
        const auto bucket = [&](size_t i) {
            return size_t((quint64(k0[i]) - quint64(min0)) * range1 +
                          (quint64(k1[i]) - quint64(min1)));
        };
        Rows start(size_t(range0 * range1) + 1, 0);
        for (size_t i = 0; i < rows; ++i) ++start[bucket(i) + 1];
        // After the prefix sum, start[b] is where bucket b's first row goes. Filling in input
        // order keeps equal keys in their input order.
        std::partial_sum(start.begin(), start.end(), start.begin());
        m_scratch.resize(rows);
        for (size_t i = 0; i < rows; ++i) m_scratch[size_t(start[bucket(i)]++)] = m_rows[i];
        m_rows.swap(m_scratch);
        return;
    }
    // Wide ranges sort positions on the cached keys rather than the rows, then rebuild m_rows from
    // a copy.
    Rows places(rows);
    std::iota(places.begin(), places.end(), 0);
    std::stable_sort(places.begin(), places.end(), [&](int a, int b) {
        return k0[size_t(a)] < k0[size_t(b)] ||
               (k0[size_t(a)] == k0[size_t(b)] && k1[size_t(a)] < k1[size_t(b)]);
    });
    const Rows before = m_rows;
    for (size_t i = 0; i < rows; ++i) m_rows[i] = before[size_t(places[i])];
}

int RowOrder::compareToLink(int row, const QVector<QVariant>& link) const {
    // Compares only as many values as both the link and the index have, so a shorter link matches
    // on its leading columns.
    for (size_t i = 0; i < m_columns.size() && i < size_t(link.size()); ++i) {
        const QVariant& value = link.at(qsizetype(i));
        const RowStore::Cell cell = m_store.cell(row, m_columns[i]);
        // Link columns hold integers: compared without making a variant of the stored value.
        if (cell.type == RowStore::Cell::Integer &&
            (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)) {
            const qint64 n = value.toLongLong();
            if (cell.integer != n) return cell.integer < n ? -1 : 1;
            continue;
        }
        const int c = compareValues(m_store.value(row, m_columns[i]), value);
        if (c) return c;
    }
    return 0;
}

RowOrder::Range RowOrder::find(const QVector<QVariant>& link, qsizetype hint) const {
    // Each comparison reads a row somewhere in the store, so as few as can be: the range is
    // looked for right after the hint first, and its end is found by galloping from its start.
    const auto below = [&](int r) { return compareToLink(r, link) < 0; };
    const auto equal = [&](int r) { return compareToLink(r, link) == 0; };
    const auto begin = m_rows.cbegin(), end = m_rows.cend();
    const auto at = begin + std::clamp<qsizetype>(hint, 0, end - begin);
    auto first = at;
    // Example: keys 1 1 2 2 3, link 2, hint 2. The row at 2 is not below the link and the row at 1
    // is, so first stays 2, galloping over equal rows ends at 4, and the result is {2,4}.
    if (at != end && below(*at))
        first = partitionPointFrom(at + 1, end, below);
    else if (at != begin && !below(*(at - 1)))
        first = std::partition_point(begin, at, below);
    // equal holds on a prefix of [first,end), since no row from first on is below the link.
    const auto last = partitionPointFrom(first, end, equal);
    return {first - begin, last - begin};
}

qsizetype RowOrder::placeFor(int row, qsizetype at, bool held) const {
    if (m_columns.empty()) return at;
    const auto before = [this](int a, int b) { return compare(a, b) < 0; };
    // When held, the row itself sits at `at`, so the check of the next row skips it.
    const qsizetype next = held ? at + 1 : at;
    // The row belongs earlier: it goes after every row in [0,at) that is equal to it.
    if (at > 0 && compare(m_rows[size_t(at - 1)], row) > 0)
        return std::upper_bound(m_rows.cbegin(), m_rows.cbegin() + at, row, before) -
               m_rows.cbegin();
    // Example held: keys 1 5 2 3 7, at 1. upper_bound over 2 3 7 gives 4, and 1 is taken off
    // because removing the row from place 1 shifts the later rows down. The result is 3, giving 1
    // 2 3 5 7.
    if (next < size() && compare(row, m_rows[size_t(next)]) > 0) {
        const qsizetype to =
            std::upper_bound(m_rows.cbegin() + next, m_rows.cend(), row, before) - m_rows.cbegin();
        return held ? to - 1 : to;
    }
    return at;
}

std::vector<int> RowOrder::take(const std::vector<int>& rows) {
    // Marked by store row number, so every row given must be below rowCount. The remaining rows
    // keep their relative order.
    std::vector<char> taken(size_t(m_store.rowCount()), 0);
    for (const int row : rows) taken[size_t(row)] = 1;
    std::vector<int> result;
    size_t kept = 0;
    for (const int row : m_rows) {
        if (taken[size_t(row)])
            result.push_back(row);
        else
            m_rows[kept++] = row;
    }
    m_rows.resize(kept);
    return result;
}

bool RowOrder::beforeAsRead(int a, int b, int keyColumn) const {
    // Integer keys compare as sort() compares them, NULL first.
    if (m_integerKeys && m_columns.size() <= 2) {
        constexpr qint64 nullKey = std::numeric_limits<qint64>::min();
        for (const int column : m_columns) {
            const RowStore::Cell x = m_store.cell(a, column), y = m_store.cell(b, column);
            const qint64 p = x.type == RowStore::Cell::Null ? nullKey : RowStore::integerOf(x);
            const qint64 q = y.type == RowStore::Cell::Null ? nullKey : RowStore::integerOf(y);
            if (p != q) return p < q;
        }
    } else if (const int c = compare(a, b)) {
        return c < 0;
    }
    // Rows with equal index values are ordered by the integer key column. With keyColumn -1 they
    // are equal, and upper_bound puts the new row after them.
    return keyColumn >= 0 && m_store.integer(a, keyColumn) < m_store.integer(b, keyColumn);
}

void RowOrder::insertAsRead(int row, int keyColumn) {
    const auto before = [&](int a, int b) { return beforeAsRead(a, b, keyColumn); };
    m_rows.insert(std::upper_bound(m_rows.begin(), m_rows.end(), row, before), row);
}

void RowOrder::insertAsRead(const std::vector<int>& rows, int keyColumn) {
    const auto before = [&](int a, int b) { return beforeAsRead(a, b, keyColumn); };
    std::vector<std::pair<qsizetype, int>> places;
    places.reserve(rows.size());
    // Every place is found in the old order. Rows sharing a place are then ordered by
    // beforeAsRead.
    for (const int row : rows)
        places.emplace_back(
            std::upper_bound(m_rows.cbegin(), m_rows.cend(), row, before) - m_rows.cbegin(), row);
    std::sort(places.begin(), places.end(), [&](const auto& x, const auto& y) {
        return x.first < y.first || (x.first == y.first && before(x.second, y.second));
    });
    m_scratch.clear();
    m_scratch.reserve(m_rows.size() + rows.size());
    auto next = places.cbegin();
    // The loop runs to size() inclusive so that rows belonging after the last one are placed too.
    for (size_t i = 0; i <= m_rows.size(); ++i) {
        for (; next != places.cend() && size_t(next->first) == i; ++next)
            m_scratch.push_back(next->second);
        if (i < m_rows.size()) m_scratch.push_back(m_rows[i]);
    }
    m_rows.swap(m_scratch);
}

const RowOrder::Rows& RowOrder::places() const {
    // Store rows not held keep -1.
    m_scratch.assign(size_t(m_store.rowCount()), -1);
    for (size_t i = 0; i < m_rows.size(); ++i) m_scratch[size_t(m_rows[i])] = int(i);
    return m_scratch;
}

}  // namespace paper
