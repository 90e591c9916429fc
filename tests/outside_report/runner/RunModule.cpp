// A caller without any Qt application, as the server's runner starts the module in a child
// process: loads the module, runs one job of factory 01 and prints the run result.
//   wclr31s-run MODULE JOB-NUMBER FROM TO
#include "frame/DLLSvrCtrller.h"
#include "platform/SysUtil.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    void* lib = kt::LoadLibrary(argv[1]);
    if (!lib) return 3;
    auto get = reinterpret_cast<GetSvrControllerFn>(kt::GetProcAddress(lib, "GetSvrController"));
    if (!get) return 4;
    TSvrController* ctl = get();
    kt::Variant values = kt::Variant::Array(1, 9);
    values.at(1) = "01";
    values.at(3) = kt::Variant::ArrayOf({"\x04", argv[3], argv[4]});
    values.at(4) = "Y";
    values.at(5) = "Y";
    values.at(9) = "20240305";
    const std::string job = argv[2];
    const kt::Variant args = kt::Variant::ArrayOf(
        {job, "", "SDTest60", "796", "SDTest60", values, 1, "R", job.substr(0, 8) + "0001", 1, 1, "936"});
    int rc = 0;
    try {
        ctl->Execute(args);
    } catch (const std::exception& e) {
        std::printf("ERROR=%s\n", e.what());
        rc = 1;
    }
    std::u16string text;
    ctl->GetRunResult(text);
    std::string utf8;
    for (char16_t c : text) utf8 += c < 0x80 ? static_cast<char>(c) : '?';
    std::printf("%s\n", utf8.c_str());
    kt::FreeLibrary(lib);
    return rc;
}
