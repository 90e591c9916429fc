#pragma once
// What the units of Variant share and nobody else sees: the heap payloads and small helpers.
#include "Variant.h"

#include <atomic>
#include <string>
#include <vector>

namespace kt::variant_detail {

// Heap payloads. Strings are immutable once built, so only arrays ever need a private copy.
struct RcHeap {
    std::atomic<int> refs{1};
};

constexpr uint16_t tagOf(VarType t) { return static_cast<uint16_t>(t); }

struct StrHeap : RcHeap {
    std::string text;
};

struct ArrHeap : RcHeap {
    std::vector<ArrayBound> bounds;
    std::vector<Variant> items; // first index varies fastest
};

inline bool isIntegerTag(VarType t) {
    switch (t) {
    case VarType::Int8: case VarType::UInt8: case VarType::Int16: case VarType::UInt16:
    case VarType::Int32: case VarType::UInt32: case VarType::Int64:
        return true;
    default:
        return false;
    }
}

inline const char* typeName(VarType t) {
    switch (t) {
    case VarType::Empty: return "Empty";
    case VarType::Null: return "Null";
    case VarType::Int16: return "Int16";
    case VarType::Int32: return "Int32";
    case VarType::Double: return "Double";
    case VarType::Date: return "Date";
    case VarType::WideString: return "WideString";
    case VarType::Object: return "Object";
    case VarType::Bool: return "Boolean";
    case VarType::Int8: return "Int8";
    case VarType::UInt8: return "UInt8";
    case VarType::UInt16: return "UInt16";
    case VarType::UInt32: return "UInt32";
    case VarType::Int64: return "Int64";
    case VarType::ByteString: return "ByteString";
    case VarType::Array: return "Array";
    case VarType::ByRef: return "ByRef";
    }
    return "Unknown";
}

// The Variant a reference chain ends in.
inline const Variant* resolve(const Variant* v) noexcept {
    for (int guard = 0; guard < 64; ++guard) {
        Variant* t = v->refTarget();
        if (!t) return v;
        v = t;
    }
    return v;
}

} // namespace kt::variant_detail
