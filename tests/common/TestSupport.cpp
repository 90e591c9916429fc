#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace kttest {

namespace {
std::vector<std::string>& tempDirs() {
    // Never destroyed: the cleanup below runs at exit, after function-local statics are gone.
    static auto* dirs = new std::vector<std::string>;
    return *dirs;
}
struct Cleanup {
    ~Cleanup() {
        for (auto& d : tempDirs()) {
            std::error_code ec;
            std::filesystem::remove_all(d, ec);
        }
    }
} cleanup;
} // namespace

kt::DialogRecorder& Dialogs() {
    static kt::DialogRecorder recorder;
    return recorder;
}

std::string MakeTempDir(const std::string& prefix) {
    std::string base = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    tempDirs().push_back(buf.data());
    return buf.data();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream f(path, std::ios::binary);
    f << content;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string DataDir() {
    const char* d = std::getenv("KT_TEST_DATA_DIR");
    return d ? d : "data";
}

std::string OutDir() {
    const char* d = std::getenv("KT_OUT_DIR");
    return d ? d : ".";
}

} // namespace kttest
