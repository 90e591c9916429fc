// The host's data folder: demo database, registry store, client configuration.
#include "DemoDatabase.h"
#include "HostCatalog.h"
#include "HostFixture.h"
#include "platform/Automation.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"

#include <filesystem>

using namespace hosttest;
namespace fs = std::filesystem;

namespace {
host::SetupOptions in(const std::string& dir) {
    host::SetupOptions o;
    o.dataDir = dir;
    return o;
}
host::SetupOptions withServer(const std::string& dir, const std::string& server) {
    host::SetupOptions o = in(dir);
    o.server = server;
    return o;
}
} // namespace

TEST_F(HostTest, FirstRunCreatesTheInstallation) {
    const host::HostPaths p = prepare();
    EXPECT_TRUE(fs::is_regular_file(p.database));
    EXPECT_TRUE(fs::is_directory(p.dataDir + "/Log"));
    EXPECT_EQ(kt::registry::StorePath(), p.registry);
    EXPECT_EQ(kt::registry::ReadString("HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway", "ClientPath"), p.dataDir);
    EXPECT_EQ(kt::registry::ReadString("HKEY_LOCAL_MACHINE\\Software\\KTQ\\MantleWorkCenter", "Database"), p.database);
    EXPECT_EQ(kt::registry::ReadString("HKEY_LOCAL_MACHINE\\Software\\KTQ\\ReportDeskS", "ResultStore"),
              p.dataDir + "/results.db");
    EXPECT_EQ(kt::registry::ReadString("HKEY_LOCAL_MACHINE\\Software\\KTQ\\ReportDeskS", "ReportPath"),
              p.dataDir + "/reports");
    EXPECT_EQ(kt::registry::ReadString("HKEY_CLASSES_ROOT\\MantleWorkCenter.Manager", "Library"),
              outDir() + "/libMantleWorkCenter.so");
    EXPECT_EQ(kt::registry::ReadString("HKEY_CLASSES_ROOT\\MantleWorkCenter.Manager", "Factory"), "CreateMantleManager");
    EXPECT_EQ(kt::registry::ReadString("HKEY_CLASSES_ROOT\\ReportDeskS.dmReportDesk", "Library"),
              outDir() + "/libReportDeskS.so");
    EXPECT_EQ(kt::registry::ReadString("HKEY_CLASSES_ROOT\\ReportDeskS.dmReportDesk", "Factory"), "CreateReportDesk");

    const kt::IniFile ini = kt::IniFile::FromFile(p.clientIni);
    EXPECT_EQ(ini.ReadString("Server Information", "ComputerName", ""), "127.0.0.1");
    EXPECT_EQ(ini.ReadInteger("Server Information", "ServerPort", 0), 211);
    EXPECT_TRUE(ini.SectionExists("CodePage"));

    // The environment object comes from its registration and opens that database.
    const kt::Variant env = host::CreateEnvironment();
    EXPECT_EQ(kt::GetProp(env, "DatabasePath").toString(), p.database);
    ASSERT_EQ(host::Companies(env).size(), 3u);
    EXPECT_EQ(host::Companies(env)[0].database, "SDTest60");
    EXPECT_EQ(host::Programs(env).front().code, "WCLR31");
    EXPECT_EQ(host::Programs(env).front().name, "工作中心负荷表");
    EXPECT_GE(host::Users(env).size(), 5u);
}

TEST_F(HostTest, TheBuiltInSeedMatchesTheRepository) {
    const auto embedded = host::EmbeddedScripts();
    const auto files = kt::mantle::ReadScripts(kttest::DataDir() + "/demo");
    ASSERT_EQ(embedded.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(embedded[i].first, files[i].first);
        EXPECT_EQ(embedded[i].second, files[i].second) << files[i].first;
    }
}

TEST_F(HostTest, LaterRunsKeepTheUsersFilesAndRewriteTheRegistry) {
    const std::string dir = kttest::MakeTempDir("host-again") + "/data";
    host::HostPaths p = prepare(in(dir));
    kttest::WriteFile(p.clientIni, kttest::ReadFile(p.clientIni) + "[Mine]\nKeep=1\n");
    kttest::WriteFile(p.dataDir + "/registry.local.ini",
                      "[HKEY_LOCAL_MACHINE\\Software\\TARN\\Kelbrindol]\nGoAhead=1\n"
                      "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway]\nProfileType=1\n");
    const auto stamp = fs::last_write_time(p.database);
    p = prepare(withServer(dir, "db.example:2211"));
    EXPECT_EQ(fs::last_write_time(p.database), stamp) << "the database is not rebuilt";
    const kt::IniFile ini = kt::IniFile::FromFile(p.clientIni);
    EXPECT_EQ(ini.ReadString("Mine", "Keep", ""), "1");
    EXPECT_EQ(ini.ReadString("Server Information", "ComputerName", ""), "db.example");
    EXPECT_EQ(ini.ReadInteger("Server Information", "ServerPort", 0), 2211);
    EXPECT_EQ(kt::registry::ReadString("HKEY_LOCAL_MACHINE\\Software\\TARN\\Kelbrindol", "GoAhead"), "1");
    EXPECT_EQ(kt::registry::ReadString("HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway", "ProfileType"), "1")
        << "local keys win";
    EXPECT_EQ(kt::registry::ReadString("HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway", "ClientPath"), p.dataDir);

    // A rebuild keeps the previous database.
    kttest::WriteFile(p.database + ".marker", "");
    host::SetupOptions rebuild = in(dir);
    rebuild.rebuildDatabase = true;
    p = prepare(rebuild);
    EXPECT_TRUE(fs::exists(p.database + ".bak"));
    EXPECT_TRUE(fs::exists(p.database));
}

TEST_F(HostTest, BadSeedOrServerLosesNothing) {
    const std::string dir = kttest::MakeTempDir("host-bad") + "/data";
    const std::string seed = kttest::MakeTempDir("host-seed");
    kttest::WriteFile(seed + "/01.sql", "CREATE TABLE X (A); INSERT INTO NOPE VALUES (1);");
    host::SetupOptions badSeed = in(dir);
    badSeed.seedDir = seed;
    EXPECT_THROW(prepare(badSeed), std::runtime_error);
    EXPECT_FALSE(fs::exists(dir + "/demo.db"));
    const host::HostPaths p = prepare(in(dir));
    const std::string before = kttest::ReadFile(p.clientIni);
    EXPECT_THROW(prepare(withServer(dir, "host:99999")), std::invalid_argument);
    EXPECT_EQ(kttest::ReadFile(p.clientIni), before);
}

TEST(HostServerOption, ParsesHostAndPort) {
    EXPECT_EQ(host::ParseServer("10.1.2.3"), (std::pair<std::string, int>{"10.1.2.3", 211}));
    EXPECT_EQ(host::ParseServer(" srv.example:2100 "), (std::pair<std::string, int>{"srv.example", 2100}));
    for (const char* bad : {"", ":211", "srv:", "srv:0", "srv:65536", "srv:12a", "a b:1", "x;y"})
        EXPECT_THROW(host::ParseServer(bad), std::invalid_argument) << bad;
}

TEST(HostIniEdit, SetsOneValueAndKeepsTheRest) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"[A]\nk=1\n[S]\nComputerName=x\nServerPort=1\n", "[A]\nk=1\n[S]\nComputerName=new\nServerPort=1\n"},
        {"[s]\n; comment\ncomputername = x\n", "[s]\n; comment\nComputerName=new\n"},
        {"[S]\nOther=1\n\n[T]\n", "[S]\nOther=1\nComputerName=new\n\n[T]\n"},
        {"[T]\nComputerName=x\n", "[T]\nComputerName=x\n[S]\nComputerName=new\n"},
        {"", "[S]\nComputerName=new\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(host::SetIniValue(c.in, "S", "ComputerName", "new"), c.out) << c.in;
}
