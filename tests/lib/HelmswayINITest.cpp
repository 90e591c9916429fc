// Client and server configuration readers against temporary installations.
#include "lib/HelmswayINI.h"

#include "LibFixture.h"
#include "lib/ErrorReport.h"
#include "platform/SysUtil.h"

#include <gtest/gtest.h>

using kt::Variant;

namespace {

class Config : public libtest::Installation {};

// Servers is 2-D: row 0 holds the host and row 1 the port, one column per server. Returns both
// cells of column col as text.
std::vector<std::string> serverColumn(const Variant& servers, int col) {
    return {servers.at(0, col).toString(), std::to_string(servers.at(1, col).toInt())};
}

} // namespace

TEST_F(Config, MissingKeyKeepsTheDefaults) {
    // With nothing registered the reader keeps its defaults and records E;000015.
    kt::THelmswayIniC c;
    EXPECT_EQ(c.ErrorID(), "E;000015");
    EXPECT_EQ(c.InstallPath(), "");
    EXPECT_EQ(c.ProfilePath(), "");
    EXPECT_EQ(c.ProfileType(), "0");
    EXPECT_EQ(c.UserName(), "Default");
    EXPECT_EQ(c.SystemCodePage(), "437");
    EXPECT_EQ(c.UICodePage(), "437");
    EXPECT_EQ(c.DBCodePage(), "936");
    EXPECT_EQ(c.UIConvertMode(), kt::cmNone);
    EXPECT_EQ(c.DBConvertMode(), kt::cmNone);
    EXPECT_FALSE(c.SupportCallBack());
    EXPECT_EQ(c.LangType(), "ENG");
    EXPECT_TRUE(c.Servers().isEmpty());
    EXPECT_TRUE(c.WorkDLLPaths().empty());

    // The server reader's settings grid still has two dimensions, with an empty first cell.
    kt::THelmswayIniS s;
    EXPECT_EQ(s.ErrorID(), "E;000015");
    EXPECT_TRUE(s.WorkDLLPaths().empty());
    ASSERT_EQ(s.DBSettings().dimCount(), 2);
    EXPECT_TRUE(s.DBSettings().at(0, 0).isEmpty());
}

TEST_F(Config, ClientWithoutClientPathStopsWithoutError) {
    // A server path alone is not enough for the client reader: it stops without an error id and
    // reads nothing.
    ServerInstall(); // only the server path is registered
    kt::THelmswayIniC c;
    EXPECT_EQ(c.ErrorID(), "");
    EXPECT_EQ(c.InstallPath(), "");
    EXPECT_EQ(c.IniFileName(), "");
    EXPECT_TRUE(c.Servers().isEmpty());
    EXPECT_TRUE(c.WorkDLLPaths().empty());
}

TEST_F(Config, ClientReadsEveryKey) {
    ClientInstall();
    // Paths gain a trailing "/" and the ini file sits at the install root. With no WorkDLLPath
    // section, WorkDLLPaths is C_PKG below the install dir.
    Ini("HelmswayC.ini",
        "[Client Components]\nLangType=CHS\n"
        "[ProductVersion]\nVersion=7.2\n"
        "[UserDefine]\nCreateGifBeforeSendEF=N\n"
        "[CodePage]\nUICodePage=950\n"
        "[Server Information]\nSupportCallBack=yes\nComputerName=alpha;beta;\nServerPort=3000\n"
        "[TaskMessageCenter Setting]\nAutoCheckNewMsg=0\nCheckInterval=5\nPopupMsg=0\nLoginCheck=1\n");
    kt::THelmswayIniC c;
    EXPECT_EQ(c.ErrorID(), "");
    EXPECT_EQ(c.InstallPath(), install + "/");
    EXPECT_EQ(c.ProfilePath(), install + "/");
    EXPECT_EQ(c.IniFileName(), install + "/HelmswayC.ini");
    EXPECT_EQ(c.LangType(), "CHS");
    EXPECT_EQ(c.ProductVersion(), "7.2");
    EXPECT_EQ(c.CreateGifBeforeSendEF(), "N");
    EXPECT_EQ(c.AutoCheckNewMsg(), "0");
    EXPECT_EQ(c.CheckInterval(), "5");
    EXPECT_EQ(c.PopupMsg(), "0");
    EXPECT_EQ(c.LoginCheck(), "1");
    EXPECT_TRUE(c.SupportCallBack());
    // UICodePage 950 with the default DBCodePage.
    EXPECT_EQ(c.UIConvertMode(), kt::cmGBToBig5);
    EXPECT_EQ(c.DBConvertMode(), kt::cmGBToBig5);
    // Two hosts and a trailing ";": two columns with the same port.
    const Variant& servers = c.Servers();
    ASSERT_EQ(servers.dimCount(), 2);
    EXPECT_EQ(servers.lowBound(1), 0);
    EXPECT_EQ(servers.highBound(1), 1);
    EXPECT_EQ(servers.lowBound(2), 0);
    ASSERT_EQ(servers.highBound(2), 1);
    EXPECT_EQ(serverColumn(servers, 0), (std::vector<std::string>{"alpha", "3000"}));
    EXPECT_EQ(serverColumn(servers, 1), (std::vector<std::string>{"beta", "3000"}));
    // The port cell is stored as a 32-bit integer, not as text.
    EXPECT_EQ(servers.at(1, 0).type(), kt::VarType::Int32);
    EXPECT_EQ(c.WorkDLLPaths(), std::vector<std::string>{install + "/C_PKG/"});
}

TEST_F(Config, ClientServerDefaultsAndTrimming) {
    ClientInstall();
    // A port that is not a number falls back to 211, and with no ComputerName the host is
    // 127.0.0.1.
    Ini("HelmswayC.ini", "[Server Information]\nServerPort=abc\n");
    {
        kt::THelmswayIniC c;
        ASSERT_EQ(c.Servers().highBound(2), 0);
        EXPECT_EQ(serverColumn(c.Servers(), 0), (std::vector<std::string>{"127.0.0.1", "211"}));
    }
    // Quotes around the value are removed and the spaces inside them trimmed.
    Ini("HelmswayC.ini", "[Server Information]\nComputerName=\"  10.0.0.5  \"\n");
    {
        kt::THelmswayIniC c;
        ASSERT_EQ(c.Servers().highBound(2), 0);
        EXPECT_EQ(c.Servers().at(0, 0).toString(), "10.0.0.5");
    }
}

// ComputerName lists servers; each may carry its own port, else ServerPort applies.
TEST_F(Config, ClientServerListWithPorts) {
    ClientInstall();
    // host:port takes its own port, and brackets wrap an IPv6 address with or without a port. A
    // bare address with several colons stays whole. A port that is not a number, or above 65535,
    // leaves the whole entry as the host with ServerPort.
    Ini("HelmswayC.ini", "[Server Information]\nComputerName=alpha:7211; beta ;[fe80::1]:7213;[::1];fe80::2;gamma:x;"
                         "delta:70000\nServerPort=3000\n");
    const kt::THelmswayIniC c;
    const std::vector<kt::ServerEntry> expected = {{"alpha", 7211}, {"beta", 3000},     {"fe80::1", 7213},
                                                   {"::1", 3000},   {"fe80::2", 3000}, {"gamma:x", 3000},
                                                   {"delta:70000", 3000}};
    EXPECT_EQ(c.ServerList(), expected);
    // Seven entries give columns 0..6 in list order.
    ASSERT_EQ(c.Servers().highBound(2), 6);
    EXPECT_EQ(serverColumn(c.Servers(), 0), (std::vector<std::string>{"alpha", "7211"}));
    EXPECT_EQ(serverColumn(c.Servers(), 2), (std::vector<std::string>{"fe80::1", "7213"}));
}

// How long a remote server may take: generous by default, 0 for no limit, the installation's
// own value otherwise.
TEST_F(Config, ClientServerTimeout) {
    ClientInstall();
    struct Case {
        const char* line;
        int seconds;
    };
    // A negative or non-numeric Timeout keeps the default, just as a missing key does.
    const Case cases[] = {
        {"", kt::THelmswayIniC::kDefaultServerTimeout}, {"Timeout=45\n", 45}, {"Timeout=0\n", 0},
        {"Timeout=-5\n", kt::THelmswayIniC::kDefaultServerTimeout},
        {"Timeout=soon\n", kt::THelmswayIniC::kDefaultServerTimeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Ini("HelmswayC.ini", std::string("[Server Information]\nComputerName=apphost\n") + c.line);
        EXPECT_EQ(kt::THelmswayIniC().ServerTimeoutSeconds(), c.seconds);
    }
    EXPECT_GE(kt::THelmswayIniC::kDefaultServerTimeout, 60);
}

TEST_F(Config, ClientWithoutServerRecordsE16) {
    ClientInstall();
    // ComputerName holds only an empty entry, so there is no server and E;000016 is recorded.
    Ini("HelmswayC.ini", "[Server Information]\nComputerName=;\n[WorkDLLPath]\nA=lib\n");
    kt::THelmswayIniC c;
    EXPECT_EQ(c.ErrorID(), "E;000016");
    EXPECT_TRUE(c.Servers().isEmpty());
    // Not resolved: no directories rather than raw "name=value" lines.
    EXPECT_TRUE(c.WorkDLLPaths().empty());
}

TEST_F(Config, SupportCallBackWords) {
    ClientInstall();
    struct Case {
        const char* text;
        bool value;
    } cases[] = {{"1", true},  {"Y", true},   {"yes", true}, {"TRUE", true}, {"true", true},
                 {"on", false}, {"0", false}, {"no", false}, {"", false},    {"2", false}};
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.text);
        Ini("HelmswayC.ini", std::string("[Server Information]\nSupportCallBack=") + cs.text + "\n");
        EXPECT_EQ(kt::THelmswayIniC().SupportCallBack(), cs.value);
    }
}

TEST_F(Config, CodePagesAndModes) {
    struct Case {
        int systemCp;
        const char* ui; // nullptr: no key
        const char* db;
        const char* systemText;
        const char* uiText;
        kt::TConvertMode uiMode, dbMode;
    } cases[] = {
        {1252, nullptr, nullptr, "437", "437", kt::cmNone, kt::cmNone},
        {1252, "950", nullptr, "437", "950", kt::cmGBToBig5, kt::cmGBToBig5},
        {950, "936", "950", "950", "936", kt::cmGBOnBig5, kt::cmBig5ToGB},
        {936, "936", "950", "936", "936", kt::cmNone, kt::cmBig5ToGB},
        {936, nullptr, nullptr, "936", "936", kt::cmNone, kt::cmNone},
        {950, nullptr, nullptr, "950", "950", kt::cmGBToBig5, kt::cmGBToBig5},
        {950, "437", "950", "950", "437", kt::cmNone, kt::cmNone},
    };
    // System code page 1252 is reported as 437, while 936 and 950 are reported as themselves. The
    // UI code page defaults to that text and the DB code page to 936. Example: UI 950 with the
    // default DB 936 gives cmGBToBig5 for both modes.
    ClientInstall();
    for (const auto& cs : cases) {
        SCOPED_TRACE(std::to_string(cs.systemCp) + " ui " + (cs.ui ? cs.ui : "-") + " db " + (cs.db ? cs.db : "-"));
        kt::SetSystemCodePage(cs.systemCp);
        std::string text = "[CodePage]\n";
        if (cs.ui) text += std::string("UICodePage=") + cs.ui + "\n";
        if (cs.db) text += std::string("DBCodePage=") + cs.db + "\n";
        Ini("HelmswayC.ini", text);
        // Both ini files get the same text, so the server reader is checked on the same case.
        Ini("HelmswayS.ini", text);
        kt::THelmswayIniC c;
        EXPECT_EQ(c.SystemCodePage(), cs.systemText);
        EXPECT_EQ(c.UICodePage(), cs.uiText);
        EXPECT_EQ(c.DBCodePage(), cs.db ? cs.db : "936");
        EXPECT_EQ(c.UIConvertMode(), cs.uiMode);
        EXPECT_EQ(c.DBConvertMode(), cs.dbMode);
        // The install is switched to the server for THelmswayIniS, then back to the client at the
        // end of each pass so the next client read finds its path.
        ServerInstall();
        kt::THelmswayIniS s;
        EXPECT_EQ(s.UICodePage(), cs.uiText);
        EXPECT_EQ(s.UIConvertMode(), cs.uiMode);
        EXPECT_EQ(s.DBConvertMode(), cs.dbMode);
        ClientInstall();
    }
}

TEST_F(Config, PerUserProfile) {
    // ProfileType 1 asks for a per-user profile under Profile/<user name>.
    Registry("ClientPath=" + install + "/\nProfileType=1\n");
    Ini("HelmswayC.ini", "[Client Components]\nLangType=SHARED\n");
    {
        // No per-user file: the shared file is read, the user name still recorded.
        kt::THelmswayIniC c;
        EXPECT_EQ(c.ProfileType(), "1");
        EXPECT_EQ(c.UserName(), kt::UserName());
        EXPECT_EQ(c.InstallPath(), install + "/");
        EXPECT_EQ(c.ProfilePath(), install + "/");
        EXPECT_EQ(c.IniFileName(), install + "/HelmswayC.ini");
        EXPECT_EQ(c.LangType(), "SHARED");
    }
    // Once the per-user file exists, ProfilePath and the ini file move there and its LangType
    // wins.
    Ini("Profile/" + kt::UserName() + "/HelmswayC.ini", "[Client Components]\nLangType=MINE\n");
    {
        kt::THelmswayIniC c;
        EXPECT_EQ(c.ProfilePath(), install + "/Profile/" + kt::UserName() + "/");
        EXPECT_EQ(c.LangType(), "MINE");
    }
    // ProfileType 0 records the user as Default and reads the shared file, though the per-user
    // file is still present. This ClientPath has no trailing separator.
    Registry("ClientPath=" + install + "\nProfileType=0\n");
    {
        kt::THelmswayIniC c;
        EXPECT_EQ(c.UserName(), "Default");
        EXPECT_EQ(c.LangType(), "SHARED");
    }
}

TEST_F(Config, WorkDLLPathsAreResolvedAgainstTheInstallDir) {
    ClientInstall();
    Ini("HelmswayC.ini",
        "[WorkDLLPath]\nA=C:\\Pkg\nB=\\Sub\nC=rel\nD=/opt/pkg/\nE=\\\\srv\\share\\x\nF=d:rel\nG=C:\\Pkg\\\n");
    const std::vector<std::string> expected = {
        "C:\\Pkg/", install + "/Sub/", install + "/rel/", "/opt/pkg/", "\\\\srv\\share\\x/", "d:rel/", "C:\\Pkg\\",
    };
    EXPECT_EQ(kt::THelmswayIniC().WorkDLLPaths(), expected);
    ServerInstall();
    Ini("HelmswayS.ini", "[WorkDLLPath]\nOnly=\\S\n");
    kt::THelmswayIniS s;
    std::vector<std::string> copy;
    // CopyWorkDLLPaths fills the given vector with the resolved list.
    s.CopyWorkDLLPaths(copy);
    EXPECT_EQ(copy, std::vector<std::string>{install + "/S/"});
}

TEST_F(Config, ResolvePath) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"C:\\x", "C:\\x"},        {"z:", "z:"},         {"\\\\srv\\share", "\\\\srv\\share"},
        {"/abs/dir/", "/abs/dir/"}, {"\\sub/", "/b/sub/"}, {"rel/", "/b/rel/"},
        {"", "/b/"},               {"1:x", "/b/1:x"},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.path);
        EXPECT_EQ(kt::ResolvePath(cs.path, "/b/"), cs.expected);
    }
}

TEST_F(Config, ServerDefaults) {
    ServerInstall();
    // Defaults fill a 4 by 8 grid. Rows 0 and 1 hold the main and temp database settings, row 2
    // the server host, ports and collation, and row 3 three Ect cells. Type and value are both
    // compared, so numbers must be integers, not text.
    kt::THelmswayIniS s; // no HelmswayS.ini at all
    EXPECT_EQ(s.ErrorID(), "");
    EXPECT_EQ(s.IniFileName(), install + "/HelmswayS.ini");
    const Variant& d = s.DBSettings();
    ASSERT_EQ(d.dimCount(), 2);
    EXPECT_EQ(d.highBound(1), 3);
    EXPECT_EQ(d.highBound(2), 7);
    const std::vector<std::pair<std::pair<int, int>, Variant>> cells = {
        {{0, 0}, "Mantle"},     {{0, 1}, "sa"},       {{0, 2}, ""},          {{0, 3}, "MSSQL"},
        {{0, 4}, ""},           {{0, 5}, ""},         {{0, 6}, 300},         {{0, 7}, 3000},
        {{1, 0}, "MantleTemp"}, {{1, 1}, "sa"},       {{1, 2}, ""},          {{1, 3}, "PARADOX"},
        {{1, 4}, ""},           {{1, 5}, "PostgreSQL"}, {{1, 6}, 300},       {{1, 7}, 3000},
        {{2, 0}, ""},           {{2, 1}, 211},        {{2, 2}, 1024},        {{2, 3}, "Chinese_Taiwan_Stroke_BIN"},
        {{3, 0}, "EDIDATA"},    {{3, 1}, "sa"},       {{3, 2}, ""},
    };
    for (const auto& [rc, value] : cells) {
        SCOPED_TRACE(std::to_string(rc.first) + "," + std::to_string(rc.second));
        EXPECT_EQ(d.at(rc.first, rc.second).type(), value.type());
        EXPECT_EQ(d.at(rc.first, rc.second), value);
    }
    // Unused cells of rows 2 and 3 stay empty.
    for (int col = 4; col < 8; ++col) EXPECT_TRUE(d.at(2, col).isEmpty());
    for (int col = 3; col < 8; ++col) EXPECT_TRUE(d.at(3, col).isEmpty());
    EXPECT_EQ(s.SystemControlAddress(), "");
    EXPECT_EQ(s.DBKind(), 0);
    EXPECT_FALSE(s.SupportCallBack());
    // Server WorkDLLPaths default to S_PKG below the install dir.
    EXPECT_EQ(s.WorkDLLPaths(), std::vector<std::string>{install + "/S_PKG/"});
}

TEST_F(Config, ServerReadsEveryKey) {
    ServerInstall();
    // The main and temp passwords are written encoded and the grid holds the decoded text, while
    // EctPassword is kept as read.
    Ini("HelmswayS.ini",
        "[ProductVersion]\nVersion=9\n"
        "[DBE Setting]\nMainAlias=M\nMainUserName=u\nXXXXXX=" + kt::EncodeSQLSa("secret") +
            "\nMainDBType=oracle\nMainDBName=erp\nMainServerName=dbhost\nMainConnectionTimeOut=10\n"
            "MainCommandTimeOut=20\nTempAlias=T\nTempUserName=tu\nTempPassword=" + kt::EncodeSQLSa("") +
            "\nTempDBType=SQLITE\nTempDBName=tmp\nTempDriverName=drv\nTempConnectionTimeOut=30\n"
            "TempCommandTimeOut=x\nDataBaseCodeOrder=bin\nEctAlias=E\nEctUserName=eu\nEctPassword=A0B1\n"
            "SystemControlAddress=   \nOtherSystemControlAddress=other\n"
            "[DBPasswordCtrl]\nComputerName=  apphost  \nServerPort=4000\nClientSocketPort=5000\nSupportCallBack=TRUE\n");
    kt::THelmswayIniS s;
    const Variant& d = s.DBSettings();
    EXPECT_EQ(s.ProductVersion(), "9");
    EXPECT_EQ(d.at(0, 0), Variant("M"));
    EXPECT_EQ(d.at(0, 1), Variant("u"));
    EXPECT_EQ(d.at(0, 2), Variant("secret"));
    EXPECT_EQ(d.at(0, 3), Variant("oracle"));
    EXPECT_EQ(d.at(0, 4), Variant("erp"));
    EXPECT_EQ(d.at(0, 5), Variant("dbhost"));
    EXPECT_EQ(d.at(0, 6), Variant(10));
    EXPECT_EQ(d.at(0, 7), Variant(20));
    EXPECT_EQ(d.at(1, 2), Variant("")); // the empty-password sentinel
    EXPECT_EQ(d.at(1, 3), Variant("SQLITE"));
    EXPECT_EQ(d.at(1, 5), Variant("drv"));
    EXPECT_EQ(d.at(1, 6), Variant(30));
    EXPECT_EQ(d.at(1, 7), Variant(3000)); // not a number: the default
    // ComputerName is trimmed.
    EXPECT_EQ(d.at(2, 0), Variant("apphost"));
    EXPECT_EQ(d.at(2, 1), Variant(4000));
    EXPECT_EQ(d.at(2, 2), Variant(5000));
    EXPECT_EQ(d.at(2, 3), Variant("bin"));
    EXPECT_EQ(d.at(3, 2), Variant("A0B1")); // stored as read
    EXPECT_EQ(s.SystemControlAddress(), "dbhost"); // blank: the main server
    EXPECT_EQ(s.OtherSystemControlAddress(), "other");
    // "oracle" in lower case still maps to kind 1.
    EXPECT_EQ(s.DBKind(), 1);
    EXPECT_TRUE(s.SupportCallBack());
}

TEST_F(Config, DBKind) {
    ServerInstall();
    struct Case {
        const char* type;
        int kind;
    } cases[] = {{"ORACLE", 1}, {"oracle", 1}, {"DB2", 2}, {"db2", 2}, {"MSSQL", 0}, {"ORACLE8", 0}, {"", 0}};
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.type);
        Ini("HelmswayS.ini", std::string("[DBE Setting]\nMainDBType=") + cs.type + "\n");
        EXPECT_EQ(kt::THelmswayIniS().DBKind(), cs.kind);
    }
}

TEST_F(Config, ServerWithoutInstallDirUsesRelativeNames) {
    // Only ClientPath is registered, so the server reader has no install dir. It falls back to
    // relative names without an error.
    Registry("ClientPath=/somewhere\n");
    kt::THelmswayIniS s;
    EXPECT_EQ(s.ErrorID(), "");
    EXPECT_EQ(s.InstallPath(), "");
    EXPECT_EQ(s.IniFileName(), "HelmswayS.ini");
    EXPECT_EQ(s.WorkDLLPaths(), std::vector<std::string>{"S_PKG/"});
}

TEST_F(Config, InstallDirLookup) {
    // ClientPath is preferred and an empty ClientPath falls through to ServerPath. The text is
    // returned as registered.
    EXPECT_EQ(kt::GetInstallDir(), "");
    Registry("ClientPath=/c\nServerPath=/s\n");
    EXPECT_EQ(kt::GetInstallDir(), "/c"); // no separator appended
    Registry("ServerPath=/s\n");
    EXPECT_EQ(kt::GetInstallDir(), "/s");
    Registry("ClientPath=\nServerPath=/s/\n");
    EXPECT_EQ(kt::GetInstallDir(), "/s/");
    // The log base follows the install dir, and without one it is the temp dir.
    EXPECT_EQ(kt::GetLogBaseDir(), "/s/");
    Registry("ProfileType=1\n");
    EXPECT_EQ(kt::GetInstallDir(), "");
    EXPECT_EQ(kt::GetLogBaseDir(), kt::TempDir());
}

TEST(ConfigFunctions, IsLocalHost) {
    EXPECT_TRUE(kt::IsLocalHost("127.0.0.1"));
    for (const char* other : {"localhost", "127.0.0.2", " 127.0.0.1", "", "127.0.0.1 "}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(kt::IsLocalHost(other));
    }
}

TEST(ConfigFunctions, SqlPasswordEncoding) {
    // Each byte becomes two upper-case hex digits after a right rotation by its 1-based position
    // mod 8.
    EXPECT_EQ(kt::EncodeSQLSa("A"), "A0"); // 0x41 rotated right by one
    EXPECT_EQ(kt::DecodeSQLSa("A0"), "A");
    EXPECT_EQ(kt::DecodeSQLSa("a0"), "A"); // lower-case digits read too
    // The 8th byte is rotated by 8 mod 8 = 0 bits, i.e. kept.
    EXPECT_EQ(kt::EncodeSQLSa("12345678").substr(14), "38");
    for (const std::string& plain : {std::string("sa"), std::string("P@ss w0rd!"), std::string("中文密码"),
                                    std::string("0123456789abcdefXYZ"), std::string("\x01\xff\x80", 3)}) {
        SCOPED_TRACE(plain);
        const std::string stored = kt::EncodeSQLSa(plain);
        // For each sample, the stored text is twice as long, upper-case hex, and decodes back,
        // including multi-byte and high-bit input.
        EXPECT_EQ(stored.size(), plain.size() * 2);
        EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_EQ(kt::DecodeSQLSa(stored), plain);
        EXPECT_EQ(kt::DecodeSQLSa(stored + "F"), plain); // an odd trailing digit is ignored
    }
    // The empty password is stored as the encoding of a fixed sentinel text, which decodes back to
    // empty.
    EXPECT_EQ(kt::EncodeSQLSa(""), kt::EncodeSQLSa("KT_Say_NoPassWord_ThePassWordIsEmpty"));
    EXPECT_EQ(kt::DecodeSQLSa(kt::EncodeSQLSa("")), "");
    EXPECT_EQ(kt::DecodeSQLSa(""), "");
    // A single digit holds no full byte, so nothing is decoded.
    EXPECT_EQ(kt::DecodeSQLSa("7"), "");
}

TEST_F(Config, MalformedPasswordWritesAnErrorReport) {
    ClientInstall();
    // The non-hex pair ZZ returns the error text and writes an error report to the generator log.
    EXPECT_EQ(kt::DecodeSQLSa("A0ZZ11"), "KT_Say_Password_Error");
    const std::string log = kttest::ReadFile(install + "/Log/" + kt::GeneratorLogFileName(kt::Now()));
    // The report location is the encoded form of "DecodeSQLSa", not the plain name.
    EXPECT_NE(log.find("---------------------------------- on " + kt::EncodeSQLSa("DecodeSQLSa") +
                       " ----------------------------------\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("] 讯息信息:\r\n"), std::string::npos);
    EXPECT_NE(log.find("] Exception is std::invalid_argument\r\nMessage 01: 'ZZ' is not a valid hexadecimal number\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("] ErrorMessage Count: 1\r\n"), std::string::npos);
    EXPECT_NE(log.find("] Programer Message: 解析 Sa 时发生错误!\r\n"), std::string::npos);
}
