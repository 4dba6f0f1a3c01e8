#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/largememory.h"

namespace paper {

// Finding documents by their texts (number, name, path, remark) among the documents of the
// tree, without a query. Texts are kept as given and folded on the first search after they
// changed: compatibility forms become their plain forms (NFKC, so full-width "ＡＢＣ" is
// "ABC") and letters lose their case. A query is split into words at blanks; a document
// matches when every word occurs in one of its texts, in any order.
class DocumentSearch {
public:
    DocumentSearch() { m_rawStart.push_back(0); }

    // Drops every document, keeping the memory for the next ones.
    void clear();
    // Adds a text, as UTF-8, to the document that the next addDocument ends.
    void addText(QByteArrayView text);
    // Ends a document, known to the caller as node, with the texts added since the last one.
    // Documents are found in the order in which they were added.
    void addDocument(int node);
    void addDocument(int node, std::initializer_list<QByteArrayView> texts);

    int documentCount() const { return int(m_nodes.size()); }
    // The nodes of the documents that hold every word of query, in the order they were
    // added; none for a query without words.
    std::vector<int> find(const QString& query) const;

    // The words of a query, folded.
    static QStringList words(const QString& query);
    // A text as the search compares it: NFKC, then case folded.
    static QString fold(const QString& text);
    // The same for UTF-8, appended to out. Common text (ASCII, CJK ideographs and punctuation,
    // full-width letters and digits) takes a path that makes no QString.
    static void foldUtf8(QByteArrayView text, std::string& out);

private:
    void foldAll() const;

    LargeArray<int> m_nodes;
    // The texts of document i in m_raw[m_rawStart[i], m_rawStart[i + 1]), each ended by '\0'.
    LargeArray<char> m_raw;
    LargeArray<quint32> m_rawStart;
    // The same folded, made on demand.
    mutable std::string m_folded;
    mutable std::vector<quint32> m_foldedStart;
    mutable bool m_foldedValid = false;
};

}  // namespace paper
