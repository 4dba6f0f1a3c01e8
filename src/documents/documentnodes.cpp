#include "documents/documentnodes.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace paper {

namespace {

// One side of a key (id or parentid) as it compares with a node's value, which is either
// unassigned or the decimal text of an integer.
struct KeyPart {
    explicit KeyPart(const QVariant& value) : unassigned(variantEquals(value, QVariant())) {
        if (!value.isValid() || value.isNull()) return;
        switch (value.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                integer = value.toLongLong();
                break;
            case QMetaType::QString: {
                // Text equals a node's text only when it is that number's own digits.
                const QString text = value.toString();
                bool ok = false;
                const qint64 n = text.toLongLong(&ok);
                if (ok && QString::number(n) == text) integer = n;
                break;
            }
            default:
                break;
        }
    }
    bool matches(qint64 id) const { return integer && *integer == id; }

    bool unassigned;
    std::optional<qint64> integer;
};

// Names are tens of bytes, read from rows spread over the whole store: copied a word at a
// time, which measured well below a library call per name.
void copyName(char* to, const char* from, size_t n) {
    size_t i = 0;
    for (; i + sizeof(quint64) <= n; i += sizeof(quint64)) {
        quint64 word;
        std::memcpy(&word, from + i, sizeof word);
        std::memcpy(to + i, &word, sizeof word);
    }
    for (; i < n; ++i) to[i] = from[i];
}

std::optional<NodeKind> kindOfText(const QString& text) {
    for (NodeKind kind : {NodeKind::Dep, NodeKind::Cat, NodeKind::File})
        if (text == DocumentNodes::kindText(kind)) return kind;
    return std::nullopt;
}

}  // namespace

QString DocumentNodes::kindText(NodeKind kind) {
    switch (kind) {
        case NodeKind::Dep:
            return QStringLiteral("dep");
        case NodeKind::Cat:
            return QStringLiteral("cat");
        case NodeKind::File:
            return QStringLiteral("file");
    }
    return {};
}

int DocumentNodes::addNode(NodeKind kind, qint64 id, QByteArrayView nameUtf8, int parent,
                           int image) {
    if (parent != None) {
        int at = isEmpty() ? None : count() - 1;
        while (at != None && at != parent) at = m_nodes[size_t(at)].parent;
        if (at == None) return None;
    }
    int& siblings = parent == None ? m_topLevelCount : m_nodes[size_t(parent)].childCount;
    Node node;
    node.id = id;
    node.parent = parent;
    node.row = siblings++;
    node.childCount = 0;
    node.nameOffset = quint32(m_names.size());
    node.nameLength = quint32(nameUtf8.size());
    node.kind = kind;
    node.image = qint8(image);
    node.selectedImage = qint8(image);
    appendName(nameUtf8);
    m_nodes.push_back(node);
    m_childrenIndexed = false;
    return count() - 1;
}

int DocumentNodes::addChildren(NodeKind kind, int parent, int count) {
    if (count <= 0) return None;
    const int first = addNode(kind, 0, {}, parent);
    if (first == None) return None;
    Node node = m_nodes.back();
    // Grown as the array grows: an exact reserve per category would remap it every time.
    Node* added = m_nodes.extend(size_t(count - 1));
    int& siblings = parent == None ? m_topLevelCount : m_nodes[size_t(parent)].childCount;
    for (int i = 1; i < count; ++i) {
        node.row = siblings++;
        added[i - 1] = node;
    }
    return first;
}

void DocumentNodes::fillNode(int node, qint64 id, QByteArrayView nameUtf8, int image) {
    Node& n = m_nodes[size_t(node)];
    n.id = id;
    n.nameOffset = quint32(m_names.size());
    n.nameLength = quint32(nameUtf8.size());
    n.image = qint8(image);
    n.selectedImage = qint8(image);
    appendName(nameUtf8);
}

bool DocumentNodes::replaceChildren(int parent, NodeKind kind, int count) {
    if (!contains(parent) || count < 0 || !childrenFollow(parent)) return false;
    const int old = m_nodes[size_t(parent)].childCount;
    for (int i = 1; i <= old; ++i)
        if (m_nodes[size_t(parent + i)].childCount != 0) return false;
    for (int i = 1; i <= old; ++i) m_unusedNameBytes += m_nodes[size_t(parent + i)].nameLength;
    const size_t after = size_t(parent) + 1 + size_t(old);
    const size_t tail = m_nodes.size() - after;
    const int shift = count - old;
    if (shift > 0) {
        m_nodes.extend(size_t(shift));
        std::memmove(m_nodes.data() + after + size_t(shift), m_nodes.data() + after,
                     tail * sizeof(Node));
    } else if (shift < 0) {
        std::memmove(m_nodes.data() + after + shift, m_nodes.data() + after, tail * sizeof(Node));
        m_nodes.resize(m_nodes.size() - size_t(-shift));
    }
    if (shift != 0) {
        // Old children were leaves: only parents past them moved.
        for (size_t i = after + size_t(shift); i < m_nodes.size(); ++i)
            if (m_nodes[i].parent >= int(after)) m_nodes[i].parent += shift;
    }
    Node child{0, parent, 0, 0, quint32(m_names.size()), 0, kind, 0, 0};
    for (int i = 0; i < count; ++i) {
        child.row = i;
        m_nodes[size_t(parent + 1 + i)] = child;
    }
    m_nodes[size_t(parent)].childCount = count;
    m_childrenIndexed = false;
    return true;
}

void DocumentNodes::clear() {
    m_nodes.clear();
    m_names.clear();
    m_unusedNameBytes = 0;
    m_topLevelCount = 0;
    m_childrenIndexed = false;
}

void DocumentNodes::setImages(int node, int image, int selectedImage) {
    m_nodes[size_t(node)].image = qint8(image);
    m_nodes[size_t(node)].selectedImage = qint8(selectedImage);
}

void DocumentNodes::appendName(QByteArrayView bytes) {
    copyName(m_names.extend(size_t(bytes.size())), bytes.data(), size_t(bytes.size()));
}

QString DocumentNodes::name(int node) const {
    const Node& n = m_nodes[size_t(node)];
    return QString::fromUtf8(m_names.data() + n.nameOffset, qsizetype(n.nameLength));
}

QByteArrayView DocumentNodes::nameUtf8(int node) const {
    const Node& n = m_nodes[size_t(node)];
    return {m_names.data() + n.nameOffset, qsizetype(n.nameLength)};
}

bool DocumentNodes::childrenFollow(int node) const {
    // In pre-order a node's first child comes right after it, and a child stands right after
    // its previous sibling when that sibling is a leaf. So the children are the next childCount
    // nodes exactly when the last of them is childCount places on.
    const int count = m_nodes[size_t(node)].childCount;
    if (count == 0) return true;
    const size_t last = size_t(node) + size_t(count);
    return last < m_nodes.size() && m_nodes[last].parent == node && m_nodes[last].row == count - 1;
}

void DocumentNodes::indexChildren() const {
    if (m_childrenIndexed) return;
    // A category's documents follow it: only the top level and the departments take slots,
    // a few per category instead of one per document.
    m_firstChild.clear();
    m_firstChild.emplace_back(None, 0);
    int next = m_topLevelCount;
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        if (m_nodes[i].childCount == 0 || childrenFollow(int(i))) continue;
        m_firstChild.emplace_back(int(i), next);
        next += m_nodes[i].childCount;
    }
    m_children.assign(size_t(next), None);
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        const Node& n = m_nodes[i];
        if (n.parent != None && childrenFollow(n.parent)) continue;
        m_children[size_t(firstSlot(n.parent) + n.row)] = int(i);
    }
    m_childrenIndexed = true;
}

int DocumentNodes::firstSlot(int parent) const {
    const auto it =
        std::lower_bound(m_firstChild.cbegin(), m_firstChild.cend(), parent,
                         [](const std::pair<int, int>& p, int n) { return p.first < n; });
    return it->second;
}

int DocumentNodes::childCount(int node) const {
    return node == None ? m_topLevelCount : m_nodes[size_t(node)].childCount;
}

int DocumentNodes::child(int node, int row) const {
    if (row < 0 || row >= childCount(node)) return None;
    if (node != None && childrenFollow(node)) return node + 1 + row;
    indexChildren();
    return m_children[size_t(firstSlot(node) + row)];
}

tp DocumentNodes::record(int node) const {
    const Node& n = m_nodes[size_t(node)];
    tp r;
    r.kind = kindText(n.kind);
    r.level = qint32(n.kind);
    r.tablename = r.kind;
    r.id = QString::number(n.id);
    if (n.parent != None) r.parentid = QString::number(m_nodes[size_t(n.parent)].id);
    r.name = name(node);
    return r;
}

int DocumentNodes::findNode(const tp& key, int start) const {
    if (!contains(start)) return None;
    const std::optional<NodeKind> kind = kindOfText(key.kind);
    if (!kind) return None;
    const KeyPart id(key.id);
    const KeyPart parentid(key.parentid);
    if (!id.integer) return None;  // a node's id is always a number's digits
    // The nodes are held in pre-order: the walk from start is the rest of the array.
    for (size_t i = size_t(start); i < m_nodes.size(); ++i) {
        const Node& n = m_nodes[i];
        if (n.kind != *kind || n.id != *id.integer) continue;
        if (n.parent == None ? parentid.unassigned : parentid.matches(m_nodes[size_t(n.parent)].id))
            return int(i);
    }
    return None;
}

int DocumentNodes::nodeBefore(int node) const {
    if (!contains(node)) return None;
    const Node& n = m_nodes[size_t(node)];
    // In pre-order the previous sibling's last descendant comes right before a node, and
    // a first child comes right after its parent.
    return n.row > 0 ? node - 1 : n.parent;
}

}  // namespace paper
