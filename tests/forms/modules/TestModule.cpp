// Server modules for the tests of running a report's module: they write what happens to them,
// one line each, into the file named by $KT_TEST_MODULE_LOG.
//   TEST_MODULE_RECORD   Execute records its argument array element by element
//   TEST_MODULE_RAISE    Execute raises
//   TEST_MODULE_NOENTRY  no GetSvrController
#include "frame/DLLSvrCtrller.h"
#include "platform/SysUtil.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

void note(const std::string& line) {
    const char* path = std::getenv("KT_TEST_MODULE_LOG");
    if (!path || !*path) return;
    if (std::FILE* f = std::fopen(path, "ab")) {
        std::fputs((line + "\n").c_str(), f);
        std::fclose(f);
    }
}

std::string self() {
    return kt::ModuleFileName(reinterpret_cast<const void*>(&note));
}

// Loading and unloading show in the log.
struct Lifetime {
    Lifetime() { note("load " + self()); }
    ~Lifetime() { note("unload " + self()); }
} lifetime;

#ifndef TEST_MODULE_NOENTRY
class Controller : public TSvrController {
public:
    std::u16string GetVersion() override { return u"1.0"; }
    std::u16string GetProgramCode() override { return u"WTST01"; }
    void GetRunResult(std::u16string& text) override {
        text = u"ROWS=0";
        note("result");
    }
    void Execute(const kt::Variant& args) override {
#ifdef TEST_MODULE_RAISE
        note("execute");
        throw std::runtime_error("报表无法生成：工作中心资料不存在");
#else
        note("execute " + std::to_string(args.elementCount()));
        for (int i = args.lowBound(); i <= args.highBound(); ++i)
            note("arg " + std::to_string(i) + " " + std::to_string(static_cast<int>(args[i].type())) + " " +
                 args[i].debugString());
#endif
    }
};

Controller controller;
#endif

} // namespace

#ifndef TEST_MODULE_NOENTRY
extern "C" __attribute__((visibility("default"))) TSvrController* GetSvrController() {
    return &controller;
}
#endif
