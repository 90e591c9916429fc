/*
 * Checks IniFile, which parses profile text from memory or a file and answers lookups by section
 * and key. Also checks the registry store, which reads registry-style keys from the INI file named
 * by KT_REGISTRY_FILE. kSample packs many parsing edge cases into one text that several tests
 * reparse. Every change to KT_REGISTRY_FILE is followed by kt::registry::Reload, and TearDown
 * restores the variable and reloads.
 */
#include "TestSupport.h"

#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>

using kt::IniFile;

namespace {

// The sample mixes CRLF and LF endings and includes a duplicate key differing in case, hex and
// non-numeric values, quoting, a line without '=', a commented key, a value containing '=', a
// padded section name and a repeated [server] section.
const char* const kSample =
    "; client configuration\n"
    "[Server]\r\n"
    "Address = 127.0.0.1 \r\n"
    "address=10.0.0.9\r\n"
    "Port=0x1F90\r\n"
    "Timeout= 30\r\n"
    "Retries=three\r\n"
    "Quoted=\"  padded  \"\r\n"
    "Single='x'\r\n"
    "Unbalanced=\"open\r\n"
    "Empty=\r\n"
    "a line without equals\r\n"
    ";Commented=1\r\n"
    "Negative=-12\r\n"
    "Path=C:=D\r\n"
    "[ Display ]\n"
    "Font=宋体\n"
    "[server]\n"
    "Address=ignored\n"
    "Late=ignored\n";

TEST(IniFile, ProfileSemantics) {
    const IniFile ini = IniFile::FromText(kSample);
    struct Case {
        const char *section, *key, *expected;
    };
    // Values are trimmed, one matching pair of quotes is stripped and an unbalanced quote is kept.
    // The key ends at the first '=', so Path keeps "C:=D".
    const Case cases[] = {
        {"Server", "Address", "127.0.0.1"}, // first match wins, trimmed
        {"SERVER", "ADDRESS", "127.0.0.1"}, // case-insensitive
        {"Server", "Quoted", "  padded  "}, // one pair of quotes removed
        {"Server", "Single", "x"},
        {"Server", "Unbalanced", "\"open"},
        {"Server", "Empty", ""},
        {"Server", "Commented", "def"},
        {"Server", "Path", "C:=D"},
        {"Server", "Late", "def"}, // a repeated section is not read
        {"Display", "font", "宋体"},
        {" display ", "Font", "宋体"},
        {"Missing", "Font", "def"},
        {"Server", "a line without equals", "def"},
    };
    for (const auto& c : cases) EXPECT_EQ(ini.ReadString(c.section, c.key, "def"), c.expected) << c.key;
}

TEST(IniFile, IntegersFallBackToTheDefault) {
    const IniFile ini = IniFile::FromText(kSample);
    // 0x1F90 reads as hex, giving 8080. A value that is not a whole integer, the empty one
    // included, gives the default.
    const std::pair<const char*, int> cases[] = {
        {"Port", 8080}, {"Timeout", 30}, {"Retries", -1}, {"Empty", -1}, {"Negative", -12},
        {"Missing", -1}, {"Address", -1},
    };
    for (const auto& [key, expected] : cases) EXPECT_EQ(ini.ReadInteger("Server", key, -1), expected) << key;
    // 2147483648 overflows int, so A falls back to the default, while -2147483648 fits. A leading
    // '+' is accepted, a bare "0x" or embedded spaces fail, and 0xFFFFFFFF reads as -1.
    const IniFile big = IniFile::FromText("[S]\nA=2147483648\nB=-2147483648\nC=+7\nD=0x\nE=12 34\nF=0xFFFFFFFF\n");
    EXPECT_EQ(big.ReadInteger("S", "A", 5), 5);
    // The expected value is written as a subtraction because the literal 2147483648 does not fit
    // an int before it is negated.
    EXPECT_EQ(big.ReadInteger("S", "B", 5), -2147483647 - 1);
    EXPECT_EQ(big.ReadInteger("S", "C", 5), 7);
    EXPECT_EQ(big.ReadInteger("S", "D", 5), 5);
    EXPECT_EQ(big.ReadInteger("S", "E", 5), 5);
    EXPECT_EQ(big.ReadInteger("S", "F", 5), -1);
}

TEST(IniFile, SectionListsInFileOrder) {
    const IniFile ini = IniFile::FromText(kSample);
    // Pairs come back trimmed and unquoted in file order, without the duplicate address or the
    // keys from the repeated section.
    EXPECT_EQ(ini.ReadSectionValues("server"),
              (std::vector<std::string>{"Address=127.0.0.1", "Port=0x1F90", "Timeout=30", "Retries=three",
                                        "Quoted=  padded  ", "Single=x", "Unbalanced=\"open", "Empty=",
                                        "Negative=-12", "Path=C:=D"}));
    EXPECT_EQ(ini.ReadSection("Display"), (std::vector<std::string>{"Font"}));
    EXPECT_TRUE(ini.ReadSection("Nowhere").empty());
    EXPECT_TRUE(ini.SectionExists("DISPLAY"));
    EXPECT_FALSE(ini.SectionExists("Nowhere"));
    // Section names come back trimmed and are listed once.
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"Server", "Display"}));
    EXPECT_TRUE(ini.ValueExists("server", "EMPTY"));
    EXPECT_FALSE(ini.ValueExists("server", "Late"));
}

TEST(IniFile, FilesWithBomAndCodePageBytes) {
    const std::string dir = kttest::MakeTempDir("ktplat-ini");
    kttest::WriteFile(dir + "/bom.ini", "\xEF\xBB\xBF[Main]\r\nName=工作中心\r\n");
    EXPECT_EQ(IniFile::FromFile(dir + "/bom.ini").ReadString("Main", "Name", ""), "工作中心");

    // Bytes that are not UTF-8 are read in the system code page.
    kt::SetSystemCodePage(936);
    kttest::WriteFile(dir + "/gbk.ini", "[Main]\nName=\xB9\xA4\xD7\xF7\xD6\xD0\xD0\xC4\n");
    EXPECT_EQ(IniFile::FromFile(dir + "/gbk.ini").ReadString("Main", "Name", ""), "工作中心");
    kt::SetSystemCodePage(950);
    kttest::WriteFile(dir + "/big5.ini", "[Main]\nName=\xA4\x75\xA7\x40\xA4\xA4\xA4\xDF\n");
    EXPECT_EQ(IniFile::FromFile(dir + "/big5.ini").ReadString("Main", "Name", ""), "工作中心");
    kt::SetSystemCodePage(0);

    // A missing file or a folder yields an empty profile rather than an error.
    const IniFile missing = IniFile::FromFile(dir + "/none.ini");
    EXPECT_TRUE(missing.Sections().empty());
    EXPECT_EQ(missing.ReadString("A", "B", "d"), "d");
    EXPECT_TRUE(IniFile::FromFile(dir).Sections().empty()); // a folder reads empty too
}

class RegistryStore : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("KT_REGISTRY_FILE");
        hadOld_ = old != nullptr;
        saved_ = old ? old : "";
        dir_ = kttest::MakeTempDir("ktplat-store");
    }
    void TearDown() override {
        if (hadOld_) setenv("KT_REGISTRY_FILE", saved_.c_str(), 1);
        else unsetenv("KT_REGISTRY_FILE");
        kt::registry::Reload();
    }
    // Writes the named file, points the variable at it and reloads, so later lookups see exactly
    // this content.
    void use(const std::string& name, const std::string& content) {
        kttest::WriteFile(dir_ + "/" + name, content);
        setenv("KT_REGISTRY_FILE", (dir_ + "/" + name).c_str(), 1);
        kt::registry::Reload();
    }
    std::string dir_, saved_;
    bool hadOld_ = false;
};

TEST_F(RegistryStore, ReadsKeysAndValuesCaseInsensitively) {
    use("a.ini", "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway]\nInstallDir=/opt/ktq\nCodePage=950\n@=default\n");
    EXPECT_EQ(kt::registry::StorePath(), dir_ + "/a.ini");
    EXPECT_TRUE(kt::registry::KeyExists("HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway"));
    // Key paths match regardless of case, and a trailing backslash is ignored.
    EXPECT_TRUE(kt::registry::KeyExists("hkey_local_machine\\SOFTWARE\\ktq\\helmsway\\"));
    EXPECT_TRUE(kt::registry::KeyExists("HKEY_LOCAL_MACHINE\\Software")); // holds subkeys
    // A prefix of a key name is not itself a key.
    EXPECT_FALSE(kt::registry::KeyExists("HKEY_LOCAL_MACHINE\\Soft"));
    EXPECT_FALSE(kt::registry::KeyExists("HKEY_LOCAL_MACHINE\\Software\\TARN\\Kelbrindol"));
    EXPECT_EQ(kt::registry::ReadString("HKEY_LOCAL_MACHINE\\software\\ktq\\HELMSWAY", "installdir"), "/opt/ktq");
    // The '@' entry is the key's default value, read with an empty value name.
    EXPECT_EQ(kt::registry::ReadString("HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway", ""), "default");
    // Absence gives std::nullopt, which is distinct from an empty value.
    EXPECT_EQ(kt::registry::ReadString("HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway", "Missing"), std::nullopt);
    EXPECT_EQ(kt::registry::ReadString("HKEY_LOCAL_MACHINE\\Software\\None", "CodePage"), std::nullopt);

    // Reload picks up a different store.
    use("b.ini", "[HKEY_LOCAL_MACHINE\\Software\\TARN\\Kelbrindol]\nGoAhead=1\n");
    EXPECT_FALSE(kt::registry::KeyExists("HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway"));
    EXPECT_EQ(kt::registry::ReadString("HKEY_LOCAL_MACHINE\\Software\\TARN\\Kelbrindol", "GoAhead"), "1");
}

TEST_F(RegistryStore, MissingFileHoldsNoKeys) {
    setenv("KT_REGISTRY_FILE", (dir_ + "/absent.ini").c_str(), 1);
    kt::registry::Reload();
    EXPECT_FALSE(kt::registry::KeyExists("HKEY_LOCAL_MACHINE\\Software"));
    EXPECT_EQ(kt::registry::ReadString("HKEY_LOCAL_MACHINE\\Software", "X"), std::nullopt);
    unsetenv("KT_REGISTRY_FILE");
    // With the variable unset, the fixed system path is used.
    EXPECT_EQ(kt::registry::StorePath(), "/etc/ktq/registry.ini");
}

} // namespace
