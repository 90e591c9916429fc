// Coded messages: parsing, formatting with the fallback text, dialogs and the running lists.
#include "lib/CodedMessage.h"

#include <gtest/gtest.h>

using kt::MessageButtons;
using kt::MessageDialogKind;

TEST(CodedMessageParse, ShowFlagNumberAndArguments) {
    // Fields are split at ';' as type, number, then arguments; a leading minus on the number
    // clears show and is removed.
    auto m = kt::ParseCodedMessage("I;-000004;J20240101");
    EXPECT_EQ(m.type, "I");
    EXPECT_EQ(m.number, "000004");
    EXPECT_FALSE(m.show);
    EXPECT_EQ(m.args, (std::vector<std::string>{"J20240101"}));

    m = kt::ParseCodedMessage("I;000004;J20240101");
    EXPECT_TRUE(m.show);
    EXPECT_EQ(m.number, "000004");

    m = kt::ParseCodedMessage("E;000038");
    EXPECT_TRUE(m.show);
    EXPECT_EQ(m.args, (std::vector<std::string>{""})); // at least one element
    // A trailing separator with nothing after it gives the same single empty argument.
    EXPECT_EQ(kt::ParseCodedMessage("E;000013;").args, (std::vector<std::string>{""}));

    m = kt::ParseCodedMessage("E;100082;退出日期;开始日期");
    EXPECT_EQ(m.args, (std::vector<std::string>{"退出日期", "开始日期"}));

    m = kt::ParseCodedMessage("E;-1");
    EXPECT_FALSE(m.show);
    EXPECT_EQ(m.number, "1");
    m = kt::ParseCodedMessage("R;abc");
    EXPECT_FALSE(m.show);
    EXPECT_EQ(m.number, "abc"); // only a minus sign is removed

    // At most ten arguments: once more fields follow the ninth, the tenth takes the rest of the
    // text verbatim, its separators and trailing ';' included.
    m = kt::ParseCodedMessage("W;000002;1;2;3;4;5;6;7;8;9;10;11;");
    ASSERT_EQ(m.args.size(), 10u);
    EXPECT_EQ(m.args[8], "9");
    EXPECT_EQ(m.args[9], "10;11;"); // nothing beyond the tenth is lost
    // With exactly ten, a single trailing ';' only ends the tenth and is dropped.
    EXPECT_EQ(kt::ParseCodedMessage("W;000002;1;2;3;4;5;6;7;8;9;10;").args[9], "10");

    // MessageArguments pads to ten entries, so a[9] exists and is empty.
    const auto a = kt::MessageArguments(kt::ParseCodedMessage("I;000004;x;y"));
    EXPECT_EQ(a[0], "x");
    EXPECT_EQ(a[1], "y");
    EXPECT_EQ(a[9], "");
}

TEST(CodedMessageFormat, Placeholders) {
    struct Case {
        const char* format;
        std::vector<std::string> args;
        const char* expected; // nullptr: the formatting fails
    };
    // Traced: in "%1:s %0:s %s" the index picks the argument and a plain %s takes the one after
    // the last used, so index 0 is followed by index 1, giving b a b. %.2s cuts by characters,
    // keeping two Chinese characters whole; in %*s the width 4 comes from the first argument. %x
    // prints upper case, %n adds thousands separators and two decimals, %e gives fifteen digits
    // and a three-digit exponent.
    const Case cases[] = {
        {"作业 %s 已排入队列", {"J001"}, "作业 J001 已排入队列"},
        {"%s-%s", {"a", "b"}, "a-b"},
        {"%1:s %0:s %s", {"a", "b", "c"}, "b a b"},
        {"[%5s][%-5s]", {"ab", "cd"}, "[   ab][cd   ]"},
        {"[%.2s]", {"汉字文本"}, "[汉字]"},
        {"[%*s]", {"4", "a"}, "[   a]"},
        {"100%%", {}, "100%"},
        {"%d/%.3d/%x/%u", {"-12", "7", "255", "9"}, "-12/007/FF/9"},
        {"%.1f|%n|%e", {"2.26", "1234567.891", "12.5"}, "2.3|1,234,567.89|1.25000000000000E+001"},
        {"%g", {"0.5"}, "0.5"},
        {"%d", {"abc"}, nullptr},
        {"%f", {""}, nullptr},
        {"%s %s", {"a"}, nullptr},
        {"50%", {"a"}, nullptr},
        {"%5", {"a"}, nullptr},
        {"%p", {"a"}, nullptr},
        {"%99999999s", {"a"}, nullptr},
        {"%*s", {"x", "a"}, nullptr},
    };
    // The rows with no expected text must fail: text for %d, an empty %f, too few arguments, a
    // lone % at the end, a width without a type, an unknown type, a huge width and a non-numeric *
    // width.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        std::string out;
        const bool ok = kt::FormatMessageText(c.format, c.args, out);
        if (c.expected) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(out, c.expected);
        } else {
            EXPECT_FALSE(ok) << out;
        }
    }
}

TEST(CodedMessageFormat, VariantArguments) {
    // Variant arguments format by their own type, text for %s and integers for %d; a text variant
    // for %d fails as a string argument does.
    std::string out;
    ASSERT_TRUE(kt::FormatMessageValues("%s: %d / %d", std::vector<kt::Variant>{kt::Variant("选择条件文字"), kt::Variant(9),
                                                                          kt::Variant(8)},
                                      out));
    EXPECT_EQ(out, "选择条件文字: 9 / 8");
    EXPECT_FALSE(kt::FormatMessageValues("%d", std::vector<kt::Variant>{kt::Variant("x")}, out));
}

TEST(CodedMessageFormat, FallbackText) {
    const auto args = kt::MessageArguments(kt::ParseCodedMessage("E;000013;server down"));
    EXPECT_EQ(kt::CodedMessageText("错误: %s", true, args), "错误: server down");
    // When formatting fails the result is the format as written, \r, then each of the ten
    // arguments followed by ';': one text and nine empty ones give ten semicolons.
    EXPECT_EQ(kt::CodedMessageText("错误: %d", true, args), "错误: %d\rserver down;;;;;;;;;;");
    // With the second argument false and an empty format the text starts directly at the \r.
    EXPECT_EQ(kt::CodedMessageText("", false, args), "\rserver down;;;;;;;;;;");
    EXPECT_EQ(kt::NoMessageSourceText("I", "000004"), "Can not Get Message\rType= I, ID= 000004 ");
    // The text without a source formats like any other (its %s take the type and number).
    std::string out;
    ASSERT_TRUE(kt::FormatMessageText("Can not Get Message\rType= %s, ID= %s ", {"E", "000038"}, out));
    EXPECT_EQ(out, kt::NoMessageSourceText("E", "000038"));
}

TEST(CodedMessageDialogs, BothColumns) {
    struct Case {
        const char* letter;
        MessageDialogKind coded;
        MessageDialogKind formatted;
        MessageButtons buttons;
    };
    const Case cases[] = {
        {"E", MessageDialogKind::Error, MessageDialogKind::Error, MessageButtons::Ok},
        {"I", MessageDialogKind::Information, MessageDialogKind::Information, MessageButtons::Ok},
        {"W", MessageDialogKind::Warning, MessageDialogKind::Warning, MessageButtons::OkCancel},
        {"Q", MessageDialogKind::Confirmation, MessageDialogKind::Confirmation, MessageButtons::OkCancel},
        {"C", MessageDialogKind::Warning, MessageDialogKind::Warning, MessageButtons::OkCancel},
        {"D", MessageDialogKind::Warning, MessageDialogKind::Warning, MessageButtons::YesNoCancel},
        {"R", MessageDialogKind::Plain, MessageDialogKind::Plain, MessageButtons::Ok},
        {"e", MessageDialogKind::Plain, MessageDialogKind::Plain, MessageButtons::Ok},
        {"", MessageDialogKind::Plain, MessageDialogKind::Plain, MessageButtons::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        // Coded dialogs have only an OK button for every letter in the table, and their kinds
        // match the formatted ones; letters are case-sensitive, so a lowercase e falls to Plain
        // like an empty letter.
        EXPECT_EQ(kt::CodedMessageDialog(c.letter).kind, c.coded);
        EXPECT_EQ(kt::CodedMessageDialog(c.letter).buttons, MessageButtons::Ok);
        EXPECT_EQ(kt::FormattedMessageDialog(c.letter).kind, c.formatted);
        EXPECT_EQ(kt::FormattedMessageDialog(c.letter).buttons, c.buttons);
    }
}

TEST(CodedMessageLog, CodesAlwaysTextsOnce) {
    kt::MessageLog log;
    // Codes are appended on every call, each followed by "; ", while a text already present is not
    // added again.
    log.RecordCoded("E;000005", "日期错误");
    log.RecordCoded("E;000005", "日期错误");
    EXPECT_EQ(log.codes(), "E;000005; E;000005; ");
    EXPECT_EQ(log.texts(), "日期错误; ");
    // RecordError trims the text and logs the code E;-1; after trimming both calls give boom,
    // which is kept once.
    log.RecordError("  boom  ");
    log.RecordError("boom");
    EXPECT_EQ(log.codes(), "E;000005; E;000005; E;-1; E;-1; ");
    EXPECT_EQ(log.texts(), "日期错误; boom; ");
    log.RecordError("   ");
    EXPECT_EQ(log.codes(), "");
    EXPECT_EQ(log.texts(), "");
}

// Widths and precisions taken from an argument have the same bound as written ones: a width of
// 2000000000 once allocated 2 GB, and INT_MIN could not be negated.
TEST(CodedMessageFormat, WidthsFromArgumentsAreBounded) {
    std::string out;
    // Each width beyond the limit fails, whether it comes from an argument, as width or as
    // precision, or is written in the format.
    for (const char* w : {"2000000000", "-2147483648", "100001", "-100001"}) {
        EXPECT_FALSE(kt::FormatMessageText("[%*d]", {w, "7"}, out)) << w;
        EXPECT_FALSE(kt::FormatMessageText("[%.*d]", {w, "7"}, out)) << w;
    }
    EXPECT_FALSE(kt::FormatMessageText("[%200000d]", {"7"}, out));
    // A negative width from an argument left-justifies: -4 puts 7 at the left of four places.
    ASSERT_TRUE(kt::FormatMessageText("[%*d]", {"-4", "7"}, out));
    EXPECT_EQ(out, "[7   ]");
    ASSERT_TRUE(kt::FormatMessageText("[%*s]", {"3", "x"}, out));
    EXPECT_EQ(out, "[  x]");
}
