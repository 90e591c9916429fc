#pragma once
// Automation variant: a 16-byte value (type tag + 8-byte payload) with value semantics.
// Strings, arrays and objects live on the heap, reference-counted and copied on write.
//
// Texts: a WideString holds Unicode text (kept as UTF-8). A ByteString holds raw bytes in some
// code page (what crosses as bytes: configuration, logs, byte strings of callers).
// Dates are day counts since 1899-12-30 (fraction = time of day); 0 means "no date" to callers.
#include "KtExport.h"

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kt {

class AutoObject;

enum class VarType : uint16_t {
    Empty = 0,
    Null = 1,
    Int16 = 2,
    Int32 = 3,
    Double = 5,
    Date = 7,
    WideString = 8,   // Unicode text
    Object = 9,       // automation object
    Bool = 11,
    Int8 = 16,
    UInt8 = 17,
    UInt16 = 18,
    UInt32 = 19,
    Int64 = 20,
    ByteString = 0x100, // bytes in a code page
    Array = 0x2000,     // variant array of variants
    ByRef = 0x4000,     // reference to a caller's Variant (argument passing only)
};

// Raised by conversions that the automation rules refuse ("abc" as integer, an object as text...).
class KTRT_API VariantError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ArrayBound {
    int32_t low = 0;
    int32_t high = -1; // high < low: empty dimension
    // In 64 bits: bounds of 32 bits may span 2^32 elements.
    int64_t count() const { return high >= low ? int64_t(high) - low + 1 : 0; }
};

class KTRT_API Variant {
public:
    Variant() noexcept;
    Variant(const Variant& other) noexcept;
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other) noexcept;
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

    Variant(bool v) noexcept;
    Variant(int v) noexcept;          // Int32
    Variant(int16_t v) noexcept;
    Variant(int64_t v) noexcept;
    Variant(uint8_t v) noexcept;
    Variant(unsigned int v) noexcept;       // UInt32
    Variant(long long v) noexcept;          // Int64
    Variant(unsigned long v) noexcept;      // Int64; Double above the Int64 range
    Variant(unsigned long long v) noexcept; // Int64; Double above the Int64 range
    Variant(double v) noexcept;
    Variant(const char* utf8);        // WideString
    Variant(std::string_view utf8);   // WideString
    Variant(const std::string& utf8); // WideString
    Variant(AutoObject* obj) noexcept; // Object (takes a new reference; null gives Empty)

    static Variant Null();
    static Variant FromDate(double days);
    static Variant FromBytes(std::string_view bytes); // ByteString
    static Variant FromWide(std::string_view utf8);   // WideString
    static Variant Int32(int32_t v);
    // Any integer kind (Int8 ... Int64); raises VariantError for another kind or a value that
    // does not fit it.
    static Variant FromInteger(VarType type, int64_t value);
    // Reference to `target` (no ownership); reads and writes go through to it.
    static Variant Ref(Variant& target);

    // One-dimensional array with bounds low..high filled with Empty (VarArrayCreate).
    static Variant Array(int32_t low, int32_t high);
    // Array with bounds per dimension (one or two dimensions). Raises VariantError for bounds
    // that are not ordered, a dimension of more than kMaxArrayElements elements (also when the
    // other dimension is empty), or more than that in all.
    static Variant Array(const std::vector<ArrayBound>& bounds);
    static constexpr int64_t kMaxArrayElements = int64_t(1) << 28;
    // One-dimensional array 0..n-1 of the given values (VarArrayOf).
    static Variant ArrayOf(std::initializer_list<Variant> values);
    static Variant ArrayOf(const std::vector<Variant>& values);

    VarType type() const noexcept; // the tag without the ByRef flag, seen through a reference
    bool isEmpty() const noexcept;
    bool isNull() const noexcept;
    bool isEmptyOrNull() const noexcept;
    bool isArray() const noexcept;
    bool isObject() const noexcept;
    bool isText() const noexcept; // WideString or ByteString
    bool isNumeric() const noexcept; // integers, double, bool, date
    bool isByRef() const noexcept;
    Variant* refTarget() const noexcept; // the referenced Variant, or nullptr
    // The value itself: a copy of what a reference (chain) ends in; a plain copy otherwise.
    Variant deref() const;

    // Conversions under the automation rules. Empty reads as 0 / "" / false; Null raises
    // VariantError for numbers (as the automation rules do) and reads as "" for text.
    // A text is read as a number when it holds one (leading/trailing blanks allowed).
    int32_t toInt() const;
    int64_t toInt64() const;
    double toDouble() const;
    bool toBool() const;     // numbers: non-zero; texts: "true"/"false" (any case) or a number
    double toDate() const;   // numbers as day counts; texts "YYYY-MM-DD[ hh:mm:ss]" or "YYYY/MM/DD ..."
    std::string toString() const; // UTF-8; a ByteString is returned as its bytes unchanged
    std::string bytes() const;    // raw payload of a ByteString (toString() for others)
    AutoObject* toObject() const; // borrowed pointer; raises VariantError when no object

    // Non-throwing conversions.
    int32_t toIntDef(int32_t def) const noexcept;
    double toDoubleDef(double def) const noexcept;

    // Arrays.
    int dimCount() const noexcept; // 0 for non-arrays
    int32_t lowBound(int dim = 1) const;  // VarArrayLowBound
    int32_t highBound(int dim = 1) const; // VarArrayHighBound
    int32_t elementCount() const noexcept; // all elements of all dimensions
    Variant& at(int32_t index);            // 1-D; raises VariantError out of bounds
    const Variant& at(int32_t index) const;
    Variant& at(int32_t i1, int32_t i2);   // 2-D
    const Variant& at(int32_t i1, int32_t i2) const;
    Variant& operator[](int32_t index) { return at(index); }
    const Variant& operator[](int32_t index) const { return at(index); }
    void redim(int32_t newHigh); // VarArrayRedim: new high bound of the last dimension
    std::vector<Variant> elements() const; // copy, storage order (first index fastest)

    // Assign through a reference (by-reference arguments): writes into the target when this is a
    // reference, else into this.
    void assign(const Variant& value);

    // Comparison under the automation rules (numbers numerically, texts byte-wise, mixed number
    // and numeric text numerically). Empty equals 0 and "". Null compares unequal to everything
    // but Null.
    int compare(const Variant& other) const;
    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const { return !(*this == other); }

    // Readable rendering for logs and job listings: arrays as [a, b], texts quoted.
    std::string debugString() const;

private:
    void release() noexcept;
    void detach(); // copy-on-write for arrays
    struct Heap;
    uint16_t type_ = 0;
    uint16_t reserved_[3] = {0, 0, 0};
    union {
        int64_t i64_;
        double dbl_;
        void* ptr_;
    };
};

static_assert(sizeof(Variant) == 16, "Variant must stay 16 bytes");

KTRT_API bool VarIsEmptyOrNullV(const Variant& v) noexcept;

// Test frameworks print variants with their debugString().
KTRT_API void PrintTo(const Variant& v, std::ostream* os);

} // namespace kt
