#pragma once
// The file updater: before a report's server module is loaded, brings the local copy up to date
// with its master copy through the download library (libKtDownLoad.so): compare, fetch the
// master copy's archive "<file name in lower case>.zip" from the master's folder into the
// temporary folder, unpack it over the local file's folder.
//
// The updater works only when the upgrader's switch is on: registry store key
// HKEY_LOCAL_MACHINE\Software\TARN\Kelbrindol, value GoAhead, "1" after trimming. Failures are
// returned as a message and written as one line to the alert log "KtDownLoadNewFileU" (period
// "D") below the executable's folder; nothing is raised.
//
// Paths: file information and source folders may use "\" or "/"; a source folder may also be an
// http(s) address. A local file on a network path ("\\" anywhere, or a leading "//") is never
// replaced.
#include <string>
#include <string_view>

namespace kt {

inline constexpr std::string_view kUpgraderKey = "HKEY_LOCAL_MACHINE\\Software\\TARN\\Kelbrindol";
inline constexpr std::string_view kUpdaterLogName = "KtDownLoadNewFileU";

// The download library the updater loads: $KT_DOWNLOAD_LIBRARY when set, else libKtDownLoad.so
// beside the module holding this code (the plug-in), else the bare name (the loader's search).
std::string DownLoadLibrary();

// The download library and its eight entry points, resolved by name when created. A missing
// library or entry point leaves a null pointer, found out only when that entry point is needed.
class TKtDownLoad {
public:
    using KtDownLoadFileExFn = int (*)(int, const char*, const char*, const char*, const char*, const char*,
                                       int*, char*, int*, int);
    using UnZipFilesOrDirFn = int (*)(const char*, const char*, char*, int*);
    using CompareFileToDownFn = int (*)(const char*, const char*);
    using CompareFileToDownExFn = int (*)(const char*, const char*, long long);
    using NeedDownLoadFn = int (*)(const char*, const char*);
    using UnZipFilesListFn = int (*)(const char*, const char*, const char*, char*, int*);
    using UnZipFilesXMLFn = int (*)(const char*, char*, int, char*);
    using GetFileListFn = int (*)(const char*, char*, int);

    explicit TKtDownLoad(const std::string& library = DownLoadLibrary());
    ~TKtDownLoad();
    TKtDownLoad(const TKtDownLoad&) = delete;
    TKtDownLoad& operator=(const TKtDownLoad&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    void Free(); // unloads the library; every entry point becomes null

    KtDownLoadFileExFn KtDownLoadFileEx = nullptr;
    UnZipFilesOrDirFn UnZipFilesOrDir = nullptr;
    CompareFileToDownFn CompareFileToDown = nullptr;
    CompareFileToDownExFn CompareFileToDownEx = nullptr;
    NeedDownLoadFn NeedDownLoad = nullptr;
    UnZipFilesListFn UnZipFilesList = nullptr;
    UnZipFilesXMLFn UnZipFilesXML = nullptr;
    GetFileListFn GetFileList = nullptr;

private:
    void* handle_ = nullptr;
};

// The master copy's stamp and path as a file-information text holds them: "<Modify>…</Modify>"
// and "<Path>…</Path>", else "Modify = '…'" and "Path = '…'"; a missing part is empty.
struct TFileInfo {
    std::string modify;
    std::string path;
    std::string directory; // path up to and including its last "\" or "/"
};
TFileInfo ParseFileInfo(std::string_view text);

// Whether GoAhead, trimmed, is "1". A missing key writes the alert line
// "Read Upgrader Registry Error: No UPGRADER_REGISTRY_PATH" and gives false.
bool IsUpdaterEnabled();

// True when nothing had to be done or the update succeeded; false with the reason in `message`.
// With `interactive`, a failed download or unpacking is shown as an error with Abort and Retry
// (through the dialog service); without, it fails at once.
bool UpdateFile(const std::string& modify, const std::string& sourceDir, const std::string& localFile,
                bool interactive, std::string& message);

// ParseFileInfo, then UpdateFile with the stamp and the directory of the master's path.
bool UpdateFromFileInfo(const std::string& fileInfo, const std::string& localFile, std::string& message,
                        bool interactive);

// The pieces UpdateFile uses (callers and tests).
bool IsNetworkPath(std::string_view path); // "\\" anywhere, or a leading "//"
// Trimmed source folder + "/" when it ends in neither "\" nor "/" + the local file's name in
// lower case + ".zip" (the folder keeps its case: folders on this system are case-sensitive).
std::string SourceArchive(std::string_view sourceDir, std::string_view localFile);
// GetLongTempDir() + "/" + the local file's name + ".zip".
std::string TargetArchive(std::string_view localFile);

} // namespace kt
