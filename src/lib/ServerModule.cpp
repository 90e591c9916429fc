/*
 * Finds, prepares and runs a report's server module. ServerModuleIn resolves the module's file in
 * one folder regardless of case. FindServerModule walks the configured folders from
 * ServerModuleFolders and, outside standalone builds, lets the file updater refresh or fetch the
 * module before accepting it. BuildServerModuleArgs lays out the Variant array that
 * CallServerModule hands to the controller. CallServerModule then loads the library, drives the
 * controller through Execute and GetRunResult under exception guards, and frees it.
 */
#include "ServerModule.h"

#include "HelmswayINI.h"
#ifndef KT_STANDALONE
#include "KtDownLoadNewFileU.h"
#endif

#include "frame/DLLSvrCtrller.h"
#include "platform/CodePage.h"
#include "platform/SysUtil.h"

#include <dirent.h>

#include <algorithm>
#include <exception>

namespace kt {

namespace {

// Each byte goes through unsigned char so bytes above 0x7F never reach std::tolower as negative
// values; only the C locale's ASCII letters change.
std::string lowerAscii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

[[maybe_unused]] std::string upperAscii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

[[maybe_unused]] std::string fileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Encodes UTF-16 as UTF-8, one to four bytes per code point by range.
std::string utf8Of(const std::u16string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        // A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, written as four bytes. An unpaired surrogate falls
        // through as its own value and takes the three-byte form.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

// Module names come from program codes written in any case ("WCLR31" runs Wclr31S.so).
std::string ServerModuleIn(const std::string& dir, const std::string& programCode) {
    // For dir "/lib/" and code "WCLR31" the exact try is "/lib/WCLR31S.so". Failing that, the
    // folder is scanned for entries equal to "wclr31s.so" after lowering, and the byte-order first
    // one wins.
    const std::string wanted = programCode + "S.so";
    const std::string exact = dir + wanted;
    if (FileExists(exact)) return exact;
    std::vector<std::string> matches;
    // An empty dir is scanned as the current directory, matching the relative path that dir + name
    // then forms.
    if (DIR* d = ::opendir(dir.empty() ? "." : dir.c_str())) {
        const std::string lower = lowerAscii(wanted);
        while (const dirent* e = ::readdir(d))
            if (lowerAscii(e->d_name) == lower) matches.emplace_back(e->d_name);
        ::closedir(d);
    }
    // Without a case-insensitive match the exact path is returned even though it does not exist,
    // so callers must still check FileExists.
    if (matches.empty()) return exact;
    std::sort(matches.begin(), matches.end());
    return dir + matches.front();
}

std::string FindServerModule(const std::vector<std::string>& dirs, const std::string& code,
                             const ModuleFileInfo& fileInfo, bool interactive) {
#ifdef KT_STANDALONE
    // No updater: the first work-library folder that holds the module runs it as it is.
    (void)fileInfo;
    (void)interactive;
    for (const std::string& dir : dirs)
        if (const std::string candidate = ServerModuleIn(dir, code); FileExists(candidate)) return candidate;
    return std::string();
#else
    // The environment describes the master copy; the updater brings the candidate up to date.
    auto usable = [&](const std::string& candidate) {
        // A missing fileInfo, or one that throws, leaves info empty; UpdateFromFileInfo alone then
        // decides whether the candidate is usable.
        std::string info;
        if (fileInfo) {
            try {
                info = fileInfo(lowerAscii(fileNameOf(candidate)));
            } catch (const std::exception&) {
                info.clear();
            }
        }
        std::string message;
        return UpdateFromFileInfo(info, candidate, message, interactive);
    };
    std::string packageDir;
    bool havePackageDir = false;
    for (const std::string& dir : dirs) {
        const std::string candidate = ServerModuleIn(dir, code);
        if (FileExists(candidate) && usable(candidate)) return candidate;
        // Only the first folder whose upper-cased path contains "S_PKG" is kept; it is the
        // fallback for the second ask below.
        if (!havePackageDir && upperAscii(dir).find("S_PKG") != std::string::npos) {
            packageDir = dir;
            havePackageDir = true;
        }
    }
    if (dirs.empty()) return std::string();
    const std::string dir = havePackageDir ? packageDir : dirs.front();
    // The updater is asked even when no module file exists in that folder yet, so it can bring one
    // in; a refusal ends the search with "".
    if (!usable(ServerModuleIn(dir, code))) return std::string();
    // The update may have brought the module in another spelling.
    const std::string module = ServerModuleIn(dir, code);
    return FileExists(module) ? module : std::string();
#endif
}

std::vector<std::string> ServerModuleFolders() {
    std::vector<std::string> dirs;
    THelmswayIniS ini;
    ini.CopyWorkDLLPaths(dirs);
    return dirs;
}

Variant BuildServerModuleArgs(const ServerModuleArgs& a) {
    // Job kind "B" in either case gets the short seven-element layout, with values fourth. Every
    // other kind gets twelve elements, with the kind upper-cased and runFlag passed as 1 or 0.
    if (a.jobKind == "B" || a.jobKind == "b")
        return Variant::ArrayOf({Variant(a.jobId), Variant(a.companyId), Variant(a.userId), a.values,
                                 Variant(a.dbName), Variant(a.runId), Variant(a.productCode)});
    return Variant::ArrayOf({Variant(a.jobId), Variant(a.extra), Variant(a.companyId), Variant(a.userId),
                             Variant(a.dbName), a.values, Variant(a.count), Variant(upperAscii(a.jobKind)),
                             Variant(a.runId), Variant(a.productCode), Variant(a.runFlag ? 1 : 0),
                             Variant(a.dataCodePage)});
}

ServerModuleOutcome CallServerModule(const std::string& modulePath, const Variant& argsIn, const std::string& code) {
    ServerModuleOutcome out;
    void* lib = LoadLibrary(modulePath);
    if (!lib) {
        out.loadError = LastLibraryError();
        return out;
    }
    out.loaded = true;
    if (auto entry = reinterpret_cast<GetSvrControllerFn>(GetProcAddress(lib, "GetSvrController"))) {
        out.hasEntry = true;
        Variant args = argsIn;
        // Runs one call into the module. Any exception is recorded in out.errors while the library
        // is still mapped, and the call reports false so later steps can continue.
        auto guarded = [&](auto&& call) {
            try {
                call();
                return true;
            } catch (const std::exception& e) {
                out.errors.emplace_back(e.what());
            } catch (...) {
                out.errors.push_back(code + "S: the report module failed without a reason");
            }
            return false;
        };
        TSvrController* controller = nullptr;
        // A controller entry that returns null is not an error: nothing is recorded and ok stays
        // false.
        if (guarded([&] { controller = entry(); }) && controller) {
            bool ok = guarded([&] { controller->Execute(args); });
            // Asked for its result whether or not the run raised.
            std::u16string result;
            // GetRunResult runs even after a failed Execute; ok is true only when both calls
            // returned without raising.
            ok = guarded([&] { controller->GetRunResult(result); }) && ok;
            out.runResult = utf8Of(result);
            out.ok = ok;
        }
        // The copy handed to Execute is released before the library is freed.
        args = Variant();
    }
    // A module stays loaded only under one Windows version's loader fault; that rule has no
    // meaning here, so the module is always freed.
    FreeLibrary(lib);
    return out;
}

} // namespace kt
