/*
 * Keeps a local module file current with its master copy through a download library that is loaded
 * at run time. UpdateFile first checks the registry switch. It then loads the library into a
 * TKtDownLoad and calls CompareFileToDown. When that result is non-zero, it downloads "<name>.zip"
 * from the master's folder into the temporary folder and unpacks it into the local file's folder.
 * A failed download or unpack step can be retried at the user's request. ParseFileInfo pulls the
 * stamp and master path out of a file-information text in either of two syntaxes and feeds
 * UpdateFromFileInfo. Failures become a message and an alert-log line.
 */
#include "KtDownLoadNewFileU.h"

#include "ErrorReport.h"
#include "LibStrs.h"
#include "platform/DialogService.h"
#include "platform/Registry.h"
#include "platform/SysUtil.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace kt {

namespace {

std::string trimmed(std::string_view s) {
    // Only space, tab, CR and LF are trimmed. An all-blank text gives "".
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1));
}

std::string lowerAscii(std::string s) {
    // Lowers byte by byte through std::tolower, so multi-byte characters are never treated as one
    // unit.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

size_t lastSeparator(std::string_view path) {
    // Either separator counts, so "C:\a/b.so" splits after the "/".
    return path.find_last_of("\\/");
}

std::string fileNameOf(std::string_view path) {
    const size_t p = lastSeparator(path);
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string directoryOf(std::string_view path) {
    const size_t p = lastSeparator(path);
    // Keeps the trailing separator: "dir/x.so" gives "dir/", and a bare name with no separator
    // gives "".
    return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

std::string xmlUnescape(std::string_view s) {
    // Only these five named entities are decoded. Numeric references and any other "&" sequence
    // are copied as written.
    static const std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < s.size();) {
        bool done = false;
        if (s[i] == '&')
            for (const auto& [name, c] : entities)
                if (s.substr(i, name.size()) == name) {
                    out += c;
                    i += name.size();
                    done = true;
                    break;
                }
        if (!done) out += s[i++];
    }
    return out;
}

// "<tag>value</tag>", else "tag = 'value'" (blanks around "=" optional); nullopt-like empty flag.
bool infoValue(std::string_view text, std::string_view tag, std::string& value) {
    // The element form is tried first and wins even when the quoted form also appears in the text.
    const std::string open = "<" + std::string(tag) + ">", close = "</" + std::string(tag) + ">";
    if (const size_t b = text.find(open); b != std::string_view::npos) {
        const size_t e = text.find(close, b + open.size());
        if (e != std::string_view::npos) {
            value = xmlUnescape(text.substr(b + open.size(), e - b - open.size()));
            return true;
        }
    }
    // Every occurrence of the tag is tried in turn, including inside longer words, until one is
    // followed by optional spaces, "=", optional spaces and a single-quoted value. "Path = 'x'"
    // gives x. A quoted value is not XML-unescaped.
    for (size_t p = text.find(tag); p != std::string_view::npos; p = text.find(tag, p + 1)) {
        size_t q = p + tag.size();
        while (q < text.size() && text[q] == ' ')
            ++q;
        if (q >= text.size() || text[q] != '=') continue;
        ++q;
        while (q < text.size() && text[q] == ' ')
            ++q;
        if (q >= text.size() || text[q] != '\'') continue;
        const size_t e = text.find('\'', q + 1);
        if (e == std::string_view::npos) continue;
        value = std::string(text.substr(q + 1, e - q - 1));
        return true;
    }
    // A miss clears the output, so an absent part leaves its TFileInfo field empty.
    value.clear();
    return false;
}

std::string ownFolder() {
    // The address of a function in this code locates the module that holds it, so the folder found
    // is that module's own, not the executable's.
    const std::string path = ModuleFileName(reinterpret_cast<const void*>(&ownFolder));
    // Only "/" is looked for here. A path without one gives an empty folder, and DownLoadLibrary
    // then falls back to the bare name.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The library's reply: at most 256 bytes, whether or not it ended the text.
std::string bufferText(const char* buf, size_t size) {
    // strnlen stops at the first zero byte or at size, so a reply that fills the buffer without a
    // terminator is still read only within it.
    return std::string(buf, strnlen(buf, size));
}

// A failed step shown with Abort and Retry; true when the user chose Retry.
bool askRetry(const std::string& text) {
    DialogRequest box;
    box.caption = "Error";
    box.text = text;
    box.type = DialogType::Error;
    box.buttons = mbAbort | mbRetry;
    return Dialogs().ShowMessage(box) == mrRetry;
}

} // namespace

std::string DownLoadLibrary() {
    // A non-empty environment value overrides every other choice. An empty value is ignored.
    if (const char* e = std::getenv("KT_DOWNLOAD_LIBRARY"); e && *e) return e;
    const std::string name = "libKtDownLoad.so";
    const std::string dir = ownFolder();
    if (!dir.empty() && FileExists(dir + "/" + name)) return dir + "/" + name;
    return name;
}

TKtDownLoad::TKtDownLoad(const std::string& library) {
    handle_ = LoadLibrary(library);
    // A failed load leaves every entry point null and Loaded() false. UpdateFile then reports the
    // first entry point it needs as not found.
    if (!handle_) return;
    // The lambda casts each resolved symbol to the exact pointer type of the member it assigns, so
    // one helper serves all eight entry points.
    auto resolve = [this](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(GetProcAddress(handle_, name));
    };
    resolve(KtDownLoadFileEx, "KtDownLoadFileEx");
    resolve(UnZipFilesOrDir, "UnZipFilesOrDir");
    resolve(CompareFileToDown, "CompareFileToDown");
    resolve(CompareFileToDownEx, "CompareFileToDownEx");
    resolve(NeedDownLoad, "NeedDownLoad");
    resolve(UnZipFilesList, "UnZipFilesList");
    resolve(UnZipFilesXML, "UnZipFilesXML");
    resolve(GetFileList, "GetFileList");
}

TKtDownLoad::~TKtDownLoad() {
    Free();
}

void TKtDownLoad::Free() {
    // Entry points are nulled before unloading so none is left pointing into unloaded code.
    // Because the handle is reset, a second call (the destructor after an explicit Free) does
    // nothing more.
    KtDownLoadFileEx = nullptr;
    UnZipFilesOrDir = nullptr;
    CompareFileToDown = nullptr;
    CompareFileToDownEx = nullptr;
    NeedDownLoad = nullptr;
    UnZipFilesList = nullptr;
    UnZipFilesXML = nullptr;
    GetFileList = nullptr;
    if (handle_) FreeLibrary(handle_);
    handle_ = nullptr;
}

TFileInfo ParseFileInfo(std::string_view text) {
    TFileInfo info;
    infoValue(text, "Modify", info.modify);
    infoValue(text, "Path", info.path);
    // The directory is derived from the parsed path, so a missing Path gives an empty directory as
    // well.
    info.directory = directoryOf(info.path);
    return info;
}

bool IsUpdaterEnabled() {
    if (!registry::KeyExists(kUpgraderKey)) {
        WriteUpdaterAlertLog(kUpdaterLogName, "Read Upgrader Registry Error: No UPGRADER_REGISTRY_PATH", "D");
        return false;
    }
    // A missing GoAhead value reads as "" and so counts as off.
    return trimmed(registry::ReadString(kUpgraderKey, "GoAhead").value_or("")) == "1";
}

bool IsNetworkPath(std::string_view path) {
    // A UNC path such as "\\server\share\x.so", or "//server/share/x.so", counts as a network
    // path.
    return path.find("\\\\") != std::string_view::npos || path.substr(0, 2) == "//";
}

std::string SourceArchive(std::string_view sourceDir, std::string_view localFile) {
    std::string dir = trimmed(sourceDir);
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '/';
    // Only the name is lowered: folders on this system are case-sensitive.
    return dir + lowerAscii(fileNameOf(localFile)) + ".zip";
}

std::string TargetArchive(std::string_view localFile) {
    // Unlike the source archive, the temporary name keeps the local file's case.
    return GetLongTempDir() + "/" + fileNameOf(localFile) + ".zip";
}

bool UpdateFile(const std::string& modify, const std::string& sourceDir, const std::string& localFile,
                bool interactive, std::string& message) {
    // With the switch off there is nothing to do, which counts as success.
    if (!IsUpdaterEnabled()) return true;
    TKtDownLoad lib;
    // Every failure path records the message, writes one alert line, unloads the library and
    // returns false.
    auto fail = [&](const std::string& text) {
        message = text;
        WriteUpdaterAlertLog(kUpdaterLogName, text, "D");
        lib.Free();
        return false;
    };
    if (!lib.CompareFileToDown) return fail("function KtDownLoad.CompareFileToDown not found!");
    // A result of 0 ends with success and no download. Any other value goes on to replace the
    // file.
    if (lib.CompareFileToDown(modify.c_str(), localFile.c_str()) == 0) {
        lib.Free();
        return true;
    }
    // This check comes after the comparison, so a network copy that is already current still
    // succeeds.
    if (IsNetworkPath(localFile)) return fail("Net File can't update![" + localFile + "]");

    const std::string source = SourceArchive(sourceDir, localFile);
    const std::string target = TargetArchive(localFile);
    // A step that fails is shown with Abort and Retry when a person is there; Abort (or no person)
    // makes it the failure.
    auto runStep = [&](auto&& attempt, const char* pattern, std::string& failure) {
        // Repeats the attempt until it succeeds, or until a failure meets either no user or a user
        // who chooses Abort.
        for (;;) {
            std::string reason;
            if (attempt(reason)) return true;
            failure = pattern;
            // The pattern must hold two "%s". The second is searched for after the inserted path,
            // so a "%s" inside the path is never taken. "DownLoad new file[%s] failed. %s" with
            // "/a/r.so" and "timeout" gives "DownLoad new file[/a/r.so] failed. timeout".
            const size_t first = failure.find("%s");
            failure.replace(first, 2, localFile);
            const size_t second = failure.find("%s", first + localFile.size());
            failure.replace(second, 2, reason);
            if (!interactive || !askRetry(failure)) return false;
        }
    };
    std::string failure;
    const bool downloaded = runStep(
        [&](std::string& reason) {
            if (!lib.KtDownLoadFileEx) {
                reason = "function KtDownLoad.KtDownLoadFile not found!";
                return false;
            }
            char text[256] = {};
            int status = 0, size = 0;
            // A non-zero return means the archive was fetched. Otherwise the library's zero-filled
            // reply buffer supplies the reason.
            if (lib.KtDownLoadFileEx(0, "", "TARN", "60", source.c_str(), target.c_str(), &status, text,
                                     &size, 0))
                return true;
            reason = bufferText(text, sizeof text);
            return false;
        },
        "DownLoad new file[%s] failed. %s", failure);
    if (!downloaded) return fail(failure);

    // The archive is unpacked into the local file's folder, separator included, so its contents
    // land beside, and over, the local file.
    const std::string folder = directoryOf(localFile);
    const bool unpacked = runStep(
        [&](std::string& reason) {
            if (!lib.UnZipFilesOrDir) {
                reason = "function KtDownLoad.UnZipFilesOrDir not found!";
                return false;
            }
            char text[256] = {};
            int count = 0;
            // A non-zero return means the archive was unpacked. Otherwise the library's reply text
            // becomes the reason.
            if (lib.UnZipFilesOrDir(target.c_str(), folder.c_str(), text, &count)) return true;
            reason = bufferText(text, sizeof text);
            return false;
        },
        "Unzip new file[%s] failed. %s", failure);
    if (!unpacked) return fail(failure);
    lib.Free();
    return true;
}

bool UpdateFromFileInfo(const std::string& fileInfo, const std::string& localFile, std::string& message,
                        bool interactive) {
    const TFileInfo info = ParseFileInfo(fileInfo);
    // The master path's directory, not the path itself, is the source folder, and the archive name
    // comes from the local file.
    return UpdateFile(info.modify, info.directory, localFile, interactive, message);
}

} // namespace kt
