/*
 * Holds the register's fixed schema as static data: four tables with their columns, and the
 * references between them together with the messages shown when a reference fails. Both lists are
 * built on first call and then live for the rest of the program. The accessors dep, cat, file and
 * filetype pick entries of tables() by position, so the order of that list matters. referencesFrom
 * and referencesTo filter the reference list for posting and deleting. deleteRefusal turns counts
 * of referring rows into a message, and check compares the declared columns with what an open
 * Engine describes.
 */
#include "storage/schema.h"

#include "storage/dberror.h"

namespace paper::schema {

using K = ColumnKind;

const QVector<Table>& tables() {
    // A function-local static is initialised once, thread-safely under C++11, and every caller
    // then shares this one vector.
    static const QVector<Table> all = {
        {QStringLiteral("dep"),
         {{QStringLiteral("depid"), K::AutoKey},
          {QStringLiteral("depname"), K::Text, 50, QStringLiteral("部門")}}},
        {QStringLiteral("cat"),
         {{QStringLiteral("catid"), K::AutoKey},
          {QStringLiteral("depid"), K::Integer},
          {QStringLiteral("catname"), K::Text, 50, QStringLiteral("文件分類")}}},
        {QStringLiteral("file"),
         {{QStringLiteral("depid"), K::Integer},
          {QStringLiteral("catid"), K::Integer},
          {QStringLiteral("fileid"), K::AutoKey},
          {QStringLiteral("fileno"), K::Text, 50, QStringLiteral("文件編號")},
          {QStringLiteral("filename"), K::Text, 100, QStringLiteral("檔案名稱")},
          {QStringLiteral("filememo"), K::Memo},
          {QStringLiteral("filetypeid"), K::Integer},
          {QStringLiteral("createday"), K::DateTime},
          {QStringLiteral("editday"), K::DateTime},
          {QStringLiteral("bmp"), K::Binary},
          {QStringLiteral("filepath"), K::Text, 255}}},
        {QStringLiteral("filetype"),
         {{QStringLiteral("filetypeid"), K::AutoKey},
          {QStringLiteral("filetypename"), K::Text, 50, QStringLiteral("檔案類別")},
          {QStringLiteral("exename"), K::Text, 255, QStringLiteral("開啟程式名稱")},
          {QStringLiteral("ico"), K::Binary}}},
    };
    return all;
}

// These positions follow the order of the list in tables(): 0 dep, 1 cat, 2 file, 3 filetype.
// Reordering that list silently changes what each accessor returns.
const Table& dep() { return tables().at(0); }
const Table& cat() { return tables().at(1); }
const Table& file() { return tables().at(2); }
const Table& filetype() { return tables().at(3); }

const Column& Table::column(const QString& wanted) const {
    // A linear search with an exact, case-sensitive match, unlike check, which compares names
    // case-insensitively.
    for (const Column& c : columns)
        if (c.name == wanted) return c;
    // Throwing instead of returning a null lets a misspelt column name fail at the call that used
    // it.
    throw DbError(QStringLiteral("Table %1 has no column %2").arg(name, wanted));
}

const QVector<Reference>& references() {
    // An immediately invoked lambda lets the shared strings be locals. The boolean is false only
    // for the document's type, the one reference that may be left empty, and that entry also has
    // no message for an absent value.
    static const QVector<Reference> all = [] {
        const QString dep = QStringLiteral("dep"), cat = QStringLiteral("cat"),
                      file = QStringLiteral("file"), type = QStringLiteral("filetype");
        const QString fileAbsent = QStringLiteral("文件必須屬於一個部門與文件類別，無法存檔。");
        return QVector<Reference>{
            {cat, QStringLiteral("depid"), dep, QStringLiteral("depid"), true,
             QStringLiteral("這個文件類別的部門已不存在（可能剛被刪除），無法存檔。"),
             QStringLiteral("文件類別必須屬於一個部門，無法存檔。"),
             QStringLiteral("%1 個文件類別")},
            {file, QStringLiteral("depid"), dep, QStringLiteral("depid"), true,
             QStringLiteral("這份文件的部門已不存在（可能剛被刪除），無法存檔。"), fileAbsent,
             QStringLiteral("%1 份文件")},
            {file, QStringLiteral("catid"), cat, QStringLiteral("catid"), true,
             QStringLiteral("這份文件的文件類別已不存在（可能剛被刪除），無法存檔。"), fileAbsent,
             QStringLiteral("%1 份文件")},
            {file, QStringLiteral("filetypeid"), type, QStringLiteral("filetypeid"), false,
             QStringLiteral("這份文件的文件類型已不存在（可能剛被刪除），無法存檔。"), QString(),
             QStringLiteral("%1 份文件")},
        };
    }();
    return all;
}

QVector<Reference> referencesFrom(const QString& table) {
    QVector<Reference> found;
    // The order follows references(), so for "file" the result is depid, catid, filetypeid.
    for (const Reference& ref : references())
        if (ref.table == table) found << ref;
    return found;
}

QVector<Reference> referencesTo(const QString& table) {
    QVector<Reference> found;
    for (const Reference& ref : references())
        if (ref.parent == table) found << ref;
    return found;
}

QString deleteRefusal(const QString& table, const QVector<Reference>& referrers,
                      const QVector<qint64>& counts) {
    QStringList parts;
    // The loop stops at the shorter of the two vectors and leaves out referrers with a zero count.
    // For example, table "dep" with referrers cat and file and counts {2, 0} yields one part: the
    // category pattern filled with 2.
    for (qsizetype i = 0; i < referrers.size() && i < counts.size(); ++i)
        if (counts.at(i) > 0) parts << referrers.at(i).counted.arg(counts.at(i));
    // When every count is zero, or either vector is empty, the empty string means nothing blocks
    // the delete.
    if (parts.isEmpty()) return QString();
    const QString what = parts.join(QStringLiteral("、"));
    // Table names are compared exactly; any other table gets the generic sentence.
    if (table == QLatin1String("dep"))
        return QStringLiteral("無法刪除這個部門：它還有 %1。").arg(what);
    if (table == QLatin1String("cat"))
        return QStringLiteral("無法刪除這個文件類別：它還有 %1。").arg(what);
    if (table == QLatin1String("filetype"))
        return QStringLiteral("無法刪除這個檔案類型：還有 %1使用它。").arg(what);
    return QStringLiteral("無法刪除：還有 %1參照這筆資料。").arg(what);
}

QStringList check(Engine& engine) {
    QStringList problems;
    for (const Table& t : tables()) {
        QVector<ColumnInfo> found;
        try {
            // describe throws DbError when the table yields no columns, which is reported here as
            // a missing table; the loop then goes on to report the remaining tables.
            found = engine.describe(t.name);
        } catch (const DbError&) {
            problems << QStringLiteral("missing table %1").arg(t.name);
            continue;
        }
        for (const Column& c : t.columns) {
            const auto it = std::find_if(found.cbegin(), found.cend(), [&](const ColumnInfo& f) {
                // Names are matched without regard to case, but kinds must be equal as ColumnKind
                // values.
                return f.name.compare(c.name, Qt::CaseInsensitive) == 0;
            });
            if (it == found.cend())
                problems << QStringLiteral("missing column %1.%2").arg(t.name, c.name);
            else if (it->kind != c.kind)
                problems << QStringLiteral("column %1.%2 is %3, expected %4")
                                .arg(t.name, c.name, columnKindName(it->kind),
                                     columnKindName(c.kind));
        }
    }
    return problems;
}

}  // namespace paper::schema
