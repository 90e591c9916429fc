/*
 * Converts a Variant to MessagePack bytes and back. Encoder walks the value recursively and writes
 * Empty, Bool, Int32, Double, WideString and ByteString in native forms and the other scalar kinds
 * as extensions, each with a big-endian payload. An array becomes a MessagePack array that starts
 * with a dimension count and one low/high pair per dimension, followed by its elements in storage
 * order. Decoder is the visitor msgpack::parse drives: it collects the header integers of the
 * innermost open array, creates the array once the bounds are known, then stores each following
 * value by its position. Both directions enforce PackLimits.
 */
#include "VariantPack.h"

#define MSGPACK_NO_BOOST
#include <msgpack.hpp>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace kt {

namespace {

// Extension type codes of the kinds MessagePack has no native form for.
enum ExtCode : int8_t {
    // The extension type byte. ExtNull has an empty payload; the others hold the value in the byte
    // width of their kind, and a Date holds the IEEE bits of its double. Encoder::ext and
    // Decoder::visit_ext must agree on these codes.
    ExtNull = 1,
    ExtDate = 2,
    ExtInt8 = 3,
    ExtUInt8 = 4,
    ExtInt16 = 5,
    ExtUInt16 = 6,
    ExtUInt32 = 7,
    ExtInt64 = 8,
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool validUtf8(const unsigned char* s, size_t n) {
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        // Lead bytes 0x80..0xC1 and 0xF5..0xFF fall through to the rejecting branch. Starting at
        // 0xC2 already keeps two-byte forms from being overlong.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the input, such as E2 82 with nothing after it, is
        // refused.
        if (n - i < len) return false;
        for (size_t k = 1; k < len; ++k) {
            const unsigned char t = s[i + k];
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // E0 80 80 decodes to 0 (overlong), ED A0 80 decodes to 0xD800 (a surrogate) and F4 90 80
        // 80 decodes to 0x110000; each is refused.
        if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// Adapter the msgpack packer writes through. It appends, so an encoding goes after whatever the
// string already holds.
struct StringSink {
    std::string* out;
    void write(const char* p, size_t n) { out->append(p, n); }
};

// Keeps only the low `bytes` bytes, most significant first. For Int16 -2 the uint64 is all ones in
// its upper bytes and 2 bytes give FF FE.
void putBigEndian(char* dst, uint64_t v, int bytes) {
    for (int k = bytes - 1; k >= 0; --k) {
        dst[k] = static_cast<char>(v & 0xFF);
        v >>= 8;
    }
}

// The result is zero-extended; callers cast it to the kind's signed type to restore the sign, so
// FF read as int8_t becomes -1.
uint64_t getBigEndian(const char* src, int bytes) {
    uint64_t v = 0;
    for (int k = 0; k < bytes; ++k) v = (v << 8) | static_cast<unsigned char>(src[k]);
    return v;
}

class Encoder {
public:
    // sink_ is declared before pk_, so it is built first; the packer gets the sink fully
    // initialised.
    Encoder(std::string& out, const PackLimits& limits)
        : sink_{&out}, pk_(sink_), limits_(limits), start_(out.size()) {}

    void encode(const Variant& in, int depth) {
        // Every value counts, arrays and their elements alike, before anything of it is written.
        if (++values_ > limits_.maxValues) throw PackError("VariantPack: more than " + std::to_string(limits_.maxValues) + " values");
        room(16);
        // A by-reference argument is packed as the value it refers to; the encoding has no form
        // for references.
        const Variant v = in.deref();
        switch (v.type()) {
        case VarType::Empty: pk_.pack_nil(); return;
        case VarType::Null: pk_.pack_ext(0, ExtNull); return;
        case VarType::Bool: v.toBool() ? pk_.pack_true() : pk_.pack_false(); return;
        // Only Int32 goes out as a native integer, because the decoder reads every native integer
        // back as Int32. The narrower and wider kinds use extensions so their kind survives.
        case VarType::Int32: pk_.pack_int32(v.toInt()); return;
        case VarType::Double: float64(v.toDouble()); return;
        case VarType::Date: {
            const double d = v.toDate();
            uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            ext(ExtDate, bits, 8);
            return;
        }
        case VarType::Int8: ext(ExtInt8, static_cast<uint64_t>(v.toInt64()), 1); return;
        case VarType::UInt8: ext(ExtUInt8, static_cast<uint64_t>(v.toInt64()), 1); return;
        case VarType::Int16: ext(ExtInt16, static_cast<uint64_t>(v.toInt64()), 2); return;
        case VarType::UInt16: ext(ExtUInt16, static_cast<uint64_t>(v.toInt64()), 2); return;
        case VarType::UInt32: ext(ExtUInt32, static_cast<uint64_t>(v.toInt64()), 4); return;
        case VarType::Int64: ext(ExtInt64, static_cast<uint64_t>(v.toInt64()), 8); return;
        case VarType::WideString: {
            const std::string s = v.toString();
            if (s.size() > std::numeric_limits<uint32_t>::max()) throw PackError("VariantPack: text too long");
            // The size plus 5 covers the longest str header (marker and 4 length bytes). The check
            // runs before validation and writing.
            room(s.size() + 5);
            if (!validUtf8(reinterpret_cast<const unsigned char*>(s.data()), s.size()))
                throw PackError("VariantPack: a wide string holds bytes that are not UTF-8");
            pk_.pack_str(static_cast<uint32_t>(s.size()));
            pk_.pack_str_body(s.data(), static_cast<uint32_t>(s.size()));
            return;
        }
        case VarType::ByteString: {
            const std::string s = v.bytes();
            if (s.size() > std::numeric_limits<uint32_t>::max()) throw PackError("VariantPack: byte string too long");
            room(s.size() + 5);
            pk_.pack_bin(static_cast<uint32_t>(s.size()));
            pk_.pack_bin_body(s.data(), static_cast<uint32_t>(s.size()));
            return;
        }
        // Layout example: a 1-D array 1..3 of a, b, c becomes [1, 1, 3, a, b, c]. A 2-D array 0..1
        // by 0..2 becomes [2, 0, 1, 0, 2] followed by six elements, first index fastest.
        case VarType::Array: {
            // The top level has depth 0, so at most maxDepth arrays can nest. The decoder compares
            // its frame count the same way.
            if (depth >= limits_.maxDepth)
                throw PackError("VariantPack: arrays nested deeper than " + std::to_string(limits_.maxDepth));
            const int dims = v.dimCount();
            if (dims < 1 || dims > 2) throw PackError("VariantPack: arrays have one or two dimensions");
            const std::vector<Variant> items = v.elements();
            const size_t header = 1 + 2 * static_cast<size_t>(dims);
            // Subtracting the header from the maximum, rather than adding it to the count, keeps
            // the uint32 sum from overflowing.
            if (items.size() > std::numeric_limits<uint32_t>::max() - header)
                throw PackError("VariantPack: array too large");
            pk_.pack_array(static_cast<uint32_t>(header + items.size()));
            pk_.pack_int32(dims);
            for (int d = 1; d <= dims; ++d) {
                pk_.pack_int32(v.lowBound(d));
                pk_.pack_int32(v.highBound(d));
            }
            for (const Variant& item : items) encode(item, depth + 1);
            return;
        }
        case VarType::Object: throw PackError("VariantPack: an automation object cannot be packed");
        case VarType::ByRef: break; // deref() leaves a reference only for a cycle
        }
        // Reached for ByRef and for any tag the switch does not list.
        throw PackError("VariantPack: variant of unsupported kind " + std::to_string(static_cast<int>(v.type())));
    }

private:
    // Throws before the output would pass maxBytes by `more`.
    void room(size_t more) {
        // used is tested first so that maxBytes - used cannot wrap. With maxBytes 100, used 95 and
        // more 9, the check throws because 9 > 5.
        const size_t used = sink_.out->size() - start_;
        if (used > limits_.maxBytes || more > limits_.maxBytes - used)
            throw PackError("VariantPack: the encoding exceeds " + std::to_string(limits_.maxBytes) + " bytes");
    }

    // Always the 9-byte float 64 form: the packer would write integral doubles as integers,
    // which would come back as another kind.
    void float64(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        // 0xcb is the MessagePack float 64 marker; the 8 bytes after it are the big-endian bits of
        // the double.
        char buf[9];
        buf[0] = static_cast<char>(0xcb);
        putBigEndian(buf + 1, bits, 8);
        sink_.write(buf, sizeof buf);
    }

    // Payload widths are 1, 2, 4 or 8; the packer writes the header with the type code and the
    // body follows.
    void ext(int8_t code, uint64_t value, int bytes) {
        char buf[8];
        putBigEndian(buf, value, bytes);
        pk_.pack_ext(static_cast<size_t>(bytes), code);
        pk_.pack_ext_body(buf, static_cast<uint32_t>(bytes));
    }

    StringSink sink_;
    msgpack::packer<StringSink> pk_;
    // Held by reference; PackVariantTo's caller keeps the limits alive for the whole encode.
    const PackLimits& limits_;
    size_t start_;
    size_t values_ = 0;
};

// Builds the variant tree while the MessagePack parser walks the input. The parser keeps its own
// explicit stack; this visitor keeps one frame per open array and refuses anything outside the
// layout, so nothing here recurses on input data.
class Decoder {
public:
    // The input size serves as a bound on element counts, since each element takes at least one
    // byte of input.
    Decoder(size_t inputSize, const PackLimits& limits) : inputSize_(inputSize), limits_(limits) {}

    const std::string& error() const { return error_; }
    Variant takeRoot() { return std::move(root_); }
    bool haveRoot() const { return haveRoot_; }

    // A callback that returns false stops msgpack::parse; fail() keeps the first reason given.
    bool visit_nil() { return put(Variant()); }
    bool visit_boolean(bool b) { return put(Variant(b)); }
    // Native integers of any width must fit Int32, because only Int32 is written natively; they
    // then go through integer(), which also serves array headers.
    bool visit_positive_integer(uint64_t v) {
        if (v > uint64_t(std::numeric_limits<int32_t>::max())) return fail("integer outside the 32-bit range");
        return integer(static_cast<int32_t>(v));
    }
    bool visit_negative_integer(int64_t v) {
        if (v < std::numeric_limits<int32_t>::min()) return fail("integer outside the 32-bit range");
        return integer(static_cast<int32_t>(v));
    }
    bool visit_float32(float) { return fail("32-bit floating-point value (not used by this encoding)"); }
    bool visit_float64(double d) { return put(Variant(d)); }
    bool visit_str(const char* p, uint32_t n) {
        if (!validUtf8(reinterpret_cast<const unsigned char*>(p), n)) return fail("text that is not valid UTF-8");
        return put(Variant(std::string_view(p, n)));
    }
    bool visit_bin(const char* p, uint32_t n) { return put(Variant::FromBytes(std::string_view(p, n))); }
    // The parser hands over the type byte and then the payload, and n counts both.
    bool visit_ext(const char* p, uint32_t n) {
        if (n == 0) return fail("extension without type");
        const int8_t code = static_cast<int8_t>(p[0]);
        const char* body = p + 1;
        const uint32_t len = n - 1;
        auto need = [&](uint32_t want) { return len == want; };
        switch (code) {
        case ExtNull:
            if (!need(0)) return fail("null with a payload");
            return put(Variant::Null());
        case ExtDate: {
            if (!need(8)) return fail("date payload is not 8 bytes");
            const uint64_t bits = getBigEndian(body, 8);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return put(Variant::FromDate(d));
        }
        case ExtInt8:
            if (!need(1)) return fail("Int8 payload is not 1 byte");
            // The casts restore each kind's sign and width before FromInteger checks the range.
            return put(Variant::FromInteger(VarType::Int8, static_cast<int8_t>(getBigEndian(body, 1))));
        case ExtUInt8:
            if (!need(1)) return fail("UInt8 payload is not 1 byte");
            return put(Variant::FromInteger(VarType::UInt8, static_cast<uint8_t>(getBigEndian(body, 1))));
        case ExtInt16:
            if (!need(2)) return fail("Int16 payload is not 2 bytes");
            return put(Variant::FromInteger(VarType::Int16, static_cast<int16_t>(getBigEndian(body, 2))));
        case ExtUInt16:
            if (!need(2)) return fail("UInt16 payload is not 2 bytes");
            return put(Variant::FromInteger(VarType::UInt16, static_cast<uint16_t>(getBigEndian(body, 2))));
        case ExtUInt32:
            if (!need(4)) return fail("UInt32 payload is not 4 bytes");
            return put(Variant::FromInteger(VarType::UInt32, static_cast<uint32_t>(getBigEndian(body, 4))));
        case ExtInt64:
            if (!need(8)) return fail("Int64 payload is not 8 bytes");
            return put(Variant::FromInteger(VarType::Int64, static_cast<int64_t>(getBigEndian(body, 8))));
        default:
            return fail("unknown extension type " + std::to_string(code));
        }
    }

    // n counts the header integers as well as the elements. An array may not appear among the
    // header integers of an enclosing array.
    bool start_array(uint32_t n) {
        if (!headerDone()) return fail("array inside an array header");
        if (n == 0) return fail("array without dimension header");
        // An array of n elements needs at least n bytes, so a larger claim is refused before any
        // frame exists.
        if (n > inputSize_) return fail("array claims more elements than the input holds");
        if (static_cast<int>(stack_.size()) >= limits_.maxDepth)
            return fail("arrays nested deeper than " + std::to_string(limits_.maxDepth));
        // An array counts as one value here; put() skips arrays so that none is counted twice.
        if (!count(1)) return false;
        Frame f;
        f.size = n;
        stack_.push_back(std::move(f));
        return true;
    }
    bool start_array_item() { return true; }
    bool end_array_item() { return true; }
    // A finished array becomes the next element of its enclosing frame, or the root.
    bool end_array() {
        if (stack_.empty()) return fail("unbalanced array");
        Frame f = std::move(stack_.back());
        stack_.pop_back();
        if (!f.created) return fail("array header incomplete");
        return put(std::move(f.array));
    }

    bool start_map(uint32_t) { return fail("maps are not part of this encoding"); }
    bool start_map_key() { return false; }
    bool end_map_key() { return false; }
    bool start_map_value() { return false; }
    bool end_map_value() { return false; }
    bool end_map() { return false; }

    // An earlier reason from fail() takes priority over the parser's generic message.
    void parse_error(size_t, size_t off) {
        if (error_.empty()) error_ = "malformed MessagePack at byte " + std::to_string(off);
    }
    void insufficient_bytes(size_t, size_t) {
        if (error_.empty()) error_ = "encoding truncated";
    }
    bool referenced() const { return false; }
    void set_referenced(bool) {}

private:
    // header holds low1, high1, low2, high2 in the order they were read.
    struct Frame {
        uint32_t size = 0;   // MessagePack elements of the array
        uint32_t seen = 0;   // elements consumed so far
        int dims = 0;        // 0 until element 0 was read
        int32_t header[4] = {0, 0, 0, 0};
        bool created = false;
        Variant array;
        int64_t count1 = 0;  // elements of the first dimension (storage order: first index fastest)
        int32_t low1 = 0, low2 = 0;
    };

    bool headerDone() const { return stack_.empty() || stack_.back().created; }

    bool fail(const std::string& why) {
        if (error_.empty()) error_ = why;
        return false;
    }

    // Scalars count in put() and arrays in start_array(); values_ adds up across all frames.
    bool count(size_t n) {
        values_ += n;
        if (values_ > limits_.maxValues) return fail("more than " + std::to_string(limits_.maxValues) + " values");
        return true;
    }

    // While the innermost frame has no array yet, integers are header fields. For [1, 1, 3, ...],
    // position 0 sets dims to 1 (header length 3), and positions 1 and 2 store 1 and 3, after
    // which the array is created.
    bool integer(int32_t v) {
        if (stack_.empty() || stack_.back().created) return put(Variant(static_cast<int>(v)));
        Frame& f = stack_.back();
        const uint32_t pos = f.seen++;
        if (pos == 0) {
            if (v != 1 && v != 2) return fail("array with " + std::to_string(v) + " dimensions");
            f.dims = v;
        } else {
            f.header[pos - 1] = v;
        }
        const uint32_t headerLen = 1 + 2 * static_cast<uint32_t>(f.dims);
        if (f.seen > f.size) return fail("array header incomplete");
        if (f.seen == headerLen) return create(f, headerLen);
        // The header needs more integers than the array holds, for example [2, 0, 1] with size 3.
        if (f.seen == f.size) return fail("array header incomplete");
        return true;
    }

    bool create(Frame& f, uint32_t headerLen) {
        std::vector<ArrayBound> bounds;
        // The elements left after the header; the product of the dimension spans must equal this.
        // For 0..1 by 0..2 the spans are 2 and 3, so follow must be 6. An empty dimension requires
        // follow to be 0.
        const uint64_t follow = f.size - headerLen;
        uint64_t total = 1;
        for (int d = 0; d < f.dims; ++d) {
            ArrayBound b{f.header[2 * d], f.header[2 * d + 1]};
            const int64_t n = int64_t(b.high) - int64_t(b.low) + 1; // in 64 bits: int32 bounds may span 2^32
            if (n < 0) return fail("invalid array bounds " + std::to_string(b.low) + ".." + std::to_string(b.high));
            // Checked alone too: beside an empty dimension any span would give no elements.
            if (n > Variant::kMaxArrayElements)
                return fail("array dimension " + std::to_string(b.low) + ".." + std::to_string(b.high) + " is too large");
            bounds.push_back(b);
            // If total * n would exceed follow, it can never match. With follow 6, total 2 and n
            // 4, 6 / 4 = 1 < 2, so total becomes 7 and the check below fails.
            if (n > 0 && total > follow / uint64_t(n)) {
                total = follow + 1; // cannot match; stop before the product overflows
                break;
            }
            total *= uint64_t(n);
        }
        if (total != follow)
            return fail("array bounds do not match the " + std::to_string(follow) + " elements that follow");
        // Variant::Array applies its own limits; its refusal becomes the decode error.
        try {
            f.array = Variant::Array(bounds);
        } catch (const std::exception& e) {
            return fail(e.what());
        }
        // First-dimension bounds are cached for put()'s index arithmetic.
        f.low1 = bounds[0].low;
        f.count1 = bounds[0].count();
        f.low2 = f.dims == 2 ? bounds[1].low : 0;
        f.created = true;
        return true;
    }

    bool put(Variant v) {
        if (stack_.empty()) {
            if (haveRoot_) return fail("more than one value");
            root_ = std::move(v);
            haveRoot_ = true;
            return true;
        }
        Frame& f = stack_.back();
        if (!f.created) return fail("array header expects integers");
        if (v.type() != VarType::Array && !count(1)) return false;
        // seen keeps counting past the header, so k is the element's index in storage order.
        const uint32_t k = f.seen++ - (1 + 2 * static_cast<uint32_t>(f.dims));
        // An empty first dimension has no slot for any element.
        if (f.count1 <= 0) return fail("element outside the array bounds");
        try {
            if (f.dims == 1) {
                f.array.at(static_cast<int32_t>(int64_t(f.low1) + k)) = std::move(v);
            } else {
                // For 0..1 by 0..2 (count1 2), k = 3 gives i1 = 1 and i2 = 1.
                const int64_t i1 = int64_t(f.low1) + int64_t(k) % f.count1;
                const int64_t i2 = int64_t(f.low2) + int64_t(k) / f.count1;
                f.array.at(static_cast<int32_t>(i1), static_cast<int32_t>(i2)) = std::move(v);
            }
        } catch (const std::exception& e) {
            return fail(e.what());
        }
        return true;
    }

    size_t inputSize_;
    const PackLimits& limits_;
    std::vector<Frame> stack_;
    Variant root_;
    // Tells an Empty root apart from no value at all.
    bool haveRoot_ = false;
    size_t values_ = 0;
    std::string error_;
};

} // namespace

// Appends to out. If it throws, out may already hold part of the encoding after its earlier
// content.
void PackVariantTo(std::string& out, const Variant& value, const PackLimits& limits) {
    Encoder enc(out, limits);
    enc.encode(value, 0);
}

std::string PackVariant(const Variant& value, const PackLimits& limits) {
    std::string out;
    PackVariantTo(out, value, limits);
    return out;
}

Variant UnpackVariant(std::string_view data, const PackLimits& limits) {
    // An empty view holds no value at all and is refused before parsing.
    if (data.empty()) throw PackError("VariantPack: empty input");
    Decoder dec(data.size(), limits);
    size_t off = 0;
    bool ok;
    try {
        // off ends at the first byte after the parsed value. Library exceptions become PackError.
        ok = msgpack::parse(data.data(), data.size(), off, dec);
    } catch (const std::exception& e) {
        throw PackError(std::string("VariantPack: ") + e.what());
    }
    if (!ok || !dec.haveRoot()) {
        const std::string why = dec.error().empty() ? std::string("malformed input") : dec.error();
        throw PackError("VariantPack: " + why);
    }
    // Parsing stops after one value, so two values back to back, such as C0 C0, are refused here:
    // 1 byte after the value.
    if (off != data.size())
        throw PackError("VariantPack: " + std::to_string(data.size() - off) + " bytes after the value");
    return dec.takeRoot();
}

} // namespace kt
