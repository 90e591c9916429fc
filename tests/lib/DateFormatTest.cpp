// Company date masks, stored dates, and the bound ordering of select panels.
#include "lib/DateFormat.h"

#include "lib/LibStrs.h"

#include <gtest/gtest.h>

using kt::PanelDateType;
using kt::PanelValueType;

// The type chooses the layout: 1 a four-digit year first, 2 and 3 a four-digit year last, 4 a
// two-digit and 5 a three-digit year first, and 0 no year digits at all.
TEST(DateFormatMasks, FiveTypes) {
    struct Case {
        int type;
        const char *sep, *mask, *ymMask, *blank, *ymBlank;
    };
    // Every mask ends in ";1; ", and each blank text is the mask body with its digits turned to
    // spaces.
    const Case cases[] = {
        {1, "/", "9999/99/99;1; ", "9999/99;1; ", "    /  /  ", "    /  "},
        {2, "-", "99-99-9999;1; ", "99-9999;1; ", "  -  -    ", "  -    "},
        {3, ".", "99.99.9999;1; ", "99.9999;1; ", "  .  .    ", "  .    "},
        {4, "/", "99/99/99;1; ", "99/99;1; ", "  /  /  ", "  /  "},
        {5, "/", "999/99/99;1; ", "999/99;1; ", "   /  /  ", "   /  "},
        {0, "/", "/99/99;1; ", "/99;1; ", "/  /  ", "/  "}, // empty year part
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(kt::GetDateMask(c.type, c.sep), c.mask);
        EXPECT_EQ(kt::GetYearMonthMask(c.type, c.sep), c.ymMask);
        EXPECT_EQ(kt::GetBlankDate(c.type, c.sep), c.blank);
        EXPECT_EQ(kt::GetBlankYearMonth(c.type, c.sep), c.ymBlank);
    }
}

TEST(DateFormatStored, ToStoredDate) {
    struct Case {
        const char* text;
        int type;
        const char *sep, *expected;
    };
    // Type 2 reads month first and type 3 day first; types 4 and 5 add 1911 to the year, so 113
    // gives 2024, 98 gives 2009 and 093 gives 2004.
    const Case cases[] = {
        {"2024/01/31", 1, "/", "20240131"},
        {"01-31-2024", 2, "-", "20240131"},
        {"31/01/2024", 3, "/", "20240131"},
        {"113/01/31", 4, "/", "20240131"},
        {"113/01/31", 5, "/", "20240131"},
        {"98/03/05", 4, "/", "20090305"},
        {"093/01/05", 5, "/", "20040105"},
        {" 2024/1 /5 ", 1, "/", "20240105"},
        {"2024/02/30", 1, "/", "20240230"}, // read, not checked: the date check reports it
        {"", 1, "/", ""},
        {"    /  /  ", 1, "/", ""},
        {"  /  /    ", 2, "/", ""},
        {"2024/ab/01", 1, "/", "2024/ab/01"},
        {"2024/  /01", 1, "/", "2024/  /01"},
        {"2024/01", 1, "/", "2024/01"},
        {"2024/01/05/06", 1, "/", "2024/01/05/06"},
        {"2024-01-05", 1, "/", "2024-01-05"},
        {"2024/01/05", 9, "/", "2024/01/05"},
        {"2024::01::05", 1, "::", "20240105"},
    };
    // Parts are trimmed and single digits padded, so " 2024/1 /5 " gives 20240105; a blank text
    // gives empty; a text with an unreadable or empty part, the wrong number of parts, another
    // separator or an unknown type such as 9 comes back unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kt::ToStoredDate(c.text, c.type, c.sep), c.expected);
    }
}

TEST(DateFormatStored, ToStoredYearMonth) {
    struct Case {
        const char* text;
        int type;
        const char *sep, *expected;
    };
    // Year and month follow the date types' order, month first for 2 and 3; type 5 reads 93 as
    // 2004, and a readable text under type 7 gives empty.
    const Case cases[] = {
        {"2024/03", 1, "/", "202403"}, {"03/2024", 2, "/", "202403"}, {"03-2024", 3, "-", "202403"},
        {"113/03", 4, "/", "202403"},  {"93/3", 5, "/", "200403"},    {"", 1, "/", ""},
        {"    /  ", 1, "/", ""},       {"2024/00", 1, "/", "2024/00"}, {"2024/xx", 1, "/", "2024/xx"},
        {"2024/03", 7, "/", ""},
        // A zero or unreadable part leaves the text for the check to report, whatever the type.
        {"2024/00", 7, "/", "2024/00"}, {"0/03", 0, "/", "0/03"}, {"2024/xx", 9, "/", "2024/xx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kt::ToStoredYearMonth(c.text, c.type, c.sep), c.expected);
    }
}

TEST(DateFormatStored, BackToDisplay) {
    // Type 4 shows the year less 1911, so 2024 shows as 113.
    EXPECT_EQ(kt::StoredDateToDisplay("20240131", 1, "/"), "2024/01/31");
    EXPECT_EQ(kt::StoredDateToDisplay("20240131", 4, "/"), "113/01/31");
    EXPECT_EQ(kt::StoredDateToDisplay("20240131", 2, "-"), "01-31-2024");
    EXPECT_EQ(kt::StoredDateToDisplay("", 1, "/"), "");
    // This checks the date, which ToStoredDate does not: 30 February or seven digits give no
    // value, while an empty text shows as empty.
    EXPECT_EQ(kt::StoredDateToDisplay("20240230", 1, "/"), std::nullopt);
    EXPECT_EQ(kt::StoredDateToDisplay("2024013", 1, "/"), std::nullopt);
    EXPECT_EQ(kt::StoredYearMonthToDisplay("202403", 2, "/"), "03/2024");
    EXPECT_EQ(kt::StoredYearMonthToDisplay("202413", 1, "/"), std::nullopt);
    EXPECT_EQ(kt::StoredYearMonthToDisplay("", 1, "/"), "");
}

TEST(DateFormatBounds, ReadBoundAsDate) {
    struct Case {
        const char* text;
        PanelDateType type;
        double expected;
    };
    // Results are EncodeDate day numbers, 0 for anything unreadable; era years add 1911, and a
    // year and month alone read as the first of that month.
    const Case cases[] = {
        {"093/01/05", PanelDateType::YYYMMDD, kt::EncodeDate(2004, 1, 5)},
        {"93/01/05", PanelDateType::YYMMDD, kt::EncodeDate(2004, 1, 5)},
        {"2004/03", PanelDateType::YYYYMMDD, kt::EncodeDate(2004, 3, 1)},
        {"03/2004", PanelDateType::MMDDYYYY, kt::EncodeDate(2004, 3, 1)},
        {"03/2004", PanelDateType::DDMMYYYY, kt::EncodeDate(2004, 3, 1)},
        // Month first with one sign: the first two characters, the sign, "01", then five
        // characters from the third on.
        {"3/2004", PanelDateType::MMDDYYYY, 0},
        {"03/20045", PanelDateType::MMDDYYYY, kt::EncodeDate(2004, 3, 1)},
        {"1/", PanelDateType::MMDDYYYY, 0},
        {"02/15/2004", PanelDateType::MMDDYYYY, kt::EncodeDate(2004, 2, 15)},
        {"15/02/2004", PanelDateType::DDMMYYYY, kt::EncodeDate(2004, 2, 15)},
        {" 2004 / 2 / 15 ", PanelDateType::YYYYMMDD, kt::EncodeDate(2004, 2, 15)},
        {"2004/02/30", PanelDateType::YYYYMMDD, 0},
        {"2004-02-01", PanelDateType::YYYYMMDD, 0},
        {"2004/02/01/01", PanelDateType::YYYYMMDD, 0},
        {"2004/xx/01", PanelDateType::YYYYMMDD, 0},
        {"    /  /  ", PanelDateType::YYYYMMDD, 0},
        {"", PanelDateType::YYYYMMDD, 0},
        {"2004/02/01", PanelDateType::NoneCare, 0},
    };
    // Traced with the rule above: 03/20045 becomes 03, /, 01 and /2004, that is 03/01/2004, with
    // the final 5 dropped; 3/2004 becomes 3/, /, 01 and 2004, which cannot be read, so 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kt::ReadBoundAsDate(c.text, c.type, "/", "    /  /  "), c.expected);
    }
}

TEST(DateFormatBounds, NormaliseFloat) {
    struct Case {
        const char *text, *expected;
        bool ok;
    };
    // Spaces anywhere, a leading plus and leading or trailing zeros are removed, and a negative
    // zero becomes 0; on failure out holds the input unchanged, and an exponent is not accepted.
    const Case cases[] = {
        {"1.50", "1.5", true},  {"01.05", "1.05", true}, {" 1 2 . 5 ", "12.5", true}, {".5", "0.5", true},
        {"12.", "12", true},    {"007", "7", true},      {"-0.0", "0", true},         {"-3.10", "-3.1", true},
        {"+2", "2", true},      {"0.000", "0", true},    {"1.2.3", "1.2.3", false},   {"1e3", "1e3", false},
        {"abc", "abc", false},  {".", ".", false},       {"-", "-", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out;
        EXPECT_EQ(kt::NormaliseFloatBound(c.text, out), c.ok);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(DateFormatBounds, SwapDecisions) {
    struct Case {
        const char* name;
        kt::PanelBoundSettings st;
        const char *begin, *end, *outBegin, *outEnd;
        bool swapped;
    };
    // Each setting below differs from this default in a field or two; the default compares trimmed
    // texts as strings, by their UTF-8 bytes.
    kt::PanelBoundSettings str;
    kt::PanelBoundSettings num;
    num.valueType = PanelValueType::Number;
    kt::PanelBoundSettings date;
    date.valueType = PanelValueType::Date;
    date.dateType = PanelDateType::YYYYMMDD;
    date.emptyMaskText = "    /  /  ";
    kt::PanelBoundSettings dateOff = date;
    dateOff.autoChangeDateSite = false;
    kt::PanelBoundSettings dateNone = date;
    dateNone.dateType = PanelDateType::NoneCare;
    kt::PanelBoundSettings discard;
    discard.discard = "*";
    discard.useDiscard = true;
    kt::PanelBoundSettings discardOff = discard;
    discardOff.useDiscard = false;
    kt::PanelBoundSettings keepBlanks;
    keepBlanks.editMask = "!999;0; ";
    kt::PanelBoundSettings flt;
    flt.valueType = PanelValueType::Float;
    kt::PanelBoundSettings other;
    other.valueType = PanelValueType::OtherMask;
    kt::PanelBoundSettings time;
    time.valueType = PanelValueType::Time;
    kt::PanelBoundSettings gbk; // the bytes of code page 936 order the texts
    gbk.codePage = 936;
    kt::PanelBoundSettings big5;
    big5.codePage = 950;

    // Number: x counts as 0, so x before 5 stays and 5 before x swaps. Date: a year and month read
    // as the first of the month, so 2004/03 before 2004/02/15 swaps; an unreadable date counts as
    // 0 like x, and the blank mask comes back trimmed to its inner part. With autoChangeDateSite
    // off the dates stay as given; NoneCare compares as text, so 2004/3/1 sorts after 2004/12/1.
    const Case cases[] = {
        {"string", str, "B", "A", "A", "B", true},
        {"string trimmed", str, " B ", "A ", "A", "B", true},
        {"string ordered", str, "A", "B", "A", "B", false},
        {"one empty", str, "B", "", "B", "", false},
        {"time", time, "12:00", "08:30", "08:30", "12:00", true},
        {"number", num, "10", "9", "9", "10", true},
        {"number x counts 0", num, "x", "5", "x", "5", false},
        {"number end x", num, "5", "x", "x", "5", true},
        {"date month only", date, "2004/03", "2004/02/15", "2004/02/15", "2004/03", true},
        {"date ordered", date, "2004/02/15", "2004/03", "2004/02/15", "2004/03", false},
        {"date empty mask", date, "    /  /  ", "2004/02/15", "/  /", "2004/02/15", false},
        {"date unreadable begin", date, "2004/13/01", "2004/02/15", "2004/13/01", "2004/02/15", false},
        {"date unreadable end", date, "2004/02/15", "2004/13/01", "2004/13/01", "2004/02/15", true},
        {"date auto off", dateOff, "2004/03/01", "2004/02/15", "2004/03/01", "2004/02/15", false},
        {"date none care", dateNone, "2004/3/1", "2004/12/1", "2004/12/1", "2004/3/1", true},
        {"discard begin", discard, "*", "A", "*", "A", false},
        {"discard end", discard, "B", " * ", "B", "*", false},
        {"discard unused", discardOff, "*", "A", "*", "A", false}, // "*" sorts before "A"
        {"discard unused swaps", discardOff, "Z", "*", "*", "Z", true},
        {"mask keeps blanks", keepBlanks, "B ", " A", " A", "B ", true},
        {"float", flt, " 1.50", "01.05", "1.05", "1.5", true},
        {"float numeric", flt, "9.5", "10", "9.5", "10", false},
        {"float unreadable", flt, "1.2.3", "0.5", "1.2.3", "0.5", false},
        {"other mask", other, "B", "A", "B", "A", false},
        // "啊" is B0A1 in GBK, before "一" D2BB; in UTF-8 it comes after (E5 95 8A > E4 B8 80).
        {"gbk order", gbk, "啊", "一", "啊", "一", false},
        {"gbk order swaps", gbk, "一", "啊", "啊", "一", true},
        {"utf-8 order", str, "啊", "一", "一", "啊", true},
        // Big5: "一" A440 before "乙" A441.
        {"big5 order", big5, "乙", "一", "一", "乙", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With useDiscard, the discard mark on either side stops the swap and is returned trimmed;
        // without it the mark is ordinary text. The edit mask here keeps both bounds' spaces.
        // Floats are normalised, then compared as numbers, 9.5 before 10, and an unreadable float
        // stops the swap. OtherMask leaves even B before A.
        const auto r = kt::CheckPanelBounds(c.begin, c.end, c.st);
        EXPECT_EQ(r.begin, c.outBegin);
        EXPECT_EQ(r.end, c.outEnd);
        EXPECT_EQ(r.swapped, c.swapped);
    }
}

// An era year typed as a huge number stays the text as typed (no year past 9999 exists); before,
// adding 1911 overflowed.
TEST(DateFormatStored, HugeYearsAreNoDates) {
    // Types 4 and 5, and a five-digit year under type 1, leave the text as typed.
    EXPECT_EQ(kt::ToStoredDate("2147483647/01/01", 4, "/"), "2147483647/01/01");
    EXPECT_EQ(kt::ToStoredDate("2147483000/01/01", 5, "/"), "2147483000/01/01");
    EXPECT_EQ(kt::ToStoredDate("99999/01/01", 1, "/"), "99999/01/01");
    EXPECT_EQ(kt::ToStoredYearMonth("2147483647/01", 4, "/"), "2147483647/01");
    // ReadBoundAsDate gives 0 for such a year.
    EXPECT_EQ(kt::ReadBoundAsDate("2147483647/01/01", kt::PanelDateType::YYMMDD, "/", ""), 0);
    // An ordinary era year still converts: 113 + 1911 = 2024.
    EXPECT_EQ(kt::ToStoredDate("113/03/05", 5, "/"), "20240305");
}

// A separator of several characters: a stored date shown in a field reads back the same, in
// every kind (the field's mask carries the whole separator).
TEST(DateFormatStored, SeparatorsOfSeveralCharactersRoundTrip) {
    // Kinds 1 to 5 with a two-character separator, a multi-byte character, a single slash and a
    // separator ending in a space: the shown text contains the separator whole and reads back to
    // the same stored date and month.
    for (int kind = 1; kind <= 5; ++kind) {
        for (const char* sep : {"--", "年", "/", ". "}) {
            SCOPED_TRACE(std::to_string(kind) + " " + sep);
            const auto shown = kt::StoredDateToDisplay("20240305", kind, sep);
            ASSERT_TRUE(shown.has_value());
            EXPECT_NE(shown->find(sep), std::string::npos) << *shown;
            EXPECT_EQ(kt::ToStoredDate(*shown, kind, sep), "20240305");
            const auto month = kt::StoredYearMonthToDisplay("202403", kind, sep);
            ASSERT_TRUE(month.has_value());
            EXPECT_EQ(kt::ToStoredYearMonth(*month, kind, sep), "202403");
        }
    }
    // A two-character separator appears whole between each pair of parts.
    EXPECT_EQ(*kt::StoredDateToDisplay("20240305", 1, "--"), "2024--03--05");
}
