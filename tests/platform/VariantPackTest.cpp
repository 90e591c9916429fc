/*
 * Round-trip, layout and rejection tests for PackVariant and UnpackVariant. Identical is the
 * yardstick: it compares kind, array bounds and exact bits, so every decoded value must match what
 * was packed. sampleTree supplies one nested value with mixed kinds, which several tests reuse as
 * a valid encoding to truncate or corrupt. The two hex overloads convert in opposite directions. A
 * std::string argument is rendered as lowercase hex text, and a const char* argument is parsed as
 * hex into bytes. PackLimits cases check that the depth, value-count and byte limits hold in both
 * directions.
 */
#include "platform/Automation.h"
#include "platform/VariantPack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using kt::PackError;
using kt::PackLimits;
using kt::PackVariant;
using kt::UnpackVariant;
using kt::Variant;
using kt::VarType;

namespace {

// Same kind, same bounds, same value bit for bit (the automation comparison would call 1 and "1"
// equal, which is exactly what a round trip must not blur).
::testing::AssertionResult Identical(const Variant& a, const Variant& b) {
    // Kinds are compared first and exactly, so Int32 7 against Int64 7, or a Double against a Date
    // with the same number, fails here even though their values agree.
    if (a.type() != b.type())
        return ::testing::AssertionFailure() << "kinds differ: " << int(a.type()) << " " << a.debugString() << " vs "
                                             << int(b.type()) << " " << b.debugString();
    // Each branch below may assume both sides have the same kind, because the check above returned
    // otherwise.
    switch (a.type()) {
    case VarType::Array: {
        if (a.dimCount() != b.dimCount()) return ::testing::AssertionFailure() << "dimension counts differ";
        // Dimensions are numbered from 1, matching lowBound(d) and highBound(d).
        for (int d = 1; d <= a.dimCount(); ++d)
            if (a.lowBound(d) != b.lowBound(d) || a.highBound(d) != b.highBound(d))
                return ::testing::AssertionFailure() << "bounds of dimension " << d << " differ";
        // Equal bounds in every dimension give equal element counts, so indexing eb with ea's size
        // stays in range.
        const auto ea = a.elements(), eb = b.elements();
        for (size_t i = 0; i < ea.size(); ++i)
            if (auto r = Identical(ea[i], eb[i]); !r) return r << " (element " << i << ")";
        return ::testing::AssertionSuccess();
    }
    case VarType::Double: case VarType::Date: {
        // Both sides share a kind here, so the ternary picks the same accessor for x and y.
        const double x = a.type() == VarType::Date ? a.toDate() : a.toDouble();
        const double y = b.type() == VarType::Date ? b.toDate() : b.toDouble();
        // Comparing bits rather than using == lets a NaN match itself and keeps -0.0 apart from
        // 0.0; == gets both of these wrong.
        if (std::memcmp(&x, &y, sizeof x) != 0) return ::testing::AssertionFailure() << x << " vs " << y;
        return ::testing::AssertionSuccess();
    }
    case VarType::Empty: case VarType::Null: return ::testing::AssertionSuccess();
    case VarType::Bool: return a.toBool() == b.toBool() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
    case VarType::WideString: case VarType::ByteString:
        if (a.bytes() != b.bytes()) return ::testing::AssertionFailure() << "texts differ";
        return ::testing::AssertionSuccess();
    // The integer kinds land here, and their values are compared as 64-bit integers after the
    // kinds have already matched.
    default:
        if (a.toInt64() != b.toInt64()) return ::testing::AssertionFailure() << a.toInt64() << " vs " << b.toInt64();
        return ::testing::AssertionSuccess();
    }
}

// Builds one value of every shape the encoder must keep: a 1-based outer array, a 2-D grid with a
// negative lower bound, an empty 0..-1 array, Empty, Null, a Date, raw bytes, a UInt32 above the
// Int32 range, and a Bool.
Variant sampleTree() {
    Variant grid = Variant::Array({{-1, 0}, {2, 4}});
    int n = 0;
    // The first index runs fastest, which matches storage order. The grid therefore holds 0 at
    // (-1,2), 1 at (0,2), 2 at (-1,3), 3 at (0,3), 4 at (-1,4) and 5 at (0,4), before (0,3) is
    // overwritten below.
    for (int j = 2; j <= 4; ++j)
        for (int i = -1; i <= 0; ++i) grid.at(i, j) = Variant(n++);
    // Replaces a number with text that holds a control byte, so the grid mixes kinds.
    grid.at(0, 3) = Variant("工作中心\x03#4");
    Variant oneBased = Variant::Array(1, 3);
    oneBased.at(1) = Variant::ArrayOf({"\x04", "A01", "Z99"});
    oneBased.at(2) = Variant::Null();
    oneBased.at(3) = Variant::FromDate(45356.5);
    return Variant::ArrayOf({oneBased, grid, Variant::Array(0, -1), Variant(), Variant::FromBytes("\xB9\xA4\x00\xFF"),
                             Variant::FromInteger(VarType::UInt32, 4000000000LL), Variant(true)});
}

// Renders each byte as two lowercase hex digits, high nibble first; for example, byte 0xB9 becomes
// "b9". Failure messages and layout comparisons use this form.
std::string hex(const std::string& s) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

TEST(VariantPack, EveryKindRoundTrips) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Variant cases[] = {
        Variant(),
        Variant::Null(),
        Variant(true),
        Variant(false),
        Variant::FromInteger(VarType::Int8, -128),
        Variant::FromInteger(VarType::Int8, 127),
        Variant::FromInteger(VarType::UInt8, 255),
        Variant::FromInteger(VarType::Int16, -32768),
        Variant::FromInteger(VarType::UInt16, 65535),
        Variant(std::numeric_limits<int32_t>::min()),
        Variant(std::numeric_limits<int32_t>::max()),
        Variant::FromInteger(VarType::UInt32, 0xFFFFFFFFLL),
        Variant(std::numeric_limits<int64_t>::min()),
        Variant(std::numeric_limits<int64_t>::max()),
        Variant(-0.0),
        Variant(1.0 / 3.0),
        Variant(nan),
        Variant(std::numeric_limits<double>::infinity()),
        Variant::FromDate(45356.75),
        Variant::FromDate(-53690.0), // 1753-01-01
        Variant(""),
        Variant("方案名称 \x01\x03\x04\x05"),
        Variant(std::string("a\0b", 3)),
        Variant::FromBytes(""),
        Variant::FromBytes(std::string("\x00\x80\xFF\xB9\xA4", 5)),
        Variant::Array(0, -1),
        Variant::Array(5, 4),
        Variant::Array({{0, -1}, {3, 7}}),
        sampleTree(),
    };
    // Each value must decode to an Identical copy of itself, and on failure the message shows the
    // packed bytes as hex.
    for (const Variant& v : cases) {
        const std::string packed = PackVariant(v);
        EXPECT_TRUE(Identical(UnpackVariant(packed), v)) << v.debugString() << " packed " << hex(packed);
    }
}

// Pins the exact byte layout of small values, so any change to the encoding shows up as a mismatch
// here.
TEST(VariantPack, LayoutIsStable) {
    // The wire documentation shows these bytes; a change here is a protocol change.
    struct Case {
        Variant value;
        const char* hex;
    };
    const Case cases[] = {
        {Variant(), "c0"},
        {Variant::Null(), "c70001"},
        {Variant(true), "c3"},
        {Variant(7), "07"},
        {Variant(-1), "ff"},
        {Variant(1.5), "cb3ff8000000000000"},
        {Variant(3.0), "cb4008000000000000"},
        {Variant::FromInteger(VarType::Int16, 258), "d5050102"},
        {Variant::FromInteger(VarType::Int64, -2), "d708fffffffffffffffe"},
        {Variant::FromDate(1.0), "d7023ff0000000000000"},
        {Variant("ab"), "a26162"},
        {Variant::FromBytes("ab"), "c4026162"},
        {Variant::ArrayOf({1, "a"}), "9501000101a161"},
        {Variant::Array({{1, 1}, {0, 1}}), "970201010001c0c0"},
    };
    for (const auto& c : cases) {
        std::string want = c.hex;
        // Removes spaces from the expected text, so a case may be written in byte groups.
        want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
        EXPECT_EQ(hex(PackVariant(c.value)), want) << c.value.debugString();
    }
}

// A reference packs exactly as its target does. A decoded holder contains the plain array, and no
// reference survives the trip.
TEST(VariantPack, ReferencesPackTheirTarget) {
    Variant target = Variant::ArrayOf({"x", 2});
    const Variant ref = Variant::Ref(target);
    EXPECT_EQ(PackVariant(ref), PackVariant(target));
    Variant holder = Variant::ArrayOf({ref});
    EXPECT_TRUE(Identical(UnpackVariant(PackVariant(holder)), Variant::ArrayOf({target})));
}

class Dummy : public kt::AutoObjectBase {};

// Values the encoder must refuse with PackError: an object, at the top level or nested inside
// arrays; wide text that is not valid UTF-8; and nesting deeper than the default depth limit
// allows.
TEST(VariantPack, RefusesWhatCannotTravel) {
    kt::AutoPtr<Dummy> obj(new Dummy);
    Variant deep = Variant(1);
    // Forty wrappings around one scalar give forty array levels, which the default limit is
    // expected to refuse.
    for (int i = 0; i < 40; ++i) deep = Variant::ArrayOf({deep});
    const Variant cases[] = {
        Variant(obj.get()),
        Variant::ArrayOf({1, Variant::ArrayOf({Variant(obj.get())})}),
        Variant(std::string("\xC3\x28", 2)),      // not UTF-8
        Variant(std::string("\xED\xA0\x80", 3)),  // a surrogate
        Variant(std::string("\xC0\xAF", 2)),      // overlong
        deep,
    };
    for (const Variant& v : cases) EXPECT_THROW(PackVariant(v), PackError) << v.debugString();
}

// Each case must fail, and the PackError text must contain the given phrase. The messages may
// therefore change wording only if they keep these phrases.
TEST(VariantPack, MalformedInputIsRefusedWithAReason) {
    struct Case {
        std::string bytes;
        const char* reason;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {""s, "empty"},
        {"\xc1"s, "malformed"},
        {"\x81\xa1k\x01"s, "maps"},
        {"\xca\x3f\x80\x00\x00"s, "32-bit"},
        {"\xd4\x63\x00"s, "unknown extension type 99"},
        {"\xd5\x03\x00\x01"s, "Int8 payload"},
        {"\xd4\x01\x00"s, "null with a payload"},
        {"\xa2\xc3\x28"s, "UTF-8"},
        {"\xce\xff\xff\xff\xff"s, "32-bit range"},
        {"\xd3\x80\x00\x00\x00\x00\x00\x00\x00"s, "32-bit range"},
        {"\x90"s, "without dimension header"},
        {"\x91\x01"s, "header incomplete"},
        {"\x93\x03\x00\x00"s, "3 dimensions"},
        {"\x93\xc0\x00\x00"s, "header expects integers"},
        {"\x94\x01\x00\x01\xc0"s, "do not match"},
        {"\x93\x01\x05\x02"s, "invalid array bounds"},
        {"\x93\x01\x90\x00"s, "array inside an array header"},
        {"\xdd\xff\xff\xff\xff\x01"s, "more elements than the input"},
        {"\x95\x02\x00\x00\x00\xce\x80\x00\x00\x00"s, "32-bit range"},
        {"\x95\x02\x00\x01\xd2\x80\x00\x00\x00\xd2\x7f\xff\xff\xff"s, "do not match"},
        {"\xc0\xc0"s, "1 bytes after the value"},
        {"\xa5"s "abc"s, "truncated"},
    };
    for (const auto& c : cases) {
        try {
            UnpackVariant(c.bytes);
            // This line is reached only if decoding did not throw, which is itself a failure.
            ADD_FAILURE() << hex(c.bytes) << " was accepted";
        } catch (const PackError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << hex(c.bytes) << ": " << e.what();
        }
    }
}

// Every proper prefix, from the empty input up to one byte short, must be refused and never
// decoded as a smaller value.
TEST(VariantPack, EveryTruncationOfAValidEncodingIsRefused) {
    const std::string packed = PackVariant(sampleTree());
    for (size_t n = 0; n < packed.size(); ++n) EXPECT_THROW(UnpackVariant(packed.substr(0, n)), PackError) << n;
}

// The depth limit is inclusive and applies to both encoding and decoding. Five wrappings pass with
// maxDepth 5, and both directions fail with 4.
TEST(VariantPack, LimitsBoundDepthAndSize) {
    Variant deep = Variant(1);
    for (int i = 0; i < 5; ++i) deep = Variant::ArrayOf({deep});
    const std::string packed = PackVariant(deep);
    PackLimits shallow;
    shallow.maxDepth = 4;
    EXPECT_THROW(UnpackVariant(packed, shallow), PackError);
    EXPECT_THROW(PackVariant(deep, shallow), PackError);
    shallow.maxDepth = 5;
    EXPECT_TRUE(Identical(UnpackVariant(packed, shallow), deep));

    // 100000 nested array headers in a small input: refused at the depth limit, no recursion.
    std::string bomb(100000, '\x94');
    // One hundred thousand array headers with nothing after them must fail under the default
    // limits.
    EXPECT_THROW(UnpackVariant(bomb), PackError);

    // Array(0, 99) holds 100 elements. A maxValues of 50 refuses it, while the default limits
    // accept it.
    const std::string many = PackVariant(Variant::Array(0, 99));
    PackLimits few;
    few.maxValues = 50;
    EXPECT_THROW(UnpackVariant(many, few), PackError);
    EXPECT_EQ(UnpackVariant(many).elementCount(), 100);
}

// Parses hex text into bytes, two digits per byte. Overload resolution sends string literals here
// and std::string arguments to the renderer above. A trailing odd digit is dropped, and std::stoi
// throws on a character that is not a hex digit.
std::string hex(const char* h) {
    std::string out;
    for (; h[0] && h[1]; h += 2) out += static_cast<char>(std::stoi(std::string(h, 2), nullptr, 16));
    return out;
}

// Bounds whose element count does not fit 32 bits, or a dimension beside an empty one that spans
// 2^31 indexes: refused, never an overflow (inputs the fuzzer found; also in its corpus).
TEST(VariantPack, BoundsAreCheckedInSixtyFourBitsAndPerDimension) {
    const struct {
        const char* what;
        const char* payload;
    } cases[] = {
        {"0..-1 x 0..2^31-1", "950200ff00ce7fffffff"},
        {"0..-1 x -2^31..2^31-1", "950200ffd280000000ce7fffffff"},
        {"0..-1 x 0..2^31-2", "950200ff00ce7ffffffe"},
        {"-2^31..2^31-1", "9301d280000000ce7fffffff"},
    };
    // Each refusal must name the size as "too large", whether the overflow is in the total element
    // count or in a single dimension beside an empty one.
    for (const auto& c : cases) {
        try {
            UnpackVariant(hex(c.payload));
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const PackError& e) {
            EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << c.what << ": " << e.what();
        }
    }
    // Bounds at the ends of the 32-bit range with few elements are fine, and render.
    const Variant top = UnpackVariant(hex("9501ce7ffffffece7fffffffc0c3"));
    EXPECT_EQ(top.lowBound(), 2147483646);
    EXPECT_EQ(top.highBound(), 2147483647);
    EXPECT_EQ(top.debugString(), "{2147483646..2147483647}[Empty, True]");
    // -2147483648 is written as -2147483647 - 1 because the literal 2147483648 does not fit in
    // int. This reads the single element of a one-element array at the lowest possible index.
    EXPECT_EQ(UnpackVariant(hex("9401d280000000d280000000c2")).at(-2147483647 - 1).toBool(), false);
}

// A maxBytes of 1000 must stop encoding before the output grows past it.
TEST(VariantPack, EncodingStopsAtItsByteLimit) {
    PackLimits limits;
    limits.maxBytes = 1000;
    // Two 600-byte texts need at least 1200 bytes, so encoding must fail.
    const Variant big = Variant::ArrayOf({std::string(600, 'a'), std::string(600, 'b')});
    EXPECT_THROW(PackVariant(big, limits), PackError);
    // One thousand Empty elements take one byte each, as in the layout test, so the array header
    // pushes the total past 1000.
    EXPECT_THROW(PackVariant(Variant::Array(0, 999), limits), PackError);
    // The array header and string header add only a few bytes to 900, so this must succeed and
    // stay within the limit.
    const std::string fits = PackVariant(Variant::ArrayOf({std::string(900, 'a')}), limits);
    EXPECT_LE(fits.size(), 1000u);
}

// Corrupted encodings must either decode or throw PackError. Any other exception escapes the empty
// catch and fails the test.
TEST(VariantPack, RandomCorruptionNeverEscapesAsAnythingButPackError) {
    const std::string packed = PackVariant(sampleTree());
    // The fixed seed makes all 20000 rounds repeat exactly, so a failure can be reproduced.
    std::mt19937 rng(20240305);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string b = packed;
        // Each round applies one to four edits: overwriting a byte, erasing one to three bytes, or
        // inserting a byte. std::string::erase clamps a count that runs past the end.
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = rng() % b.size();
            switch (rng() % 3) {
            case 0: b[at] = static_cast<char>(rng()); break;
            case 1: b.erase(at, 1 + rng() % 3); break;
            default: b.insert(at, 1, static_cast<char>(rng())); break;
            }
            // An empty input is reset to one byte so that rng() % b.size() never divides by zero.
            if (b.empty()) b = "\xc0";
        }
        try {
            const Variant v = UnpackVariant(b);
            ++accepted;
            // Whatever decodes must encode back to something that decodes identically.
            EXPECT_TRUE(Identical(UnpackVariant(PackVariant(v)), v));
        } catch (const PackError&) {
        }
    }
    // At least one corrupted input must be refused; otherwise the decoder could be accepting
    // anything.
    EXPECT_LT(accepted, 20000);
}

} // namespace
