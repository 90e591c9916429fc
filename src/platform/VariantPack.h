#pragma once
// Binary encoding of variant trees (MessagePack based), used for stored job records and for the
// wire protocol of the application server. The layout is described in docs/WIRE.md.
//
// Every kind round-trips exactly: empty, null, each integer width, double, date, boolean, wide
// string, byte string, and arrays of one or two dimensions with their bounds. Objects cannot be
// packed; a by-reference value is packed as the value it refers to.
//
// Decoding never trusts its input: any malformed, truncated or oversized encoding raises
// PackError with a message saying what is wrong, never crashes, and allocates at most in
// proportion to the input size.
#include "KtExport.h"
#include "Variant.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kt {

class KTRT_API PackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PackLimits {
    int maxDepth = 32;             // nesting of arrays (a scalar alone is depth 0)
    size_t maxValues = 1u << 22;   // variants in the whole tree, arrays included
    size_t maxBytes = SIZE_MAX;    // encoding only: the output stops here (PackError), before
                                   // more memory is spent on a reply no one accepts
};

// Encodes `value`. Raises PackError for an object anywhere in the tree, a wide string that is not
// valid UTF-8, or nesting deeper than `limits.maxDepth`.
KTRT_API std::string PackVariant(const Variant& value, const PackLimits& limits = {});
// Appends the encoding to `out` (same rules).
KTRT_API void PackVariantTo(std::string& out, const Variant& value, const PackLimits& limits = {});

// Decodes exactly one value occupying all of `data`.
KTRT_API Variant UnpackVariant(std::string_view data, const PackLimits& limits = {});

} // namespace kt
