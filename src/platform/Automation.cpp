/*
 * Implements late-bound calls on reference-counted automation objects and a process-wide class
 * registry that creates them by case-insensitive ProgID. AutoObject keeps an atomic count and
 * deletes itself when Release drops it to zero. AutoObjectBase maps lower-cased names to a method,
 * getter and setter, and resolves each Invoke by its kind. The free Invoke, GetProp and SetProp
 * check that the variant holds an object, pin it with an AutoPtr and turn any exception into
 * AutoError. CreateOleObject tries in-process factories first, then a library and factory symbol
 * named in the registry store.
 */
#include "Automation.h"

#include "Registry.h"
#include "SysUtil.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

namespace kt {

namespace {
// Folds ASCII letters byte by byte; the cast to unsigned char keeps std::tolower's argument in
// range for bytes of 0x80 and above.
std::string lower(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return r;
}
} // namespace

AutoObject::AutoObject() = default;
AutoObject::~AutoObject() = default;

// Relaxed order is enough for an increment, because the caller already holds a reference that
// keeps the object alive.
void AutoObject::AddRef() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }

void AutoObject::Release() noexcept {
    // acq_rel makes writes done through other references visible to the thread that sees the count
    // fall from 1 to 0 and deletes the object.
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

int AutoObject::refCount() const noexcept { return refs_.load(std::memory_order_relaxed); }

// --- AutoObjectBase -----------------------------------------------------------------------------

void AutoObjectBase::addMethod(std::string name, Method m) { entries_[lower(name)].method = std::move(m); }

// Shares the Entry with any method of the same name; a later call replaces both accessors, and a
// null setter makes PropertyPut report the property as read-only.
void AutoObjectBase::addProperty(std::string name, Getter get, Setter set) {
    Entry& e = entries_[lower(name)];
    e.get = std::move(get);
    e.set = std::move(set);
}

// The message counts from 1: a missing i = 0 on a call named Foo reports "Missing argument 1 of
// Foo".
const Variant& AutoObjectBase::arg(std::span<Variant> args, size_t i, std::string_view call) {
    if (i >= args.size())
        throw AutoError("Missing argument " + std::to_string(i + 1) + " of " + std::string(call));
    return args[i];
}

// Each kind falls back to the other accessor. A Method call with no arguments reads a getter, and
// a PropertyGet on a method runs it with the given args. An entry that cannot serve the kind ends
// in the same "Unknown name" error as a missing name.
Variant AutoObjectBase::Invoke(std::string_view name, InvokeKind kind, std::span<Variant> args) {
    const auto it = entries_.find(lower(name));
    if (it == entries_.end()) throw AutoError("Unknown name " + std::string(name) + " on " + className());
    const Entry& e = it->second;
    switch (kind) {
    case InvokeKind::Method:
        // A late-bound call of a property name reads the property, as dispatch does.
        if (e.method) return e.method(args);
        if (e.get && args.empty()) return e.get();
        break;
    case InvokeKind::PropertyGet:
        if (e.get) return e.get();
        if (e.method) return e.method(args);
        break;
    case InvokeKind::PropertyPut:
        if (e.set) {
            if (args.empty()) throw AutoError("Missing value for property " + std::string(name) + " on " + className());
            // The value is always the last argument, so any earlier arguments never reach the
            // setter.
            e.set(args.back().deref());
            return Variant();
        }
        if (e.get) throw AutoError("Property " + std::string(name) + " is read-only on " + className());
        break;
    }
    throw AutoError("Unknown name " + std::string(name) + " on " + className());
}

// --- late-bound calls ----------------------------------------------------------------------------

namespace {
// Cuts debug text longer than 60 bytes to 57 bytes plus "...". It steps back over UTF-8
// continuation bytes (10xxxxxx) so no character is split: if byte 57 continues a character, the
// cut falls at that character's lead byte.
std::string shortly(std::string s) {
    if (s.size() > 60) {
        size_t n = 57;
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
        s = s.substr(0, n) + "...";
    }
    return s;
}

Variant call(const Variant& obj, std::string_view name, InvokeKind kind, std::span<Variant> args) {
    if (!obj.isObject())
        throw AutoError("Call of " + std::string(name) + " on a variant that holds no object (" +
                        shortly(obj.debugString()) + ")");
    AutoPtr<AutoObject> keep(obj.toObject()); // the callee may drop the caller's last reference
    // Every failure leaves as AutoError. A std exception keeps its message, and anything else gets
    // a message naming the call and the class.
    try {
        return keep->Invoke(name, kind, args);
    } catch (const AutoError&) {
        throw;
    } catch (const std::exception& e) {
        throw AutoError(e.what());
    } catch (...) {
        throw AutoError("Unknown failure in " + std::string(name) + " on " + keep->className());
    }
}
} // namespace

Variant Invoke(const Variant& obj, std::string_view name, std::span<Variant> args) {
    return call(obj, name, InvokeKind::Method, args);
}

// Initializer-list elements are const, so they are copied into a vector that gives the callee a
// writable span.
Variant Invoke(const Variant& obj, std::string_view name, std::initializer_list<Variant> args) {
    std::vector<Variant> list(args);
    return call(obj, name, InvokeKind::Method, list);
}

Variant GetProp(const Variant& obj, std::string_view name) {
    return call(obj, name, InvokeKind::PropertyGet, {});
}

void SetProp(const Variant& obj, std::string_view name, const Variant& value) {
    Variant v = value;
    call(obj, name, InvokeKind::PropertyPut, std::span<Variant>(&v, 1));
}

// --- class registry ------------------------------------------------------------------------------

namespace {
struct ClassRegistry {
    std::mutex mu;
    std::map<std::string, ObjectFactory> factories; // key: lower-case ProgID
    std::map<std::string, void*> libraries;          // loaded once, kept for the process
};

ClassRegistry& classes() {
    static ClassRegistry* r = new ClassRegistry; // outlives objects destroyed at exit
    return *r;
}

Variant wrap(AutoObject* obj, const std::string& progId) {
    if (!obj) throw AutoError("Invalid class string: " + progId + " (the factory returned no object)");
    return Variant(obj);
}
} // namespace

// Keys are lower-cased, so "My.Class" and "my.class" are one entry; a later registration replaces
// an earlier one, and an empty factory unregisters.
void RegisterClass(const std::string& progId, ObjectFactory factory) {
    ClassRegistry& r = classes();
    std::lock_guard<std::mutex> lock(r.mu);
    if (factory)
        r.factories[lower(progId)] = std::move(factory);
    else
        r.factories.erase(lower(progId));
}

void UnregisterClass(const std::string& progId) {
    ClassRegistry& r = classes();
    std::lock_guard<std::mutex> lock(r.mu);
    r.factories.erase(lower(progId));
}

// The factory is copied out under the lock and called outside it, so a factory may itself register
// or create classes without deadlocking on the non-recursive mutex.
Variant CreateOleObject(const std::string& progId) {
    ClassRegistry& r = classes();
    ObjectFactory factory;
    {
        std::lock_guard<std::mutex> lock(r.mu);
        const auto it = r.factories.find(lower(progId));
        if (it != r.factories.end()) factory = it->second;
    }
    auto guarded = [&](auto&& make) -> Variant {
        try {
            return wrap(make(), progId);
        } catch (const AutoError&) {
            throw;
        } catch (const std::exception& e) {
            throw AutoError("Invalid class string: " + progId + " (" + e.what() + ")");
        }
    };
    if (factory) return guarded(factory);

    if (progId.empty()) throw AutoError("Invalid class string: empty class name");
    // The store is read with the ProgID as given, not lower-cased as the factory map keys are.
    const std::string key = "HKEY_CLASSES_ROOT\\" + progId;
    const auto library = registry::ReadString(key, "Library");
    const auto symbol = registry::ReadString(key, "Factory");
    if (!library || library->empty() || !symbol || symbol->empty())
        throw AutoError("Invalid class string: " + progId + " (not registered)");

    // Handles are cached by library path under the lock and never unloaded; a failed load caches
    // nothing, so the next creation retries it.
    void* lib = nullptr;
    {
        std::lock_guard<std::mutex> lock(r.mu);
        const auto it = r.libraries.find(*library);
        if (it != r.libraries.end()) {
            lib = it->second;
        } else {
            lib = LoadLibrary(*library);
            if (!lib)
                throw AutoError("Invalid class string: " + progId + " (cannot load " + *library + ": " +
                                LastLibraryError() + ")");
            r.libraries.emplace(*library, lib);
        }
    }
    auto fn = reinterpret_cast<ObjectFactoryFn>(GetProcAddress(lib, symbol->c_str()));
    if (!fn)
        throw AutoError("Invalid class string: " + progId + " (" + *library + " has no factory " + *symbol + ")");
    return guarded(fn);
}

} // namespace kt
