// The report module of the runner's benchmarks (program BENCHNOP, file BenchnopS.so): does no
// report; notes when it started ("<run key> <Unix ms>" to $BENCH_RUN_LOG) and names one output.
#include "frame/DLLSvrCtrller.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/time.h>

namespace {

class Controller : public TSvrController {
public:
    std::u16string GetVersion() override { return u"1.0"; }
    std::u16string GetProgramCode() override { return u"BENCHNOP"; }
    void GetRunResult(std::u16string& text) override { text = u"CSV=/dev/null"; }
    void Execute(const kt::Variant& args) override {
        timeval tv;
        gettimeofday(&tv, nullptr);
        const char* log = std::getenv("BENCH_RUN_LOG");
        if (!log) return;
        if (std::FILE* f = std::fopen(log, "ab")) {
            std::fprintf(f, "%s %lld\n", args.at(8).toString().c_str(),
                         static_cast<long long>(tv.tv_sec) * 1000 + tv.tv_usec / 1000);
            std::fclose(f);
        }
    }
};

Controller controller;

} // namespace

extern "C" __attribute__((visibility("default"))) TSvrController* GetSvrController() { return &controller; }
