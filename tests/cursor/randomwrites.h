#pragma once

// Seeded random writes to the document table, and the rows a cursor shows, for the tests that
// compare a cursor read again with a full read.

#include <QtTest>
#include <random>

#include "cursor/tablecursor.h"
#include "register/registercopy.h"
#include "storage/schema.h"
#include "testdb.h"

namespace paper::test {

inline constexpr int kDepartments = 3;
inline constexpr int kCategories = 4;  // per department

// A register with departments, categories and documents numbered by fileno; with the change
// feed unless told (added before any connection of the module opens).
inline void fill(TestDb& db, int documents, bool feed = true) {
    if (feed) registercopy::upgrade(db.location());
    db.addDepartments(kDepartments, kCategories);
    for (int i = 0; i < documents; ++i)
        db.exec(
            QStringLiteral("INSERT INTO file (depid, catid, filename, fileno) VALUES (?, ?, ?, ?)"),
            {i % kDepartments + 1, i % (kDepartments * kCategories) + 1,
             QStringLiteral("文件%1").arg(i % 7), QString::number(i)});
}

inline void declareDocuments(TableCursor& c, const TestDb& db, const QString& index) {
    c.setConnection(db.connection());
    c.declareTable(schema::file());
    c.setIndexFieldNames(index);
}

// Every row in the order the cursor shows them, every value.
inline QList<QVariantList> snapshot(TableCursor& c) {
    QList<QVariantList> rows;
    for (c.First(); !c.Eof(); c.Next()) {
        QVariantList row;
        for (Field* f : c.Fields()) row << f->Value();
        rows << row;
    }
    return rows;
}

// The cursor holds, in the same order, what a cursor that never read the table reads.
inline bool holdsWhatAFullReadGives(TableCursor& c, const TestDb& db, const QString& index,
                                    QString* difference) {
    TableCursor full;
    declareDocuments(full, db, index);
    full.Open();
    if (full.keptRowsAtOpen()) {
        *difference = QStringLiteral("the full read kept rows");
        return false;
    }
    const QList<QVariantList> expected = snapshot(full);
    const QList<QVariantList> actual = snapshot(c);
    if (actual.size() != expected.size()) {
        *difference =
            QStringLiteral("%1 rows instead of %2").arg(actual.size()).arg(expected.size());
        return false;
    }
    for (qsizetype i = 0; i < expected.size(); ++i) {
        if (actual.at(i) != expected.at(i)) {
            QStringList a, e;
            for (const QVariant& v : actual.at(i)) a << v.toString();
            for (const QVariant& v : expected.at(i)) e << v.toString();
            *difference = QStringLiteral("row %1: %2 instead of %3")
                              .arg(i)
                              .arg(a.join(QLatin1Char('|')), e.join(QLatin1Char('|')));
            return false;
        }
    }
    return true;
}

class RandomWrites {
public:
    explicit RandomWrites(quint32 seed) : m_random(seed) {}

    int between(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }
    // Rows written elsewhere may name no department; the program's own posts must name one.
    QVariant department() {
        return between(0, 5) == 0 ? QVariant() : QVariant(between(1, kDepartments));
    }
    QVariant existingDepartment() { return between(1, kDepartments); }
    QVariant category() { return between(1, kDepartments * kCategories); }
    // Names that often repeat, so that a text index has rows of equal values.
    QString name() { return QStringLiteral("文件%1").arg(between(0, 6)); }

    void moveSomewhere(TableCursor& c) {
        c.First();
        c.MoveBy(between(0, std::max(0, c.RecordCount() - 1)));
    }
    void ownEdit(TableCursor& c) {
        if (c.IsEmpty()) return;
        moveSomewhere(c);
        c.Edit();
        switch (between(0, 3)) {
            case 0:
                c.FieldByName(QStringLiteral("depid"))->setValue(existingDepartment());
                break;
            case 1:
                c.FieldByName(QStringLiteral("catid"))->setValue(category());
                break;
            case 2:
                c.FieldByName(QStringLiteral("filememo"))
                    ->setValue(between(0, 1) ? QVariant() : QVariant(QStringLiteral("備註")));
                break;
            default:
                break;
        }
        c.FieldByName(QStringLiteral("filename"))->setValue(name());
        c.Post();
    }
    void ownInsert(TableCursor& c) {
        if (between(0, 1))
            c.Append();
        else
            c.Insert();
        c.FieldByName(QStringLiteral("depid"))->setValue(existingDepartment());
        c.FieldByName(QStringLiteral("catid"))->setValue(category());
        c.FieldByName(QStringLiteral("filename"))->setValue(name());
        c.FieldByName(QStringLiteral("createday"))
            ->setValue(QDateTime(QDate(2020, 1, between(1, 28)), QTime(9, 30)));
        if (between(0, 3) == 0)
            c.FieldByName(QStringLiteral("bmp"))->setValue(QByteArray("\x00\x01\x02", 3));
        c.Post();
    }

private:
    std::mt19937 m_random;
};

}  // namespace paper::test
