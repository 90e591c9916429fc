// The host's data folder: demo database, registry store, client configuration.
#include "DemoDatabase.h"
#include "HostCatalog.h"
#include "HostFixture.h"
#include "SiteStarter.h"
#include "lib/HttpProbe.h"
#include "lib/HelmswayINI.h"
#include "platform/Automation.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"

#include <QTcpServer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>

using namespace hosttest;
namespace fs = std::filesystem;

namespace {
// Builds setup options that differ from the defaults only in the data folder, so a test can run
// setup again on a folder it has already prepared.
host::SetupOptions in(const std::string& dir) {
    host::SetupOptions o;
    o.dataDir = dir;
    return o;
}
// Same as in(), plus a server option in the "host[:port]" list form the tests pass, e.g.
// "db.example:2211" or "a.example:7211; b.example".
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
    // The job-queue manager and the browser object of the immediate runs, created by class name.
    for (const char* progId : {"QueueKeeperC.Class1", "InternetExplorer.Application"}) {
        // Creating each object by class name must give an object that reports that same class
        // name, so each registration resolves to its own class.
        const kt::Variant o = kt::CreateOleObject(progId);
        ASSERT_TRUE(o.isObject()) << progId;
        EXPECT_EQ(o.toObject()->className(), progId);
    }

    const kt::IniFile ini = kt::IniFile::FromFile(p.clientIni);
    EXPECT_EQ(ini.ReadString("Server Information", "ComputerName", ""), "127.0.0.1");
    EXPECT_EQ(ini.ReadInteger("Server Information", "ServerPort", 0), 211);
    EXPECT_TRUE(ini.SectionExists("CodePage"));

    // The environment object comes from its registration and opens that database.
    const kt::Variant env = host::CreateEnvironment();
    // The environment must open the database that setup registered. The counts below come from the
    // demo seed: three companies with SDTest60 first, WCLR31 as the first program, and at least
    // five users.
    EXPECT_EQ(kt::GetProp(env, "DatabasePath").toString(), p.database);
    ASSERT_EQ(host::Companies(env).size(), 3u);
    EXPECT_EQ(host::Companies(env)[0].database, "SDTest60");
    EXPECT_EQ(host::Programs(env).front().code, "WCLR31");
    EXPECT_EQ(host::Programs(env).front().name, "工作中心负荷表");
    EXPECT_GE(host::Users(env).size(), 5u);
}

// Server side: the registry points at the server folder, and its HelmswayS.ini lists the module
// folder under WorkDLLPath with a trailing slash.
TEST_F(HostTest, FirstRunConfiguresTheServerInstallation) {
    const host::HostPaths p = prepare();
    EXPECT_EQ(kt::registry::ReadString("HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway", "ServerPath"), p.serverDir);
    EXPECT_EQ(p.serverIni, p.serverDir + "/HelmswayS.ini");
    const kt::IniFile ini = kt::IniFile::FromFile(p.serverIni);
    EXPECT_EQ(ini.ReadSectionValues("WorkDLLPath"), std::vector<std::string>{"Modules=" + p.moduleDir + "/"});
    EXPECT_TRUE(fs::is_directory(p.moduleDir));
    // What the plug-in's server reader makes of it: the folder the modules are installed in.
    EXPECT_EQ(kt::THelmswayIniS().WorkDLLPaths(), std::vector<std::string>{p.moduleDir + "/"});
    // Setup writes the updater's key with GoAhead "0".
    // LaterRunsKeepTheUsersFilesAndRewriteTheRegistry shows a local file overriding it.
    EXPECT_EQ(kt::registry::ReadString("HKEY_LOCAL_MACHINE\\Software\\TARN\\Kelbrindol", "GoAhead"), "0")
        << "the updater's switch is there, off";

    // A configuration the user changed stays.
    kttest::WriteFile(p.serverIni, "[WorkDLLPath]\nMine=/opt/modules/\n");
    // The server ini is rewritten by hand before the second run, and setup must leave that
    // WorkDLLPath entry as the user wrote it.
    prepare(in(p.dataDir));
    EXPECT_EQ(kt::IniFile::FromFile(p.serverIni).ReadSectionValues("WorkDLLPath"),
              std::vector<std::string>{"Mine=/opt/modules/"});
}

// The build folder holds server modules for two of the three codes, in different letter cases,
// plus a client module, another code's module, a library and a text file. Only the two matching
// server modules are expected to be copied, and each keeps its file name's case.
TEST(HostServerModules, NewerBuildsAreInstalledWithTheirTime) {
    const std::string from = kttest::MakeTempDir("host-build"), to = kttest::MakeTempDir("host-mods") + "/Lib";
    for (const char* name : {"Wtst01S.so", "WTST02S.SO", "Other9S.so", "libReportDeskS.so", "frametest_noclass.so",
                             "Wtst01C.so", "notes.txt"})
        kttest::WriteFile(from + "/" + name, std::string("build of ") + name);
    // Backdating the build by one hour lets the check below prove that the copy keeps the source's
    // modification time, not the time of copying.
    const auto built = fs::last_write_time(from + "/Wtst01S.so") - std::chrono::hours(1);
    fs::last_write_time(from + "/Wtst01S.so", built);
    const std::vector<std::string> codes = {"WTST01", "WTST02", "WTST03"};
    std::vector<std::string> log;
    // The result is the number of modules copied, and each copy adds one line to the log.
    EXPECT_EQ(host::InstallServerModules(from, to, codes, &log), 2);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(to)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"WTST02S.SO", "Wtst01S.so"}));
    EXPECT_EQ(kttest::ReadFile(to + "/Wtst01S.so"), "build of Wtst01S.so");
    EXPECT_EQ(fs::last_write_time(to + "/Wtst01S.so"), built);
    EXPECT_EQ(log.size(), 2u);

    // Installed times now equal the build times, so nothing counts as newer and the result is 0.
    EXPECT_EQ(host::InstallServerModules(from, to, codes), 0) << "nothing newer";
    // A copy the updater brought up to date is newer than the build and stays.
    kttest::WriteFile(to + "/WTST02S.SO", "updated from the master copy");
    // Making the installed WTST02 an hour newer than its build means the build must not overwrite
    // it.
    fs::last_write_time(to + "/WTST02S.SO", fs::last_write_time(from + "/WTST02S.SO") + std::chrono::hours(1));
    // A rebuilt module replaces the older installed one.
    fs::last_write_time(from + "/Wtst01S.so", built + std::chrono::hours(2));
    // Only Wtst01S.so changes here: its build time is built+2h and the installed copy is built, so
    // exactly one copy is made.
    EXPECT_EQ(host::InstallServerModules(from, to, codes), 1);
    EXPECT_EQ(kttest::ReadFile(to + "/WTST02S.SO"), "updated from the master copy");
    EXPECT_EQ(fs::last_write_time(to + "/Wtst01S.so"), built + std::chrono::hours(2));
}

// The scripts compiled into the host must match data/demo in the same order, names and contents.
// Otherwise a seeded database would differ from one built from the repository.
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
    // A user section is appended to the client ini, and it must survive the rewrite of the server
    // entries.
    kttest::WriteFile(p.clientIni, kttest::ReadFile(p.clientIni) + "[Mine]\nKeep=1\n");
    // registry.local.ini holds overrides: GoAhead=1 replaces the "0" that setup writes, and
    // ProfileType is a key setup does not write.
    kttest::WriteFile(p.dataDir + "/registry.local.ini",
                      "[HKEY_LOCAL_MACHINE\\Software\\TARN\\Kelbrindol]\nGoAhead=1\n"
                      "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway]\nProfileType=1\n");
    // This timestamp proves the second run reuses the database file instead of rebuilding it.
    const auto stamp = fs::last_write_time(p.database);
    // The new server "db.example:2211" is split into ComputerName and ServerPort.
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
    // With rebuildDatabase set, setup builds a new database, and the earlier file is expected to
    // remain as demo.db.bak.
    host::SetupOptions rebuild = in(dir);
    rebuild.rebuildDatabase = true;
    p = prepare(rebuild);
    EXPECT_TRUE(fs::exists(p.database + ".bak"));
    EXPECT_TRUE(fs::exists(p.database));
}

// The seed script creates X, then inserts into NOPE, which does not exist. Setup must throw
// runtime_error and leave no demo.db behind.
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
    // Port 99999 is above 65535, "bad host" contains a space, and a trailing ";" leaves an empty
    // entry. Each must throw before the client ini changes, which is checked byte for byte.
    EXPECT_THROW(prepare(withServer(dir, "host:99999")), std::invalid_argument);
    EXPECT_THROW(prepare(withServer(dir, "good:7211;bad host:7212")), std::invalid_argument);
    EXPECT_THROW(prepare(withServer(dir, "good:7211;")), std::invalid_argument);
    EXPECT_EQ(kttest::ReadFile(p.clientIni), before);
}

// Several servers: each with its port, in order; the client reads them back as its list.
TEST_F(HostTest, ServerListIsWrittenForTheClient) {
    const std::string dir = kttest::MakeTempDir("host-list") + "/data";
    // Entries are trimmed and b.example gets the default port 211. ComputerName holds the whole
    // normalized list, and ServerPort holds the first entry's port, 7211.
    const host::HostPaths p = prepare(withServer(dir, "a.example:7211; b.example"));
    const kt::IniFile ini = kt::IniFile::FromFile(p.clientIni);
    EXPECT_EQ(ini.ReadString("Server Information", "ComputerName", ""), "a.example:7211;b.example:211");
    EXPECT_EQ(ini.ReadInteger("Server Information", "ServerPort", 0), 7211);
    // The client-side reader parses ComputerName back into the same two host and port pairs.
    EXPECT_EQ(kt::THelmswayIniC().ServerList(),
              (std::vector<kt::ServerEntry>{{"a.example", 7211}, {"b.example", 211}}));
}

// Surrounding blanks are trimmed and a missing port becomes 211. The test rejects an empty value,
// a missing host, an empty port, ports 0 and 65536, non-digits, a blank inside the host and a ";"
// list.
TEST(HostServerOption, ParsesHostAndPort) {
    EXPECT_EQ(host::ParseServer("10.1.2.3"), (std::pair<std::string, int>{"10.1.2.3", 211}));
    EXPECT_EQ(host::ParseServer(" srv.example:2100 "), (std::pair<std::string, int>{"srv.example", 2100}));
    for (const char* bad : {"", ":211", "srv:", "srv:0", "srv:65536", "srv:12a", "a b:1", "x;y"})
        EXPECT_THROW(host::ParseServer(bad), std::invalid_argument) << bad;
}

// Section and key names match without regard to case, and the key is written back as
// "ComputerName" with comments kept. A missing key is added at the end of its section, before the
// blank line. A missing section is appended at the end of the text.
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

// The web report sites of table CMSMA: one program for each address on this machine, none for
// another machine's; each answers until it is stopped.
TEST_F(HostTest, WebReportSitesOfTheDatabaseRunWhileTheHostRuns) {
    // The seeded CMSMA rows give 8081 before 8080, and the reader is expected to keep that order.
    const host::HostPaths p = prepare();
    EXPECT_EQ(host::ReadWebSiteAddresses(p.database),
              (std::vector<std::string>{"http://127.0.0.1:8081", "http://127.0.0.1:8080"}));

    // Listening on port 0 lets the system pick an unused port. Closing it leaves that port free
    // for the site started below.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const std::string free = "http://127.0.0.1:" + std::to_string(probe.serverPort());
    probe.close();
    auto scripts = kt::mantle::ReadScripts(kttest::DataDir() + "/demo");
    // An extra script after the demo scripts points SDTest60 at the free local port and DEMO03 at
    // a remote host.
    scripts.push_back({"99_sites.sql", "UPDATE CMSMA SET MA002 = '" + free + "' WHERE DBNAME = 'SDTest60';"
                                       "UPDATE CMSMA SET MA002 = 'http://erp-web.example:8080' WHERE DBNAME = 'DEMO03';"});
    const std::string db = kttest::MakeTempDir("host-sites") + "/demo.db";
    kt::mantle::BuildDatabase(db, scripts);
    std::ostringstream log;
    host::WebSites sites;
    // Start returns how many sites it launched. Only the local address counts, and the remote one
    // is reported in the log.
    ASSERT_EQ(sites.Start(outDir() + "/ktreportweb", db, log), 1) << log.str();
    EXPECT_EQ(sites.Addresses(), (std::vector<std::string>{free}));
    EXPECT_NE(log.str().find("web report site http://erp-web.example:8080 is not on this machine"), std::string::npos)
        << log.str();
    // A 404 shows the site's server answers for an unknown report. After Stop the probe gets
    // status 0, meaning no answer.
    const std::string page = free + "/Server/ReportView.aspx?UserID=796&MainTable=WCLR31NONE";
    EXPECT_EQ(kt::ProbeAddress(page).status, 404) << "it answers: no such report";
    sites.Stop();
    EXPECT_EQ(kt::ProbeAddress(page).status, 0) << "stopped";
}
