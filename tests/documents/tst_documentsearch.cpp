/*
 * Exercises DocumentSearch, which folds text and finds registered documents by node number. Each
 * fold row pairs an input with its expected folded text. The UTF-8 rows check that foldUtf8
 * appends exactly what fold returns for the same text. The find rows run against a fresh copy of
 * the small register from sample() and expect the nodes whose texts hold every folded query word,
 * in the order they were added. Further tests place one match at chosen positions among 500
 * documents, and check that adding after a search, and clearing, change what later searches
 * return.
 */
#include <QtTest>

#include "documents/documentsearch.h"

using namespace paper;

namespace {

// The register of the search cases: node numbers as the tree would give them.
DocumentSearch sample() {
    // Each document carries four texts, which the find rows use as its number, name, path and
    // remark. Node 8 is written in full-width forms, so plain queries can reach it only through
    // folding.
    DocumentSearch search;
    search.addDocument(3, {"A-1", "年度預算 Budget", "/srv/docs/budget.ods", ""});
    search.addDocument(7, {"B-2", "會議紀錄", "/srv/docs/meeting.odt", "預算 討論"});
    search.addDocument(8, {"ＣＤ-３", "ｆｕｌｌ　ｗｉｄｔｈ", "D:\\docs\\full.doc", ""});
    search.addDocument(12, {"", "Café crème", "/srv/docs/cafe.txt", "甜點"});
    // The two short texts of node 15 meet as "ab" then "cd", so the "bc" query expects nothing: a
    // word must lie inside one text, not across the join of two.
    search.addDocument(15, {"ab", "cd", "", ""});
    return search;
}

}  // namespace

class TestDocumentSearch : public QObject {
    Q_OBJECT
private slots:
    void fold_data();
    void fold();
    void foldUtf8AgreesWithFold_data();
    void foldUtf8AgreesWithFold();
    void find_data();
    void find();
    void foundAnywhereInTheRegister_data();
    void foundAnywhereInTheRegister();
    void addingAfterASearchFindsTheNewDocument();
    void clearForgetsEverything();
};

void TestDocumentSearch::fold_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    // Together the rows expect lower case, full-width and half-width forms replaced by their
    // ordinary ones, and a ligature split into letters. A letter with a separate combining accent
    // is joined into one accented letter, while ideographs pass through unchanged.
    QTest::newRow("capitals") << "Budget REPORT"
                              << "budget report";
    QTest::newRow("full-width letters") << "ＡＢＣ"
                                        << "abc";
    QTest::newRow("full-width digits") << "第１２號"
                                       << "第12號";
    QTest::newRow("ideographic space") << "甲　乙"
                                       << "甲 乙";
    QTest::newRow("ligature") << "ﬁle"
                              << "file";
    QTest::newRow("accented capital") << "CAFÉ"
                                      << "café";
    QTest::newRow("decomposed accent") << "Cafe\u0301"
                                       << "café";
    QTest::newRow("ideographs kept") << "文件管理"
                                     << "文件管理";
    QTest::newRow("half-width katakana") << "ｶﾀｶﾅ"
                                         << "カタカナ";
}

void TestDocumentSearch::fold() {
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QCOMPARE(DocumentSearch::fold(text), folded);
}

void TestDocumentSearch::foldUtf8AgreesWithFold_data() {
    QTest::addColumn<QString>("text");
    // The rows sit on both sides of the range edges their names give and mix ASCII with multi-byte
    // text, so any shortcut foldUtf8 takes for some bytes must still agree with fold at each
    // switch.
    QTest::newRow("ascii") << "/SRV/Docs/A-1.odt";
    QTest::newRow("every ascii character") << QString::fromLatin1([] {
        QByteArray all;
        // Every byte from 1 up to 0x7F, so each ASCII character but NUL is checked.
        for (int c = 1; c < 0x80; ++c) all += char(c);
        return all;
    }());
    QTest::newRow("ascii around ideographs") << "@ABCXYZ[`abcxyz{文件@ABCXYZ[`abcxyz{";
    QTest::newRow("ideographs and ascii") << "部門12/類別3/文件ABC.odt";
    QTest::newRow("extension A ideograph") << "\u3400\u4DB5x";
    QTest::newRow("before extension A") << "\u3001\u3002\u3000";
    QTest::newRow("full-width") << "ＮＯ－００１";
    QTest::newRow("full-width after ideographs") << "備註：第 1 號";
    QTest::newRow("CJK punctuation") << "「報告」、第１號。";
    QTest::newRow("edges of the full-width forms") << "\uFF01\uFF5E\uFF5F\uFF60\uFF00";
    QTest::newRow("edges of the CJK punctuation") << "\u3011\u3012\u3036\u302A";
    // A full-width letter followed by a combining mark: its fold depends on the character after
    // it, not on the letter alone.
    QTest::newRow("full-width letter before a mark") << "\uFF21\u030A";
    QTest::newRow("decomposed") << "e\u0301";
    QTest::newRow("compatibility ideograph") << "\uF900";
    QTest::newRow("emoji") << "😀 Paper";
    // Empty input must append nothing and leave the prefix as it was.
    QTest::newRow("empty") << "";
}

// The path that decodes nothing gives what the whole folding gives.
void TestDocumentSearch::foldUtf8AgreesWithFold() {
    QFETCH(QString, text);
    // Starting from a prefix checks that foldUtf8 appends to out rather than replacing it.
    std::string out = "kept ";
    DocumentSearch::foldUtf8(text.toUtf8(), out);
    QCOMPARE(QString::fromStdString(out), QStringLiteral("kept ") + DocumentSearch::fold(text));
}

void TestDocumentSearch::find_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<int>>("nodes");
    // "B-2" is node 7's number, and matching works on folded text, so the lower-case query finds
    // it.
    QTest::newRow("number") << "b-2" << QList<int>{7};
    QTest::newRow("name, any case") << "BUDGET" << QList<int>{3};
    QTest::newRow("path") << "meeting.odt" << QList<int>{7};
    QTest::newRow("remark") << "討論" << QList<int>{7};
    QTest::newRow("in name of one, remark of another") << "預算" << QList<int>{3, 7};
    QTest::newRow("every word, any order") << "討論 會議" << QList<int>{7};
    QTest::newRow("one word missing") << "預算 Budget 討論" << QList<int>{};
    QTest::newRow("full-width query, plain text") << "ＢＵＤＧＥＴ" << QList<int>{3};
    // Node 8's full-width number and name fold to "cd-3" and "full width", so these plain words
    // find it.
    QTest::newRow("plain query, full-width text") << "cd-3 full" << QList<int>{8};
    QTest::newRow("full-width space between words") << "full　width" << QList<int>{8};
    QTest::newRow("accent in any case") << "CAFÉ" << QList<int>{12};
    // A repeated word counts once. Node 8 matches through its path, which folds to a lower-case
    // "docs" between backslashes.
    QTest::newRow("words repeat") << "docs docs" << QList<int>{3, 7, 8, 12};
    QTest::newRow("no word across two texts") << "bc" << QList<int>{};
    // Node 8's path uses backslashes, so only the three slash paths hold this word, and they come
    // back in the order added.
    QTest::newRow("found in order added") << "/srv/docs/" << QList<int>{3, 7, 12};
    // No words are left after splitting on plain and ideographic blanks, so the query matches
    // nothing rather than everything.
    QTest::newRow("blanks only") << "  　 " << QList<int>{};
    QTest::newRow("empty") << "" << QList<int>{};
    QTest::newRow("nowhere") << "找不到的字" << QList<int>{};
}

void TestDocumentSearch::find() {
    QFETCH(QString, query);
    QFETCH(QList<int>, nodes);
    // A fresh register for every row keeps the rows independent.
    const DocumentSearch search = sample();
    const std::vector<int> found = search.find(query);
    QCOMPARE(QList<int>(found.cbegin(), found.cend()), nodes);
}

void TestDocumentSearch::foundAnywhereInTheRegister_data() {
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("word");
    // Documents before the match push it across the places that are compared sixteen at a time.
    for (int at : {0, 1, 14, 15, 16, 17, 31, 33, 498, 499}) {
        // Positions run from 0 to 499 around the multiples of sixteen and up to the last document.
        // The word is one letter, two letters, longer than sixteen bytes, or an ideograph of three
        // UTF-8 bytes.
        QTest::addRow("document %d, short word", at) << at << "xq";
        QTest::addRow("document %d, one letter", at) << at << "q";
        QTest::addRow("document %d, long word", at) << at << "needle-in-the-haystack-that-is-long";
        QTest::addRow("document %d, ideographs", at) << at << "針";
    }
}

void TestDocumentSearch::foundAnywhereInTheRegister() {
    QFETCH(int, at);
    QFETCH(QString, word);
    DocumentSearch search;
    const int documents = 500;
    for (int i = 0; i < documents; ++i) {
        // Texts of every length, so that the word lands on every offset.
        const QByteArray filler = QByteArray(i % 37, 'a') + QByteArray("文件");
        // Filler is 0 to 36 'a' bytes followed by the two ideographs. Only document at gets the
        // word, and none of the words can occur in the filler or in a document number.
        const QByteArray text = i == at ? filler + word.toUtf8() : filler;
        search.addDocument(i, {QByteArray::number(i), text});
    }
    const std::vector<int> found = search.find(word);
    // Exactly one document, the one at position at, must be found.
    QCOMPARE(QList<int>(found.cbegin(), found.cend()), QList<int>{at});
}

void TestDocumentSearch::addingAfterASearchFindsTheNewDocument() {
    DocumentSearch search = sample();
    // The first search finds nothing, and whatever it leaves behind must not hide the document
    // added next.
    QCOMPARE(search.find("new").size(), size_t(0));
    search.addDocument(20, {"N-1", "New", "", ""});
    const std::vector<int> found = search.find("new");
    QCOMPARE(QList<int>(found.cbegin(), found.cend()), QList<int>{20});
    // Five documents from sample() plus the new one.
    QCOMPARE(search.documentCount(), 6);
}

void TestDocumentSearch::clearForgetsEverything() {
    DocumentSearch search = sample();
    // Nodes 3, 7, 8 and 12 hold "docs" before the clear.
    QCOMPARE(search.find("docs").size(), size_t(4));
    search.clear();
    QCOMPARE(search.documentCount(), 0);
    QVERIFY(search.find("docs").empty());
}

// The search needs no GUI, so the test runs without a GUI application object.
QTEST_GUILESS_MAIN(TestDocumentSearch)
#include "tst_documentsearch.moc"
