#pragma once
// A temporary installation: its own registry store, install directory and system code page.
#include "TestSupport.h"
#include "platform/CodePage.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace libtest {

class Installation : public ::testing::Test {
protected:
    void SetUp() override {
        root = kttest::MakeTempDir("ktlib");
        install = root + "/install";
        std::filesystem::create_directories(install);
        kt::SetSystemCodePage(1252);
        NoRegistry();
    }
    void TearDown() override {
        NoRegistry();
        kt::SetSystemCodePage(0);
    }

    // The Helmsway key with the given "name=value" lines.
    void Registry(const std::string& values) {
        const std::string path = root + "/registry.ini";
        kttest::WriteFile(path, "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway]\n" + values);
        setenv("KT_REGISTRY_FILE", path.c_str(), 1);
        kt::registry::Reload();
    }
    void ClientInstall() { Registry("ClientPath=" + install + "\n"); }
    void ServerInstall() { Registry("ServerPath=" + install + "\n"); }
    // A store that exists but holds no Helmsway key.
    void NoRegistry() {
        const std::string path = root + "/empty-registry.ini";
        kttest::WriteFile(path, "[HKEY_LOCAL_MACHINE\\Software\\Other]\nX=1\n");
        setenv("KT_REGISTRY_FILE", path.c_str(), 1);
        kt::registry::Reload();
    }
    void Ini(const std::string& relPath, const std::string& text) { kttest::WriteFile(install + "/" + relPath, text); }

    std::string root, install;
};

} // namespace libtest
