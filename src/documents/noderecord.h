#pragma once

#include <QString>
#include <QVariant>

namespace paper {

// The record attached to every node of the document tree: which row the node stands for.
// `id` and `parentid` hold the row keys as decimal text; a department's parentid stays
// unassigned (an invalid QVariant). Only kind, id and parentid identify a node.
struct tp {
    QString kind;       // "dep", "cat" or "file"
    qint32 level = 0;   // 1 department, 2 category, 3 document
    QString tablename;  // always the same text as kind
    QVariant id;
    QVariant parentid;
    QString name;  // the stored caption (depname, catname or filename)
};

// Equality of the variants that node records hold: unassigned, integer or text.
//   text / text          identical character by character
//   text / integer       both as numbers (a text that is not a number equals nothing)
//   integer / integer    numeric
//   unassigned / either  taken as the empty text (so it equals unassigned and "" only)
bool variantEquals(const QVariant& left, const QVariant& right);

// True when the record is the node that the key names: id, then parentid, then kind.
bool matchesKey(const tp& record, const tp& key);

}  // namespace paper
