/*
 * Keeps the window class registry in a function-local static vector, which is built on first use
 * and so exists before any registration call. Entries are found by a linear scan, either by
 * ASCII-case-insensitive name or by metaobject address. add replaces an entry whose name matches
 * instead of appending a second one, so names stay unique, and get turns a failed name lookup into
 * ClassNotFound.
 */
#include "app/windowregistry.h"

#include <QStringList>
#include <vector>

namespace paper {

namespace {

std::vector<WindowClass>& table() {
    static std::vector<WindowClass> entries;
    return entries;
}

// Folds only A to Z and passes every other unit through narrowed to char; sameName calls it only
// for units below 0x80.
char asciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char(c - u'A' + 'a') : char(c); }

}  // namespace

QString windowClassName(const QMetaObject& metaObject) {
    const QString full = QString::fromLatin1(metaObject.className());
    const qsizetype cut = full.lastIndexOf(QLatin1String("::"));
    // Example: "paper::Tfmdep" gives "Tfmdep", and a name without "::" comes back whole.
    return cut < 0 ? full : full.mid(cut + 2);
}

ClassNotFound::ClassNotFound(const QString& name)
    : std::runtime_error(QStringLiteral("Class %1 not found").arg(name).toStdString()),
      m_name(name) {}

namespace WindowRegistry {

bool sameName(const QString& a, const QString& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x == y) continue;
        // Units of 0x80 and above must match exactly; ASCII letters match in either case, so
        // "tfmDEP" equals "Tfmdep".
        if (x >= 0x80 || y >= 0x80 || asciiLower(x) != asciiLower(y)) return false;
    }
    return true;
}

void add(const QMetaObject& metaObject, std::function<ChildWindow*()> create) {
    for (WindowClass& entry : table()) {
        if (sameName(entry.name(), windowClassName(metaObject))) {
            entry.metaObject = &metaObject;
            entry.create = std::move(create);
            return;
        }
    }
    table().push_back(WindowClass{&metaObject, std::move(create)});
}

bool remove(const QString& name) {
    auto& entries = table();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (sameName(it->name(), name)) {
            // Returns right after the erase, so the invalidated iterator is never advanced.
            entries.erase(it);
            return true;
        }
    }
    return false;
}

void clear() { table().clear(); }

const WindowClass* find(const QString& name) {
    for (const WindowClass& entry : table())
        if (sameName(entry.name(), name)) return &entry;
    return nullptr;
}

const WindowClass* find(const QMetaObject& metaObject) {
    for (const WindowClass& entry : table())
        if (entry.metaObject == &metaObject) return &entry;
    return nullptr;
}

const WindowClass& get(const QString& name) {
    if (const WindowClass* entry = find(name)) return *entry;
    throw ClassNotFound(name);
}

QStringList names() {
    QStringList result;
    for (const WindowClass& entry : table()) result << entry.name();
    return result;
}

}  // namespace WindowRegistry

}  // namespace paper
