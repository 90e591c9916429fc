#pragma once
// Published properties by name, for components whose class is decided only at run time
// (language files, run requests, hook lists, text conversion).
//
// Published = declared with Q_PROPERTY by one of our classes; Qt's own classes (names starting
// with "Q") publish nothing here. Names compare without regard to case; the most derived class
// wins. Kinds:
//   Ordinal      int, unsigned, char, long long (integer types of identifier tables included:
//                a property named "...Color", "...Cursor" or "...Charset" reads and writes its
//                identifiers: "clRed", "crHandPoint", "GB2312_CHARSET")
//   Enumeration  Q_ENUM types and bool (the enumeration False/True)
//   Float        double, float
//   Text         QString
//   Object       QObject pointers (Font, Items, Lines, FocusControl ...)
//   Set          Q_FLAG types, written as "[fsBold,fsItalic]"
//   Event        kt::Handler
#include "controls/KtEvents.h"

#include <QMetaProperty>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <stdexcept>

namespace kt {

enum class PropKind { None, Ordinal, Enumeration, Float, Text, Object, Set, Event, Other };

// A missing property or a value that does not convert (SetPropertyPath).
class PropertyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PropRef {
    QObject* object = nullptr;
    QMetaProperty prop;
    PropKind kind = PropKind::None;
    explicit operator bool() const { return object != nullptr && kind != PropKind::None; }
    QString name() const { return QString::fromLatin1(prop.name()); }
};

PropKind KindOf(const QMetaProperty& p);
// The published property `name` of obj (case-insensitive), or an empty PropRef.
PropRef FindProperty(const QObject* obj, const QString& name);
QList<PropRef> PublishedProperties(const QObject* obj);

// Reads a property as a QVariant of its own type (invalid when missing).
QVariant GetProp(const QObject* obj, const QString& name);
// Writes with conversion: texts to numbers, identifiers to their numbers, enumeration and set
// identifiers (trimmed) to values, "True"/"False" to bool, numbers to texts. False when the
// property is missing, read-only, or the value does not convert.
bool SetProp(QObject* obj, const QString& name, const QVariant& value);
// A property as text: enumerations by identifier, sets as "[a,b]", identifier integers by
// identifier, numbers in decimal, objects by name.
QString GetPropText(const QObject* obj, const QString& name);

// ---- the helpers of the utility unit ----
// Absent component, empty name or no such property: getters give "", 0, an empty handler or
// nullptr, setters do nothing.
QString GetStrPropByName(const QObject* component, const QString& name);
void SetStrPropByName(QObject* component, const QString& name, const QString& value);
int GetOrdPropByName(const QObject* component, const QString& name);
void SetOrdPropByName(QObject* component, const QString& name, int value);
Handler GetMethodPropByName(const QObject* component, const QString& name);
void SetMethodPropByName(QObject* component, const QString& name, const Handler& handler);
bool HasProperty(const QObject* component, const QString& name);
// The object an object-typed property holds, else nullptr.
QObject* GetObjectPropByName(const QObject* object, const QString& name);
// "A.B.C": A and B name object properties walked into, C is set. Raises PropertyError for a
// missing property or an unconvertible value.
void SetPropertyPath(QObject* object, const QString& path, const QVariant& value);
bool TrySetPropertyPath(QObject* object, const QString& path, const QVariant& value) noexcept;

// Sends a left-button press and then a release with the same position data to the control.
void ClickControl(QWidget* control);

} // namespace kt
