#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "documents/documentsearch.h"

namespace paper {

class DocumentTree;
class Field;
class FindBar;
class TableCursor;

// Finding documents from the find bar: the matches are the document nodes whose texts (number,
// name, path, remark) hold every word, and going to a match selects its node and does what a
// click on the tree does. The texts are taken when the bar first needs them after the tree was
// built, so that a window whose bar stays closed spends neither time nor memory on them; the
// matches are recomputed after every rebuild while the bar is open.
class DocumentFinder : public QObject {
    Q_OBJECT
public:
    // The tree shows the documents of dt3; click is what a click on the tree does (the
    // window's tvClick).
    DocumentFinder(DocumentTree* tree, const TableCursor* dt3, FindBar* bar,
                   std::function<void()> click, QObject* parent = nullptr);

    // The tree is being built again: what was found belongs to the old nodes.
    void documentsChanging();
    // The tree was built again: while the bar is open the matches are found again for the
    // words in it.
    void documentsRebuilt();

    // The texts of the documents that the tree shows, taken now if not yet.
    const DocumentSearch& search() {
        index();
        return m_search;
    }
    // The document nodes that match the words in the bar, in the tree's order.
    const std::vector<int>& matches();

    // Ctrl+F: the bar opens with the focus in its line edit.
    void open();
    // Goes to the match after (before) the selected node, wrapping around.
    void next();
    void previous();

private:
    void searchFor(const QString& text);
    // Takes the texts of the documents that the tree shows, if not taken since it was built.
    void index();
    void recompute();
    void goTo(int node);
    int selectedNode() const;
    void showCount();

    QPointer<DocumentTree> m_tree;
    QPointer<FindBar> m_bar;
    std::function<void()> m_click;
    DocumentSearch m_search;
    QPointer<const TableCursor> m_dt3;
    // The texts are those of the documents that the tree shows now.
    bool m_indexed = false;
    std::vector<int> m_matches;
    // The matches belong to other nodes or other words than those of now.
    bool m_stale = true;
};

}  // namespace paper
