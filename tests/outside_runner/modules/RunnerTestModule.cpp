// A report server module for the runner's tests (program RUNTEST, file RuntestS.so). What it does
// is named by option 1 of the job record it gets in element 5:
//   ok         writes <dir>/<job>-<run key>.pdf (with the run's date range, option 3) and a line
//              "<job> <run key> <begin> <end>" to <dir>/done.log; result "PDF=<file>"
//   fail       raises; crash: aborts; hang: sleeps for ever; nooutput: returns only "ROWS=0"
//   flaky      raises on the first attempt of a run, then as "ok"
//   slow:MS    sleeps MS milliseconds, then as "ok"
// <dir> is $RUNTEST_DIR.
#include "frame/DLLSvrCtrller.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

std::string dir() {
    const char* d = std::getenv("RUNTEST_DIR");
    return d ? d : "/tmp";
}

void append(const std::string& path, const std::string& text) {
    if (std::FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
}

bool exists(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

std::u16string wide(const std::string& s) {
    std::u16string w;
    for (char c : s) w += static_cast<char16_t>(static_cast<unsigned char>(c));
    return w;
}

class Controller : public TSvrController {
public:
    std::u16string GetVersion() override { return u"1.0"; }
    std::u16string GetProgramCode() override { return u"RUNTEST"; }
    void GetRunResult(std::u16string& text) override { text = wide(result_); }
    void Execute(const kt::Variant& args) override {
        result_.clear();
        const std::string job = args.at(0).toString(), runKey = args.at(8).toString();
        const kt::Variant record = args.at(5);
        const kt::Variant values = record.at(2);
        const std::string what = values.at(1).toString();
        const std::string base = dir() + "/" + job + "-" + runKey;
        if (what == "fail") throw std::runtime_error("工作中心资料不存在");
        if (what == "crash") std::abort();
        if (what == "hang")
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        if (what == "nooutput") {
            result_ = "ROWS=0";
            return;
        }
        if (what == "flaky" && !exists(base + ".tried")) {
            append(base + ".tried", "1");
            throw std::runtime_error("first attempt fails");
        }
        if (what.rfind("slow:", 0) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(what.c_str() + 5)));
        const kt::Variant range = values.at(3);
        const std::string line = job + " " + runKey + " " + range.at(1).toString() + " " + range.at(2).toString();
        append(base + ".pdf", "%PDF-1.4 " + line + "\n");
        append(dir() + "/done.log", line + "\n");
        result_ = "PDF=" + base + ".pdf\nROWS=1";
    }

private:
    std::string result_;
};

Controller controller;

} // namespace

extern "C" __attribute__((visibility("default"))) TSvrController* GetSvrController() { return &controller; }
