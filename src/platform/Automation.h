#pragma once
// Automation objects: reference-counted objects called late-bound by case-insensitive name.
// A failed call raises AutoError; callers at the boundaries turn it into an empty result.
#include "KtExport.h"
#include "Variant.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kt {

class KTRT_API AutoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class InvokeKind { Method, PropertyGet, PropertyPut };

class KTRT_API AutoObject {
public:
    AutoObject();
    AutoObject(const AutoObject&) = delete;
    AutoObject& operator=(const AutoObject&) = delete;
    virtual ~AutoObject();

    void AddRef() noexcept;
    void Release() noexcept;
    int refCount() const noexcept;

    // Arguments in call order. A by-reference argument is a Variant::Ref(...) and the callee may
    // write into it. PropertyPut passes the value as the last argument.
    // Unknown names and failures raise AutoError.
    virtual Variant Invoke(std::string_view name, InvokeKind kind, std::span<Variant> args) = 0;

    // Class name reported in errors ("ReportDeskS.dmReportDesk"...).
    virtual std::string className() const { return "AutoObject"; }

private:
    std::atomic<int> refs_{0};
};

// Intrusive pointer for automation objects.
template <class T> class AutoPtr {
public:
    AutoPtr() = default;
    AutoPtr(T* p) : p_(p) { if (p_) p_->AddRef(); }
    AutoPtr(const AutoPtr& o) : p_(o.p_) { if (p_) p_->AddRef(); }
    AutoPtr(AutoPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ~AutoPtr() { if (p_) p_->Release(); }
    AutoPtr& operator=(AutoPtr o) noexcept { std::swap(p_, o.p_); return *this; }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
private:
    T* p_ = nullptr;
};

// Base for objects implemented in C++: register methods and properties by name.
class KTRT_API AutoObjectBase : public AutoObject {
public:
    using Method = std::function<Variant(std::span<Variant> args)>;
    using Getter = std::function<Variant()>;
    using Setter = std::function<void(const Variant&)>;

    Variant Invoke(std::string_view name, InvokeKind kind, std::span<Variant> args) override;

protected:
    void addMethod(std::string name, Method m);
    void addProperty(std::string name, Getter get, Setter set = nullptr);

    // Argument helpers for implementations: throw AutoError naming the call when missing.
    static const Variant& arg(std::span<Variant> args, size_t i, std::string_view call);

private:
    struct Entry {
        Method method;
        Getter get;
        Setter set;
    };
    std::map<std::string, Entry> entries_; // key: lower-case name
};

// Late-bound calls on a variant holding an object. Raise AutoError when the variant holds no
// object or the call fails (callee exceptions are wrapped in AutoError with their message).
KTRT_API Variant Invoke(const Variant& obj, std::string_view name, std::span<Variant> args);
KTRT_API Variant Invoke(const Variant& obj, std::string_view name, std::initializer_list<Variant> args = {});
KTRT_API Variant GetProp(const Variant& obj, std::string_view name);
KTRT_API void SetProp(const Variant& obj, std::string_view name, const Variant& value);

// Class registry: create objects by class name (ProgID).
using ObjectFactory = std::function<AutoObject*()>;
// Factory symbol exported by a library listed in the registry store: extern "C" kt::AutoObject* F();
using ObjectFactoryFn = AutoObject* (*)();

KTRT_API void RegisterClass(const std::string& progId, ObjectFactory factory);
KTRT_API void UnregisterClass(const std::string& progId);
// In-process factories first; otherwise the registry store section
// [HKEY_CLASSES_ROOT\<progId>] with the values Library (path of a shared library) and Factory
// (its exported factory symbol). Raises AutoError "Invalid class string" when not found.
KTRT_API Variant CreateOleObject(const std::string& progId);

} // namespace kt
