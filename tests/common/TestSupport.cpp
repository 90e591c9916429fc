/*
 * Helpers shared by the test programs. Temporary directories are recorded in a list that is never
 * freed and removed at exit by a namespace-scope Cleanup. Other helpers read and write files and
 * find the data and output folders from the environment. RecordingProgram writes a shell script
 * that saves its arguments; RecordedArguments waits for that record, reads it and deletes it.
 */
#include "TestSupport.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>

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
// A namespace-scope object whose destructor runs at exit and removes every directory MakeTempDir
// made, ignoring errors.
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
    // mkdtemp needs a writable, NUL-terminated buffer.
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    tempDirs().push_back(buf.data());
    return buf.data();
}

void WriteFile(const std::string& path, const std::string& content) {
    // Missing parent folders are created first; a failed write is not reported.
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
    // Unset gives the relative "data", resolved against the current directory.
    return d ? d : "data";
}

std::string OutDir() {
    const char* d = std::getenv("KT_OUT_DIR");
    return d ? d : ".";
}

std::string RecordingProgram(const std::string& dir, const std::string& name) {
    const std::string path = dir + "/" + name;
    // Written beside and renamed, so a reader never sees half a record.
    WriteFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.part\"\nmv \"$0.part\" \"$0.args\"\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

std::vector<std::string> RecordedArguments(const std::string& path, int timeoutMs) {
    const QString file = QString::fromStdString(path + ".args");
    // qWaitFor keeps processing events while waiting; a timeout gives an empty list.
    if (!QTest::qWaitFor([&] { return QFile::exists(file); }, timeoutMs)) return {};
    std::vector<std::string> out;
    const std::string text = ReadFile(path + ".args");
    // Splits on '\n' with no empty element for the trailing newline: "a\nb\n" gives {"a", "b"}. A
    // start with no arguments also gives {}.
    for (size_t p = 0, q; p < text.size(); p = q + 1) {
        q = text.find('\n', p);
        if (q == std::string::npos) q = text.size();
        out.push_back(text.substr(p, q - p));
    }
    // The record is deleted so the next start of the program can be awaited afresh.
    std::filesystem::remove(path + ".args");
    return out;
}

} // namespace kttest
