// Seeded random sequences of cursor operations on a master and its detail, each checked
// against a small reference model of the cursor contract. On a mismatch the sequence is
// shrunk and the shortest one that still fails is printed.

#include <QRandomGenerator>
#include <QtTest>
#include <algorithm>
#include <optional>

#include "cursor/datasource.h"
#include "cursor/tablecursor.h"
#include "cursorkit.h"
#include "storage/dberror.h"
#include "testdb.h"

using namespace paper;

namespace {

// Each kind is applied both to the model and to the real cursors. The order must match the names
// array in Op::text, which is indexed by int(kind).
enum class Kind {
    First,
    Prior,
    Next,
    Last,
    MoveBy,
    Locate,
    Edit,
    Write,
    Insert,
    Append,
    Post,
    Cancel,
    Delete,
    Refresh
};

// detail picks the category cursor; otherwise the department cursor is used. randomOps fills
// number and name for every op, even where the kind ignores them.
struct Op {
    bool detail = false;
    Kind kind = Kind::First;
    int number = 0;  // MoveBy distance, Locate key
    QString name;    // Write

    // For example, "detail.MoveBy(-2)" or "master.Write("b")".
    QString text() const {
        static const char* const names[] = {"First",  "Prior",  "Next",   "Last",   "MoveBy",
                                            "Locate", "Edit",   "Write",  "Insert", "Append",
                                            "Post",   "Cancel", "Delete", "Refresh"};
        QString t = QLatin1String(detail ? "detail." : "master.") + QLatin1String(names[int(kind)]);
        if (kind == Kind::MoveBy || kind == Kind::Locate) t += QStringLiteral("(%1)").arg(number);
        if (kind == Kind::Write) t += QStringLiteral("(\"%1\")").arg(name);
        return t;
    }
};

// The departments (master, ordered by name) and categories (detail, ordered by department)
// that every sequence starts from.
const QStringList kDepartments = {"c", "a", "b", "a"};
// Each pair is a department key and a category name. The departments get keys 1 to 4 in
// kDepartments order, so the detail first shows the categories of key 2, the first "a".
const QList<QPair<int, QString>> kCategories = {{1, "x"}, {2, "y"}, {2, "z"}, {3, "w"},
                                                {2, "v"}, {4, "u"}, {1, "t"}};

// ------------------------------------------------------------------ the reference model

struct ModelError {};

// key is the row's own key. depid links a category to its department and is left invalid on
// department rows.
struct ModelRow {
    QVariant key, depid, name;
};

enum class ModelState { Browse, Edit, Insert };

// What the contract says a cursor does, written plainly: rows in a vector, the shown rows
// found by scanning. Where the contract leaves a choice to the layer (the order among equal
// index values, where a posted row goes), the model makes the layer's choice: rows keep
// their place while that keeps the order, otherwise go after every row that sorts with them.
struct ModelCursor {
    bool detail = false;
    // Holds the rows outside the restriction too. Because the detail is ordered by depid and
    // restricted by depid equality, its shown rows are always one contiguous run.
    std::vector<ModelRow> rows;  // every row held, in index order
    bool restricted = false;
    QVariant link;
    ModelState state = ModelState::Browse;
    // Index among the shown rows, -1 when none is shown.
    int cur = -1;
    bool bof = true, eof = true;
    // insertPos is the shown index where the pending new row sits. beforeInsert, bofBefore and
    // eofBefore are saved so cancel can restore them.
    int insertPos = -1, beforeInsert = -1;
    bool bofBefore = true, eofBefore = true;
    ModelRow buffer;
    // Set only by Write. settle posts a modified buffer and cancels an unmodified one.
    bool modified = false;
    qint64 nextKey = 1;

    bool editing() const { return state != ModelState::Browse; }

    // An invalid value sorts before every value, and two invalid values are equal. Only the sign
    // of the text comparison matters to callers.
    static int compare(const QVariant& a, const QVariant& b, bool numeric) {
        const bool an = !a.isValid(), bn = !b.isValid();
        if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
        if (numeric)
            return a.toLongLong() < b.toLongLong() ? -1 : (a.toLongLong() > b.toLongLong());
        return a.toString().compare(b.toString());
    }
    int compareRows(const ModelRow& a, const ModelRow& b) const {
        // The detail sorts by department number, the master by name as text.
        return detail ? compare(a.depid, b.depid, true) : compare(a.name, b.name, false);
    }
    bool inRestriction(const ModelRow& r) const {
        if (!restricted) return true;
        // A restricted cursor with no link shows nothing.
        return link.isValid() && compare(r.depid, link, true) == 0;
    }
    // Returns the shown rows as vector indices [lo, hi). When none is shown, both bounds are where
    // a new row would go: for example, with depids [1,1,2,2,2,4] and link 3, the result is {5, 5}.
    std::pair<int, int> range() const {
        int lo = 0;
        while (lo < int(rows.size()) && !inRestriction(rows[size_t(lo)])) ++lo;
        int hi = lo;
        while (hi < int(rows.size()) && inRestriction(rows[size_t(hi)])) ++hi;
        if (hi == lo) {
            // Nothing shown: where a new row would go.
            if (!restricted) return {0, 0};
            if (!link.isValid()) return {0, 0};
            ModelRow probe{QVariant(), link, QVariant()};
            while (lo < int(rows.size()) && compareRows(rows[size_t(lo)], probe) < 0) ++lo;
            return {lo, lo};
        }
        return {lo, hi};
    }
    int shown() const { return range().second - range().first; }
    // Counts the pending insert row, which is not in rows until posted.
    int count() const { return shown() + (state == ModelState::Insert ? 1 : 0); }
    // While editing, the current row comes from the buffer. During an insert, shown rows after
    // insertPos map one stored row back: with insertPos 1, shown row 2 is stored row 1.
    ModelRow shownRow(int i) const {
        if (editing() && i == cur) return buffer;
        int stored = i;
        if (state == ModelState::Insert && i > insertPos) --stored;
        return rows[size_t(range().first + stored)];
    }
    // The first index in [from, to) whose row sorts after row, so a placed row goes after all rows
    // equal to it.
    int upperBound(int from, int to, const ModelRow& row) const {
        while (from < to && compareRows(rows[size_t(from)], row) <= 0) ++from;
        return from;
    }
    // at is a vector index. If it is shown, cur moves onto it; otherwise cur is clamped into the
    // shown run. For example, after deleting the last of three shown rows, at equals hi and cur
    // becomes 1.
    void standOn(int at) {
        const auto [lo, hi] = range();
        if (hi == lo) {
            cur = -1;
            bof = eof = true;
            return;
        }
        cur = at >= lo && at < hi ? at - lo : std::clamp(cur, 0, hi - lo - 1);
        bof = eof = false;
    }
};

// Two model cursors linked as master and detail. follow keeps the detail restricted to the key of
// the master's current row.
class Model {
public:
    ModelCursor master, detail;

    // Keys are handed out before sorting, and the stable sort keeps equal names in key order,
    // giving the master "2:a 4:a 3:b 1:c".
    Model() {
        detail.detail = true;
        for (const QString& name : kDepartments)
            master.rows.push_back({master.nextKey++, QVariant(), name});
        std::stable_sort(master.rows.begin(), master.rows.end(),
                         [this](auto& a, auto& b) { return master.compareRows(a, b) < 0; });
        for (const auto& [depid, name] : kCategories)
            detail.rows.push_back({detail.nextKey++, qint64(depid), name});
        std::stable_sort(detail.rows.begin(), detail.rows.end(),
                         [this](auto& a, auto& b) { return detail.compareRows(a, b) < 0; });
        // Starts like a freshly opened cursor: first row, Bof set, Eof clear. follow then
        // restricts the detail.
        master.cur = 0;
        master.bof = true;
        master.eof = false;
        follow();
    }

    // Throws ModelError where the contract says the cursor fails. The real cursors signal the same
    // case with a DbError.
    void apply(const Op& op) {
        ModelCursor& c = op.detail ? detail : master;
        switch (op.kind) {
            case Kind::First:
                // Pending edits are finished first. Bof is set even when rows exist, and Eof only
                // when none is shown.
                settle(c);
                c.bof = true;
                c.eof = c.shown() == 0;
                c.cur = c.shown() > 0 ? 0 : -1;
                told(c);
                break;
            case Kind::Last:
                settle(c);
                c.eof = true;
                c.bof = c.shown() == 0;
                c.cur = c.shown() - 1;
                told(c);
                break;
            case Kind::Next:
                // At Eof outside an edit, nothing happens, not even settling. While editing,
                // moveBy settles first, and a post may move the row.
                if (c.eof && !c.editing()) return;
                moveBy(c, 1);
                break;
            case Kind::Prior:
                if (c.bof && !c.editing()) return;
                moveBy(c, -1);
                break;
            case Kind::MoveBy:
                moveBy(c, op.number);
                break;
            case Kind::Locate: {
                // Searches only the shown rows. A miss leaves the position and the ends as they
                // are, once the edit has been settled.
                settle(c);
                const auto [lo, hi] = c.range();
                for (int i = lo; i < hi; ++i) {
                    if (c.rows[size_t(i)].key.toLongLong() == op.number) {
                        c.bof = c.eof = false;
                        c.cur = i - lo;
                        told(c);
                        return;
                    }
                }
                break;
            }
            case Kind::Edit:
                if (c.editing()) return;
                // Edit on an empty view starts an insert instead.
                if (c.shown() == 0) {
                    insert(c, false);
                    return;
                }
                settle(c);
                if (c.editing()) return;
                // Edits a copy of the current stored row. The stored row changes only on post.
                c.buffer = c.rows[size_t(c.range().first + c.cur)];
                c.modified = false;
                c.state = ModelState::Edit;
                break;
            case Kind::Write:
                if (!c.editing()) throw ModelError();
                // Only the name changes; the real cursors write their last field.
                c.buffer.name = op.name;
                c.modified = true;
                break;
            case Kind::Insert:
                insert(c, false);
                break;
            case Kind::Append:
                insert(c, true);
                break;
            case Kind::Post:
                if (!c.editing()) throw ModelError();
                post(c);
                break;
            case Kind::Cancel:
                cancel(c);
                break;
            case Kind::Delete:
                // Deleting a pending new row only cancels it.
                if (c.state == ModelState::Insert) {
                    cancel(c);
                    return;
                }
                if (c.shown() == 0) throw ModelError();
                settleDetails(c);
                // A pending edit of the row is dropped, not posted. The drop stands even when the
                // department check below refuses the delete.
                c.state = ModelState::Browse;
                c.modified = false;
                // A department that categories name is not deleted.
                if (&c == &master) {
                    // Looks through all categories, not only the shown ones.
                    const QVariant key = masterKey();
                    for (const ModelRow& row : detail.rows)
                        if (ModelCursor::compare(row.depid, key, true) == 0) throw ModelError();
                }
                {
                    // After the erase, at holds the row that followed, so standOn moves onto it,
                    // or onto the new last row.
                    const int at = c.range().first + c.cur;
                    c.rows.erase(c.rows.begin() + at);
                    c.standOn(at);
                }
                told(c);
                break;
            case Kind::Refresh:
                // Rows never change outside the model, so a refresh keeps the position and only
                // resets the ends when nothing is shown.
                settle(c);
                if (c.shown() == 0) c.bof = c.eof = true;
                told(c);
                break;
        }
    }

private:
    // An operation on the master first finishes the detail's pending edit.
    void settleDetails(ModelCursor& c) {
        if (&c == &master) settleOwn(detail);
    }
    void settleOwn(ModelCursor& c) {
        if (!c.editing()) return;
        // post can throw for a new category without a department, so any operation that settles
        // can fail this way.
        if (c.modified)
            post(c);
        else
            cancel(c);
    }
    void settle(ModelCursor& c) {
        settleDetails(c);
        settleOwn(c);
    }
    // The cursor told its links: the detail follows a master.
    void told(ModelCursor& c) {
        if (&c == &master) follow();
    }
    QVariant masterKey() const {
        // Invalid when the master has no row. During a master insert, the current row is the
        // buffer, whose key stays invalid until posted, so the detail then shows nothing.
        if (master.cur < 0) return QVariant();
        return master.shownRow(master.cur).key;
    }
    void follow() {
        settle(detail);
        const QVariant link = masterKey();
        // The same key keeps the detail where it was. A new key restricts the detail to it and
        // moves to its first row.
        if (detail.restricted && ModelCursor::compare(link, detail.link, true) == 0) return;
        detail.restricted = true;
        detail.link = link;
        detail.cur = detail.shown() > 0 ? 0 : -1;
        detail.bof = true;
        detail.eof = detail.shown() == 0;
    }
    void moveBy(ModelCursor& c, int distance) {
        // Settles even for a distance of 0. An empty view sets both ends.
        settle(c);
        const int n = c.shown();
        if (n == 0) {
            c.bof = c.eof = true;
            return;
        }
        if (distance == 0) return;
        const int wanted = c.cur + distance;
        const int target = std::clamp(wanted, 0, n - 1);
        const bool wasBof = c.bof, wasEof = c.eof;
        // An overshoot sets the end it passed. For example, with 3 rows, cur 2 and a distance of
        // 2, wanted is 4, target is 2, Eof is set, and the links are told because Eof changed even
        // though cur did not.
        c.bof = wanted < 0;
        c.eof = wanted > n - 1;
        if (target != c.cur) {
            c.cur = target;
            told(c);
        } else if (c.bof != wasBof || c.eof != wasEof) {
            told(c);
        }
    }
    void insert(ModelCursor& c, bool append) {
        settle(c);
        // The new row goes at the current position, or at the end when appending or when there is
        // no current row.
        const int at = append || c.cur < 0 ? c.shown() : c.cur;
        c.beforeInsert = c.cur;
        c.bofBefore = c.bof;
        c.eofBefore = c.eof;
        c.insertPos = at;
        c.buffer = ModelRow{};
        // A new category takes the current department's key, which is invalid when the master has
        // no row or is inserting.
        if (c.detail) c.buffer.depid = masterKey();
        c.state = ModelState::Insert;
        c.cur = at;
        c.modified = false;
        c.bof = c.eof = false;
        told(c);
    }
    void post(ModelCursor& c) {
        settleDetails(c);
        const int lo = c.range().first;
        const bool wasEdit = c.state == ModelState::Edit;
        // A new category without a department is not stored (its department not posted yet).
        if (c.detail && !wasEdit && (!c.buffer.depid.isValid() || c.buffer.depid.isNull()))
            throw ModelError();
        // at is the vector index of the edited row, or where the new row is to go.
        const int at = lo + (wasEdit ? c.cur : c.insertPos);
        ModelRow row = c.buffer;
        if (!wasEdit) row.key = c.nextKey++;
        if (wasEdit) c.rows.erase(c.rows.begin() + at);
        int to = at;
        // The row stays at at if it sorts between its neighbours; otherwise it goes after every
        // equal row on the side it belongs to. For example, with master names [a,a,b,c], editing
        // the first "a" to "d" erases it, fitsAfter fails against "a", and upperBound places "d"
        // at the end.
        const bool fitsBefore = at == 0 || c.compareRows(c.rows[size_t(at - 1)], row) <= 0;
        const bool fitsAfter =
            at == int(c.rows.size()) || c.compareRows(row, c.rows[size_t(at)]) <= 0;
        if (!fitsBefore)
            to = c.upperBound(0, at, row);
        else if (!fitsAfter)
            to = c.upperBound(at, int(c.rows.size()), row);
        c.rows.insert(c.rows.begin() + to, row);
        // In place only when the row kept its index and is still shown.
        const bool inPlace = to == at && c.inRestriction(row);
        const bool bof = c.bof, eof = c.eof;
        c.state = ModelState::Browse;
        c.modified = false;
        c.standOn(to);
        // An edit posted in place keeps its ends. Every other post clears both, through standOn.
        if (inPlace && wasEdit) {
            c.bof = bof;
            c.eof = eof;
        }
        told(c);
    }
    void cancel(ModelCursor& c) {
        // Outside an edit, nothing happens and the links are not told.
        if (!c.editing()) return;
        settleDetails(c);
        if (c.state == ModelState::Insert) {
            // An insert cancel returns to the position and ends saved by insert. The clamp below
            // covers shown rows that vanished in the meantime.
            c.cur = c.beforeInsert;
            c.bof = c.bofBefore;
            c.eof = c.eofBefore;
        }
        c.state = ModelState::Browse;
        c.modified = false;
        if (c.shown() == 0) {
            c.cur = -1;
            c.bof = c.eof = true;
        } else {
            c.cur = std::clamp(c.cur, 0, c.shown() - 1);
        }
        told(c);
    }
};

// ------------------------------------------------------------------ the cursors under test

struct Cursors {
    test::TestDb db;
    TableCursor dep, cat;
    DataSource depSource;

    // Stores the same starting rows as the model.
    Cursors() {
        for (const QString& name : kDepartments)
            db.insert(QStringLiteral("INSERT INTO dep (depname) VALUES (?)"), {name});
        for (const auto& [depid, name] : kCategories)
            db.insert(QStringLiteral("INSERT INTO cat (depid, catname) VALUES (?, ?)"),
                      {depid, name});
        dep.setObjectName(QStringLiteral("dt1"));
        dep.setConnection(db.connection());
        dep.declareTable(schema::dep());
        dep.setIndexFieldNames(QStringLiteral("depname"));
        cat.setObjectName(QStringLiteral("dt2"));
        cat.setConnection(db.connection());
        cat.declareTable(schema::cat());
        cat.setIndexFieldNames(QStringLiteral("depid"));
        // The category cursor follows the department cursor through depSource, matching categories
        // by depid.
        cat.setMasterFields(QStringLiteral("depid"));
        cat.setMasterSource(&depSource);
        depSource.setDataSet(&dep);
        // Departments open first, so the categories open already restricted to the first
        // department.
        dep.Open();
        cat.Open();
    }

    // True when the operation failed.
    bool apply(const Op& op) {
        TableCursor& c = op.detail ? cat : dep;
        try {
            switch (op.kind) {
                case Kind::First:
                    c.First();
                    break;
                case Kind::Prior:
                    c.Prior();
                    break;
                case Kind::Next:
                    c.Next();
                    break;
                case Kind::Last:
                    c.Last();
                    break;
                case Kind::MoveBy:
                    c.MoveBy(op.number);
                    break;
                case Kind::Locate:
                    // Locate searches the key field, just as the model's Locate compares keys.
                    c.Locate(op.detail ? QStringLiteral("catid") : QStringLiteral("depid"),
                             op.number);
                    break;
                case Kind::Edit:
                    c.Edit();
                    break;
                case Kind::Write:
                    // Writes the last field, the one describe shows as the name.
                    c.Fields().back()->setAsString(op.name);
                    break;
                case Kind::Insert:
                    c.Insert();
                    break;
                case Kind::Append:
                    c.Append();
                    break;
                case Kind::Post:
                    c.Post();
                    break;
                case Kind::Cancel:
                    c.Cancel();
                    break;
                case Kind::Delete:
                    c.Delete();
                    break;
                case Kind::Refresh:
                    c.Refresh();
                    break;
            }
        } catch (const DbError&) {
            return true;
        }
        return false;
    }
};

// Uses the same words as test::stateName, so the two describe outputs can be compared as text.
QString stateText(ModelState s) {
    return s == ModelState::Browse
               ? QStringLiteral("browse")
               : (s == ModelState::Edit ? QStringLiteral("edit") : QStringLiteral("insert"));
}

QString valueText(const QVariant& v) { return v.isValid() ? v.toString() : QStringLiteral("-"); }

// What a cursor shows: its state, current row, ends and rows (key:name).
QString describe(TableCursor& c) {
    QStringList rows;
    // The first field is the key and the last is the name, matching ModelRow's key and name.
    const Field* key = c.Fields().front();
    const Field* name = c.Fields().back();
    for (int i = 0; i < c.RecordCount(); ++i)
        rows << valueText(c.valueAt(i, key)) + QLatin1Char(':') + valueText(c.valueAt(i, name));
    return QStringLiteral("%1 at %2 bof=%3 eof=%4 [%5]")
        .arg(test::stateName(c.State()))
        .arg(c.RecNo())
        .arg(c.Bof())
        .arg(c.Eof())
        .arg(rows.join(QLatin1Char(' ')));
}

// The model's cur is compared with RecNo, which on the first row reads 0, as modelAgreesWithItself
// checks.
QString describe(const ModelCursor& c) {
    QStringList rows;
    for (int i = 0; i < c.count(); ++i) {
        const ModelRow r = c.shownRow(i);
        rows << valueText(r.key) + QLatin1Char(':') + valueText(r.name);
    }
    return QStringLiteral("%1 at %2 bof=%3 eof=%4 [%5]")
        .arg(stateText(c.state))
        .arg(c.cur)
        .arg(c.bof)
        .arg(c.eof)
        .arg(rows.join(QLatin1Char(' ')));
}

// Runs the operations on fresh cursors and a fresh model; the first difference, if any.
std::optional<QString> firstMismatch(const QList<Op>& ops, int* failedAt = nullptr) {
    Cursors cursors;
    Model model;
    for (int i = 0; i < ops.size(); ++i) {
        const Op& op = ops.at(i);
        // The model goes first, then the cursors. After each step, the success or failure and both
        // cursors' descriptions must all match.
        bool modelFailed = false;
        try {
            model.apply(op);
        } catch (const ModelError&) {
            modelFailed = true;
        }
        const bool failed = cursors.apply(op);
        QStringList seen, expected;
        seen << (failed ? "failed" : "done") << describe(cursors.dep) << describe(cursors.cat);
        expected << (modelFailed ? "failed" : "done") << describe(model.master)
                 << describe(model.detail);
        if (seen != expected) {
            // The index of the step that showed the difference, for shrink.
            if (failedAt) *failedAt = i;
            return QStringLiteral("after %1:\n  cursor: %2\n  model:  %3")
                .arg(op.text(), seen.join(QLatin1String("\n          ")),
                     expected.join(QLatin1String("\n          ")));
        }
    }
    return std::nullopt;
}

QList<Op> randomOps(quint32 seed, int count) {
    // The same seed gives the same sequence, so a failure can be reproduced.
    QRandomGenerator random(seed);
    QList<Op> ops;
    static const QStringList names = {"a", "b", "c", "d"};
    for (int i = 0; i < count; ++i) {
        Op op;
        op.detail = random.bounded(2) == 1;
        // Moves and edits about equally often; deletes rarer, so the tables do not run dry.
        static const Kind kinds[] = {Kind::First,  Kind::Prior,   Kind::Next,  Kind::Last,
                                     Kind::MoveBy, Kind::Locate,  Kind::Edit,  Kind::Edit,
                                     Kind::Write,  Kind::Write,   Kind::Write, Kind::Insert,
                                     Kind::Append, Kind::Post,    Kind::Post,  Kind::Cancel,
                                     Kind::Delete, Kind::Refresh, Kind::Next,  Kind::Prior};
        op.kind = kinds[random.bounded(int(std::size(kinds)))];
        // MoveBy distances run from -3 to 3. Locate keys run from 1 to 13, past the starting keys,
        // so that misses and rows added by inserts are both tried.
        op.number = op.kind == Kind::MoveBy ? random.bounded(-3, 4) : random.bounded(1, 14);
        op.name = names.at(random.bounded(int(names.size())));
        ops << op;
    }
    return ops;
}

// The shortest sequence found by dropping operations that the failure does not need.
QList<Op> shrink(QList<Op> ops) {
    int failedAt = -1;
    // Called only after a mismatch. Everything after the failing step is cut off.
    firstMismatch(ops, &failedAt);
    ops = ops.mid(0, failedAt + 1);
    // Tries removing runs of half the length, then a quarter, down to single steps. A removal is
    // kept whenever some mismatch remains, not necessarily the same one.
    for (qsizetype chunk = ops.size() / 2; chunk >= 1; chunk /= 2) {
        for (qsizetype from = 0; from < ops.size();) {
            QList<Op> fewer = ops;
            fewer.remove(from, std::min(chunk, ops.size() - from));
            // An empty sequence is never accepted.
            if (!fewer.isEmpty() && firstMismatch(fewer))
                ops = fewer;
            else
                from += chunk;
        }
    }
    return ops;
}

}  // namespace

class TestCursorSequence : public QObject {
    Q_OBJECT
private slots:
    void modelAgreesWithItself() {
        // The model of the starting rows: a test of the fixture, so that a wrong model does
        // not make every sequence pass or fail for nothing.
        Model model;
        // Rows are shown as key:name. The equal names "a" keep key order, 2 before 4.
        QCOMPARE(describe(model.master),
                 QStringLiteral("browse at 0 bof=1 eof=0 [2:a 4:a 3:b 1:c]"));
        QCOMPARE(describe(model.detail), QStringLiteral("browse at 0 bof=1 eof=0 [2:y 3:z 5:v]"));
        Cursors cursors;
        QCOMPARE(describe(cursors.dep), describe(model.master));
        QCOMPARE(describe(cursors.cat), describe(model.detail));
    }

    void randomSequences_data() {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void randomSequences() {
        QFETCH(quint32, seed);
        // 500 operations per seed. On a mismatch, the failure message carries the first
        // difference, the shrunk sequence and that sequence's own difference.
        const QList<Op> ops = randomOps(seed, 500);
        const std::optional<QString> mismatch = firstMismatch(ops);
        if (!mismatch) return;
        const QList<Op> shortest = shrink(ops);
        QStringList steps;
        for (const Op& op : shortest) steps << op.text();
        QFAIL(qPrintable(QStringLiteral("%1\nshortest failing sequence (%2 steps):\n  %3\n%4")
                             .arg(*mismatch)
                             .arg(shortest.size())
                             .arg(steps.join(QLatin1String("\n  ")), *firstMismatch(shortest))));
    }
};

QTEST_GUILESS_MAIN(TestCursorSequence)
#include "tst_cursorsequence.moc"
