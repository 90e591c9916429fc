/*
 * Checks system helpers against what the C library and the file system report directly. They cover
 * user and host name, the temp folder, library loading, program and module paths, file and folder
 * tests, and the date and time as day counts. Tests that change TMPDIR or the working folder
 * restore them.
 */
#include "TestSupport.h"

#include "platform/SysUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

TEST(SysUtil, Identity) {
    const std::string user = kt::UserName();
    EXPECT_FALSE(user.empty());
    EXPECT_LE(user.size(), 32u);
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host), 0);
    EXPECT_EQ(kt::ComputerName(), host);
}

TEST(SysUtil, TempDir) {
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", "/var/tmp/", 1);
    // A trailing slash is dropped, and without TMPDIR the result is /tmp.
    EXPECT_EQ(kt::TempDir(), "/var/tmp");
    unsetenv("TMPDIR");
    EXPECT_EQ(kt::TempDir(), "/tmp");
    if (old) setenv("TMPDIR", saved.c_str(), 1);
}

TEST(SysUtil, Libraries) {
    void* lib = kt::LoadLibrary(KT_TEST_PLUGIN);
    ASSERT_NE(lib, nullptr) << kt::LastLibraryError();
    void* fn = kt::GetProcAddress(lib, "CreateTestCounter");
    ASSERT_NE(fn, nullptr);
    // An address inside a loaded module maps back to that module's file.
    EXPECT_EQ(kt::ModuleFileName(fn), KT_TEST_PLUGIN);
    EXPECT_EQ(kt::GetProcAddress(lib, "NoSuchSymbol"), nullptr);
    EXPECT_NE(kt::LastLibraryError().find("NoSuchSymbol"), std::string::npos) << kt::LastLibraryError();

    // A bare name is found beside the program.
    const std::string plugin = KT_TEST_PLUGIN;
    // The bare file name must resolve to the module already loaded and return the same handle.
    // Each load is balanced by its own FreeLibrary.
    void* bare = kt::LoadLibrary(plugin.substr(plugin.rfind('/') + 1));
    EXPECT_EQ(bare, lib) << kt::LastLibraryError(); // the same module, still loaded
    kt::FreeLibrary(bare);
    kt::FreeLibrary(lib);

    EXPECT_EQ(kt::LoadLibrary("/nonexistent/libnothing.so"), nullptr);
    EXPECT_NE(kt::LastLibraryError().find("libnothing.so"), std::string::npos) << kt::LastLibraryError();
}

// A global in the test executable, so its module is the executable.
int localMarker = 0;

TEST(SysUtil, ModuleAndExecutablePaths) {
    const std::string exe = kt::ExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.front(), '/');
    EXPECT_TRUE(kt::FileExists(exe));
    EXPECT_EQ(kt::ModuleFileName(&localMarker), exe);
    EXPECT_EQ(kt::ExecutableDir(), exe.substr(0, exe.rfind('/')));
    // A function of the runtime library maps to that library rather than to the executable.
    const std::string rt = kt::ModuleFileName(reinterpret_cast<const void*>(&kt::UserName));
    EXPECT_EQ(rt.substr(rt.rfind('/') + 1), "libktrt.so");
    EXPECT_EQ(kt::ModuleFileName(nullptr), "");
    // The program's own path does not depend on the working folder.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(kt::ModuleFileName(&localMarker), exe);
    ASSERT_EQ(chdir(cwd), 0);
}

TEST(SysUtil, FilesAndFolders) {
    const std::string dir = kttest::MakeTempDir("ktplat-fs");
    kttest::WriteFile(dir + "/file.txt", "x");
    EXPECT_TRUE(kt::FileExists(dir + "/file.txt"));
    // Each helper checks the kind of entry as well as its existence.
    EXPECT_FALSE(kt::FileExists(dir));
    EXPECT_TRUE(kt::DirectoryExists(dir));
    EXPECT_FALSE(kt::DirectoryExists(dir + "/file.txt"));
    EXPECT_FALSE(kt::FileExists(""));

    // Creates every missing level and accepts a trailing slash. An existing folder counts as
    // success, while a path through a regular file fails.
    EXPECT_TRUE(kt::ForceDirectories(dir + "/a/b/c/"));
    EXPECT_TRUE(kt::DirectoryExists(dir + "/a/b/c"));
    EXPECT_TRUE(kt::ForceDirectories(dir + "/a/b")); // already there
    EXPECT_FALSE(kt::ForceDirectories(dir + "/file.txt/sub"));
    EXPECT_FALSE(kt::ForceDirectories(""));
}

TEST(SysUtil, NowAndTodayAreLocalDayCounts) {
    const double today = kt::Today();
    const double now = kt::Now();
    EXPECT_EQ(today, std::floor(today));
    EXPECT_GE(now, today);
    EXPECT_LT(now, today + 1.0 + 1e-9); // may cross midnight between the two calls
    // Compare with the local calendar date from the C library.
    const time_t t = time(nullptr);
    tm local{};
    localtime_r(&t, &local);
    const double days = kt::Today();
    // 2000-01-01 is day 36526.
    const double y2k = 36526.0;
    tm jan1{};
    jan1.tm_year = 100;
    jan1.tm_mday = 1;
    tm d{};
    d.tm_year = local.tm_year;
    d.tm_mon = local.tm_mon;
    d.tm_mday = local.tm_mday;
    // tm_year counts from 1900, so jan1 is the first day of the reference year. timegm treats both
    // dates as UTC, so no time-zone offset enters the whole-day difference.
    EXPECT_EQ(days, y2k + double((timegm(&d) - timegm(&jan1)) / 86400));
    const double frac = now - std::floor(now);
    const double clock = (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
    // The fraction of Now must match the local clock within five seconds.
    EXPECT_NEAR(frac, clock, 5.0 / 86400.0);
}

} // namespace
