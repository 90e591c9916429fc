#include "ServerTestSupport.h"

#include "TestSupport.h"

#include "platform/Registry.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace rdstest {

using kt::Variant;

std::string InstallServerRegistry(const std::string& dir, const std::string& extraLines) {
    const std::string path = dir + "/registry.ini";
    kttest::WriteFile(path, std::string("[HKEY_CLASSES_ROOT\\ReportDeskS.dmReportDesk]\n") + "Library=" + RDS_LIBRARY +
                                "\nFactory=CreateReportDesk\n" + extraLines);
    setenv("KT_REGISTRY_FILE", path.c_str(), 1);
    kt::registry::Reload();
    return path;
}

namespace {
Variant option(const char* caption, const char* control) { return Variant::ArrayOf({caption, control}); }

Variant baseJob(const char* kind, int runChoice, int top) {
    Variant env = Variant::Array(1, 14);
    env.at(1) = "WCLR31";
    env.at(2) = 14;
    env.at(3) = 9;
    env.at(4) = "SDTest60";
    env.at(5) = "796";
    env.at(6) = "SDTest60";
    env.at(7) = Variant::FromDate(45356.25);        // 2024-03-05 06:00
    env.at(8) = "WCLR31S.Class1";
    env.at(9) = kind;
    env.at(10) = runChoice;
    env.at(11) = Variant::FromDate(45357 + 8.5 / 24); // 2024-03-06 08:30
    env.at(12) = "";
    env.at(13) = 3;
    env.at(14) = "";

    Variant info = Variant::Array(1, 9);
    info.at(1) = option("日期", "ed01");
    info.at(2) = option("工作中心", "sp02");
    info.at(3) = option("生产日期", "sp03");
    info.at(4) = option("工单", "chk04");
    info.at(5) = option("生产计划", "chk05");
    info.at(6) = option("签核", "grpSignIn");
    info.at(7) = option("页脚", "grpNote");
    info.at(8) = option("日期类型", "cboDateType");
    info.at(9) = option("制表日期", "edPrintDate");

    Variant values = Variant::Array(1, 9);
    values.at(1) = "20240305";
    values.at(2) = Variant::ArrayOf({"\x05", Variant::ArrayOf({"WC01", "一车间"}), Variant::ArrayOf({"WC02"})});
    values.at(3) = Variant::ArrayOf({"\x04", "20240301", "20240331"});
    values.at(4) = true;
    values.at(5) = false;
    values.at(6) = Variant::ArrayOf({"N", ""});
    values.at(7) = Variant::ArrayOf({"N", ""});
    values.at(8) = 0;
    values.at(9) = "20240305";

    Variant rec = Variant::Array(0, top);
    rec.at(0) = env;
    rec.at(1) = info;
    rec.at(2) = values;
    return rec;
}
} // namespace

Variant OneOffJob(int runChoice) { return baseJob("R", runChoice, 2); }

Variant PeriodicJob() {
    Variant rec = baseJob("r", 2, 4);
    const Variant cycle = Variant::ArrayOf({1, Variant::ArrayOf({"2", 1})});
    rec.at(3) = Variant::ArrayOf({"Y", "08:30", cycle, Variant::ArrayOf({"20240305", 2, "20241231"})});
    const std::string single = std::string("1\x03" "ed01\x03Y\x03" "0\x03" "0\x03" "0\x03-1\x03" "D\x03" "1");
    const std::string range = std::string("0\x03sp03\x03Y\x03-1\x03" "1\x03" "1\x03" "0\x03Y\x03-1\x03" "1\x03" "2\x03" "0\x03" "D\x03" "3");
    rec.at(4) = Variant::ArrayOf({2, single, range});
    return rec;
}

std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = pclose(p);
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

} // namespace rdstest
