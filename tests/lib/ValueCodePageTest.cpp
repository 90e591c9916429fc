// Code-page conversion of texts and value trees.
#include "lib/LibStrs.h"

#include "platform/CodePage.h"

#include <gtest/gtest.h>

using kt::Variant;
using kt::VarType;

namespace {

const std::string kZhongWenGbk = "\xD6\xD0\xCE\xC4"; // 中文 in code page 936
const std::string kZhongWenBig5 = "\xA4\xA4\xA4\xE5"; // 中文 in code page 950

// Each test starts from system code page 1252 and resets it to 0 afterwards, so the fallback cases
// below do not depend on the machine's settings or on earlier tests.
class ValueCodePage : public ::testing::Test {
protected:
    void SetUp() override { kt::SetSystemCodePage(1252); }
    void TearDown() override { kt::SetSystemCodePage(0); }
};

// Passes only if the value holds a byte string (not wide text) with exactly these bytes.
void expectBytes(const Variant& v, const std::string& bytes) {
    EXPECT_EQ(v.type(), VarType::ByteString);
    EXPECT_EQ(v.bytes(), bytes);
}

// Passes only if the value holds wide text whose UTF-8 form equals the given text.
void expectWide(const Variant& v, const std::string& utf8) {
    EXPECT_EQ(v.type(), VarType::WideString);
    EXPECT_EQ(v.toString(), utf8);
}

} // namespace

TEST_F(ValueCodePage, TextConversions) {
    EXPECT_EQ(kt::WideToAnsiCP("中文", 936), kZhongWenGbk);
    EXPECT_EQ(kt::WideToAnsiCP("中文", 950), kZhongWenBig5);
    // A character that code page 437 cannot hold becomes "?", while the ASCII character passes
    // through.
    EXPECT_EQ(kt::WideToAnsiCP("中a", 437), "?a");
    EXPECT_EQ(kt::AnsiToWideCP(kZhongWenGbk, 936), "中文");
    EXPECT_EQ(kt::AnsiToWideCP(kZhongWenBig5, 950), "中文");
    EXPECT_EQ(kt::WideToAnsiCP("", 936), "");
    // A code page that cannot convert falls back to the system code page.
    kt::SetSystemCodePage(936);
    // Code page 12345 cannot convert, so both directions use the system code page 936 instead.
    EXPECT_EQ(kt::WideToAnsiCP("中文", 12345), kZhongWenGbk);
    EXPECT_EQ(kt::AnsiToWideCP(kZhongWenGbk, 12345), "中文");
    kt::SetSystemCodePage(12346);
    // When the system code page cannot convert either, both directions give an empty text rather
    // than an error.
    EXPECT_EQ(kt::WideToAnsiCP("中文", 12345), "");
    EXPECT_EQ(kt::AnsiToWideCP(kZhongWenGbk, 12345), "");
}

TEST_F(ValueCodePage, AnsiConvertsTheTextsOfA2x2Array) {
    // Both dimensions run from 0 to 1.
    Variant grid = Variant::Array({{0, 1}, {0, 1}});
    grid.at(0, 0) = "中文";
    grid.at(0, 1) = 5;
    grid.at(1, 0) = Variant::Null();
    grid.at(1, 1) = Variant::ArrayOf({"nested"}); // 2-D arrays convert only their text elements
    // VariantToAnsiCP returns a new value: texts become code-page bytes and everything else is
    // copied as is.
    const Variant out = kt::VariantToAnsiCP(grid, 936);
    expectBytes(out.at(0, 0), kZhongWenGbk);
    EXPECT_EQ(out.at(0, 1).type(), VarType::Int32);
    EXPECT_EQ(out.at(0, 1).toInt(), 5);
    EXPECT_TRUE(out.at(1, 0).isNull());
    // The nested array keeps wide text because 2-D arrays are not recursed into.
    expectWide(out.at(1, 1).at(0), "nested");
    expectWide(grid.at(0, 0), "中文"); // the input is a value, untouched
}

// Unlike 2-D arrays, one-dimensional arrays are converted at every depth.
TEST_F(ValueCodePage, AnsiRecursesThroughOneDimensionalArrays) {
    const Variant tree = Variant::ArrayOf(
        {"中", Variant::ArrayOf({"文", 3, Variant::FromBytes("\xB0\xA1"), Variant::ArrayOf({"深"})}), 1.5});
    const Variant out = kt::VariantToAnsiCP(tree, 936);
    expectBytes(out.at(0), "\xD6\xD0");
    expectBytes(out.at(1).at(0), "\xCE\xC4");
    EXPECT_EQ(out.at(1).at(1), Variant(3));
    // Byte strings are taken as already encoded and pass unchanged.
    expectBytes(out.at(1).at(2), "\xB0\xA1");
    expectBytes(out.at(1).at(3).at(0), "\xC9\xEE");
    EXPECT_EQ(out.at(2), Variant(1.5));
    // The array bounds of the result match the input's.
    EXPECT_EQ(out.lowBound(), 0);
    EXPECT_EQ(out.highBound(), 2);
}

TEST_F(ValueCodePage, AnsiScalars) {
    expectBytes(kt::VariantToAnsiCP(Variant("中文"), 950), kZhongWenBig5);
    expectBytes(kt::VariantToAnsiCP(Variant("简"), 950), "?"); // no such character in Big5
    expectBytes(kt::VariantToAnsiCP(Variant::FromBytes("\x81\x40"), 936), "\x81\x40");
    // Empty and Null stay as they are rather than becoming empty byte strings.
    EXPECT_TRUE(kt::VariantToAnsiCP(Variant(), 936).isEmpty());
    EXPECT_TRUE(kt::VariantToAnsiCP(Variant::Null(), 936).isNull());
    EXPECT_EQ(kt::VariantToAnsiCP(Variant(7), 936), Variant(7));
    Variant target("中文");
    // A reference is followed for reading, and the result is a byte string; the referenced value
    // keeps its wide text.
    expectBytes(kt::VariantToAnsiCP(Variant::Ref(target), 936), kZhongWenGbk);
    expectWide(target, "中文");
}

// VariantToWideCP decodes byte strings with the given code page and passes wide text through an
// encode-decode round trip, so it holds only what the code page can carry.
TEST_F(ValueCodePage, WideDecodesBytesAndRereadsTexts) {
    expectWide(kt::VariantToWideCP(Variant::FromBytes(kZhongWenGbk), 936), "中文");
    expectWide(kt::VariantToWideCP(Variant::FromBytes(kZhongWenBig5), 950), "中文");
    // What a peer reading the code page would get.
    expectWide(kt::VariantToWideCP(Variant("中文"), 936), "中文");
    expectWide(kt::VariantToWideCP(Variant("简"), 950), "?");
    // A character outside the code page becomes a single "?", even when its UTF-8 form spans four
    // bytes.
    expectWide(kt::VariantToWideCP(Variant("a😀b"), 936), "a?b");
    EXPECT_EQ(kt::VariantToWideCP(Variant(2.5), 936), Variant(2.5));

    const Variant tree = Variant::ArrayOf({Variant::FromBytes(kZhongWenGbk), Variant::ArrayOf({"简", 4})});
    const Variant out = kt::VariantToWideCP(tree, 936);
    expectWide(out.at(0), "中文");
    expectWide(out.at(1).at(0), "简");
    EXPECT_EQ(out.at(1).at(1), Variant(4));
    const Variant big5 = kt::VariantToWideCP(tree, 950);
    expectWide(big5.at(1).at(0), "?");

    // The grid's bounds start at 1 in the first dimension; conversion keeps them, and here the 2-D
    // elements are converted too.
    Variant grid = Variant::Array({{1, 2}, {1, 1}});
    grid.at(1, 1) = Variant::FromBytes(kZhongWenBig5);
    grid.at(2, 1) = "體";
    const Variant g = kt::VariantToWideCP(grid, 950);
    expectWide(g.at(1, 1), "中文");
    expectWide(g.at(2, 1), "體");
}

TEST_F(ValueCodePage, RoundTripOverBothCodePages) {
    for (int cp : {936, 950}) {
        SCOPED_TRACE(cp);
        const Variant tree = Variant::ArrayOf({"中文報表", Variant::ArrayOf({"工单", "ab"})});
        const Variant back = kt::VariantToWideCP(kt::VariantToAnsiCP(tree, cp), cp);
        // The expected text is the plain text round trip through the same code page, so the check
        // holds whether or not each character exists in that page; ASCII text comes back exactly.
        EXPECT_EQ(back.at(0), Variant(kt::AnsiToWideCP(kt::WideToAnsiCP("中文報表", cp), cp)));
        EXPECT_EQ(back.at(1).at(1), Variant("ab"));
    }
}
