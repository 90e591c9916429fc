// reportdesk-runjob: runs one report job's server module in a process of its own, so that a
// module that crashes or hangs costs that run only. Started by the runner:
//
//   reportdesk-runjob REQUEST-FILE REPLY-FILE
//
// The request is a packed variant [program code, job number, run key, extension name, company,
// user, database, values (the whole job record with the run's dates), data code page, job kind];
// the reply [ok, run result, [error texts], module path]. Exit status 0 when the reply was
// written (whatever the module did), 2 for bad arguments or an unreadable request.
#include "lib/ServerModule.h"
#include "platform/VariantPack.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sys/prctl.h>
#include <csignal>

namespace {

std::string readFile(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

bool writeFile(const std::string& path, const std::string& data) {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << data;
        if (!f.flush()) return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc != 3) {
        std::cerr << "usage: reportdesk-runjob REQUEST-FILE REPLY-FILE\n";
        return 2;
    }
    // No person is there: no preview, no dialog, no display needed.
    setenv("KT_BATCH", "1", 1);
    setenv("KT_NONINTERACTIVE", "1", 1);
    setenv("KT_REPORT_PREVIEW", "never", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    kt::Variant request;
    try {
        request = kt::UnpackVariant(readFile(argv[1]));
    } catch (const std::exception& e) {
        std::cerr << "reportdesk-runjob: the request cannot be read: " << e.what() << "\n";
        return 2;
    }
    if (!request.isArray() || request.elementCount() != 10) {
        std::cerr << "reportdesk-runjob: the request is not an array of ten\n";
        return 2;
    }
    const auto e = request.elements();
    const std::string code = e[0].toString();
    kt::ServerModuleArgs a;
    a.jobId = e[1].toString();
    a.runId = e[2].toString();
    a.extra = e[3].toString();
    a.companyId = e[4].toString();
    a.userId = e[5].toString();
    a.dbName = e[6].toString();
    a.values = e[7];
    a.dataCodePage = e[8].toString();
    a.jobKind = e[9].toString();

    bool ok = false;
    std::string runResult, module;
    std::vector<kt::Variant> errors;
    const auto dirs = kt::ServerModuleFolders();
    module = kt::FindServerModule(dirs, code, nullptr, false);
    if (module.empty()) {
        std::string where;
        for (const auto& d : dirs) where += (where.empty() ? "" : ", ") + d;
        errors.emplace_back("no usable server module " + code + "S.so in the server folders (" +
                            (where.empty() ? std::string("none configured") : where) + ")");
    } else {
        const kt::ServerModuleOutcome out = kt::CallServerModule(module, kt::BuildServerModuleArgs(a), code);
        ok = out.ok;
        runResult = out.runResult;
        if (!out.loaded) errors.emplace_back("the module " + module + " does not load: " + out.loadError);
        else if (!out.hasEntry) errors.emplace_back("the module " + module + " has no GetSvrController");
        for (const auto& t : out.errors) errors.emplace_back(t);
    }
    const kt::Variant reply = kt::Variant::ArrayOf(
        {kt::Variant(ok), kt::Variant(runResult), errors.empty() ? kt::Variant::Array(0, -1) : kt::Variant::ArrayOf(errors),
         kt::Variant(module)});
    if (!writeFile(argv[2], kt::PackVariant(reply))) {
        std::cerr << "reportdesk-runjob: cannot write " << argv[2] << "\n";
        return 2;
    }
    return 0;
}
