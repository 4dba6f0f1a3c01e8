#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "documents/documentsearch.h"
#include "documents/treecursors.h"

namespace paper {

class DocumentTree;
class Field;
class FindBar;
class TableCursor;

// Finding documents from the find bar: the texts of the documents are taken while the tree is
// built from the cursors, the matches are the document nodes whose texts hold every word, and
// going to a match selects its node and does what a click on the tree does. The matches are
// recomputed after every rebuild.
class DocumentFinder : public QObject, public DocumentTexts {
    Q_OBJECT
public:
    // click is what a click on the tree does (the window's tvClick).
    DocumentFinder(DocumentTree* tree, FindBar* bar, std::function<void()> click,
                   QObject* parent = nullptr);

    // A rebuild begins: every document is forgotten. The texts are those of dt3's fields.
    void beginDocuments(const TableCursor* dt3);
    // What the rebuild gives: number, name, path and remark of each document.
    std::vector<const Field*> textFields() const override { return m_fields; }
    void restart() override;
    void add(int node, const QByteArrayView* texts) override;
    // The rebuild is over: the matches are found again for the words in the bar.
    void documentsRebuilt();

    const DocumentSearch& search() const { return m_search; }
    // The document nodes that match the words in the bar, in the tree's order.
    const std::vector<int>& matches();

    // Ctrl+F: the bar opens with the focus in its line edit.
    void open();
    // Goes to the match after (before) the selected node, wrapping around.
    void next();
    void previous();

private:
    void searchFor(const QString& text);
    void recompute();
    void goTo(int node);
    int selectedNode() const;
    void showCount();

    QPointer<DocumentTree> m_tree;
    QPointer<FindBar> m_bar;
    std::function<void()> m_click;
    DocumentSearch m_search;
    const TableCursor* m_dt3 = nullptr;
    std::vector<const Field*> m_fields;
    std::vector<int> m_matches;
    // The matches belong to other nodes or other words than those of now.
    bool m_stale = true;
};

}  // namespace paper
