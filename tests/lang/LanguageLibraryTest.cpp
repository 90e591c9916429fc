// The language library through its exported entry points, loaded as the plug-in loads it.
#include "TestSupport.h"

#include "platform/CodePage.h"
#include "platform/SysUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using TextFn = int (*)(const char*, char*, int);
using OrderFn = int (*)(const char*);

class LanguageLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        lib = kt::LoadLibrary(kttest::OutDir() + "/libKtlanguage.so");
        ASSERT_NE(lib, nullptr) << kt::LastLibraryError();
        toBig5 = reinterpret_cast<TextFn>(kt::GetProcAddress(lib, "GBtoBIG5"));
        toGB = reinterpret_cast<TextFn>(kt::GetProcAddress(lib, "BIG5toGB"));
        big5Data = reinterpret_cast<TextFn>(kt::GetProcAddress(lib, "GetBIG5Data"));
        gbData = reinterpret_cast<TextFn>(kt::GetProcAddress(lib, "GetGBData"));
        saveOrder = reinterpret_cast<OrderFn>(kt::GetProcAddress(lib, "SaveOrder"));
        ASSERT_TRUE(toBig5 && toGB && big5Data && gbData && saveOrder);
    }
    void TearDown() override {
        if (lib) kt::FreeLibrary(lib);
    }
    // The whole result through the caller's buffer, asked twice as the convention says.
    static std::string Call(TextFn fn, const char* text) {
        const int n = fn(text, nullptr, 0);
        if (n < 0) return "<refused>";
        std::string out(size_t(n) + 1, '\x7f');
        EXPECT_EQ(fn(text, out.data(), n + 1), n);
        EXPECT_EQ(out[size_t(n)], '\0');
        out.resize(size_t(n));
        return out;
    }
    void* lib = nullptr;
    TextFn toBig5 = nullptr, toGB = nullptr, big5Data = nullptr, gbData = nullptr;
    OrderFn saveOrder = nullptr;
};

TEST_F(LanguageLibrary, SimplifiedToTraditionalAndBack) {
    EXPECT_EQ(Call(toBig5, "选择工厂"), "選擇工廠");
    EXPECT_EQ(Call(toBig5, "选择生产负荷来源"), "選擇生產負荷來源");
    EXPECT_EQ(Call(toGB, "選擇工廠"), "选择工厂");
    EXPECT_EQ(Call(toGB, "生產計劃"), "生产计划");
    // Characters without a counterpart, line breaks and control characters stay.
    EXPECT_EQ(Call(toBig5, "WC-01 \x01\x04 工单\r\n☃"), "WC-01 \x01\x04 工單\r\n☃");
    EXPECT_EQ(Call(toGB, "abc 123"), "abc 123");
    EXPECT_EQ(Call(toBig5, ""), "");
    EXPECT_EQ(toBig5(nullptr, nullptr, 0), 0);
}

TEST_F(LanguageLibrary, BufferTooSmallWritesNothingAndTellsTheLength) {
    char buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    // Four characters of three bytes: twelve bytes, and the NUL needs a thirteenth.
    EXPECT_EQ(toBig5("选择工厂", buffer, sizeof buffer), 12);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(8, 'x'));
    std::string exact(12, 'x');
    EXPECT_EQ(toBig5("选择工厂", exact.data(), 12), 12);
    EXPECT_EQ(exact, std::string(12, 'x'));
}

TEST_F(LanguageLibrary, TextsThatAreNotUtf8AreRefused) {
    EXPECT_EQ(toBig5("\xB9\xA4\xB3\xA7", nullptr, 0), -1); // 工厂 in GBK bytes
    EXPECT_EQ(toGB("\xED\xA0\x80", nullptr, 0), -1);       // a surrogate
    EXPECT_EQ(big5Data("\xC0\xAF", nullptr, 0), -1);       // an overlong "/"
}

TEST_F(LanguageLibrary, ByteDataInBig5AndGbk) {
    EXPECT_EQ(Call(big5Data, "選擇工廠"), "\xBF\xEF\xBE\xDC\xA4\x75\xBC\x74");
    EXPECT_EQ(Call(big5Data, "選擇工廠 A1"), kt::EncodeCP("選擇工廠 A1", 950));
    EXPECT_EQ(Call(gbData, "选择工厂 A1"), kt::EncodeCP("选择工厂 A1", 936));
    // What the code page cannot hold becomes its default character, one per character.
    EXPECT_EQ(Call(big5Data, "选工"), "?\xA4\x75");
    EXPECT_EQ(Call(gbData, "☃x"), "?x");
}

TEST_F(LanguageLibrary, SaveOrderWritesTheConfigurationsInUse) {
    const std::string dir = kttest::MakeTempDir("langorder");
    ASSERT_EQ(saveOrder((dir + "/order.txt").c_str()), 0);
    const std::string text = kttest::ReadFile(dir + "/order.txt");
    const size_t cut = text.find('\n');
    ASSERT_NE(cut, std::string::npos) << text;
    const std::string first = text.substr(0, cut), second = text.substr(cut + 1);
    EXPECT_EQ(first.rfind("GBtoBIG5=", 0), 0u) << text;
    EXPECT_TRUE(first.ends_with("s2tw.json")) << text;
    EXPECT_EQ(second.rfind("BIG5toGB=", 0), 0u) << text;
    EXPECT_TRUE(second.ends_with("tw2s.json\n")) << text;
    // A path names a file that is there; a bare name is what OpenCC found in its own folder.
    const std::string config = first.substr(9);
    EXPECT_TRUE(config == "s2tw.json" || kt::FileExists(config)) << config;
    EXPECT_EQ(saveOrder((dir + "/missing/order.txt").c_str()), -1);
    EXPECT_EQ(saveOrder(nullptr), -1);
}

} // namespace
