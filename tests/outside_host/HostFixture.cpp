/*
 * Test fixture that records KT_REGISTRY_FILE and KT_DEMO_DB before each test and puts them back
 * afterwards. After restoring them it reloads the registry, so settings a test read do not reach
 * the next test. prepare fills each empty setup option with a fresh temporary folder, the build
 * output directory or the shipped demo seed. FakeLog and ClearFakeLog find functions exported by
 * the fake plug-in library by name.
 */
#include "HostFixture.h"

#include "platform/Registry.h"
#include "platform/SysUtil.h"

#include <cstdlib>

namespace hosttest {

void HostTest::SetUp() {
    if (const char* v = std::getenv("KT_REGISTRY_FILE")) {
        hadRegistry_ = true;
        savedRegistry_ = v;
    }
    if (const char* v = std::getenv("KT_DEMO_DB")) {
        hadDemoDb_ = true;
        savedDemoDb_ = v;
    }
    // Removed for every test whatever its previous value; TearDown puts it back only if it
    // existed.
    unsetenv("KT_DEMO_DB"); // the registry store decides here
}

void HostTest::TearDown() {
    if (hadRegistry_)
        setenv("KT_REGISTRY_FILE", savedRegistry_.c_str(), 1);
    else
        unsetenv("KT_REGISTRY_FILE");
    // No unset branch is needed: SetUp already removed KT_DEMO_DB, so if it was absent before the
    // test it is still absent now.
    if (hadDemoDb_) setenv("KT_DEMO_DB", savedDemoDb_.c_str(), 1);
    kt::registry::Reload();
}

host::HostPaths HostTest::prepare(host::SetupOptions options) {
    // Each call gets its own temporary directory, so tests never share a data folder.
    if (options.dataDir.empty()) options.dataDir = kttest::MakeTempDir("host") + "/data";
    if (options.libDir.empty()) options.libDir = outDir();
    if (options.seedDir.empty()) options.seedDir = kttest::DataDir() + "/demo";
    return host::PrepareDataFolder(options);
}

namespace {
void* fake() {
    // A load failure is reported as a non-fatal failure of the calling test, with the loader's
    // message, and a null handle is returned.
    void* lib = kt::LoadLibrary(kttest::OutDir() + "/Fakr01C.so");
    EXPECT_NE(lib, nullptr) << kt::LastLibraryError();
    return lib;
}
} // namespace

std::string FakeLog() {
    auto fn = reinterpret_cast<const char* (*)()>(kt::GetProcAddress(fake(), "FakePluginLog"));
    // Gives an empty string when the library does not export the symbol, rather than calling
    // through a null pointer.
    return fn ? fn() : std::string();
}

void ClearFakeLog() {
    if (auto fn = reinterpret_cast<void (*)()>(kt::GetProcAddress(fake(), "FakePluginClearLog"))) fn();
}

} // namespace hosttest
