#pragma once

#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace paper::bench {

struct Size {
    int departments = 20;
    int categories = 1000;
    int documents = 100000;
};

// Fills an empty register at path with rows as an office keeps them: Chinese names of 4 to 12
// characters, paths of 50 to 80 characters with folders, both dates, a remark in one document
// of three and a small picture in one of twenty. The same size always gives the same rows.
void fill(const QString& path, const Size& size);

// The start of the document numbers that fill() gives to the share of documents nearest to 1%
// (1% when their number is a power of ten from 1,000 up), as typed into the find bar: "no-001"
// at 100,000 documents, "no-01" at 1,000,000.
QString onePercentWord(qint64 documents);

// Every document row with every column read through the C API, as cheaply as it can be done.
// The file is opened and the statement prepared once, outside what is timed.
class BareRead {
public:
    explicit BareRead(const QString& path);
    ~BareRead();
    BareRead(const BareRead&) = delete;
    BareRead& operator=(const BareRead&) = delete;

    // Steps through every row reading every column; returns the ms taken.
    double run();
    qint64 rowsRead() const { return m_rows; }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    qint64 m_rows = 0;
    volatile qint64 m_sink = 0;
};

}  // namespace paper::bench
