// Scheme value lines, list texts and the option values of select panels and date pairs.
#include "lib/CondText.h"

#include <gtest/gtest.h>

using kt::ListEntry;
using kt::PanelValue;
using kt::SelectStyle;
using kt::Variant;

namespace {
// One-character separators: S1 between an entry's key and its sub-items, S4 after each entry, S3
// between the fields of a value line, S5 at the head of a list option value.
const std::string S1(1, '\x01'), S3(1, '\x03'), S4(1, '\x04'), S5(1, '\x05');
}

TEST(CondTextList, JoinAndSplit) {
    const std::vector<ListEntry> two = {{"W01", {"车间一", "A"}}, {"W02", {}}};
    // Each entry is its key, S1 before every sub-item and a closing S4; W02 has no sub-items, so
    // it is its key and S4 alone.
    const std::string text = "W01" + S1 + "车间一" + S1 + "A" + S4 + "W02" + S4;
    EXPECT_EQ(kt::JoinListText(two), text);
    EXPECT_EQ(kt::SplitListText(text), two); // trailing #4: no empty entry
    EXPECT_EQ(kt::JoinListText({}), "");
    EXPECT_TRUE(kt::SplitListText("").empty());
    // A leading S4 and a doubled S4 give no empty entries: only X is read.
    EXPECT_EQ(kt::SplitListText(S4 + "X" + S4 + S4).size(), 1u);
    // S1 right before S4 keeps one empty sub-item, and a last entry without its S4 is still read.
    const auto noEnd = kt::SplitListText("a" + S1 + S4 + "b"); // empty sub-item kept, last entry unended
    ASSERT_EQ(noEnd.size(), 2u);
    EXPECT_EQ(noEnd[0], (ListEntry{"a", {""}}));
    EXPECT_EQ(noEnd[1], (ListEntry{"b", {}}));
}

TEST(CondTextPanel, ValueLinesRoundTrip) {
    struct Case {
        PanelValue value;
        std::string line;
    };
    const std::vector<ListEntry> entries = {{"A", {"x"}}, {"B", {}}};
    // A value line is the style name, S3, then its fields: two bounds for Range, a list text for
    // Discrete, and for UserChoice a True or False flag followed by the bounds when true or the
    // list text when false.
    const Case cases[] = {
        {{SelectStyle::Range, true, "20240101", "20240131", {}}, "sp_Range" + S3 + "20240101" + S3 + "20240131"},
        {{SelectStyle::Range, true, "", "", {}}, "sp_Range" + S3 + S3},
        {{SelectStyle::Discrete, true, "", "", entries}, "sp_Discrete" + S3 + "A" + S1 + "x" + S4 + "B" + S4},
        {{SelectStyle::Discrete, true, "", "", {}}, "sp_Discrete" + S3},
        {{SelectStyle::UserChoice, true, "W01", "W09", {}}, "sp_UserChoice" + S3 + "True" + S3 + "W01" + S3 + "W09"},
        {{SelectStyle::UserChoice, false, "", "", entries},
         "sp_UserChoice" + S3 + "False" + S3 + "A" + S1 + "x" + S4 + "B" + S4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(kt::PanelValueLine(c.value), c.line);
        auto back = kt::ParsePanelValueLine(c.line);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, c.value);
    }
    EXPECT_FALSE(kt::ParsePanelValueLine("sp_Other" + S3 + "x"));
    EXPECT_FALSE(kt::ParsePanelValueLine("text"));
    std::string error;
    // The flag is case-sensitive: lower-case true is refused, and the error text names it.
    EXPECT_FALSE(kt::ParsePanelValueLine("sp_UserChoice" + S3 + "true" + S3 + "a", &error));
    EXPECT_NE(error.find("true"), std::string::npos);
}

TEST(CondTextLines, ConditionTextAndItems) {
    // Every line, empty or not, is ended by CRLF.
    EXPECT_EQ(kt::JoinConditionLines({"a", "", "True"}), "a\r\n\r\nTrue\r\n");
    EXPECT_EQ(kt::JoinConditionLines({}), "");
    EXPECT_EQ(kt::SplitConditionLines("a\r\n\r\nTrue\r\n"), (std::vector<std::string>{"a", "", "True"}));
    EXPECT_EQ(kt::SplitConditionLines("a\r\nb"), (std::vector<std::string>{"a", "b"}));
    // Only CRLF splits: a bare LF stays inside its line, and a final CRLF adds no empty line.
    EXPECT_EQ(kt::SplitConditionLines("a\nb\r\n"), (std::vector<std::string>{"a\nb"}));
    EXPECT_TRUE(kt::SplitConditionLines("").empty());

    EXPECT_EQ(kt::SplitSchemeItems("sp03.style;chk04.checked;"), (std::vector<std::string>{"sp03.style", "chk04.checked"}));
    // Items are split at ';', trimmed, and empty ones are dropped.
    EXPECT_EQ(kt::SplitSchemeItems(" a.text ; ;b.text"), (std::vector<std::string>{"a.text", "b.text"}));
    auto item = kt::ParseSchemeItem(" sp03 . style ");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->control, "sp03");
    EXPECT_EQ(item->property, "style");
    // The split is at the first dot only, both sides trimmed; a missing control or property fails.
    EXPECT_EQ(kt::ParseSchemeItem("a.b.c")->property, "b.c");
    EXPECT_FALSE(kt::ParseSchemeItem("sp03"));
    EXPECT_FALSE(kt::ParseSchemeItem(".text"));
    EXPECT_FALSE(kt::ParseSchemeItem("sp03."));
}

TEST(CondTextOptions, PanelEncodings) {
    const Variant r = kt::RangeOptionValue("W01", "W09");
    EXPECT_EQ(r.lowBound(), 0);
    // A range is an array indexed from 0: S4, then begin and end.
    EXPECT_EQ(r.debugString(), Variant::ArrayOf({Variant(S4), Variant("W01"), Variant("W09")}).debugString());

    const std::vector<ListEntry> entries = {{"A", {"x", "y"}}, {"B", {}}};
    const Variant l = kt::ListOptionValue(entries);
    // A list is S5 followed by one array per entry holding the key and its sub-items; an empty
    // list is S5 alone.
    EXPECT_EQ(l.debugString(), Variant::ArrayOf({Variant(S5), Variant::ArrayOf({Variant("A"), Variant("x"), Variant("y")}),
                                                 Variant::ArrayOf({Variant("B")})})
                                   .debugString());
    EXPECT_EQ(kt::ListOptionValue({}).debugString(), Variant::ArrayOf({Variant(S5)}).debugString());

    PanelValue p{SelectStyle::UserChoice, false, "b", "e", entries};
    EXPECT_EQ(kt::PanelOptionValue(p).debugString(), l.debugString());
    p.userChoice = true;
    // UserChoice picks by the flag, the list when false and the range of begin and end when true;
    // Discrete gives the list even with the flag still true.
    EXPECT_EQ(kt::PanelOptionValue(p).debugString(), kt::RangeOptionValue("b", "e").debugString());
    p.style = SelectStyle::Discrete;
    EXPECT_EQ(kt::PanelOptionValue(p).debugString(), l.debugString());
}

TEST(CondTextOptions, DatePair) {
    struct Case {
        const char *from, *to, *b, *e;
    };
    // Bounds are put in order, and an empty bound stays on its side; anything that is not a valid
    // eight-digit date, such as 30 February, a date with slashes, seven digits or 17521231,
    // becomes empty.
    const Case cases[] = {
        {"20240131", "20240101", "20240101", "20240131"}, // swapped
        {"20240101", "20240131", "20240101", "20240131"},
        {"20240101", "20240101", "20240101", "20240101"},
        {"", "20240101", "", "20240101"},
        {"20240101", "", "20240101", ""}, // an open end stays where it was
        {"20240230", "20240101", "", "20240101"}, // invalid -> empty
        {"2024/01/05", "20240101", "", "20240101"},
        {"17521231", "20240101", "", "20240101"},
        {"2024010", "20240101", "", "20240101"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.to);
        EXPECT_EQ(kt::DatePairOptionValue(c.from, c.to).debugString(), kt::RangeOptionValue(c.b, c.e).debugString());
    }
    // Type 3 reads day first, so 31-01-2024 gives 20240131 and the pair is swapped; in the second
    // call the blank mask reads as empty and type 5 reads 113 as 113 + 1911 = 2024.
    EXPECT_EQ(kt::DatePairFromDisplay("31-01-2024", "01-01-2024", 3, "-").debugString(),
              kt::RangeOptionValue("20240101", "20240131").debugString());
    EXPECT_EQ(kt::DatePairFromDisplay("    /  /  ", "113/01/31", 5, "/").debugString(),
              kt::RangeOptionValue("", "20240131").debugString());
}

TEST(CondTextLines, NamedInListComparesWholeEntries) {
    const char* list = "sp03, edDate10 ,edDate,meStartDate,edPrintDate";
    // Entries are trimmed and compared whole, regardless of case; an empty name never matches.
    EXPECT_TRUE(kt::IsNamedInList(list, "edDate10"));
    EXPECT_TRUE(kt::IsNamedInList(list, "EDDATE"));
    EXPECT_TRUE(kt::IsNamedInList(list, "sp03"));
    EXPECT_FALSE(kt::IsNamedInList(list, "edDate1"));
    EXPECT_FALSE(kt::IsNamedInList(list, "sp0"));
    EXPECT_FALSE(kt::IsNamedInList(list, ""));
    // ed01 is found in an entry that carries text after a ';'.
    EXPECT_TRUE(kt::IsNamedInList("sp02;Y;1,ed01;N", "ed01"));
}

TEST(CondTextLines, FloatText) {
    struct Case {
        double v;
        const char* text;
    };
    // At most fifteen significant digits (one third gives fifteen threes) and no trailing zeros;
    // 1E15 and above, and 1.5E-7, use a capital E with no plus sign or leading zeros, while
    // 999999999999999 and 0.001 print in full.
    const Case cases[] = {{0, "0"},           {1.5, "1.5"},     {-2.5, "-2.5"},       {100, "100"},
                          {0.1, "0.1"},       {0.001, "0.001"}, {123.456, "123.456"}, {1e20, "1E20"},
                          {1.5e-7, "1.5E-7"}, {1e15, "1E15"},   {999999999999999.0, "999999999999999"},
                          {1.0 / 3, "0.333333333333333"}};
    for (const auto& c : cases) EXPECT_EQ(kt::FloatToText(c.v), c.text) << c.v;
}
