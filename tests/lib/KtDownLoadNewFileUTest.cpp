// The file updater: file information, the upgrader's switch, the download library's entry points,
// network paths, failures with and without a person, and real updates from a loopback HTTP
// server through the real download library.
#include "lib/KtDownLoadNewFileU.h"

#include "TestNet.h"
#include "TestSupport.h"
#include "lib/ErrorReport.h"
#include "lib/LibStrs.h"
#include "platform/DialogService.h"
#include "platform/Registry.h"
#include "platform/SysUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Today's alert log of the updater, named from its log name, "D" and the current time.
std::string UpdaterLog() {
    return kt::ExecutableDir() + "/Log/" + kt::AlertLogFileName(kt::kUpdaterLogName, "D", kt::Now());
}

// Lines of the updater's alert log that end in `text`.
int AlertLines(const std::string& text) {
    // The log grows over the day and across tests, so callers compare counts before and after a
    // call.
    std::stringstream ss(kttest::ReadFile(UpdaterLog()));
    int n = 0;
    for (std::string l; std::getline(ss, l);) {
        // Drops a CR left by CRLF line ends so the suffix check still matches.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        // The length check keeps both compare offsets in range; the match must sit right after a
        // "] " closing the line's prefix.
        if (l.size() >= text.size() + 2 && l.compare(l.size() - text.size(), text.size(), text) == 0 &&
            l.compare(l.size() - text.size() - 2, 2, "] ") == 0)
            ++n;
    }
    return n;
}

// Answers from a queue, then Abort: a failing update can never loop here.
class ScriptedDialogs : public kt::DialogService {
public:
    // Records every request, then returns the next queued answer, or mrAbort once the queue is
    // empty.
    int ShowMessage(const kt::DialogRequest& r) override {
        requests.push_back(r);
        if (answers.empty()) return kt::mrAbort;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<int> answers;
    std::vector<kt::DialogRequest> requests;
};

// The alert line written when the upgrader's registry key is absent.
const char* kNoKeyLine = "Read Upgrader Registry Error: No UPGRADER_REGISTRY_PATH";

class Updater : public ::testing::Test {
protected:
    void SetUp() override {
        root = kttest::MakeTempDir("ktupd");
        tmp = root + "/tmp";
        lib = root + "/lib";
        fs::create_directories(tmp);
        fs::create_directories(lib);
        if (const char* t = std::getenv("TMPDIR")) oldTmp = t;
        // Temporary archives land in the test's own tmp folder, where the tests look for them; the
        // old value is restored in TearDown.
        setenv("TMPDIR", tmp.c_str(), 1);
        // Cleared so a library path set by an earlier test does not carry over.
        unsetenv("KT_DOWNLOAD_LIBRARY");
        kt::SetDialogService(&dialogs);
        // Each test starts with the updater switched on unless it calls Switch itself.
        Switch("1");
    }
    void TearDown() override {
        kt::SetDialogService(&kttest::Dialogs());
        unsetenv("KT_DOWNLOAD_LIBRARY");
        if (oldTmp)
            setenv("TMPDIR", oldTmp->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // The upgrader's key with GoAhead = `value`; nullopt: no key at all.
    void Switch(const std::optional<std::string>& value) {
        // An unrelated key is always written, so the file is never empty even without the
        // upgrader's key.
        std::string reg = "[HKEY_LOCAL_MACHINE\\Software\\Other]\nX=1\n";
        if (value) reg += "[HKEY_LOCAL_MACHINE\\Software\\TARN\\Kelbrindol]\nGoAhead=" + *value + "\n";
        kttest::WriteFile(root + "/registry.ini", reg);
        setenv("KT_REGISTRY_FILE", (root + "/registry.ini").c_str(), 1);
        // The registry is reloaded so the rewritten file takes effect at once.
        kt::registry::Reload();
    }
    // An installed module, last changed `age` seconds before `stamp`.
    std::string Module(const std::string& content, time_t stamp, time_t age) {
        // The module is always at lib/Wtst01S.so, the name the served archives are requested
        // under.
        const std::string path = lib + "/Wtst01S.so";
        kttest::WriteFile(path, content);
        // Back-dates the file so it is older than a master stamp of `stamp`.
        kttest::SetFileTime(path, stamp - age);
        return path;
    }
    static std::string Zip(const std::vector<kttest::ZipEntry>& entries, const std::string& scratch) {
        // The archive goes to a scratch file first; its bytes are then served over HTTP.
        kttest::WriteZip(scratch, entries);
        return kttest::ReadFile(scratch);
    }
    static std::string StampText(time_t t) {
        struct tm tm {};
        localtime_r(&t, &tm);
        char buf[32];
        // Fourteen digits of local time, the same format as the Modify stamps the updater
        // compares.
        std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
        return buf;
    }

    std::string root, tmp, lib;
    std::optional<std::string> oldTmp;
    ScriptedDialogs dialogs;
};

// ---- pieces -------------------------------------------------------------------------------------

TEST(FileInfo, TagsFirstThenAssignments) {
    struct Case {
        const char* text;
        const char* modify;
        const char* path;
        const char* dir;
    } cases[] = {
        {"<File><Name>X.so</Name><Modify>20240102030405</Modify><Size>9</Size><Path>/srv/lib/X.so</Path></"
         "File>",
         "20240102030405", "/srv/lib/X.so", "/srv/lib/"},
        {"Name = 'X.dll', Modify = '2024-01-02 03:04:05', Path = 'D:\\Srv\\Lib\\X.dll'",
         "2024-01-02 03:04:05", "D:\\Srv\\Lib\\X.dll", "D:\\Srv\\Lib\\"},
        {"<Modify>20240102030405</Modify> Modify = '1999' Path = 'http://h/m/X.so'", "20240102030405",
         "http://h/m/X.so", "http://h/m/"},
        {"<Path>/m/a&amp;b/X.so</Path>", "", "/m/a&b/X.so", "/m/a&b/"},
        {"Path = 'X.so'", "", "X.so", ""},
        {"", "", "", ""},
    };
    // Tags win over assignments: the third case takes the tag's Modify, not '1999'. The directory
    // keeps its trailing separator, XML entities are decoded, and a bare name has no directory.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const kt::TFileInfo info = kt::ParseFileInfo(c.text);
        EXPECT_EQ(info.modify, c.modify);
        EXPECT_EQ(info.path, c.path);
        EXPECT_EQ(info.directory, c.dir);
    }
}

TEST(UpdaterPaths, ArchivesAndNetworkPaths) {
    // The folder is trimmed and given a separator when it lacks one; the module's file name is
    // lower-cased and ".zip" is appended.
    EXPECT_EQ(kt::SourceArchive("D:\\Srv\\Lib\\", "/opt/m/Wclr31S.so"), "D:\\Srv\\Lib\\wclr31s.so.zip");
    EXPECT_EQ(kt::SourceArchive("/srv/Master  ", "/opt/m/Wclr31S.so"), "/srv/Master/wclr31s.so.zip");
    EXPECT_EQ(kt::SourceArchive("  http://h:81/Lib/", "C:\\m\\WCLR31S.SO"), "http://h:81/Lib/wclr31s.so.zip");
    // The target keeps the module name's case and sits in the temporary folder.
    EXPECT_EQ(kt::TargetArchive("/opt/m/Wclr31S.so"), kt::GetLongTempDir() + "/Wclr31S.so.zip");
    // A leading double separator of either kind counts, and so does a doubled backslash inside a
    // drive path.
    for (const char* p : {"\\\\srv\\share\\X.so", "//srv/share/X.so", "C:\\a\\\\b\\X.so"})
        EXPECT_TRUE(kt::IsNetworkPath(p)) << p;
    for (const char* p : {"/opt/m/X.so", "/opt//m/X.so", "C:\\m\\X.so", ""})
        EXPECT_FALSE(kt::IsNetworkPath(p)) << p;
}

// ---- the switch ---------------------------------------------------------------------------------

TEST_F(Updater, SwitchOffMeansNothingToDoAndNothingLoaded) {
    // A library that does not exist: any use of it would fail the update.
    setenv("KT_DOWNLOAD_LIBRARY", (root + "/none.so").c_str(), 1);
    // A day-old module against a 2099 master stamp: an update would be due if the switch were on.
    const std::string local = Module("old", time(nullptr), 86400);
    struct Case {
        std::optional<std::string> goAhead;
        int noKeyLines;
    } cases[] = {{std::nullopt, 1}, {"0", 0}, {"yes", 0}, {"", 0}, {"11", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.goAhead.value_or("(no key)"));
        Switch(c.goAhead);
        const int before = AlertLines(kNoKeyLine);
        std::string message = "untouched";
        // A disabled updater reports success and leaves the message untouched.
        EXPECT_TRUE(kt::UpdateFile("20990101000000", "/srv/m/", local, false, message));
        EXPECT_EQ(message, "untouched");
        EXPECT_EQ(AlertLines(kNoKeyLine) - before, c.noKeyLines);
        EXPECT_FALSE(kt::IsUpdaterEnabled());
    }
    // Surrounding spaces are trimmed, so " 1 " switches it on.
    Switch(" 1 ");
    EXPECT_TRUE(kt::IsUpdaterEnabled());
}

TEST_F(Updater, MissingLibraryOrEntryPointFails) {
    const std::string local = Module("old", time(nullptr), 86400);
    setenv("KT_DOWNLOAD_LIBRARY", (root + "/none.so").c_str(), 1);
    std::string message;
    const int before = AlertLines("function KtDownLoad.CompareFileToDown not found!");
    // The nonexistent library makes the first entry point unresolvable, and that name becomes the
    // message.
    EXPECT_FALSE(kt::UpdateFile("20990101000000", "/srv/m/", local, true, message));
    EXPECT_EQ(message, "function KtDownLoad.CompareFileToDown not found!");
    EXPECT_EQ(AlertLines(message) - before, 1);

    // A test library exporting only the comparison, so the download entry point is the one
    // missing.
    setenv("KT_DOWNLOAD_LIBRARY", (kttest::OutDir() + "/testdl_compareonly.so").c_str(), 1);
    EXPECT_FALSE(kt::UpdateFile("20990101000000", "/srv/m/", local, false, message));
    EXPECT_EQ(message,
              "DownLoad new file[" + local + "] failed. function KtDownLoad.KtDownLoadFile not found!");
    // The message holds this test's own temporary path, so exactly one log line matches it.
    EXPECT_EQ(AlertLines(message), 1);
    // Missing entry points never ask a person, even with the flag set in the first call.
    EXPECT_TRUE(dialogs.requests.empty());
}

// ---- refusals and failures ----------------------------------------------------------------------

TEST_F(Updater, NetworkPathIsRefusedWhenAnUpdateIsDue) {
    for (const std::string local : {"\\\\srv\\share\\Wtst01S.so", "//srv/share/Wtst01S.so"}) {
        SCOPED_TRACE(local);
        std::string message;
        EXPECT_FALSE(kt::UpdateFile("20990101000000", "/srv/m/", local, true, message));
        EXPECT_EQ(message, "Net File can't update![" + local + "]");
        // At least one, since the same message may already have been logged by an earlier test
        // that day.
        EXPECT_GE(AlertLines(message), 1);
        // Without a master stamp the comparison asks for nothing, and the path is never judged.
        message = "untouched";
        EXPECT_TRUE(kt::UpdateFile("", "/srv/m/", local, true, message));
        EXPECT_EQ(message, "untouched");
    }
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(Updater, FailedDownloadWithoutAPersonFailsAtOnce) {
    kttest::HttpServer server;
    // The stamp is rounded down to an even second and set as the module's time, an hour after its
    // last change.
    const time_t stamp = time(nullptr) / 2 * 2;
    const std::string local = Module("old", stamp, 3600);
    std::string message;
    // Trailing spaces in the URL folder must be trimmed; the server does not serve that path, so
    // it answers 404.
    EXPECT_FALSE(kt::UpdateFile(StampText(stamp), server.Url("/lib  "), local, false, message));
    const std::string head = "DownLoad new file[" + local + "] failed. ";
    ASSERT_EQ(message.rfind(head, 0), 0u) << message;
    EXPECT_NE(message.find("404", head.size()), std::string::npos) << message;
    // A single request: without a person there is no retry.
    EXPECT_EQ(server.Requests("/lib/wtst01s.so.zip"), 1) << "the trimmed folder and the lower-case name";
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_EQ(AlertLines(message), 1);
    // A failed download leaves the installed module as it was.
    EXPECT_EQ(kttest::ReadFile(local), "old");
}

TEST_F(Updater, RetryRepeatsTheStepAndAbortEndsIt) {
    kttest::HttpServer server;
    const time_t stamp = time(nullptr) / 2 * 2;
    const std::string local = Module("old", stamp, 3600);
    server.Reply("/m/wtst01s.so.zip", 503, "busy");
    // One Retry, after which the empty queue answers Abort.
    dialogs.answers = {kt::mrRetry}; // then Abort
    std::string message;
    EXPECT_FALSE(kt::UpdateFile(StampText(stamp), server.Url("/m/"), local, true, message));
    // Two downloads: the first try plus the one retry.
    EXPECT_EQ(server.Requests("/m/wtst01s.so.zip"), 2);
    ASSERT_EQ(dialogs.requests.size(), 2u);
    for (const kt::DialogRequest& r : dialogs.requests) {
        EXPECT_EQ(r.type, kt::DialogType::Error);
        EXPECT_EQ(r.buttons, unsigned(kt::mbAbort | kt::mbRetry));
        // Each dialog shows the same failure text that ends up in the message.
        EXPECT_EQ(r.text, message);
    }
    EXPECT_EQ(message.rfind("DownLoad new file[" + local + "] failed. ", 0), 0u) << message;

    // A retry that succeeds goes on to unpack.
    kttest::HttpServer second;
    // Replies to one path are queued in order: first 503, then the archive.
    second.Reply("/m/wtst01s.so.zip", 503, "busy");
    second.Reply("/m/wtst01s.so.zip", 200, Zip({{"Wtst01S.so", "new", stamp, 0100755}}, root + "/a.zip"));
    dialogs.requests.clear();
    dialogs.answers = {kt::mrRetry};
    // One retry reaches the 200 reply, and the archive is unpacked over the module.
    EXPECT_TRUE(kt::UpdateFile(StampText(stamp), second.Url("/m/"), local, true, message)) << message;
    EXPECT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(kttest::ReadFile(local), "new");
}

TEST_F(Updater, UnsafeArchiveIsRefusedAndTheModuleKept) {
    kttest::HttpServer server;
    const time_t stamp = time(nullptr) / 2 * 2;
    const std::string local = Module("old", stamp, 3600);
    // The second entry's name climbs out of the target folder.
    server.Reply("/m/wtst01s.so.zip", 200,
                 Zip({{"Wtst01S.so", "new", stamp, 0100755}, {"../escaped.txt", "x", stamp, 0100644}},
                     root + "/u.zip"));
    std::string message;
    // The URL has no trailing slash; one is added before the archive name.
    EXPECT_FALSE(kt::UpdateFile(StampText(stamp), server.Url("/m"), local, false, message));
    EXPECT_EQ(message.rfind("Unzip new file[" + local + "] failed. ", 0), 0u) << message;
    // The error names the offending entry, and nothing is unpacked, not even the valid module.
    EXPECT_NE(message.find("../escaped.txt"), std::string::npos) << message;
    EXPECT_EQ(kttest::ReadFile(local), "old");
    EXPECT_FALSE(fs::exists(root + "/escaped.txt"));
    EXPECT_TRUE(dialogs.requests.empty());
}

// ---- a real update ------------------------------------------------------------------------------

TEST_F(Updater, ServedArchiveReplacesAnOlderModuleOnce) {
    kttest::HttpServer server;
    // Ten minutes in the past, on an even second; the module is a day older still.
    const time_t stamp = (time(nullptr) - 600) / 2 * 2;
    const std::string local = Module("old module", stamp, 86400);
    server.Reply("/master/wtst01s.so.zip", 200,
                 Zip({{"Wtst01S.so", "new module", stamp, 0100755}}, root + "/served.zip"));
    // The file information gives the master stamp and a Path whose folder is where the archive is
    // fetched from.
    const std::string info = "<File><Name>Wtst01S.so</Name><Modify>" + StampText(stamp) + "</Modify><Path>" +
                             server.Url("/master/Wtst01S.so") + "</Path></File>";
    std::string message;
    ASSERT_TRUE(kt::UpdateFromFileInfo(info, local, message, true)) << message;
    EXPECT_EQ(kttest::ReadFile(local), "new module");
    // The unpacked module takes the master's stamp, which is what makes the second call a no-op.
    EXPECT_EQ(kttest::FileTime(local), stamp);
    EXPECT_TRUE(fs::is_regular_file(tmp + "/Wtst01S.so.zip")) << "the downloaded archive stays";
    const auto heads = server.Heads();
    ASSERT_EQ(heads.size(), 1u);
    // The request uses the lower-cased archive name under the Path's folder.
    EXPECT_EQ(heads[0].rfind("GET /master/wtst01s.so.zip HTTP/1.1\r\n", 0), 0u) << heads[0];
    EXPECT_NE(heads[0].find("\r\nUser-Agent: TARN"), std::string::npos) << heads[0];

    // The module now carries the master's stamp: nothing more to fetch.
    ASSERT_TRUE(kt::UpdateFromFileInfo(info, local, message, true)) << message;
    // Still one request: an equal stamp needs no download.
    EXPECT_EQ(server.Heads().size(), 1u);
    // Only the installed module's folder was written to.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(lib))
        names.push_back(e.path().filename().string());
    // No archive, scratch or backup file was left beside the module.
    EXPECT_EQ(names, std::vector<std::string>{"Wtst01S.so"});
    EXPECT_TRUE(dialogs.requests.empty());
}

} // namespace
