#pragma once

#include <QMetaObject>
#include <QString>
#include <functional>
#include <stdexcept>

namespace paper {

class ChildWindow;

// The window class registry: a process-wide table from class name to child window
// class, filled at start-up before any window exists. Lookup by name ignores the letter case
// of ASCII letters ("tfmdep" finds Tfmdep).
// A window class's name without its namespace: the name that windows are asked for by.
QString windowClassName(const QMetaObject& metaObject);

struct WindowClass {
    const QMetaObject* metaObject = nullptr;
    // Makes a new window of the class, without parent; the activation routines place it.
    std::function<ChildWindow*()> create;

    QString name() const { return windowClassName(*metaObject); }
};

// The failure of a lookup for a name that is not registered ("Class tfmxyz not found").
class ClassNotFound : public std::runtime_error {
public:
    explicit ClassNotFound(const QString& name);
    const QString& className() const { return m_name; }

private:
    QString m_name;
};

namespace WindowRegistry {

// Enters a class under its class name; a class registered again replaces the old entry.
void add(const QMetaObject& metaObject, std::function<ChildWindow*()> create);
// Removes the class of that name (letter case ignored); false when it was not there.
bool remove(const QString& name);
// Empties the registry (at program end).
void clear();

// The class of that name, letter case ignored; null when not registered.
const WindowClass* find(const QString& name);
// The entry of exactly that class; null when not registered.
const WindowClass* find(const QMetaObject& metaObject);
// The class of that name; throws ClassNotFound when it is not registered.
const WindowClass& get(const QString& name);

// The registered class names, in registration order.
QStringList names();

// True when the two names are equal with the letter case of ASCII letters ignored.
bool sameName(const QString& a, const QString& b);

}  // namespace WindowRegistry

// Registers T (a ChildWindow subclass with Q_OBJECT and a constructor callable without
// arguments) under T::staticMetaObject.className().
template <typename T>
void registerWindowClass() {
    WindowRegistry::add(T::staticMetaObject, [] { return static_cast<ChildWindow*>(new T()); });
}

template <typename T>
bool unregisterWindowClass() {
    return WindowRegistry::remove(windowClassName(T::staticMetaObject));
}

}  // namespace paper
