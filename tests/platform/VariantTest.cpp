/*
 * Tests the conversion and container rules of Variant. These cover reading values as text,
 * numbers, booleans and dates; kind selection by constructors; three-way comparison; bounded one-
 * and two-dimensional arrays with redim and copy-on-write; references that forward reads and
 * writes to a target; debugString rendering; and reference counting of held objects. Conversions
 * that cannot succeed must raise VariantError, while the Def variants return the caller's default
 * instead. kMar5 anchors the date cases as the day count of one known calendar date.
 */
#include "platform/Automation.h"
#include "platform/Variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

using kt::ArrayBound;
using kt::Variant;
using kt::VariantError;
using kt::VarType;

namespace {

// 2024-03-05 is day 45356 counted from 1899-12-30.
constexpr double kMar5 = 45356.0;

struct TextCase {
    Variant value;
    const char* text;
};

// Integers print in plain decimal. Doubles print in short form with an uppercase E for large or
// tiny magnitudes, and -0.0 prints as "0". Booleans print as "True"/"False" and Empty or Null as
// "". Byte strings pass through unchanged. A date prints its time only when the fraction is
// non-zero, and for -1.25 the 0.25 counts forward from day -1, which gives 06:00 on 1899/12/29.
TEST(VariantText, NumbersDatesAndBooleansReadAsText) {
    const TextCase cases[] = {
        {Variant(), ""},
        {Variant::Null(), ""},
        {Variant(42), "42"},
        {Variant(-7), "-7"},
        {Variant(int64_t(9007199254740993)), "9007199254740993"},
        {Variant(int16_t(-300)), "-300"},
        {Variant(uint8_t(255)), "255"},
        {Variant(1.5), "1.5"},
        {Variant(3.0), "3"},
        {Variant(-0.25), "-0.25"},
        {Variant(0.1), "0.1"},
        {Variant(100000.0), "100000"},
        {Variant(-0.0), "0"},
        {Variant(1e20), "1E20"},
        {Variant(1.5e-7), "1.5E-7"},
        {Variant(true), "True"},
        {Variant(false), "False"},
        {Variant::FromDate(kMar5), "2024/03/05"},
        {Variant::FromDate(kMar5 + 0.5), "2024/03/05 12:00:00"},
        {Variant::FromDate(kMar5 + (13 * 3600 + 4 * 60 + 5) / 86400.0), "2024/03/05 13:04:05"},
        {Variant::FromDate(0), "1899/12/30"},
        {Variant::FromDate(-1.25), "1899/12/29 06:00:00"},
        {Variant("工作中心"), "工作中心"},
        {Variant::FromBytes("\xB9\xA4\xD7\xF7"), "\xB9\xA4\xD7\xF7"},
    };
    // debugString labels each failure, because toString alone cannot tell an Empty "" from a text
    // "".
    for (const auto& c : cases) EXPECT_EQ(c.value.toString(), c.text) << c.value.debugString();
}

// The text of each double must parse back to the very same double, so no precision is lost in
// between. It must also contain no comma, so a locale separator cannot creep in.
TEST(VariantText, ShortestRoundTripForDoubles) {
    for (double d : {0.1 + 0.2, 1.0 / 3.0, 123456.789, -2.5e-3, 1e14 + 0.5}) {
        const std::string s = Variant(d).toString();
        EXPECT_EQ(Variant(s).toDouble(), d) << s;
        EXPECT_EQ(s.find(','), std::string::npos) << s;
    }
}

struct NumberCase {
    Variant value;
    int64_t asInt;
    double asDouble;
};

// Text is trimmed and may carry a sign or an exponent. Whole-number conversion rounds half to
// even: "1.5" becomes 2, "2.5" becomes 2, "-2.5" becomes -2, and 3.7 becomes 4. true reads as -1.
// A date's fraction of 0.25 rounds away to its day number 45356.
TEST(VariantNumber, TextsAndOtherKindsReadAsNumbers) {
    const NumberCase cases[] = {
        {Variant(), 0, 0},
        {Variant("12"), 12, 12},
        {Variant("  -34 "), -34, -34},
        {Variant("\t+5"), 5, 5},
        {Variant("1.5"), 2, 1.5},  // ties round to even
        {Variant("2.5"), 2, 2.5},
        {Variant("-2.5"), -2, -2.5},
        {Variant("2e3"), 2000, 2000},
        {Variant::FromBytes(" 77 "), 77, 77},
        {Variant(true), -1, -1},
        {Variant(false), 0, 0},
        {Variant(3.7), 4, 3.7},
        {Variant::FromDate(kMar5 + 0.25), 45356, kMar5 + 0.25},
        {Variant(int64_t(-9000000000)), -9000000000, -9000000000.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.toInt64(), c.asInt) << c.value.debugString();
        EXPECT_DOUBLE_EQ(c.value.toDouble(), c.asDouble) << c.value.debugString();
    }
}

// Empty text and blank text are refused even though Empty itself reads as 0. Commas, "inf" and
// "nan" are refused as numbers. Values outside the target range throw instead of wrapping or
// saturating: 5000000000 does not fit toInt, and 1e300 does not fit toInt64.
TEST(VariantNumber, RefusedConversionsRaise) {
    const Variant refused[] = {Variant("abc"), Variant("12abc"), Variant(""), Variant("  "), Variant("1,5"),
                               Variant("inf"), Variant("nan"), Variant::Null(), Variant::ArrayOf({1, 2})};
    for (const auto& v : refused) {
        EXPECT_THROW(v.toInt(), VariantError) << v.debugString();
        EXPECT_THROW(v.toDouble(), VariantError) << v.debugString();
        EXPECT_EQ(v.toIntDef(-9), -9) << v.debugString();
        EXPECT_EQ(v.toDoubleDef(-9.5), -9.5) << v.debugString();
    }
    EXPECT_THROW(Variant(int64_t(5000000000)).toInt(), VariantError);
    EXPECT_THROW(Variant(1e300).toInt64(), VariantError);
    EXPECT_THROW(Variant::ArrayOf({1}).toString(), VariantError);
    EXPECT_THROW(Variant(5).toObject(), VariantError);
}

// Numbers are true when non-zero. Text is trimmed and matched against True/False without regard to
// case, and other text is read as a number, so "2" is true. Text that is neither raises, and so
// does Null, while Empty reads as false.
TEST(VariantBool, AutomationRules) {
    const std::pair<Variant, bool> cases[] = {
        {Variant(), false},        {Variant(0), false},        {Variant(-1), true},
        {Variant(0.0), false},     {Variant(0.5), true},       {Variant("True"), true},
        {Variant(" false "), false}, {Variant("TRUE"), true},  {Variant("0"), false},
        {Variant("2"), true},      {Variant(true), true},
    };
    for (const auto& [v, expected] : cases) EXPECT_EQ(v.toBool(), expected) << v.debugString();
    EXPECT_THROW(Variant("yes").toBool(), VariantError);
    EXPECT_THROW(Variant::Null().toBool(), VariantError);
}

// Dates accept either '-' or '/' but not both in one text. One-digit months and days are allowed,
// as is an optional hh:mm[:ss]. A plain number reads as a day count, and 2024/02/29 is five days
// before kMar5. Invalid calendar dates, such as 2023/02/29, month 13 or hour 25, raise.
TEST(VariantDate, TextsReadAsDates) {
    EXPECT_DOUBLE_EQ(Variant("2024-03-05").toDate(), kMar5);
    EXPECT_DOUBLE_EQ(Variant("2024/03/05").toDate(), kMar5);
    EXPECT_DOUBLE_EQ(Variant(" 2024/3/5 12:00 ").toDate(), kMar5 + 0.5);
    EXPECT_DOUBLE_EQ(Variant("2024-03-05 06:00:00").toDate(), kMar5 + 0.25);
    EXPECT_DOUBLE_EQ(Variant("1899-12-30").toDate(), 0);
    EXPECT_DOUBLE_EQ(Variant("45356").toDate(), kMar5);
    EXPECT_DOUBLE_EQ(Variant(kMar5).toDate(), kMar5);
    EXPECT_DOUBLE_EQ(Variant("2024/02/29").toDate(), kMar5 - 5);
    for (const char* bad : {"20240305", "-700000", "2023/02/29", "2024/13/01", "2024-03/05", "2024/03/05 25:00", "yesterday"})
        EXPECT_THROW(Variant(bad).toDate(), VariantError) << bad;
    // Text -> date -> text keeps the value.
    EXPECT_EQ(Variant::FromDate(Variant("2031/12/31 23:59:59").toDate()).toString(), "2031/12/31 23:59:59");
}

// The constructor's argument type picks the kind. A null object pointer gives Empty, and empty
// text is still text rather than Empty. Byte strings count as text, dates count as numeric, and
// numeric text does not count as numeric.
TEST(VariantKinds, TypesAndPredicates) {
    EXPECT_EQ(Variant().type(), VarType::Empty);
    EXPECT_EQ(Variant::Null().type(), VarType::Null);
    EXPECT_EQ(Variant(1).type(), VarType::Int32);
    EXPECT_EQ(Variant::Int32(1).type(), VarType::Int32);
    EXPECT_EQ(Variant(int64_t(1)).type(), VarType::Int64);
    EXPECT_EQ(Variant(1.0).type(), VarType::Double);
    EXPECT_EQ(Variant("x").type(), VarType::WideString);
    EXPECT_EQ(Variant("").type(), VarType::WideString);
    EXPECT_EQ(Variant::FromBytes("x").type(), VarType::ByteString);
    EXPECT_EQ(Variant::FromDate(1).type(), VarType::Date);
    EXPECT_EQ(Variant(true).type(), VarType::Bool);
    EXPECT_EQ(Variant::ArrayOf({}).type(), VarType::Array);
    EXPECT_EQ(Variant(static_cast<kt::AutoObject*>(nullptr)).type(), VarType::Empty);
    EXPECT_TRUE(Variant::Null().isEmptyOrNull());
    EXPECT_TRUE(kt::VarIsEmptyOrNullV(Variant()));
    EXPECT_FALSE(kt::VarIsEmptyOrNullV(Variant("")));
    EXPECT_TRUE(Variant::FromBytes("").isText());
    EXPECT_TRUE(Variant::FromDate(3).isNumeric());
    EXPECT_FALSE(Variant("3").isNumeric());
}

// Unsigned 32-bit values keep their own kind, while size_t and long long become Int64. An unsigned
// value beyond Int64 falls back to Double.
TEST(VariantKinds, IntegerKinds) {
    EXPECT_EQ(Variant(7u).type(), VarType::UInt32);
    EXPECT_EQ(Variant(size_t(7)).type(), VarType::Int64);
    EXPECT_EQ(Variant(7ll).type(), VarType::Int64);
    EXPECT_EQ(Variant(std::numeric_limits<unsigned long long>::max()).type(), VarType::Double);
    EXPECT_EQ(Variant(4000000000u).toInt64(), 4000000000);
    // FromInteger checks the value against its kind's range, so 128 is refused for Int8 and -1 for
    // UInt8. It refuses Double and WideString outright.
    const std::tuple<VarType, int64_t, bool> cases[] = {
        {VarType::Int8, -128, true},     {VarType::Int8, 128, false},   {VarType::UInt8, 255, true},
        {VarType::UInt8, -1, false},     {VarType::Int16, -32768, true}, {VarType::UInt16, 65536, false},
        {VarType::Int32, 1, true},       {VarType::UInt32, 4294967295, true}, {VarType::UInt32, -1, false},
        {VarType::Int64, INT64_MIN, true}, {VarType::Double, 1, false},  {VarType::WideString, 1, false},
    };
    for (const auto& [type, value, fits] : cases) {
        if (fits) {
            const Variant v = Variant::FromInteger(type, value);
            EXPECT_EQ(v.type(), type);
            EXPECT_EQ(v.toInt64(), value);
            EXPECT_EQ(v.toString(), std::to_string(value));
        } else {
            EXPECT_THROW(Variant::FromInteger(type, value), VariantError) << value;
        }
    }
    // gtest finds PrintTo by argument-dependent lookup, so assertion failures print a Variant in
    // this readable form.
    std::ostringstream os;
    kt::PrintTo(Variant::ArrayOf({1, "a"}), &os);
    EXPECT_EQ(os.str(), "[1, \"a\"]");
}

// compare returns -1, 0 or 1. Each case is also checked with its sides swapped and with ==. Two
// texts compare byte by byte, so "10" sorts before "9". A number against numeric text compares
// numerically. Empty equals 0 and "". Int64 values compare exactly even where doubles could not
// tell them apart, as with 2^53+1 against 2^53. Arrays compare element by element.
TEST(VariantCompare, AutomationRules) {
    struct Case {
        Variant a, b;
        int expected;
    };
    const Case cases[] = {
        {Variant(1), Variant(1.0), 0},
        {Variant(2), Variant(10), -1},
        {Variant("10"), Variant("9"), -1},     // texts compare byte-wise
        {Variant(10), Variant("9"), 1},        // number and numeric text numerically
        {Variant(" 10 "), Variant(10), 0},
        {Variant(), Variant(0), 0},
        {Variant(), Variant(""), 0},
        {Variant(), Variant("a"), -1},
        {Variant::Null(), Variant::Null(), 0},
        {Variant(true), Variant(-1), 0},
        {Variant("abc"), Variant("abd"), -1},
        {Variant::FromBytes("abc"), Variant("abc"), 0},
        {Variant::FromDate(kMar5), Variant(kMar5), 0},
        {Variant(int64_t(9007199254740993)), Variant(int64_t(9007199254740992)), 1},
        {Variant::ArrayOf({1, "a"}), Variant::ArrayOf({1.0, "a"}), 0},
        {Variant::ArrayOf({1, "a"}), Variant::ArrayOf({1, "b"}), -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.compare(c.b), c.expected) << c.a.debugString() << " vs " << c.b.debugString();
        EXPECT_EQ(c.b.compare(c.a), -c.expected) << c.b.debugString() << " vs " << c.a.debugString();
        EXPECT_EQ(c.a == c.b, c.expected == 0);
    }
    // Null equals only Null.
    for (const Variant& v : {Variant(), Variant(0), Variant(""), Variant(false)}) {
        EXPECT_NE(Variant::Null(), v) << v.debugString();
        EXPECT_NE(v, Variant::Null()) << v.debugString();
    }
    EXPECT_NE(Variant::ArrayOf({1}), Variant(1));
}

// Bounds are inclusive, and at() must get exactly as many indexes as the array has dimensions. A
// scalar reports 0 dimensions and refuses indexing.
TEST(VariantArray, BoundsAndIndexing) {
    Variant a = Variant::Array(1, 3);
    EXPECT_EQ(a.dimCount(), 1);
    EXPECT_EQ(a.lowBound(), 1);
    EXPECT_EQ(a.highBound(), 3);
    EXPECT_EQ(a.elementCount(), 3);
    EXPECT_TRUE(a[1].isEmpty());
    a[1] = "x";
    a[3] = 7;
    EXPECT_EQ(a[1].toString(), "x");
    EXPECT_THROW(a.at(0), VariantError);
    EXPECT_THROW(a.at(4), VariantError);
    EXPECT_THROW(a.at(1, 1), VariantError);
    EXPECT_THROW(a.lowBound(2), VariantError);
    EXPECT_THROW(Variant(1).lowBound(), VariantError);
    EXPECT_THROW(Variant(1).at(0), VariantError);
    EXPECT_EQ(Variant(1).dimCount(), 0);

    Variant m = Variant::Array({{-1, 0}, {5, 7}});
    EXPECT_EQ(m.dimCount(), 2);
    EXPECT_EQ(m.lowBound(1), -1);
    EXPECT_EQ(m.highBound(2), 7);
    EXPECT_EQ(m.elementCount(), 6);
    for (int i = -1; i <= 0; ++i)
        for (int j = 5; j <= 7; ++j) m.at(i, j) = i * 10 + j;
    EXPECT_EQ(m.at(-1, 6).toInt(), -4);
    EXPECT_EQ(m.at(0, 7).toInt(), 7);
    EXPECT_THROW(m.at(1, 5), VariantError);
    EXPECT_THROW(m.at(0), VariantError);
    // Storage order: first index fastest.
    const auto e = m.elements();
    ASSERT_EQ(e.size(), 6u);
    // The first index runs fastest in storage: e[0] is (-1,5) = -5, e[1] is (0,5) = 5, and e[2] is
    // (-1,6) = -4.
    EXPECT_EQ(e[0].toInt(), -5);
    EXPECT_EQ(e[1].toInt(), 5);
    EXPECT_EQ(e[2].toInt(), -4);

    // A high bound one below the low bound makes an empty dimension, and anything lower raises.
    // Arrays must have at least one dimension, and three are refused.
    EXPECT_EQ(Variant::Array(0, -1).elementCount(), 0);
    EXPECT_THROW(Variant::Array(0, -2), VariantError);
    EXPECT_THROW(Variant::Array(std::vector<ArrayBound>{}), VariantError);
    EXPECT_THROW(Variant::Array({{0, 1}, {0, 1}, {0, 1}}), VariantError);
}

// A dimension beside an empty one may not span more than a full array could: every loop over
// its bounds would run that long (0..-1 x 0..2^31-2 once kept the job list busy for minutes).
TEST(VariantArray, EachDimensionIsBounded) {
    // Each dimension's span is limited on its own, so an empty array cannot carry a near-2^31
    // dimension. The full int32 range raises for the same reason.
    const int32_t top = std::numeric_limits<int32_t>::max();
    EXPECT_THROW(Variant::Array({{0, -1}, {0, top - 1}}), VariantError);
    EXPECT_THROW(Variant::Array({{0, top}, {0, -1}}), VariantError);
    EXPECT_THROW(Variant::Array(-top - 1, top), VariantError);
    // The count is computed in 64 bits, so the full int32 range gives exactly 2^32 instead of
    // wrapping to 0.
    EXPECT_EQ((ArrayBound{-top - 1, top}.count()), int64_t(1) << 32);
    // A 1001-wide dimension beside an empty one is allowed, so the limit is far above zero.
    // debugString still shows both sets of bounds.
    const Variant empty = Variant::Array({{0, -1}, {0, 1000}});
    EXPECT_EQ(empty.elementCount(), 0);
    EXPECT_EQ(empty.debugString(), "{0..-1, 0..1000}[]");
    Variant edge = Variant::Array(top - 1, top);
    edge.at(top) = 1;
    EXPECT_EQ(edge.debugString(), "{2147483646..2147483647}[Empty, 1]");
}

// redim moves the high bound of the last dimension and keeps elements at their indexes. Cutting
// back to 0 leaves one element, -1 empties the array, and -2 raises.
TEST(VariantArray, RedimKeepsElements) {
    Variant a = Variant::ArrayOf({"a", "b", "c"});
    a.redim(4);
    EXPECT_EQ(a.highBound(), 4);
    EXPECT_EQ(a[2].toString(), "c");
    EXPECT_TRUE(a[4].isEmpty());
    a.redim(0);
    EXPECT_EQ(a.elementCount(), 1);
    EXPECT_EQ(a[0].toString(), "a");
    a.redim(-1);
    EXPECT_EQ(a.elementCount(), 0);
    EXPECT_THROW(a.redim(-2), VariantError);

    Variant m = Variant::Array({{1, 2}, {1, 2}});
    m.at(1, 1) = 11;
    m.at(2, 2) = 22;
    // With two dimensions only dimension 2 grows to 3, while dimension 1 keeps its high bound of
    // 2. Because the first index runs fastest, the new (x,3) elements are added after the old
    // ones.
    m.redim(3);
    EXPECT_EQ(m.highBound(2), 3);
    EXPECT_EQ(m.highBound(1), 2);
    EXPECT_EQ(m.at(1, 1).toInt(), 11);
    EXPECT_EQ(m.at(2, 2).toInt(), 22);
    EXPECT_TRUE(m.at(2, 3).isEmpty());
    EXPECT_THROW(Variant(3).redim(2), VariantError);
}

// Copies share storage until one is written. A write into a nested array detaches the outer and
// inner arrays of the copy, and the original stays untouched in both directions.
TEST(VariantArray, CopyOnWrite) {
    Variant original = Variant::ArrayOf({1, Variant::ArrayOf({"inner"}), "c"});
    Variant copy = original;
    copy[0] = 100;
    copy[1][0] = "changed";
    copy.redim(5);
    EXPECT_EQ(original.debugString(), "[1, [\"inner\"], \"c\"]");
    EXPECT_EQ(copy.debugString(), "[100, [\"changed\"], \"c\", Empty, Empty, Empty]");

    // Writing the original after copying leaves the copy alone as well.
    Variant snap = original;
    original[2] = "z";
    EXPECT_EQ(snap[2].toString(), "c");
    // Reading through a const view never detaches, and equal copies compare equal.
    const Variant& view = snap;
    Variant again = snap;
    EXPECT_EQ(view[0].toInt(), 1);
    EXPECT_EQ(again, snap);

    // Assigning an element of itself (aliasing) is safe.
    Variant self = Variant::ArrayOf({Variant::ArrayOf({1, 2}), 3});
    // The right-hand side aliases storage owned by self, so the assignment must keep it valid
    // until the copy is done.
    self = self[0];
    EXPECT_EQ(self.debugString(), "[1, 2]");
}

// A reference reports its target's kind and reads through to it. assign writes into the target,
// and deref returns the target, which is not itself a reference.
TEST(VariantRef, ReadsAndWritesGoThrough) {
    Variant target = 5;
    Variant ref = Variant::Ref(target);
    EXPECT_TRUE(ref.isByRef());
    EXPECT_EQ(ref.refTarget(), &target);
    EXPECT_EQ(ref.type(), VarType::Int32);
    EXPECT_EQ(ref.toInt(), 5);
    EXPECT_EQ(ref, Variant(5));
    ref.assign("text");
    EXPECT_EQ(target.toString(), "text");
    EXPECT_EQ(ref.deref().type(), VarType::WideString);
    EXPECT_FALSE(ref.deref().isByRef());

    // A reference to an array indexes and redims the target.
    Variant arr = Variant::ArrayOf({1, 2});
    Variant aref = Variant::Ref(arr);
    // Indexing and redim act on the target array, so arr sees both changes.
    aref[1] = 20;
    aref.redim(2);
    EXPECT_EQ(arr.debugString(), "[1, 20, Empty]");

    // Assigning a reference to its own target stores the value, not a reference cycle.
    Variant x = 1;
    Variant xr = Variant::Ref(x);
    // Assigning through xr its own reference stores the target's value, leaving x a plain 1 rather
    // than a reference to itself.
    xr.assign(xr);
    EXPECT_FALSE(x.isByRef());
    EXPECT_EQ(x.toInt(), 1);
    Variant plain;
    plain.assign(Variant(3));
    EXPECT_EQ(plain.toInt(), 3);

    // A reference to itself neither hangs nor writes anywhere.
    Variant loop;
    // A variant that refers to itself reads as Empty, while writing, indexing and redim raise
    // instead of looping.
    loop = Variant::Ref(loop);
    EXPECT_EQ(loop.type(), VarType::Empty);
    EXPECT_THROW(loop.assign(1), VariantError);
    EXPECT_THROW(loop.at(0), VariantError);
    EXPECT_THROW(loop.redim(1), VariantError);
}

// debugString renders control bytes in text as #n and escapes newlines. Byte strings appear as
// b"..." with uppercase \xHH and escaped quotes. Dates appear as Date(...) and references carry an
// & prefix.
TEST(VariantDebug, RendersTrees) {
    Variant job = Variant::Array(1, 3);
    job[1] = "a\x01" "b\x03" "c\x04\x05";
    job[2] = Variant::ArrayOf({1, 2.5, true, Variant::Null(), Variant()});
    job[3] = Variant::FromBytes("\xB9\xA4x\"");
    EXPECT_EQ(job.debugString(),
              "{1..3}[\"a#1b#3c#4#5\", [1, 2.5, True, Null, Empty], b\"\\xB9\\xA4x\\\"\"]");
    EXPECT_EQ(Variant("工作\n").debugString(), "\"工作\\n\"");
    EXPECT_EQ(Variant::FromDate(kMar5).debugString(), "Date(2024/03/05)");
    Variant m = Variant::Array({{0, 1}, {0, 1}});
    m.at(0, 1) = 1;
    m.at(1, 0) = 2;
    // Two-dimensional arrays print as rows by first index: (0,1)=1 falls in the first row and
    // (1,0)=2 in the second.
    EXPECT_EQ(m.debugString(), "{0..1, 0..1}[[Empty, 1], [2, Empty]]");
    EXPECT_EQ(Variant::Array(1, 0).debugString(), "{1..0}[]");
    Variant t = 4;
    EXPECT_EQ(Variant::Ref(t).debugString(), "&4");
}

// A Variant holding an object takes a counted reference. Construction gives a count of 1, a copy
// makes it 2, and storing the variant inside an array makes it 3. Leaving the scope releases all
// of them, and the object is deleted, which sets gone.
TEST(VariantObject, HoldsAReference) {
    struct Probe : kt::AutoObject {
        bool* gone;
        explicit Probe(bool* g) : gone(g) {}
        ~Probe() override { *gone = true; }
        // Probe overrides Invoke and className because the test builds a kt::AutoObject directly.
        // It does not go through AutoObjectBase.
        Variant Invoke(std::string_view, kt::InvokeKind, std::span<Variant>) override { return {}; }
        std::string className() const override { return "Probe"; }
    };
    bool gone = false;
    auto* p = new Probe(&gone);
    {
        Variant a(p);
        EXPECT_EQ(p->refCount(), 1);
        Variant b = a;
        EXPECT_EQ(p->refCount(), 2);
        EXPECT_EQ(b.toObject(), p);
        EXPECT_EQ(a, b);
        EXPECT_EQ(b.debugString(), "Object(Probe)");
        Variant arr = Variant::ArrayOf({a});
        EXPECT_EQ(p->refCount(), 3);
    }
    EXPECT_TRUE(gone);
}

} // namespace
