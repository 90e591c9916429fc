/*
 * Reads and writes the properties of Qt objects by name, case-insensitively, looking only at
 * properties declared in classes that are not Qt's own. KindOf sorts each property into a
 * PropKind. convertFor turns loose input such as text, numbers or bools into the exact value that
 * kind needs, and an invalid QVariant means it refused. Lookups go through a process-wide cache
 * keyed by meta-object and name. The typed getters and setters build on FindProperty, SetProp and
 * GetPropText. SetPropertyPath follows dotted paths through object properties and reports failures
 * by throwing PropertyError.
 */
#include "controls/KtProps.h"

#include "controls/KtIdents.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

using namespace Qt::StringLiterals;

namespace kt {

namespace {

bool isQtClass(const QMetaObject* m) {
    const char* n = m->className();
    // A class counts as Qt's own when its name starts with Q followed by an uppercase letter; such
    // classes are skipped in searches.
    return n[0] == 'Q' && n[1] >= 'A' && n[1] <= 'Z';
}

// Index range [first, count) of the properties a meta-object itself declares.
bool declaredHere(const QMetaObject* m, int index) {
    return index >= m->propertyOffset() && index < m->propertyCount();
}

// A flag/enum key by text, case-insensitive.
std::optional<int> enumKey(const QMetaEnum& e, const QString& text) {
    // Non-Latin-1 characters cannot match any key, so such text never matches.
    const QByteArray t = text.trimmed().toLatin1();
    for (int i = 0; i < e.keyCount(); ++i)
        if (qstricmp(e.key(i), t.constData()) == 0) return e.value(i);
    return std::nullopt;
}

std::optional<int> toInt(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    // Integer types are narrowed to int after going through long long.
    case QMetaType::ULong: return int(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Only whole numbers are accepted. Example: 3.0 gives 3, while 3.5 gives nothing.
        if (d != double(int(d))) return std::nullopt;
        return int(d);
    }
    default: break;
    }
    // Any other type is tried as trimmed decimal text, so " 12 " gives 12.
    if (v.canConvert<QString>()) {
        bool ok = false;
        const QString s = v.toString().trimmed();
        const int i = s.toInt(&ok);
        if (ok) return i;
    }
    return std::nullopt;
}

bool isText(const QVariant& v) {
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray ||
           v.typeId() == QMetaType::QChar;
}

// The value to write for property p, or an invalid QVariant when it does not convert.
QVariant convertFor(const QMetaProperty& p, PropKind kind, const QVariant& value) {
    switch (kind) {
    case PropKind::Ordinal: {
        // Text is resolved as an identifier for the kind of ident registered for this property
        // name, for example a color name.
        if (isText(value)) {
            const IdentKind ik = IdentKindForProperty(p.name());
            if (auto n = IdentToInt(ik, value.toString())) return *n;
            return {};
        }
        if (auto n = toInt(value)) return *n;
        return {};
    }
    case PropKind::Enumeration: {
        // Bool properties count as enumerations. They accept a bool, True/False in any case, or
        // exactly 0 or 1; 2 is refused.
        if (p.metaType().id() == QMetaType::Bool) {
            if (value.typeId() == QMetaType::Bool) return value.toBool();
            if (isText(value)) {
                const QString t = value.toString().trimmed();
                if (t.compare(u"True"_s, Qt::CaseInsensitive) == 0) return true;
                if (t.compare(u"False"_s, Qt::CaseInsensitive) == 0) return false;
            }
            if (auto n = toInt(value)) {
                if (*n == 0 || *n == 1) return *n == 1;
            }
            return {};
        }
        const QMetaEnum e = p.enumerator();
        if (isText(value)) {
            if (auto k = enumKey(e, value.toString())) return *k;
        }
        if (auto n = toInt(value)) {
            // A number is accepted only when it is one of the enum's values.
            if (e.valueToKey(*n)) return *n;
        }
        return {};
    }
    case PropKind::Set: {
        const QMetaEnum e = p.enumerator();
        if (isText(value)) {
            QString t = value.toString().trimmed();
            bool ok = false;
            const int n = t.toInt(&ok);
            // Plain numeric text is taken as the raw bit mask.
            if (ok) return n;
            if (t.startsWith(u'[')) t.remove(0, 1);
            if (t.endsWith(u']')) t.chop(1);
            int bits = 0;
            // Keys may be separated by commas, pipes or whitespace and are OR-ed together.
            // Example: "[A, B]" with A = 1 and B = 2 gives 3, and "[]" gives 0. One unknown key
            // rejects the whole value.
            for (const QString& part : t.split(QRegularExpression(u"[,|\\s]+"_s), Qt::SkipEmptyParts)) {
                auto k = enumKey(e, part);
                if (!k) return {};
                bits |= *k;
            }
            return bits;
        }
        if (auto n = toInt(value)) return *n;
        return {};
    }
    case PropKind::Float: {
        if (isText(value)) {
            bool ok = false;
            const double d = value.toString().trimmed().toDouble(&ok);
            return ok ? QVariant(d) : QVariant();
        }
        bool ok = false;
        const double d = value.toDouble(&ok);
        return ok ? QVariant(d) : QVariant();
    }
    case PropKind::Text:
        if (value.canConvert<QString>()) return value.toString();
        return {};
    case PropKind::Object: {
        // An invalid or null value clears the property to a null pointer.
        if (!value.isValid() || value.isNull()) return QVariant::fromValue<QObject*>(nullptr);
        if (value.metaType().flags() & QMetaType::PointerToQObject) {
            QObject* o = value.value<QObject*>();
            const QMetaObject* target = p.metaType().metaObject();
            // An object that does not inherit the property's declared class is refused; a null
            // object passes.
            if (o && target && !o->metaObject()->inherits(target)) return {};
            // The variant is built with the property's exact pointer type so that the write does
            // not depend on converting from QObject*.
            QVariant out(p.metaType(), nullptr);
            *static_cast<QObject**>(out.data()) = o;
            return out;
        }
        return {};
    }
    case PropKind::Event:
        if (value.metaType() == QMetaType::fromType<Handler>()) return value;
        // An invalid value clears the handler.
        if (!value.isValid()) return QVariant::fromValue(Handler());
        return {};
    case PropKind::Other:
        if (value.metaType() == p.metaType()) return value;
        // Any other type is tried through Qt's registered conversions.
        if (QVariant c = value; c.convert(p.metaType())) return c;
        return {};
    case PropKind::None: break;
    }
    return {};
}

} // namespace

PropKind KindOf(const QMetaProperty& p) {
    if (!p.isValid()) return PropKind::None;
    // Flags are tested before enums because a flag property is an enum type as well.
    if (p.isFlagType()) return PropKind::Set;
    if (p.isEnumType()) return PropKind::Enumeration;
    const QMetaType t = p.metaType();
    if (t == QMetaType::fromType<Handler>()) return PropKind::Event;
    if (t.flags() & QMetaType::PointerToQObject) return PropKind::Object;
    switch (t.id()) {
    // Bools are handled as two-valued enumerations, so their text is True/False.
    case QMetaType::Bool: return PropKind::Enumeration;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
    // QChar is classed with the integers.
    case QMetaType::QChar: return PropKind::Ordinal;
    case QMetaType::Double:
    case QMetaType::Float: return PropKind::Float;
    case QMetaType::QString: return PropKind::Text;
    default: return PropKind::Other;
    }
}

namespace {

// The property index of `name` in `mo` (the most derived published one), -1 when none.
int searchProperty(const QMetaObject* mo, const QString& name) {
    const QByteArray n = name.trimmed().toLatin1();
    // Search runs from the most derived class up to the base, so a derived declaration hides a
    // base one with the same name; within a class the search runs from last to first.
    for (const QMetaObject* m = mo; m; m = m->superClass()) {
        if (isQtClass(m)) continue;
        for (int i = m->propertyCount() - 1; i >= m->propertyOffset(); --i) {
            if (!declaredHere(m, i)) continue;
            if (qstricmp(m->property(i).name(), n.constData()) == 0) return i;
        }
    }
    return -1;
}

// What a name leads to in a class, found once per class and name: forms look the same few
// names up on every control (hundreds of lookups each time a form opens), and a search walks
// the class's properties one by one.
struct FoundProperty {
    int index = -1;
    PropKind kind = PropKind::None;
};

class PropertyIndex {
public:
    FoundProperty find(const QMetaObject* mo, const QString& name) {
        std::lock_guard<std::mutex> lock(mu_);
        // Both hits and misses are cached, so repeated lookups of an unknown name are also fast.
        Class& c = classes_[mo];
        // A class of a library that was unloaded may leave its address to another class.
        if (c.name != mo->className()) c = Class{mo->className(), {}};
        // Keys are the name exactly as passed, untrimmed and case as given; each spelling gets its
        // own entry.
        if (auto it = c.names.constFind(name); it != c.names.cend()) return *it;
        FoundProperty f;
        f.index = searchProperty(mo, name);
        if (f.index >= 0) f.kind = KindOf(mo->property(f.index));
        c.names.insert(name, f);
        return f;
    }

private:
    struct Class {
        QByteArray name;
        QHash<QString, FoundProperty> names;
    };
    std::mutex mu_;
    QHash<const QMetaObject*, Class> classes_;
};

PropertyIndex& propertyIndex() {
    // One cache for the whole process; the mutex in find serializes access.
    static PropertyIndex index;
    return index;
}

} // namespace

PropRef FindProperty(const QObject* obj, const QString& name) {
    PropRef r;
    // A null object or an empty name gives an empty PropRef, which tests false.
    if (!obj || name.isEmpty()) return r;
    const QMetaObject* mo = obj->metaObject();
    const FoundProperty f = propertyIndex().find(mo, name);
    if (f.index < 0) return r;
    r.object = const_cast<QObject*>(obj);
    r.prop = mo->property(f.index);
    r.kind = f.kind;
    return r;
}

QList<PropRef> PublishedProperties(const QObject* obj) {
    QList<PropRef> out;
    if (!obj) return out;
    QList<QByteArray> seen;
    for (const QMetaObject* m = obj->metaObject(); m; m = m->superClass()) {
        if (isQtClass(m)) continue;
        for (int i = m->propertyOffset(); i < m->propertyCount(); ++i) {
            const QMetaProperty p = m->property(i);
            const QByteArray lower = QByteArray(p.name()).toLower();
            // Names are compared in lower case, so a derived property hides a base one whose name
            // differs only in case; derived classes come first in the result.
            if (seen.contains(lower)) continue;
            seen.append(lower);
            out.append(PropRef{const_cast<QObject*>(obj), p, KindOf(p)});
        }
    }
    return out;
}

QVariant GetProp(const QObject* obj, const QString& name) {
    const PropRef r = FindProperty(obj, name);
    if (!r) return {};
    return r.prop.read(r.object);
}

bool SetProp(QObject* obj, const QString& name, const QVariant& value) {
    const PropRef r = FindProperty(obj, name);
    if (!r || !r.prop.isWritable()) return false;
    // Conversion follows the kind cached with the property; false when the value does not convert
    // or the write fails.
    const QVariant v = convertFor(r.prop, r.kind, value);
    if (!v.isValid()) return false;
    return r.prop.write(obj, v);
}

QString GetPropText(const QObject* obj, const QString& name) {
    const PropRef r = FindProperty(obj, name);
    if (!r) return {};
    const QVariant v = r.prop.read(r.object);
    switch (r.kind) {
    case PropKind::Enumeration:
        if (r.prop.metaType().id() == QMetaType::Bool) return v.toBool() ? u"True"_s : u"False"_s;
        // A value that is not a key of the enum gives an empty string.
        return QString::fromLatin1(r.prop.enumerator().valueToKey(v.toInt()));
    case PropKind::Set: {
        const QMetaEnum e = r.prop.enumerator();
        const int bits = v.toInt();
        QStringList keys;
        for (int i = 0; i < e.keyCount(); ++i)
            if (e.value(i) != 0 && (bits & e.value(i)) == e.value(i)) keys.append(QString::fromLatin1(e.key(i)));
        return u"["_s + keys.join(u',') + u"]"_s;
    }
    case PropKind::Ordinal:
        // Integers become identifier text when an ident kind is registered for the property name.
        return IntToIdent(IdentKindForProperty(r.prop.name()), v.toInt());
    case PropKind::Object: {
        QObject* o = v.value<QObject*>();
        // An object is shown by its objectName, and nothing shows when the property holds none.
        return o ? o->objectName() : QString();
    }
    case PropKind::Event: return {};
    default: return v.toString();
    }
}

QString GetStrPropByName(const QObject* component, const QString& name) {
    const PropRef r = FindProperty(component, name);
    if (!r) return {};
    // Text properties are returned as read; every other kind comes back in the format GetPropText
    // produces.
    if (r.kind == PropKind::Text) return r.prop.read(r.object).toString();
    return GetPropText(component, name);
}

void SetStrPropByName(QObject* component, const QString& name, const QString& value) {
    // Failure is silent; the bool result of SetProp is dropped.
    SetProp(component, name, value);
}

int GetOrdPropByName(const QObject* component, const QString& name) {
    const PropRef r = FindProperty(component, name);
    if (!r) return 0;
    switch (r.kind) {
    case PropKind::Ordinal:
    case PropKind::Enumeration:
    // Kinds without an integer value read as 0, the same as a missing property.
    case PropKind::Set: return r.prop.read(r.object).toInt();
    default: return 0;
    }
}

void SetOrdPropByName(QObject* component, const QString& name, int value) {
    const PropRef r = FindProperty(component, name);
    if (!r) return;
    // The value is written only for integer-like kinds; others are left alone.
    if (r.kind != PropKind::Ordinal && r.kind != PropKind::Enumeration && r.kind != PropKind::Set) return;
    SetProp(component, name, value);
}

Handler GetMethodPropByName(const QObject* component, const QString& name) {
    const PropRef r = FindProperty(component, name);
    if (!r || r.kind != PropKind::Event) return {};
    return r.prop.read(r.object).value<Handler>();
}

void SetMethodPropByName(QObject* component, const QString& name, const Handler& handler) {
    const PropRef r = FindProperty(component, name);
    // A missing, non-event or read-only property is left unchanged without error.
    if (!r || r.kind != PropKind::Event || !r.prop.isWritable()) return;
    r.prop.write(component, QVariant::fromValue(handler));
}

bool HasProperty(const QObject* component, const QString& name) {
    return bool(FindProperty(component, name));
}

QObject* GetObjectPropByName(const QObject* object, const QString& name) {
    const PropRef r = FindProperty(object, name);
    if (!r || r.kind != PropKind::Object) return nullptr;
    return r.prop.read(r.object).value<QObject*>();
}

void SetPropertyPath(QObject* object, const QString& path, const QVariant& value) {
    if (!object) throw PropertyError("No object for property path " + path.toStdString());
    const int dot = path.indexOf(u'.');
    // For a dotted path, the part before the first dot must be an Object property holding a
    // non-null object, and the rest of the path is set on that object recursively. Example:
    // "Font.Size" sets Size on the object in Font.
    if (dot >= 0) {
        const QString head = path.left(dot).trimmed();
        const PropRef r = FindProperty(object, head);
        if (!r || r.kind != PropKind::Object)
            throw PropertyError("Property " + head.toStdString() + " does not exist");
        QObject* inner = r.prop.read(object).value<QObject*>();
        if (!inner) throw PropertyError("Property " + head.toStdString() + " holds no object");
        SetPropertyPath(inner, path.mid(dot + 1), value);
        return;
    }
    const QString name = path.trimmed();
    const PropRef r = FindProperty(object, name);
    if (!r) throw PropertyError("Property " + name.toStdString() + " does not exist");
    if (!r.prop.isWritable()) throw PropertyError("Property " + name.toStdString() + " is read-only");
    const QVariant v = convertFor(r.prop, r.kind, value);
    // A conversion failure and a rejected write raise the same error.
    if (!v.isValid() || !r.prop.write(object, v))
        throw PropertyError("Invalid property value " + value.toString().toStdString() + " for " +
                            name.toStdString());
}

bool TrySetPropertyPath(QObject* object, const QString& path, const QVariant& value) noexcept {
    try {
        SetPropertyPath(object, path, value);
        return true;
    } catch (...) {
        return false;
    }
}

void ClickControl(QWidget* control) {
    if (!control) return;
    // Left side, middle height: inside the indicator of check boxes and radio buttons as well.
    const QPointF pos(std::min(4, std::max(0, control->width() / 2)), control->height() / 2);
    const QPointF global = control->mapToGlobal(pos);
    QPointer<QWidget> guard(control);
    QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(control, &press);
    // The press handler may delete the control, so the release is sent only if it still exists.
    if (!guard) return;
    QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(control, &release);
}

} // namespace kt
