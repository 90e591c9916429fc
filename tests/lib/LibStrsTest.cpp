// Dates, delimited texts and small text helpers of LibStrs.
#include "lib/LibStrs.h"

#include "platform/SysUtil.h"

#include <gtest/gtest.h>

#include <cmath>

using kt::Variant;

namespace {

// Serial day of 5 March 2009, shared by the date tables below. EncodeDate counts days from 30
// December 1899, so this is 39877, as the calendar test checks.
const double kMar5_2009 = kt::EncodeDate(2009, 3, 5);

// Shows a serial date as its eight-digit year-month-day text so that cases compare readable
// strings. A zero date shows as empty text, which is how the parse table spells a rejected input.
std::string ymd(double date) { return kt::DateToDate8(date); }

} // namespace

TEST(LibStrsCalendar, EncodeDecodeAgreeWithTheEpoch) {
    EXPECT_EQ(kt::EncodeDate(1899, 12, 30), 0.0); // the epoch itself is "no date" to callers
    EXPECT_EQ(kt::EncodeDate(1899, 12, 31), 1.0);
    // Day 61 comes out only if 1900 counts as a common year. 31 December 1899 is day 1, 1 January
    // 1900 is day 2 and 1 February is day 33, so 28 days later 1 March is day 61.
    EXPECT_EQ(kt::EncodeDate(1900, 3, 1), 61.0);
    EXPECT_EQ(kt::EncodeDate(2009, 3, 5), 39877.0);
    // These are the first and last representable days. A 29 February in a common year and year
    // 10000 both encode to 0, the same value as the epoch.
    EXPECT_EQ(kt::EncodeDate(1, 1, 1), -693593.0);
    EXPECT_EQ(kt::EncodeDate(9999, 12, 31), 2958465.0);
    EXPECT_EQ(kt::EncodeDate(2009, 2, 29), 0.0);
    EXPECT_EQ(kt::EncodeDate(10000, 1, 1), 0.0);
    int y, m, d;
    // The .75 is a time of day. DecodeDate drops it and still yields 2009-03-05, while a day past
    // 31 December 9999 or a NaN makes it return false.
    ASSERT_TRUE(kt::DecodeDate(39877.75, y, m, d));
    EXPECT_EQ(y * 10000 + m * 100 + d, 20090305);
    EXPECT_FALSE(kt::DecodeDate(2958466.0, y, m, d));
    EXPECT_FALSE(kt::DecodeDate(NAN, y, m, d));
    // The epoch formats as empty text rather than as its own digits, while 1 January 1753 formats
    // normally.
    EXPECT_EQ(kt::DateToDate8(0), "");
    EXPECT_EQ(kt::DateToDate8(kt::EncodeDate(1753, 1, 1)), "17530101");
}

// Kinds 1 to 3 put year, month and day in different orders. Kinds 4 and 5 write the year minus
// 1911, zero-padded to two and three digits: 2009 gives 98 and "098", 1915 gives "04", and 2031
// gives 120 because padding never truncates. A kind outside 1 to 5, or a zero date, gives empty
// text.
TEST(LibStrsDates, FormatDateByKind) {
    struct Case {
        int kind;
        const char* sep;
        double date;
        const char* expected;
    } cases[] = {
        {1, "/", kMar5_2009, "2009/03/05"},
        {2, "/", kMar5_2009, "03/05/2009"},
        {3, "-", kMar5_2009, "05-03-2009"},
        {4, ".", kMar5_2009, "98.03.05"},
        {5, "", kMar5_2009, "0980305"},
        {5, "/", kMar5_2009, "098/03/05"},
        {1, "-/", kMar5_2009, "2009-03-05"},          // only the first character counts
        {1, "年月", kMar5_2009, "2009年03年05"},      // a character, not a byte
        {4, "/", kt::EncodeDate(1915, 1, 2), "04/01/02"},
        {4, "/", kt::EncodeDate(2031, 12, 31), "120/12/31"}, // wider when the number needs it
        {5, "/", kt::EncodeDate(2931, 1, 1), "1020/01/01"},
        {1, "/", kMar5_2009 + 0.5, "2009/03/05"},     // time of day ignored
        {1, "/", 0, ""},
        {0, "/", kMar5_2009, ""},
        {6, "/", kMar5_2009, ""},
    };
    // The trace labels a failure with its kind and separator, since several rows share a kind.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("kind ") + std::to_string(c.kind) + " sep '" + c.sep + "'");
        EXPECT_EQ(kt::FormatDateByKind(c.kind, c.sep, c.date), c.expected);
    }
}

// Uses the same kinds as FormatDateByKind without the day, so kinds 2 and 3 both read month then
// year.
TEST(LibStrsDates, FormatYearMonthByKind) {
    struct Case {
        int kind;
        const char* sep;
        const char* expected;
    } cases[] = {
        {1, "/", "2009/03"}, {2, "/", "03/2009"}, {3, "-", "03-2009"},
        {4, ".", "98.03"},   {5, "", "09803"},    {7, "/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(kt::FormatYearMonthByKind(c.kind, c.sep, kMar5_2009), c.expected);
    }
    // A zero date gives empty text even with a valid kind.
    EXPECT_EQ(kt::FormatYearMonthByKind(1, "/", 0), "");
}

// The text is cut at the whole separator into year, month and a last part that keeps any further
// separators. Each part is trimmed and must be a number. The month must be 1 to 12 and the day at
// least 1, but a day past the month's end rolls forward: February 2009 has 28 days, so day 30 is
// two days later, 2 March. Kinds 4 and 5 add 1911 to the year.
TEST(LibStrsDates, ParseDateByKind) {
    struct Case {
        const char* text;
        int kind;
        const char* sep;
        const char* expected; // Date8 of the result, "" for 0
    } cases[] = {
        {"2009/03/05", 1, "/", "20090305"},
        {"03/05/2009", 2, "/", "20090305"},
        {"05/03/2009", 3, "/", "20090305"},
        {"98/03/05", 4, "/", "20090305"},
        {"098.03.05", 5, ".", "20090305"},
        {" 2009 / 3 /5 ", 1, "/", "20090305"},      // parts are trimmed
        {"98/02/30", 4, "/", "20090302"},           // the day overflows into the next month
        {"2009/04/31", 1, "/", "20090501"},
        {"2009--03--05", 1, "--", "20090305"},      // the whole separator cuts
        {"98/02", 4, "/", ""},                      // two parts only
        {"2009/03/05/07", 1, "/", ""},              // the third part is not a number
        {"2009/13/01", 1, "/", ""},
        {"2009/00/01", 1, "/", ""},
        {"2009/03/00", 1, "/", ""},
        {"2009/-3/01", 1, "/", ""},
        {"2009/x/01", 1, "/", ""},
        {"2009/03/05", 0, "/", ""},
        {"2009/03/05", 6, "/", ""},
        {"20090305", 1, "", ""},
        {"9999/12/31", 1, "/", "99991231"},
        {"9999/12/32", 1, "/", ""},                 // past the last representable day
        {"99999/01/01", 1, "/", ""},
        {"2147483647/01/01", 4, "/", ""},
        {"", 1, "/", ""},
    };
    // ParseDateByKind returns 0 for every refused text, and ymd turns 0 into "", so one column
    // covers both results. This includes a roll-over past 31 December 9999 and a year at the int
    // limit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ymd(kt::ParseDateByKind(c.text, c.kind, c.sep)), c.expected);
    }
}

// Only exactly eight digits forming a real calendar date are accepted. Wrong length, letters,
// dashes, 29 February of a common year, month 13, day 0 or year 0 each give 0.
TEST(LibStrsDates, Date8ToDateTime) {
    EXPECT_EQ(kt::Date8ToDateTime("20090305"), kMar5_2009);
    EXPECT_EQ(kt::Date8ToDateTime("17530101"), kt::EncodeDate(1753, 1, 1));
    for (const char* bad : {"", "2009035", "200903051", "20090229", "20091301", "20090100", "00000101",
                            "2009ab05", "abcdefgh", "2009-3-5"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(kt::Date8ToDateTime(bad), 0.0);
    }
}

// Unlike Date8ToDateTime, this check accepts empty text. Its range starts at 1 January 1753, so 31
// December 1752 and year 1 fail even though they are calendar dates. A nine-character text passes
// while "2009" fails.
TEST(LibStrsDates, IsValidDate8) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"", true},          {"17530101", true},  {"99991231", true},  {"20080229", true},
        {"17521231", false}, {"20090229", false}, {"20091301", false}, {"2009ab05", false},
        {"00010101", false}, // a calendar date, but before the range
        {"200902281", true}, // the length itself is not tested
        {"2009", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kt::IsValidDate8(c.text), c.valid);
    }
}

// Units D, M and Y, in either case, add days, months or years. Adding months or years keeps the
// day unless the target month is shorter, where it clamps to the last day: 31 January plus one
// month is 28 February 2009 but 29 February 2008. The value may be Date8 text, raw bytes, or a
// date or double Variant. An integer, empty or zero-date value, any other unit, or a result
// outside years 1 to 9999 gives empty text.
TEST(LibStrsDates, AddToDate8) {
    struct Case {
        Variant value;
        const char* unit;
        int count;
        const char* expected;
    } cases[] = {
        {"20090131", "M", 1, "20090228"},
        {"20090131", "M", -1, "20081231"},
        {"20080131", "m", 1, "20080229"},
        {"20090331", "M", 1, "20090430"},
        {"20091215", "M", 1, "20100115"},
        {"20090115", "M", -13, "20071215"},
        {"20090115", "M", -12, "20080115"},
        {"20090115", "M", 0, "20090115"},
        {"20080229", "Y", 1, "20090228"},
        {"20080229", "y", 4, "20120229"},
        {"20080229", "Y", -1, "20070228"},
        {"20090228", "D", 1, "20090301"},
        {"20090301", "d", -1, "20090228"},
        {"20081231", "D", 366, "20100101"},
        {Variant::FromBytes("20090131"), "M", 1, "20090228"},
        {Variant::FromDate(kMar5_2009 + 0.75), "D", 1, "20090306"},
        {Variant(kMar5_2009), "M", 2, "20090505"},
        {"", "D", 1, ""},
        {"20090131", "W", 1, ""},
        {"20090131", "DD", 1, ""},
        {"20090131", "", 1, ""},
        {"20090229", "D", 1, ""},     // not a date
        {Variant(20090131), "D", 1, ""}, // an integer is no date value
        {Variant(), "D", 1, ""},
        {Variant::FromDate(0), "D", 1, ""},
        {"99991231", "D", 1, ""},     // past year 9999
        {"99990115", "M", 12, ""},
        {"00010115", "M", -1, ""},
        {"00010101", "D", -1, ""},
        {"20090101", "Y", 2147483647, ""},
        {"20090101", "M", -2147483647 - 1, ""},
    };
    // The trace names value, unit and count together, since many rows share a start value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.debugString() + " " + c.unit + " " + std::to_string(c.count));
        EXPECT_EQ(kt::AddToDate8(c.value, c.unit, c.count), c.expected);
    }
}

// February follows the Gregorian rule: 1900 is divisible by 100 but not by 400, so it has 28 days,
// while 2000 has 29. A month outside 1 to 12 gives 0 rather than an error.
TEST(LibStrsDates, DaysInMonth) {
    struct Case {
        int year, month, days;
    } cases[] = {
        {1900, 2, 28}, {2000, 2, 29}, {2008, 2, 29}, {2009, 2, 28}, {2009, 1, 31}, {2009, 4, 30},
        {2009, 12, 31}, {2009, 11, 30}, {2009, 13, 0}, {2009, 0, 0}, {2009, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
        EXPECT_EQ(kt::DaysInMonth(c.year, c.month), c.days);
    }
}

// Fields are numbered from 1 and split at every match of the whole delimiter, so "a::b" cut at ":"
// has an empty second field and "b" third. An n below 1 or past the last field gives empty text.
// An empty delimiter makes the whole text field 1. Multibyte and control-byte delimiters match as
// whole byte sequences.
TEST(LibStrsFields, ExtractField) {
    struct Case {
        const char* text;
        const char* delim;
        int n;
        const char* expected;
    } cases[] = {
        {"a;b;c", ";", 1, "a"},  {"a;b;c", ";", 2, "b"}, {"a;b;c", ";", 3, "c"},
        {"a;b;c", ";", 4, ""},   {"a;b;", ";", 2, "b"},  {"a;b;", ";", 3, ""},
        {"a;b;c", ";", 0, ""},   {"a;b;c", ";", -1, ""}, {"abc", ";", 1, "abc"},
        {"abc", ";", 2, ""},     {"", ";", 1, ""},       {";b", ";", 1, ""},
        {";b", ";", 2, "b"},     {"a::b", ":", 2, ""},   {"a::b", ":", 3, "b"},
        {"a::b", "::", 2, "b"},  {"a;b", "", 1, "a;b"},  {"a;b", "", 2, ""},
        {"E;000038;x", ";", 2, "000038"},
        {"甲；乙；丙", "；", 2, "乙"}, // multibyte delimiter between multibyte fields
        {"中\x03文\x03", "\x03", 2, "文"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.delim + " / " + std::to_string(c.n));
        EXPECT_EQ(kt::ExtractField(c.text, c.delim, c.n), c.expected);
    }
}

// The count is one more than the number of delimiter matches, found left to right without overlap:
// "aaaa" holds "aa" twice, giving 3, and "aaa" once, giving 2. Empty text has no fields at all,
// while an empty delimiter gives 1.
TEST(LibStrsFields, CountFields) {
    struct Case {
        const char* text;
        const char* delim;
        int count;
    } cases[] = {
        {"a;b;c", ";", 3}, {"", ";", 0},     {"a", ";", 1},      {"a;b;", ";", 3},
        {";;", ";", 3},    {"aaaa", "aa", 3}, {"aaa", "aa", 2},  {"abc", "", 1},
        {"甲；乙", "；", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.delim);
        EXPECT_EQ(kt::CountFields(c.text, c.delim), c.count);
    }
}

// Returns what precedes the first delimiter and leaves in the argument what follows it, with the
// delimiter dropped. With no delimiter, or an empty one, the whole text is returned and the
// argument is emptied.
TEST(LibStrsFields, CutFirstField) {
    struct Case {
        const char* text;
        const char* delim;
        const char* first;
        const char* rest;
    } cases[] = {
        {"a;b;c", ";", "a", "b;c"}, {"abc", ";", "abc", ""}, {";x", ";", "", "x"},
        {"x;", ";", "x", ""},       {"a--b--c", "--", "a", "b--c"}, {"", ";", "", ""},
        {"a;b", "", "a;b", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A modifiable copy, since CutFirstField rewrites its argument in place.
        std::string text = c.text;
        EXPECT_EQ(kt::CutFirstField(text, c.delim), c.first);
        EXPECT_EQ(text, c.rest);
    }
}

// Matching ignores letter case. Trimming removes only surrounding characters, including control
// bytes such as \x01 and \x1f, and keeps an inner tab. An empty old text replaces nothing.
TEST(LibStrsTexts, ReplaceAllText) {
    struct Case {
        const char* text;
        const char* oldText;
        const char* newText;
        bool trim;
        const char* expected;
    } cases[] = {
        {" line1\r\nline2\r\n\tline3\r\n", "\r\n", "", true, "line1line2\tline3"},
        {" line1\r\nline2 ", "\r\n", "", false, " line1line2 "},
        {"aXbxc", "x", "", false, "abc"},             // letters compare without case
        {"aabb", "ab", "", false, ""},                // occurrences formed by a replacement
        {"abc", "B", "b", false, "abc"},              // equal ignoring case: nothing replaced
        {"a-b-c", "-", "+", false, "a+b+c"},
        {"ab", "a", "aa", false, "aab"},              // new holds old: one pass, no endless loop
        {"aab", "ab", "bbaa", false, "abbaa"},        // each replacement forms a new one: one pass
        {"abc", "", "x", false, "abc"},
        {"\x01 abc \x1f", "", "", true, "abc"},
        {"中文\r\n繁體", "\r\n", "", false, "中文繁體"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kt::ReplaceAllText(c.text, c.oldText, c.newText, c.trim), c.expected);
    }
}

// The result is the prefix, then the count element and that many following elements, each closed
// by an \x03 byte. The count is the array's element at its lower bound, read as a number even when
// it is text.
TEST(LibStrsTexts, JoinCountedListHasTheEtxShape) {
    EXPECT_EQ(kt::JoinCountedList("P", Variant::ArrayOf({2, "first", "second"})),
              "P\x03" "2\x03" "first\x03" "second\x03");
    EXPECT_EQ(kt::JoinCountedList("", Variant::ArrayOf({0})), "\x03" "0\x03");
    // Elements past the count are not part of the list.
    EXPECT_EQ(kt::JoinCountedList("P", Variant::ArrayOf({1, "a", "b"})), "P\x03" "1\x03" "a\x03");
    // A count as text is still a count.
    EXPECT_EQ(kt::JoinCountedList("P", Variant::ArrayOf({"1", "甲"})), "P\x03" "1\x03" "甲\x03");
    // Bounds 5 to 7 show that the count is taken from the lower bound, not from index 0.
    Variant based = Variant::Array(5, 7);
    based.at(5) = 2;
    based.at(6) = "x";
    based.at(7) = "y";
    EXPECT_EQ(kt::JoinCountedList("P", based), "P\x03" "2\x03" "x\x03" "y\x03");
    // Bad input gives no list at all, never a read past the array.
    EXPECT_EQ(kt::JoinCountedList("P", Variant::ArrayOf({3, "a"})), "");
    EXPECT_EQ(kt::JoinCountedList("P", Variant::ArrayOf({"x", "a"})), "");
    EXPECT_EQ(kt::JoinCountedList("P", Variant("a")), "");
    // Array(0, -1) has its upper bound below its lower bound, so it holds no count element at all.
    EXPECT_EQ(kt::JoinCountedList("P", Variant::Array(0, -1)), "");
}

// The whole text must be one decimal number. Leading spaces are allowed, but not a tab or any
// trailing character. A sign, a missing integer or fraction part, and an exponent with digits are
// accepted. A comma, hex, inf, nan, a bare point or an exponent without digits returns the given
// default, here -1.
TEST(LibStrsTexts, StrToFloatDefaultIsStrict) {
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        {"1.5", 1.5},    {"  -2.5e3", -2500}, {"+3", 3},     {".5", 0.5},   {"1.", 1},
        {"1E-2", 0.01},  {"0", 0},            {"1,5", -1},   {"1.5 ", -1},  {"abc", -1},
        {"", -1},        {".", -1},           {"1e", -1},    {"1e+", -1},   {"inf", -1},
        {"nan", -1},     {"0x10", -1},        {"--1", -1},   {"1.2.3", -1}, {"\t1", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // EXPECT_DOUBLE_EQ compares within four units in the last place, so 0.01 and -2500 need
        // not match bit for bit.
        EXPECT_DOUBLE_EQ(kt::StrToFloatDefault(c.text, -1), c.expected);
    }
}

// Names map to captions only when spelled exactly, case included. "cancel", "Ok", "Close" and
// empty text come back unchanged. Most captions carry an &-marked letter; OK and Cancel carry
// none.
TEST(LibStrsTexts, ButtonCaption) {
    struct Case {
        const char* name;
        const char* caption;
    } cases[] = {
        {"Yes", "是(&Y)"},        {"No", "否(&N)"},         {"OK", "确定"},
        {"Cancel", "取消"},       {"Abort", "中断(&A)"},    {"Retry", "重试(&R)"},
        {"Ignore", "忽略(&I)"},   {"All", "全部(&A)"},      {"NoToAll", "全否(&o)"},
        {"YesToAll", "全是(&A)"}, {"Help", "帮助(&H)"},     {"cancel", "cancel"},
        {"Ok", "Ok"},             {"Close", "Close"},       {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kt::ButtonCaption(c.name), c.caption);
    }
}

// IifVariant returns its second argument when the condition holds and its third otherwise.
// VarIsEmptyOrNull is true for the empty and null Variants but false for an empty string or zero.
TEST(LibStrsTexts, SmallValueHelpers) {
    EXPECT_EQ(kt::GetLongTempDir(), kt::TempDir());
    EXPECT_EQ(kt::IifVariant(true, 1, "b"), Variant(1));
    EXPECT_EQ(kt::IifVariant(false, 1, "b"), Variant("b"));
    EXPECT_TRUE(kt::VarIsEmptyOrNull(Variant()));
    EXPECT_TRUE(kt::VarIsEmptyOrNull(Variant::Null()));
    EXPECT_FALSE(kt::VarIsEmptyOrNull(Variant("")));
    EXPECT_FALSE(kt::VarIsEmptyOrNull(Variant(0)));
}
