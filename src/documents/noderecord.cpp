/*
 * Compares the QVariant keys of tree node records by sorting each one into unassigned, integer,
 * text or other. Any value of another type is equal to nothing, not even to itself. matchesKey
 * applies variantEquals to id and parentid and plain string equality to kind.
 */
#include "documents/noderecord.h"

namespace paper {

namespace {

enum class VariantKind { Unassigned, Integer, Text, Other };

// Invalid and null variants alike count as unassigned; only the four integer meta types count as
// integers, so a double falls under Other.
VariantKind kindOf(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return VariantKind::Unassigned;
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return VariantKind::Integer;
        case QMetaType::QString:
            return VariantKind::Text;
        default:
            return VariantKind::Other;
    }
}

}  // namespace

bool variantEquals(const QVariant& left, const QVariant& right) {
    const VariantKind l = kindOf(left);
    const VariantKind r = kindOf(right);
    if (l == VariantKind::Other || r == VariantKind::Other) return false;
    if (l == VariantKind::Unassigned && r == VariantKind::Unassigned) return true;
    if (l == VariantKind::Text && r == VariantKind::Text)
        return left.toString() == right.toString();
    if (l == VariantKind::Integer && r == VariantKind::Integer)
        return left.toLongLong() == right.toLongLong();
    if (l == VariantKind::Unassigned || r == VariantKind::Unassigned) {
        // Unassigned reads as the empty text; against a number it is no match.
        const QVariant& other = l == VariantKind::Unassigned ? right : left;
        return kindOf(other) == VariantKind::Text && other.toString().isEmpty();
    }
    // One text, one integer: compare as numbers.
    const QVariant& text = l == VariantKind::Text ? left : right;
    const QVariant& number = l == VariantKind::Text ? right : left;
    bool ok = false;
    // The text is trimmed before it is parsed, so " 42 " equals 42, while "4x" or "" fails to
    // parse and equals no number.
    const qint64 value = text.toString().trimmed().toLongLong(&ok);
    return ok && value == number.toLongLong();
}

bool matchesKey(const tp& record, const tp& key) {
    // All three parts must match, and a record whose id or parentid holds an Other value never
    // matches any key.
    return variantEquals(record.id, key.id) && variantEquals(record.parentid, key.parentid) &&
           record.kind == key.kind;
}

}  // namespace paper
