/*
 * Generates a repeatable sample register in SQLite and times a raw read of it. fill seeds one Rows
 * generator with a fixed value and, in one transaction, inserts departments, then categories
 * spread over the departments, then documents in key order, each tied to a category and to that
 * category's department, with names, dates and paths all drawn from that generator. onePercentWord
 * finds the document-number prefix matching about 1% of the documents, and BareRead prepares a
 * full SELECT once so that run() times only the stepping.
 */
#include "register.h"

#include <sqlite3.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <random>

#include "timer.h"

namespace paper::bench {

namespace {

// Characters that office names are made of.
const QString& nameCharacters() {
    static const QString text = QStringLiteral(
        "年度預算報告書會議紀錄合約採購申請表人事資料財務稽核計畫專案進度說明備忘函公文"
        "通知單據發票收據帳冊憑證營業銷售客戶服務品質管理系統維護教育訓練考核評估總務");
    return text;
}

// Every value comes from one mt19937, so the same seed and the same order of calls give the same
// rows; changing the call order in fill changes every later row.
class Rows {
public:
    explicit Rows(quint32 seed) : m_random(seed) {}

    int between(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }
    // Draws n between low and high inclusive, then n characters from the pool with replacement.
    QString chineseName(int low, int high) {
        const QString& pool = nameCharacters();
        const int n = between(low, high);
        QString name;
        name.reserve(n);
        for (int i = 0; i < n; ++i) name += pool.at(between(0, int(pool.size()) - 1));
        return name;
    }
    // Days stop at 28 so every month gives a real date; zero padding makes the strings sort in
    // time order, which fill's std::max depends on.
    QString dateTime() {
        return QStringLiteral("%1-%2-%3T%4:%5:%6")
            .arg(between(2005, 2024))
            .arg(between(1, 12), 2, 10, QLatin1Char('0'))
            .arg(between(1, 28), 2, 10, QLatin1Char('0'))
            .arg(between(8, 18), 2, 10, QLatin1Char('0'))
            .arg(between(0, 59), 2, 10, QLatin1Char('0'))
            .arg(between(0, 59), 2, 10, QLatin1Char('0'));
    }
    // A path of 50 to 80 characters: folders of the department and category, a year, the file.
    QString path(const QString& dep, const QString& cat) {
        const int length = between(50, 80);
        QString path =
            QStringLiteral("/home/office/文件庫/%1/%2/%3/").arg(dep, cat).arg(between(2005, 2024));
        const QString extension = QStringLiteral(".docx");
        // The stem fills what folders and extension leave of the drawn length: 30 characters of
        // folders, the 5 of ".docx" and a drawn 60 give a 25-character stem; the floor of 4
        // applies when the folders take nearly all of it.
        const int stem = std::max(4, length - int(path.size()) - int(extension.size()));
        path += chineseName(stem, stem);
        path += extension;
        return path;
    }

private:
    std::mt19937 m_random;
};

// A 24x24 BMP made once and bound to every twentieth document, so the blob column holds real image
// bytes.
QByteArray smallPicture() {
    QImage image(24, 24, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(4, 4, 16, 16, QColor(40, 90, 200));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// A null QString becomes SQL NULL, so a missing remark is stored as NULL rather than empty text;
// SQLITE_TRANSIENT has SQLite copy the bytes before the local QByteArray goes.
void bindText(sqlite3_stmt* s, int i, const QString& v) {
    if (v.isNull()) {
        sqlite3_bind_null(s, i);
        return;
    }
    const QByteArray b = v.toUtf8();
    sqlite3_bind_text(s, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

// Runs one insert and resets the statement for the next row; bound values stay until rebound, and
// the result of the step is not examined.
void step(sqlite3_stmt* s) {
    sqlite3_step(s);
    sqlite3_reset(s);
}

// Six digits, zero-padded: 42 gives NO-000042.
QString documentNumber(qint64 f) { return QStringLiteral("NO-%1").arg(f, 6, 10, QLatin1Char('0')); }

}  // namespace

// Each candidate is scored by how far 100 times its match count lies from documents, and the first
// closest wins. With 100,000 documents, k = 3 gives block 1,000, and "no-001" matches NO-001000 to
// NO-001999, 1,000 documents, distance 0.
QString onePercentWord(qint64 documents) {
    // Numbers run from 1 up, six digits wide. "no-" and k zeros are the numbers below
    // 10^(6-k); "no-", k-1 zeros and a 1 are the block from 10^(6-k) to 2 * 10^(6-k) - 1.
    QString best;
    qint64 bestDistance = -1;
    const auto consider = [&](const QString& word, qint64 count) {
        const qint64 distance = std::abs(count * 100 - documents);
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = word;
        }
    };
    for (int k = 1; k <= 6; ++k) {
        qint64 block = 1;
        for (int i = k; i < 6; ++i) block *= 10;
        const QString zeros = QStringLiteral("no-") + QString(k - 1, QLatin1Char('0'));
        consider(zeros + QLatin1Char('1'), std::clamp<qint64>(documents - block + 1, 0, block));
        // At k = 6 the all-zero prefix would need number 000000, which no document has, so it is
        // skipped; for smaller k the zero prefix matches 1 to block - 1.
        if (k < 6) consider(zeros + QLatin1Char('0'), std::min(documents, block - 1));
    }
    return best;
}

// Expects the tables to exist already and the file to be writable; every insert runs inside one
// BEGIN and COMMIT.
void fill(const QString& path, const Size& size) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* dep = nullptr;
    sqlite3_stmt* cat = nullptr;
    sqlite3_stmt* file = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO dep (depname) VALUES (?1)", -1, &dep, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO cat (depid, catname) VALUES (?1, ?2)", -1, &cat, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO file (depid, catid, fileno, filename, filememo, filetypeid, "
                       "createday, editday, bmp, filepath) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                       -1, &file, nullptr);
    // A fixed seed, so equal sizes give identical rows run after run.
    Rows rows(20240601);
    QStringList depNames, catNames;
    for (int d = 1; d <= size.departments; ++d) {
        depNames << rows.chineseName(2, 6) + QStringLiteral("部");
        bindText(dep, 1, depNames.last());
        step(dep);
    }
    for (int c = 1; c <= size.categories; ++c) {
        catNames << rows.chineseName(2, 8);
        // Category c belongs to department (c - 1) % departments + 1: with 20 departments,
        // categories 1, 21 and 41 go to department 1.
        sqlite3_bind_int(cat, 1, (c - 1) % size.departments + 1);
        bindText(cat, 2, catNames.last());
        step(cat);
    }
    const QByteArray picture = smallPicture();
    // Documents are added in key order but spread over the categories, as a register grows.
    for (qint64 f = 1; f <= size.documents; ++f) {
        // Spreads consecutive documents over the categories: with 1,000 categories, document 1
        // goes to category 920 and document 2 to 839.
        const int c = int((f * 7919) % size.categories) + 1;
        // The same rule as for the categories, so each document's department is its category's.
        const int d = (c - 1) % size.departments + 1;
        sqlite3_bind_int(file, 1, d);
        sqlite3_bind_int(file, 2, c);
        bindText(file, 3, documentNumber(f));
        bindText(file, 4, rows.chineseName(4, 12));
        // Only documents whose number divides by 3 get a remark; the type id cycles 1, 2, 3 with
        // f.
        bindText(file, 5, f % 3 ? QString() : QStringLiteral("備註：") + rows.chineseName(4, 20));
        sqlite3_bind_int(file, 6, int(f % 3) + 1);
        const QString created = rows.dateTime();
        bindText(file, 7, created);
        // A second draw, raised to the creation date when it is earlier; the ISO strings compare
        // in time order, so editday is never before createday.
        bindText(file, 8, std::max(created, rows.dateTime()));
        // SQLITE_STATIC is enough because picture lives until after the statement is finalized.
        if (f % 20 == 0)
            sqlite3_bind_blob(file, 9, picture.constData(), int(picture.size()), SQLITE_STATIC);
        else
            sqlite3_bind_null(file, 9);
        // Ids are 1-based, so the folder names are read at id - 1.
        bindText(file, 10, rows.path(depNames.at(d - 1), catNames.at(c - 1)));
        step(file);
    }
    sqlite3_finalize(dep);
    sqlite3_finalize(cat);
    sqlite3_finalize(file);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Read-only, with no mutex on the connection, for use from one thread; open and prepare happen
// here so that run() times only the stepping.
BareRead::BareRead(const QString& path) {
    sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    sqlite3_prepare_v2(m_db,
                       "SELECT depid, catid, fileid, fileno, filename, filememo, filetypeid, "
                       "createday, editday, bmp, filepath FROM file",
                       -1, &m_stmt, nullptr);
}

BareRead::~BareRead() {
    sqlite3_finalize(m_stmt);
    sqlite3_close(m_db);
}

// Reads every column by its type: numbers are added, text and blobs add their length and first
// byte so their contents are fetched, and NULLs are skipped; the 11 is the SELECT's column count.
double BareRead::run() {
    qint64 sink = 0, rows = 0;
    Timer timer;
    while (sqlite3_step(m_stmt) == SQLITE_ROW) {
        ++rows;
        for (int i = 0; i < 11; ++i) {
            switch (sqlite3_column_type(m_stmt, i)) {
                case SQLITE_INTEGER:
                    sink += sqlite3_column_int64(m_stmt, i);
                    break;
                case SQLITE_FLOAT:
                    sink += qint64(sqlite3_column_double(m_stmt, i));
                    break;
                case SQLITE_TEXT:
                    sink += sqlite3_column_bytes(m_stmt, i) + *sqlite3_column_text(m_stmt, i);
                    break;
                case SQLITE_BLOB:
                    sink += sqlite3_column_bytes(m_stmt, i) +
                            *static_cast<const char*>(sqlite3_column_blob(m_stmt, i));
                    break;
                default:
                    break;
            }
        }
    }
    const double ms = timer.ms();
    // Reset after the timer stops, so the statement is ready for the next run outside the timing.
    sqlite3_reset(m_stmt);
    m_sink = sink;  // the reads cannot be optimized away
    m_rows = rows;
    return ms;
}

}  // namespace paper::bench
