// The download library: comparing a module with its master stamp, fetching archives over HTTP
// (a loopback server) or from a local path, and unpacking them safely.
#include "KtDownLoad.h"

#include "TestNet.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Formats t as local time in the given strftime pattern. The default gives 14 digits, year to
// second, which is the stamp form the comparison functions read.
std::string StampText(time_t t, const char* format = "%Y%m%d%H%M%S") {
    struct tm tm {};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

// Checks UTF-8 structure only. The lead byte fixes the length: below 0x80 gives 1; top bits 110
// give 2; 1110 give 3; 11110 give 4. For example, 0xE5 >> 4 is 14, so 3 bytes. Any other lead
// byte, including a stray continuation byte, fails. Each following byte must match 10xxxxxx, and a
// sequence cut off by the end of the string fails.
bool ValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// Returns paths relative to dir, folders and files alike, sorted so they compare with a fixed
// list. A missing folder gives an empty list.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        out.push_back(fs::relative(e.path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

// Every test works in its own temporary root, so Names(root) sees only what the test and the
// library created.
class DownLoad : public ::testing::Test {
protected:
    void SetUp() override { root = kttest::MakeTempDir("ktdl"); }
    std::string root;
};

// ---- comparison -------------------------------------------------------------------------------

TEST_F(DownLoad, CompareAsksForTheMasterCopyWhenTheLocalOneIsOlderOrMissing) {
    // The stamp is rounded down to an even second, for example 1000001 becomes 1000000. Zip times
    // step by two seconds, so the one-second-older case must stay inside one step.
    const time_t stamp = (time(nullptr) - 3600) / 2 * 2;
    const std::string local = root + "/Wtst01S.so";
    kttest::WriteFile(local, "module");
    // replace is the expected result: 1 when the master copy must be fetched, 0 otherwise. An
    // empty, impossible or badly separated stamp never asks for a download, even when the file is
    // missing.
    struct Case {
        const char* what;
        time_t localTime; // 0: no local file
        std::string stamp;
        int replace;
    } cases[] = {
        {"missing local file", 0, StampText(stamp), 1},
        {"a day older", stamp - 86400, StampText(stamp), 1},
        {"two seconds older", stamp - 2, StampText(stamp), 1},
        {"one second older (zip time steps)", stamp - 1, StampText(stamp), 0},
        {"same time", stamp, StampText(stamp), 0},
        {"newer", stamp + 60, StampText(stamp), 0},
        {"dashed stamp", stamp - 86400, StampText(stamp, "%Y-%m-%d %H:%M:%S"), 1},
        {"slashed stamp, same time", stamp, StampText(stamp, "%Y/%m/%d %H:%M:%S"), 0},
        {"ISO stamp", stamp - 86400, StampText(stamp, "%Y-%m-%dT%H:%M:%S"), 1},
        {"empty stamp", stamp - 86400, "", 0},
        {"empty stamp, missing file", 0, "", 0},
        {"31 April", stamp - 86400, "20240431120000", 0},
        {"garbage", stamp - 86400, "yesterday", 0},
        {"mixed separators", stamp - 86400, "2024-01/02 03:04:05", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is rewritten before each case because an earlier case may have removed it.
        if (c.localTime) {
            kttest::WriteFile(local, "module");
            kttest::SetFileTime(local, c.localTime);
        } else {
            fs::remove(local);
        }
        EXPECT_EQ(CompareFileToDown(c.stamp.c_str(), local.c_str()), c.replace);
    }
    kttest::WriteFile(local, "module");
    kttest::SetFileTime(local, stamp);
    // The same path with backslashes must name the same file. A master stamp an hour newer asks
    // for replacement; an equal one does not.
    std::string backslashed = local;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    EXPECT_EQ(CompareFileToDown(StampText(stamp + 3600).c_str(), backslashed.c_str()), 1)
        << "\\ as separator";
    EXPECT_EQ(CompareFileToDown(StampText(stamp).c_str(), backslashed.c_str()), 0);
    // The file holds "module", which is 6 bytes. A size of 6 matches, 7 forces replacement on size
    // alone, and -1 leaves the size out of the comparison.
    EXPECT_EQ(CompareFileToDownEx(StampText(stamp).c_str(), local.c_str(), 6), 0);
    EXPECT_EQ(CompareFileToDownEx(StampText(stamp).c_str(), local.c_str(), 7), 1) << "size differs";
    EXPECT_EQ(CompareFileToDownEx(StampText(stamp).c_str(), local.c_str(), -1), 0);
    // NeedDownLoad finds the stamp inside a Modify element or inside a Modify = '...' text, then
    // compares as above.
    EXPECT_EQ(NeedDownLoad(("<Modify>" + StampText(stamp + 3600) + "</Modify>").c_str(), local.c_str()), 1);
    EXPECT_EQ(NeedDownLoad(("Modify = '" + StampText(stamp) + "'").c_str(), local.c_str()), 0);
    // A null stamp gives 0, the same as an empty one.
    EXPECT_EQ(CompareFileToDown(nullptr, local.c_str()), 0);
}

// ---- fetching -----------------------------------------------------------------------------------

TEST_F(DownLoad, FetchesOverHttpWithTheAgentAndFromLocalPaths) {
    kttest::HttpServer server;
    // The body is built with an explicit length of 30 so the embedded zero byte is kept: 4 + 14 +
    // 1 + 11 = 30. It shows that the download copies bytes, not a C string.
    server.Reply("/m/wtst01s.so.zip", 200, std::string("PK\x03\x04 archive bytes\0with a zero", 30));
    const std::string target = root + "/got.zip";
    char message[256];
    int status = -1, size = -1;
    ASSERT_EQ(KtDownLoadFileEx(0, "", "TARN", "60", server.Url("/m/wtst01s.so.zip").c_str(), target.c_str(),
                               &status, message, &size, 0),
              1)
        << message;
    EXPECT_STREQ(message, "");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(size, 30);
    EXPECT_EQ(kttest::ReadFile(target), std::string("PK\x03\x04 archive bytes\0with a zero", 30));
    // Exactly one request must reach the server, and the agent argument must be sent as its
    // User-Agent header.
    const auto heads = server.Heads();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_NE(heads[0].find("\r\nUser-Agent: TARN"), std::string::npos) << heads[0];

    // A local source, written with either separator.
    kttest::WriteFile(root + "/master/a.zip", "local archive");
    std::string source = root + "/master/a.zip";
    std::replace(source.begin(), source.end(), '/', '\\');
    // Source and target both use backslashes, and the library maps them to folder separators. The
    // copy is therefore read back through a slash path.
    std::string backTarget = root + "\\copy.zip";
    ASSERT_EQ(
        KtDownLoadFileEx(0, "", "TARN", "60", source.c_str(), backTarget.c_str(), &status, message, &size, 0),
        1)
        << message;
    // A local copy has no HTTP status, so status is 0, and size is the length of "local archive",
    // which is 13.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(size, 13);
    EXPECT_EQ(kttest::ReadFile(root + "/copy.zip"), "local archive");
    // Only the two targets and the source remain, so the library removed any intermediate file it
    // used.
    EXPECT_EQ(Names(root), (std::vector<std::string>{"copy.zip", "got.zip", "master", "master/a.zip"}))
        << "no temporary file is left";
}

TEST_F(DownLoad, FailedFetchKeepsTheTargetAndSaysWhy) {
    kttest::HttpServer server;
    server.Reply("/gone.zip", 404, "no such file");
    server.Stall("/slow.zip");
    const std::string target = root + "/keep.zip";
    kttest::WriteFile(target, "previous");
    // Each failure must return 0, set size to 0, leave the earlier target bytes untouched and name
    // its cause in the message.
    struct Case {
        std::string source;
        const char* timeout;
        const char* reasonPart;
    } cases[] = {
        {server.Url("/gone.zip"), "60", "HTTP status 404"},
        {server.Url("/slow.zip"), "1", "slow"}, // no data for a second: the time-out argument holds
        {root + "/no/such.zip", "60", "No such file or directory"},
        {"", "60", "no source"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        char message[256];
        int status = -1, size = -1;
        EXPECT_EQ(KtDownLoadFileEx(0, "", "TARN", c.timeout, c.source.c_str(), target.c_str(), &status,
                                   message, &size, 0),
                  0);
        EXPECT_NE(std::string(message).find(c.reasonPart), std::string::npos) << message;
        EXPECT_EQ(size, 0);
        EXPECT_EQ(kttest::ReadFile(target), "previous");
    }
    EXPECT_EQ(Names(root), std::vector<std::string>{"keep.zip"}) << "no temporary file is left";
}

// The path is far longer than 256 bytes because each of the 240 characters takes several bytes in
// UTF-8. The failure message that quotes it must therefore be cut.
TEST_F(DownLoad, MessageBufferIsNeverOverrunAndKeepsWholeCharacters) {
    std::string source = root + "/";
    for (int i = 0; i < 60; ++i)
        source += "工作中心";
    source += ".zip";
    char area[300];
    // The area is 300 bytes filled with a marker byte, but the library may use only the first 256.
    // Bytes 256 to 299 must still hold the marker afterwards.
    std::memset(area, 0x7f, sizeof area);
    int status = 0, size = 0;
    EXPECT_EQ(KtDownLoadFileEx(0, "", "TARN", "60", source.c_str(), (root + "/t.zip").c_str(), &status, area,
                               &size, 0),
              0);
    const size_t len = strnlen(area, 256);
    ASSERT_LT(len, 256u) << "zero-terminated within its 256 bytes";
    // More than 200 bytes must be kept, and the cut must fall between characters so the text stays
    // valid UTF-8.
    EXPECT_GT(len, 200u);
    EXPECT_TRUE(ValidUtf8(std::string(area, len)));
    for (size_t i = 256; i < sizeof area; ++i)
        ASSERT_EQ(area[i], 0x7f) << "byte " << i << " written";
}

// ---- unpacking ----------------------------------------------------------------------------------

TEST_F(DownLoad, UnpacksFoldersTimesAndPermissions) {
    const time_t stamp = (time(nullptr) - 7200) / 2 * 2;
    const std::string zip = root + "/m.zip";
    // The modes use the standard st_mode type bits: 0100000 marks a regular file and 040000 a
    // folder. A mode of 0 means no unix attributes at all.
    kttest::WriteZip(zip, {{"Wtst01S.so", "module", stamp, 0100755},
                           {"docs/", "", stamp, 040755},
                           {"docs\\notes.txt", "notes", stamp - 100, 0100644},
                           {"plain.txt", "no unix attributes", stamp, 0}});
    std::string target = root + "/out/lib";
    std::replace(target.begin(), target.end(), '/', '\\');
    char message[256];
    int count = -1;
    ASSERT_EQ(UnZipFilesOrDir(zip.c_str(), target.c_str(), message, &count), 1) << message;
    // The folder entry is not counted, so three files give a count of 3. The backslash in
    // docs\notes.txt still creates docs/notes.txt.
    EXPECT_EQ(count, 3);
    const std::string out = root + "/out/lib";
    EXPECT_EQ(Names(out), (std::vector<std::string>{"Wtst01S.so", "docs", "docs/notes.txt", "plain.txt"}));
    EXPECT_EQ(kttest::ReadFile(out + "/Wtst01S.so"), "module");
    EXPECT_EQ(kttest::FileTime(out + "/Wtst01S.so"), stamp);
    EXPECT_EQ(kttest::FileTime(out + "/docs/notes.txt"), stamp - 100);
    struct stat st {};
    ASSERT_EQ(::stat((out + "/Wtst01S.so").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ASSERT_EQ(::stat((out + "/plain.txt").c_str(), &st), 0);
    // An entry without unix attributes is written with mode 0644.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// The descriptor opened before unpacking still reads the old 10 bytes afterwards. The library
// therefore puts a new file in place of the old one rather than truncating and rewriting it.
TEST_F(DownLoad, ReplacedFileIsANewFileNotAnOverwrite) {
    const std::string dir = root + "/lib";
    kttest::WriteFile(dir + "/Wtst01S.so", "old module");
    // A process that has the module loaded keeps reading the old file.
    const int held = ::open((dir + "/Wtst01S.so").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    kttest::WriteZip(root + "/m.zip", {{"Wtst01S.so", "new module!", 0, 0100755}});
    char message[256];
    int count = 0;
    ASSERT_EQ(UnZipFilesOrDir((root + "/m.zip").c_str(), dir.c_str(), message, &count), 1) << message;
    // buf is zeroed and larger than the 10 bytes read, so the comparison as a C string is well
    // defined.
    char buf[32] = {};
    EXPECT_EQ(::pread(held, buf, sizeof buf, 0), 10);
    EXPECT_STREQ(buf, "old module");
    ::close(held);
    EXPECT_EQ(kttest::ReadFile(dir + "/Wtst01S.so"), "new module!");
    // Only the module remains in the folder, so no temporary file is left behind.
    EXPECT_EQ(Names(dir), std::vector<std::string>{"Wtst01S.so"});
}

TEST_F(DownLoad, UnsafeArchivesAreRefusedWithNothingWritten) {
    const std::string outside = root + "/outside";
    fs::create_directories(outside);
    // Each archive pairs a valid module with one bad entry. The whole archive must be refused:
    // count 0, no target folder created and nothing written outside.
    struct Case {
        const char* what;
        kttest::ZipEntry bad;
        const char* reasonPart;
    } cases[] = {
        {"absolute path", {"/tmp/ktdl-escape.txt", "x", 0, 0100644}, "absolute"},
        {"parent folder", {"../escape.txt", "x", 0, 0100644}, ".."},
        {"parent folder deeper", {"a/../../escape.txt", "x", 0, 0100644}, ".."},
        {"parent folder with backslashes", {"..\\escape.txt", "x", 0, 0100644}, ".."},
        {"drive", {"C:/escape.txt", "x", 0, 0100644}, "drive"},
        {"symbolic link", {"link", outside, 0, 0120777}, "symbolic link"},
        {"a device", {"dev", "", 0, 0020644}, "not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string zip = root + "/bad.zip";
        kttest::WriteZip(zip, {{"Wtst01S.so", "module", 0, 0100755}, c.bad});
        const std::string target = root + "/target";
        fs::remove_all(target);
        char message[256];
        int count = -1;
        EXPECT_EQ(UnZipFilesOrDir(zip.c_str(), target.c_str(), message, &count), 0);
        EXPECT_EQ(count, 0);
        EXPECT_NE(std::string(message).find(c.reasonPart), std::string::npos) << message;
        EXPECT_FALSE(fs::exists(target)) << "nothing written for that archive";
        EXPECT_TRUE(Names(outside).empty());
        EXPECT_FALSE(fs::exists(root + "/escape.txt"));
        EXPECT_FALSE(fs::exists("/tmp/ktdl-escape.txt"));
    }
}

TEST_F(DownLoad, NoWritingThroughALinkInTheTargetFolder) {
    const std::string outside = root + "/outside";
    const std::string target = root + "/target";
    fs::create_directories(outside);
    fs::create_directories(target);
    // The target already holds sub as a link to a folder outside it. Unpacking sub/evil.txt must
    // be refused, and the valid module in the same archive must not be written either.
    fs::create_directory_symlink(outside, target + "/sub");
    kttest::WriteZip(root + "/m.zip",
                     {{"Wtst01S.so", "module", 0, 0100755}, {"sub/evil.txt", "x", 0, 0100644}});
    char message[256];
    int count = -1;
    EXPECT_EQ(UnZipFilesOrDir((root + "/m.zip").c_str(), target.c_str(), message, &count), 0);
    EXPECT_NE(std::string(message).find("symbolic link"), std::string::npos) << message;
    EXPECT_TRUE(Names(outside).empty());
    EXPECT_FALSE(fs::exists(target + "/Wtst01S.so"));

    kttest::WriteFile(root + "/notzip.zip", "this is no archive");
    // A file that is not an archive fails, and the message names that file.
    EXPECT_EQ(UnZipFilesOrDir((root + "/notzip.zip").c_str(), target.c_str(), message, &count), 0);
    EXPECT_NE(std::string(message).find("notzip.zip"), std::string::npos) << message;
}

// ---- the entry points the updater does not call ---------------------------------------------------

TEST_F(DownLoad, ListsAndPartialUnpacking) {
    const time_t stamp = (time(nullptr) - 7200) / 2 * 2;
    const std::string zip = root + "/m.zip";
    kttest::WriteZip(zip, {{"A.so", "aaa", stamp, 0100755}, {"B.so", "b", stamp, 0100755}});
    char message[256];
    int count = 0;
    // The list separates names with ';'. Only B.so is unpacked, so count is 1.
    ASSERT_EQ(UnZipFilesList(zip.c_str(), (root + "/part").c_str(), "B.so", message, &count), 1) << message;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Names(root + "/part"), std::vector<std::string>{"B.so"});
    // A listed name missing from the archive fails the whole call, and part2 is never created.
    EXPECT_EQ(UnZipFilesList(zip.c_str(), (root + "/part2").c_str(), "B.so;C.so", message, &count), 0);
    EXPECT_NE(std::string(message).find("C.so"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(root + "/part2"));

    char xml[512];
    ASSERT_EQ(UnZipFilesXML(zip.c_str(), xml, sizeof xml, message), 1) << message;
    // The XML lists each entry with its stamp text and byte size: "aaa" gives 3 and "b" gives 1. A
    // 16-byte buffer cannot hold this, so the call returns 0.
    EXPECT_EQ(std::string(xml), "<Files><File><Name>A.so</Name><Modify>" + StampText(stamp) +
                                    "</Modify><Size>3</Size></File><File><Name>B.so</Name><Modify>" +
                                    StampText(stamp) + "</Modify><Size>1</Size></File></Files>");
    char tiny[16];
    EXPECT_EQ(UnZipFilesXML(zip.c_str(), tiny, sizeof tiny, message), 0);

    kttest::SetFileTime(root + "/part/B.so", stamp);
    char list[512];
    // The folder listing adds each file's full path. A missing folder or a buffer too small for
    // the result both return -1.
    ASSERT_EQ(GetFileList((root + "/part").c_str(), list, sizeof list), 1);
    EXPECT_EQ(std::string(list), "<File><Name>B.so</Name><Modify>" + StampText(stamp) +
                                     "</Modify><Size>1</Size><Path>" + root + "/part/B.so</Path></File>");
    EXPECT_EQ(GetFileList((root + "/none").c_str(), list, sizeof list), -1);
    EXPECT_EQ(GetFileList((root + "/part").c_str(), tiny, sizeof tiny), -1);
}

} // namespace
