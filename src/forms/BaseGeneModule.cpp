// TfrmBaseGene: running the report's server module inside this process (immediate runs).
#include "forms/BaseGene.h"

#include "frame/DLLSvrCtrller.h"
#include "lang/CodeConverter.h"
#include "lib/HelmswayINI.h"
#include "lib/KtDownLoadNewFileU.h"
#include "platform/Automation.h"
#include "platform/SysUtil.h"

#include <QCoreApplication>
#include <QPointer>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

std::string lowerAscii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string upperAscii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

// dir + "<code>S.so", spelled as the folder spells it: module names come from program codes
// written in any case ("WCLR31" runs Wclr31S.so). The exact spelling wins when several match.
std::string moduleIn(const std::string& dir, const std::string& programCode) {
    const std::string wanted = programCode + "S.so";
    const std::string exact = dir + wanted;
    if (kt::FileExists(exact)) return exact;
    std::vector<std::string> matches;
    if (DIR* d = ::opendir(dir.empty() ? "." : dir.c_str())) {
        const std::string lower = lowerAscii(wanted);
        while (const dirent* e = ::readdir(d))
            if (lowerAscii(e->d_name) == lower) matches.emplace_back(e->d_name);
        ::closedir(d);
    }
    if (matches.empty()) return exact;
    std::sort(matches.begin(), matches.end());
    return dir + matches.front();
}

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool nonInteractiveProcess() {
    const char* v = std::getenv("KT_NONINTERACTIVE");
    return v && *v && std::string(v) != "0";
}

} // namespace

bool TfrmBaseGene::RunServerModule(const QString& jobId, const QString& programCode, const QString& runId,
                                   int count, const kt::Variant& values, const QString& dbName,
                                   const QString& jobKind, const QString&, const QString& userId,
                                   const QString& companyId, const QString& extra) {
    QPointer<TfrmBaseGene> self(this);
    QCoreApplication::processEvents();
    if (!self) return false;

    std::vector<std::string> dirs;
    {
        kt::THelmswayIniS ini;
        ini.CopyWorkDLLPaths(dirs);
    }
    const std::string code = programCode.toStdString();
    // A person may answer the updater's Abort/Retry question only in an interactive run of an
    // interactive process; otherwise a failed update fails at once.
    const bool interactive = InteractiveRun && !nonInteractiveProcess();

    // The environment describes the master copy; the updater brings the candidate up to date.
    auto usable = [&](const std::string& candidate) {
        std::string info;
        if (!Environment.isEmpty()) {
            try {
                info = kt::Invoke(Environment, "GetFileList",
                                  {kt::Variant::ArrayOf({kt::Variant(lowerAscii(fileNameOf(candidate)))})})
                           .toString();
            } catch (const std::exception&) {
                info.clear();
            }
        }
        std::string message;
        return kt::UpdateFromFileInfo(info, candidate, message, interactive);
    };

    std::string module, packageDir;
    bool havePackageDir = false;
    for (const std::string& dir : dirs) {
        const std::string candidate = moduleIn(dir, code);
        if (kt::FileExists(candidate) && usable(candidate)) {
            module = candidate;
            break;
        }
        if (!havePackageDir && upperAscii(dir).find("S_PKG") != std::string::npos) {
            packageDir = dir;
            havePackageDir = true;
        }
    }
    if (module.empty()) {
        if (dirs.empty()) return false;
        const std::string dir = havePackageDir ? packageDir : dirs.front();
        if (!usable(moduleIn(dir, code))) return false;
        module = moduleIn(dir, code); // the update may have brought the module in another spelling
    }

    void* lib = kt::LoadLibrary(module);
    if (!lib) return false;
    bool ok = false;
    if (auto entry = reinterpret_cast<GetSvrControllerFn>(kt::GetProcAddress(lib, "GetSvrController"))) {
        kt::Variant args;
        if (jobKind.compare(u"B"_s, Qt::CaseInsensitive) == 0) {
            args = kt::Variant::ArrayOf(
                {kt::Variant(jobId.toStdString()), kt::Variant(companyId.toStdString()),
                 kt::Variant(userId.toStdString()), values, kt::Variant(dbName.toStdString()),
                 kt::Variant(runId.toStdString()), kt::Variant(ProductCode)});
        } else {
            args = kt::Variant::ArrayOf(
                {kt::Variant(jobId.toStdString()), kt::Variant(extra.toStdString()),
                 kt::Variant(companyId.toStdString()), kt::Variant(userId.toStdString()),
                 kt::Variant(dbName.toStdString()), values, kt::Variant(count),
                 kt::Variant(jobKind.toUpper().toStdString()), kt::Variant(runId.toStdString()),
                 kt::Variant(ProductCode), kt::Variant(RunFlag ? 1 : 0),
                 kt::Variant(KtConverter()->DBCodePage().toStdString())});
        }
        // Every exception text is taken while the module is still loaded: the exception object
        // may live in its code.
        QStringList errors;
        auto guarded = [&](auto&& call) {
            try {
                call();
                return true;
            } catch (const std::exception& e) {
                errors << QString::fromUtf8(e.what());
            } catch (...) {
                errors << programCode + u"S: the report module failed without a reason"_s;
            }
            return false;
        };
        TSvrController* controller = nullptr;
        if (guarded([&] { controller = entry(); }) && controller) {
            ok = guarded([&] { controller->Execute(args); });
            // Asked for its result whether or not the run raised.
            std::u16string result;
            ok = guarded([&] { controller->GetRunResult(result); }) && ok;
        }
        args = kt::Variant();
        for (const QString& text : errors)
            if (self) RecordError(text);
    }
    // A module stays loaded only under one Windows version's loader fault; that rule has no
    // meaning here, so the module is always freed.
    kt::FreeLibrary(lib);
    QCoreApplication::processEvents();
    return ok;
}
