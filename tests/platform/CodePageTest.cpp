/*
 * Checks conversion between UTF-8 text and numbered code pages. EncodeCP produces bytes and
 * reports loss through an optional flag, DecodeCP turns bytes back into UTF-8, and ByteLengthCP
 * gives the encoded size. The system page comes from SetSystemCodePage, else KT_SYSTEM_CODEPAGE,
 * else the locale variables, and page 0 stands for it. Tests that change any of these put them
 * back afterwards.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace {

struct RoundTrip {
    int cp;
    const char* text;
    const char* bytes;
};

TEST(CodePage, RoundTrips) {
    const RoundTrip cases[] = {
        {936, "工作中心", "\xB9\xA4\xD7\xF7\xD6\xD0\xD0\xC4"},
        {936, "报表A1", "\xB1\xA8\xB1\xED" "A1"},
        {950, "工作中心", "\xA4\x75\xA7\x40\xA4\xA4\xA4\xDF"},
        {950, "報表", "\xB3\xF8\xAA\xED"},
        {437, "Caf\xC3\xA9", "Caf\x82"},
        {1252, "Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xE9 \x80"},
        {65001, "工作", "工作"},
        {936, "plain ascii", "plain ascii"},
        {936, "", ""},
    };
    for (const auto& c : cases) {
        // It starts true so the check below proves EncodeCP clears the flag on a lossless
        // conversion instead of leaving it alone.
        bool lossy = true;
        EXPECT_EQ(kt::EncodeCP(c.text, c.cp, &lossy), c.bytes) << c.cp << " " << c.text;
        EXPECT_FALSE(lossy) << c.text;
        EXPECT_EQ(kt::DecodeCP(c.bytes, c.cp), c.text) << c.cp << " " << c.text;
    }
}

// Each character that cannot be written becomes one '?', and lossy must be set. Input that is not
// valid UTF-8 is treated the same way, one '?' per bad byte.
TEST(CodePage, UnmappableCharactersBecomeTheDefaultCharacter) {
    struct Case {
        int cp;
        const char* text;
        const char* bytes;
    };
    const Case cases[] = {
        {437, "€5", "?5"},
        {437, "a工b作c", "a?b?c"},
        {950, "工作\xE4\xB8\xAD心这", "\xA4\x75\xA7\x40\xA4\xA4\xA4\xDF?"}, // 这 is simplified only
        {936, "a\xF0\x9F\x98\x80z", "a?z"},                               // emoji
        {936, "x\xFF\xFEy", "x??y"},                                        // bytes that are not UTF-8
        {65001, "ok\xC3", "ok?"},
    };
    for (const auto& c : cases) {
        bool lossy = false;
        EXPECT_EQ(kt::EncodeCP(c.text, c.cp, &lossy), c.bytes) << c.cp;
        EXPECT_TRUE(lossy) << c.cp;
    }
}

TEST(CodePage, UndecodableBytesBecomeReplacementCharacters) {
    EXPECT_EQ(kt::DecodeCP("A\x80" "B", 936), "A\xE2\x82\xAC" "B"); // 0x80 is the euro sign in 936
    EXPECT_EQ(kt::DecodeCP("A\xFF" "B", 936), "A\xEF\xBF\xBD" "B");
    // A lead byte left without its trail byte still yields a replacement character rather than
    // being dropped.
    EXPECT_EQ(kt::DecodeCP("\xB9\xA4\xB9", 936), "工\xEF\xBF\xBD");      // cut in the middle of a character
    EXPECT_EQ(kt::DecodeCP("\xA4\x75\xFF\x41", 950), "工\xEF\xBF\xBD" "A");
    EXPECT_EQ(kt::DecodeCP("ok\xC3(", 65001), "ok\xEF\xBF\xBD(");
    EXPECT_EQ(kt::DecodeCP("\xED\xA0\x80", 65001), "\xEF\xBF\xBD"); // a surrogate is not UTF-8
}

// The length matches what EncodeCP would write. Four CJK characters take 8 bytes in 936 or 950 and
// 12 in UTF-8, and an unmappable character counts 1 because it becomes '?'.
TEST(CodePage, ByteLengths) {
    const std::tuple<const char*, int, size_t> cases[] = {
        {"工作中心", 936, 8}, {"工作中心", 950, 8}, {"工作中心", 65001, 12}, {"ab工", 936, 4},
        {"€", 437, 1},        {"", 936, 0},          {"abc", 437, 3},
    };
    for (const auto& [text, cp, n] : cases) EXPECT_EQ(kt::ByteLengthCP(text, cp), n) << text << " " << cp;
}

TEST(CodePage, Utf8Validation) {
    EXPECT_TRUE(kt::IsValidUtf8(""));
    EXPECT_TRUE(kt::IsValidUtf8("abc 工作 \xF0\x9F\x98\x80"));
    for (const char* bad : {"\xB9\xA4", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\xE5\xB7"})
        EXPECT_FALSE(kt::IsValidUtf8(bad)) << bad;
}

TEST(CodePage, SupportedPages) {
    for (int cp : {936, 950, 437, 1252, 65001}) EXPECT_TRUE(kt::CodePageSupported(cp)) << cp;
    EXPECT_FALSE(kt::CodePageSupported(12345));
    EXPECT_THROW(kt::EncodeCP("x", 12345), std::invalid_argument);
    EXPECT_THROW(kt::DecodeCP("x", 12345), std::invalid_argument);
}

TEST(CodePage, SystemCodePageFromLocaleAndOverrides) {
    struct Saved {
        std::string name, value;
        bool had;
    };
    // Every variable the system page may come from is saved and cleared first, so the host locale
    // cannot change the results.
    std::vector<Saved> saved;
    for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG", "KT_SYSTEM_CODEPAGE"}) {
        const char* e = std::getenv(v);
        saved.push_back({v, e ? e : "", e != nullptr});
        unsetenv(v);
    }
    // Zero clears any override, leaving the page to the environment.
    kt::SetSystemCodePage(0);
    // Every locale here with a GBK charset or a zh_CN region gives 936, and every one with a Big5
    // charset or a zh_TW or zh_HK region gives 950. The remaining locales here, plain C included,
    // give 1252.
    const std::pair<const char*, int> cases[] = {
        {"zh_CN.UTF-8", 936}, {"zh_CN", 936},        {"en_US.GBK", 936}, {"zh_TW.UTF-8", 950},
        {"zh_HK.Big5-HKSCS", 950}, {"de_DE.BIG5", 950}, {"en_US.UTF-8", 1252}, {"C", 1252},
    };
    for (const auto& [loc, cp] : cases) {
        setenv("LANG", loc, 1);
        EXPECT_EQ(kt::SystemCodePage(), cp) << loc;
    }
    setenv("LC_ALL", "zh_TW", 1); // LC_ALL before LANG
    EXPECT_EQ(kt::SystemCodePage(), 950);
    // The environment override outranks the locale, and the setting below outranks both.
    setenv("KT_SYSTEM_CODEPAGE", "437", 1);
    EXPECT_EQ(kt::SystemCodePage(), 437);
    kt::SetSystemCodePage(936);
    EXPECT_EQ(kt::SystemCodePage(), 936);
    // Code page 0 stands for the system code page.
    EXPECT_EQ(kt::EncodeCP("工", 0), "\xB9\xA4");
    kt::SetSystemCodePage(0);
    // Clearing the override falls back to the variable still set to 437.
    EXPECT_EQ(kt::SystemCodePage(), 437);
    for (const auto& s : saved) {
        if (s.had) setenv(s.name.c_str(), s.value.c_str(), 1);
        else unsetenv(s.name.c_str());
    }
}

TEST(CodePage, DateSeparator) {
    EXPECT_EQ(kt::LocaleDateSeparator(), "/");
    kt::SetLocaleDateSeparator("-");
    EXPECT_EQ(kt::LocaleDateSeparator(), "-");
    // An empty separator restores the '/' default.
    kt::SetLocaleDateSeparator("");
    EXPECT_EQ(kt::LocaleDateSeparator(), "/");
}

TEST(CodePage, ConvertsOnSeveralThreads) {
    std::vector<std::thread> threads;
    std::vector<int> ok(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &ok] {
            const int cp = t % 2 ? 950 : 936;
            for (int i = 0; i < 500; ++i)
                ok[t] += kt::DecodeCP(kt::EncodeCP("工作中心", cp), cp) == "工作中心";
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(ok, std::vector<int>(4, 500));
}

} // namespace
