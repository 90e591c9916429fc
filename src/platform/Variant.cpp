// Variant: construction, copying and release, inspection and arrays. Reading a variant as a
// number, date or text, comparison and rendering are in VariantText.cpp.
#include "Variant.h"
#include "VariantData.h"

#include "Automation.h"

#include <algorithm>
#include <limits>
#include <new>

namespace kt {

using namespace variant_detail;

// ---------------------------------------------------------------------------------------------

Variant::Variant() noexcept : i64_(0) {}

// Copies the tag and payload bits, then takes a share: text and array blocks by reference count,
// objects by AddRef. Other kinds, ByRef included, own nothing, so a copied reference points at the
// same target without keeping it alive.
Variant::Variant(const Variant& other) noexcept : type_(other.type_), i64_(other.i64_) {
    switch (static_cast<VarType>(type_)) {
    case VarType::WideString: case VarType::ByteString: case VarType::Array:
        // Empty text holds a null pointer, hence the check; a relaxed increment suffices because
        // the source already holds a share.
        if (ptr_) static_cast<RcHeap*>(ptr_)->refs.fetch_add(1, std::memory_order_relaxed);
        break;
    case VarType::Object:
        static_cast<AutoObject*>(ptr_)->AddRef();
        break;
    default:
        break;
    }
}

// Takes over the share without touching any count; the source is left Empty (tag 0).
Variant::Variant(Variant&& other) noexcept : type_(other.type_), i64_(other.i64_) {
    other.type_ = 0;
    other.i64_ = 0;
}

Variant& Variant::operator=(const Variant& other) noexcept {
    if (this != &other) {
        // Copying first and moving in afterwards takes the new share before the old one is
        // released, so a value reachable only through this variant stays alive.
        Variant tmp(other);
        *this = std::move(tmp);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
    if (this != &other) {
        // `other` may live inside our own array; take it before releasing.
        const uint16_t t = other.type_;
        const int64_t v = other.i64_;
        other.type_ = 0;
        other.i64_ = 0;
        release();
        type_ = t;
        i64_ = v;
    }
    return *this;
}

Variant::~Variant() { release(); }

// Fields are cleared before any share is dropped, so code reached while a block is freed or an
// object released finds this variant already Empty instead of holding a dangling pointer.
void Variant::release() noexcept {
    const uint16_t t = type_;
    void* p = ptr_;
    type_ = 0;
    i64_ = 0;
    switch (static_cast<VarType>(t)) {
    case VarType::WideString: case VarType::ByteString:
        // acq_rel on the decrement orders every holder's use of the block before the last holder
        // deletes it.
        if (p && static_cast<RcHeap*>(p)->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete static_cast<StrHeap*>(p);
        break;
    case VarType::Array:
        if (static_cast<RcHeap*>(p)->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete static_cast<ArrHeap*>(p);
        break;
    case VarType::Object:
        static_cast<AutoObject*>(p)->Release();
        break;
    default:
        break;
    }
}

// A bool is stored as 1 or 0 in the integer payload.
Variant::Variant(bool v) noexcept : type_(tagOf(VarType::Bool)), i64_(v ? 1 : 0) {}
Variant::Variant(int v) noexcept : type_(tagOf(VarType::Int32)), i64_(v) {}
Variant::Variant(int16_t v) noexcept : type_(tagOf(VarType::Int16)), i64_(v) {}
Variant::Variant(int64_t v) noexcept : type_(tagOf(VarType::Int64)), i64_(v) {}
Variant::Variant(uint8_t v) noexcept : type_(tagOf(VarType::UInt8)), i64_(v) {}
namespace {
// The Variant a reference leads to, for writing; a cycle of references is an error.
Variant* writable(Variant* ref) {
    // Follows at most 64 ByRef hops; a chain that still points on after that, as any cycle of
    // references does, throws.
    Variant* v = ref;
    for (int guard = 0; guard < 64 && v->isByRef(); ++guard) v = v->refTarget();
    if (v->isByRef()) throw VariantError("Reference cycle in by-reference argument");
    return v;
}
} // namespace

Variant::Variant(unsigned int v) noexcept : type_(tagOf(VarType::UInt32)), i64_(v) {}
Variant::Variant(long long v) noexcept : type_(tagOf(VarType::Int64)), i64_(v) {}
Variant::Variant(unsigned long v) noexcept : Variant(static_cast<unsigned long long>(v)) {}
// Values up to INT64_MAX stay Int64; larger ones become Double, so 2^63 gives
// 9223372036854775808.0, and values above 2^53 may lose low digits.
Variant::Variant(unsigned long long v) noexcept : i64_(0) {
    if (v <= static_cast<unsigned long long>(std::numeric_limits<int64_t>::max())) {
        type_ = tagOf(VarType::Int64);
        i64_ = static_cast<int64_t>(v);
    } else {
        type_ = tagOf(VarType::Double);
        dbl_ = static_cast<double>(v);
    }
}
Variant::Variant(double v) noexcept : type_(tagOf(VarType::Double)), dbl_(v) {}

Variant::Variant(const char* utf8) : Variant(std::string_view(utf8 ? utf8 : "")) {}
Variant::Variant(const std::string& utf8) : Variant(std::string_view(utf8)) {}
// Empty text allocates nothing and keeps ptr_ null; non-empty text is copied into a new heap
// block.
Variant::Variant(std::string_view utf8) : type_(tagOf(VarType::WideString)), ptr_(nullptr) {
    if (!utf8.empty()) {
        auto* h = new StrHeap;
        h->text.assign(utf8);
        ptr_ = h;
    }
}

Variant::Variant(AutoObject* obj) noexcept : i64_(0) {
    // A null object gives an Empty variant.
    if (obj) {
        obj->AddRef();
        type_ = tagOf(VarType::Object);
        ptr_ = obj;
    }
}

Variant Variant::Null() {
    Variant v;
    v.type_ = tagOf(VarType::Null);
    return v;
}

Variant Variant::FromDate(double days) {
    Variant v;
    v.type_ = tagOf(VarType::Date);
    v.dbl_ = days;
    return v;
}

Variant Variant::FromBytes(std::string_view bytes) {
    // Built as text and then retagged, so empty bytes also leave ptr_ null, which copying and
    // release allow for.
    Variant v(bytes);
    v.type_ = tagOf(VarType::ByteString);
    return v;
}

Variant Variant::FromWide(std::string_view utf8) { return Variant(utf8); }

Variant Variant::Int32(int32_t v) { return Variant(static_cast<int>(v)); }

Variant Variant::FromInteger(VarType type, int64_t value) {
    int64_t lo, hi;
    switch (type) {
    // Each kind has its range: UInt8 with 300 throws "300 does not fit ...", while Int64 accepts
    // every value. Kinds without a range here, Double included, throw.
    case VarType::Int8: lo = INT8_MIN; hi = INT8_MAX; break;
    case VarType::UInt8: lo = 0; hi = UINT8_MAX; break;
    case VarType::Int16: lo = INT16_MIN; hi = INT16_MAX; break;
    case VarType::UInt16: lo = 0; hi = UINT16_MAX; break;
    case VarType::Int32: lo = INT32_MIN; hi = INT32_MAX; break;
    case VarType::UInt32: lo = 0; hi = UINT32_MAX; break;
    case VarType::Int64: lo = INT64_MIN; hi = INT64_MAX; break;
    default: throw VariantError(std::string("Not an integer kind: ") + typeName(type));
    }
    if (value < lo || value > hi)
        throw VariantError(std::to_string(value) + " does not fit " + typeName(type));
    Variant v;
    v.type_ = tagOf(type);
    v.i64_ = value;
    return v;
}

Variant Variant::Ref(Variant& target) {
    Variant v;
    v.type_ = tagOf(VarType::ByRef);
    // Stores only the address: the target must outlive this variant and all its copies, since
    // copying and release leave the target untouched.
    v.ptr_ = &target;
    return v;
}

Variant Variant::Array(int32_t low, int32_t high) { return Array(std::vector<ArrayBound>{{low, high}}); }

// Bounds are inclusive; a high bound one below the low one gives an empty dimension, and anything
// lower throws. Elements start as default Variants, that is, Empty.
Variant Variant::Array(const std::vector<ArrayBound>& bounds) {
    if (bounds.empty() || bounds.size() > 2)
        throw VariantError("Variant arrays have one or two dimensions, not " + std::to_string(bounds.size()));
    int64_t total = 1;
    for (const auto& b : bounds) {
        if (int64_t(b.high) < int64_t(b.low) - 1)
            throw VariantError("Invalid array bounds " + std::to_string(b.low) + ".." + std::to_string(b.high));
        // Each dimension on its own: an empty one would otherwise let the other span anything,
        // and every loop over its bounds would run that long.
        if (b.count() > kMaxArrayElements) throw VariantError("Variant array too large");
        total *= b.count();
        if (total > kMaxArrayElements) throw VariantError("Variant array too large");
    }
    auto* h = new ArrHeap;
    h->bounds = bounds;
    h->items.resize(static_cast<size_t>(total));
    Variant v;
    v.type_ = tagOf(VarType::Array);
    v.ptr_ = h;
    return v;
}

Variant Variant::ArrayOf(std::initializer_list<Variant> values) {
    return ArrayOf(std::vector<Variant>(values));
}

Variant Variant::ArrayOf(const std::vector<Variant>& values) {
    // Bounds 0..size-1, so an empty vector gives 0..-1, an empty array.
    Variant v = Array(0, static_cast<int32_t>(values.size()) - 1);
    // The block already holds values.size() slots, so this assignment only replaces their
    // contents.
    static_cast<ArrHeap*>(v.ptr_)->items = values;
    return v;
}

// --- inspection --------------------------------------------------------------------------------

Variant* Variant::refTarget() const noexcept {
    return type_ == tagOf(VarType::ByRef) ? static_cast<Variant*>(ptr_) : nullptr;
}

bool Variant::isByRef() const noexcept { return type_ == tagOf(VarType::ByRef); }

VarType Variant::type() const noexcept {
    const Variant* v = resolve(this);
    if (v->type_ == tagOf(VarType::ByRef)) return VarType::Empty; // a cycle of references
    return static_cast<VarType>(v->type_);
}

bool Variant::isEmpty() const noexcept { return type() == VarType::Empty; }
bool Variant::isNull() const noexcept { return type() == VarType::Null; }
bool Variant::isEmptyOrNull() const noexcept {
    const VarType t = type();
    return t == VarType::Empty || t == VarType::Null;
}
bool Variant::isArray() const noexcept { return type() == VarType::Array; }
bool Variant::isObject() const noexcept { return type() == VarType::Object; }
bool Variant::isText() const noexcept {
    const VarType t = type();
    return t == VarType::WideString || t == VarType::ByteString;
}
bool Variant::isNumeric() const noexcept {
    const VarType t = type();
    // Bool and Date count as numeric alongside the integers and Double; text never does, even when
    // it reads as a number.
    return isIntegerTag(t) || t == VarType::Double || t == VarType::Bool || t == VarType::Date;
}

// Returns a copy of the value the reference chain ends at, sharing blocks by count; a variant that
// is no reference is copied as is.
Variant Variant::deref() const { return *resolve(this); }

// --- arrays ------------------------------------------------------------------------------------

namespace {
ArrHeap* arrayHeap(const Variant& v, void* ptr) {
    // v is the variant already resolved and ptr its payload, so callers follow references only
    // once.
    if (v.type() != VarType::Array) throw VariantError("Variant is not an array");
    return static_cast<ArrHeap*>(ptr);
}
} // namespace

int Variant::dimCount() const noexcept {
    const Variant& v = *resolve(this);
    // 0 for anything but an array; this never throws.
    return v.type() == VarType::Array ? static_cast<int>(static_cast<ArrHeap*>(v.ptr_)->bounds.size()) : 0;
}

int32_t Variant::lowBound(int dim) const {
    const Variant& v = *resolve(this);
    const ArrHeap* h = arrayHeap(v, v.ptr_);
    // Dimensions are numbered from 1.
    if (dim < 1 || dim > int(h->bounds.size())) throw VariantError("Variant array has no dimension " + std::to_string(dim));
    return h->bounds[size_t(dim - 1)].low;
}

int32_t Variant::highBound(int dim) const {
    const Variant& v = *resolve(this);
    const ArrHeap* h = arrayHeap(v, v.ptr_);
    if (dim < 1 || dim > int(h->bounds.size())) throw VariantError("Variant array has no dimension " + std::to_string(dim));
    return h->bounds[size_t(dim - 1)].high;
}

int32_t Variant::elementCount() const noexcept {
    const Variant& v = *resolve(this);
    return v.type() == VarType::Array ? static_cast<int32_t>(static_cast<ArrHeap*>(v.ptr_)->items.size()) : 0;
}

// Copy-on-write: a sole holder keeps its block; otherwise the block is cloned, with nested text
// and arrays shared by count, and this variant's share of the old block is dropped, deleting it if
// the other holders let go meanwhile.
void Variant::detach() {
    auto* h = static_cast<ArrHeap*>(ptr_);
    if (h->refs.load(std::memory_order_acquire) == 1) return;
    auto* copy = new ArrHeap;
    copy->bounds = h->bounds;
    copy->items = h->items;
    ptr_ = copy;
    if (h->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete h;
}

namespace {
size_t flatIndex(const ArrHeap* h, int32_t i1) {
    if (h->bounds.size() != 1) throw VariantError("Variant array has 2 dimensions; one index given");
    const ArrayBound& b = h->bounds[0];
    if (i1 < b.low || i1 > b.high)
        throw VariantError("Variant array index " + std::to_string(i1) + " out of bounds " + std::to_string(b.low) +
                           ".." + std::to_string(b.high));
    // With bounds 5..9, index 7 gives slot 2.
    return size_t(int64_t(i1) - b.low);
}

size_t flatIndex(const ArrHeap* h, int32_t i1, int32_t i2) {
    if (h->bounds.size() != 2) throw VariantError("Variant array has 1 dimension; two indexes given");
    const ArrayBound& b1 = h->bounds[0];
    const ArrayBound& b2 = h->bounds[1];
    if (i1 < b1.low || i1 > b1.high || i2 < b2.low || i2 > b2.high)
        throw VariantError("Variant array index [" + std::to_string(i1) + ", " + std::to_string(i2) +
                           "] out of bounds");
    // The first index varies fastest: with bounds 0..2 and 1..4, index [2, 3] gives (3 − 1) × 3 +
    // 2 = 8.
    return size_t((int64_t(i2) - b2.low) * b1.count() + (int64_t(i1) - b1.low));
}
} // namespace

Variant& Variant::at(int32_t index) {
    // Writing through a reference works on the variant the chain ends at.
    if (Variant* t = refTarget()) return writable(t)->at(index);
    ArrHeap* h = arrayHeap(*this, ptr_);
    // The index is checked before detach, so an out-of-range index throws without copying the
    // block.
    const size_t i = flatIndex(h, index);
    detach();
    // ptr_ is read again because detach may have replaced the block; h may still point at the
    // shared original.
    return static_cast<ArrHeap*>(ptr_)->items[i];
}

const Variant& Variant::at(int32_t index) const {
    const Variant& v = *resolve(this);
    const ArrHeap* h = arrayHeap(v, v.ptr_);
    // Reading never detaches, so the element returned lives in the block every holder shares.
    return h->items[flatIndex(h, index)];
}

Variant& Variant::at(int32_t i1, int32_t i2) {
    if (Variant* t = refTarget()) return writable(t)->at(i1, i2);
    ArrHeap* h = arrayHeap(*this, ptr_);
    const size_t i = flatIndex(h, i1, i2);
    detach();
    return static_cast<ArrHeap*>(ptr_)->items[i];
}

const Variant& Variant::at(int32_t i1, int32_t i2) const {
    const Variant& v = *resolve(this);
    const ArrHeap* h = arrayHeap(v, v.ptr_);
    return h->items[flatIndex(h, i1, i2)];
}

void Variant::redim(int32_t newHigh) {
    // Only the last dimension can change, always in place of its high bound.
    if (Variant* t = refTarget()) return writable(t)->redim(newHigh);
    ArrHeap* h = arrayHeap(*this, ptr_);
    ArrayBound& last = h->bounds.back();
    if (int64_t(newHigh) < int64_t(last.low) - 1)
        throw VariantError("Invalid array bound " + std::to_string(newHigh) + " for low bound " +
                           std::to_string(last.low));
    int64_t total = int64_t(newHigh) - last.low + 1;
    // Checked before the product so that the multiplication stays within int64.
    if (total > kMaxArrayElements) throw VariantError("Variant array too large");
    if (h->bounds.size() == 2) total *= h->bounds[0].count();
    if (total > kMaxArrayElements) throw VariantError("Variant array too large");
    detach();
    // Read again because detach may have replaced the block.
    h = static_cast<ArrHeap*>(ptr_);
    // The last dimension varies slowest, so growing or shrinking it keeps every other element.
    h->bounds.back().high = newHigh;
    // Redimming bounds 0..2 and 0..1 to a high bound of 3 gives 12 slots: the 6 old elements keep
    // their slots and the 6 new ones are Empty.
    h->items.resize(size_t(total));
}

std::vector<Variant> Variant::elements() const {
    const Variant& v = *resolve(this);
    // A flat copy in storage order, the first index varying fastest for two dimensions.
    return arrayHeap(v, v.ptr_)->items;
}

void Variant::assign(const Variant& value) {
    // The value is resolved and copied before writing, so assigning a reference stores its
    // target's value, and a value living inside this variant's own array survives the release of
    // that array.
    Variant copy = value.deref();
    *writable(this) = std::move(copy);
}

} // namespace kt
