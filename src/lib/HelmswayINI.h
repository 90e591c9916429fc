#pragma once
// Configuration of the Helmsway installation (client or server), read once in the constructor of
// a reader and never written back. Reading never throws: a missing registry key, file or key
// leaves the defaults and, where the failure matters, an ErrorID.
//
// Linux mapping of the installation:
// - The registry key HKEY_LOCAL_MACHINE\Software\KTQ\Helmsway lives in the registry store
//   (kt::registry: an INI file named by $KT_REGISTRY_FILE), values ClientPath, ServerPath and
//   ProfileType. The client path is tried before the server path.
// - "/" is the separator the readers append: InstallPath, ProfilePath and every WorkDLLPaths
//   entry end in "/". Per-user files live in <install>/Profile/<user>/.
// - ResolvePath keeps a value with a drive part ("C:..." or "\\server\share...") and a value that
//   is already absolute ("/..."); a value beginning with a single "\" is taken relative to the
//   base without that "\"; anything else is appended to the base.
// - The default work directories are <install>/C_PKG/ (client) and <install>/S_PKG/ (server).
// - GetLogBaseDir's last resort is "/tmp".
#include "platform/Variant.h"

#include <string>
#include <string_view>
#include <vector>

namespace kt {

// Conversion between texts written in GB (forms) or stored in a code page (database) and the
// user interface.
enum TConvertMode : int {
    cmNone = 0,
    cmBig5ToGB = 1,
    cmGBToBig5 = 2,
    cmGBOnBig5 = 4, // GB interface on a Big5 system: no text converted, only fonts set
};

struct RemoteOptions;

// One application server of the client configuration.
struct ServerEntry {
    std::string host;
    int port = 0;
    bool operator==(const ServerEntry&) const = default;
};

// The server object `progId` of the first of `servers` that answers, in order: 127.0.0.1 is the
// in-process server (always there); any other is connected and greeted within timeoutMs (0: no
// limit). A server is passed over only when the connection or its greeting fails, before any call
// went to it, so no call is ever sent to two servers. Raises AutoError naming each server's
// failure when none answers; *chosen gets the one that did.
Variant ConnectFirstServer(const std::vector<ServerEntry>& servers, const std::string& progId, int timeoutMs,
                           const RemoteOptions& options, ServerEntry* chosen = nullptr);

inline constexpr std::string_view kHelmswayKey = "HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway";

// Mode rule (U = user-interface, D = database, S = system code page, as decimal texts).
TConvertMode UIConvertModeFor(std::string_view u, std::string_view s);
TConvertMode DBConvertModeFor(std::string_view u, std::string_view d);

// The system code page reduced to "936", "950" or "437".
std::string SystemCodePageText();

// Values both readers hold.
class THelmswayIni {
public:
    const std::string& InstallPath() const { return installPath_; }
    const std::string& ProfilePath() const { return profilePath_; }
    const std::string& ProfileType() const { return profileType_; }
    const std::string& UserName() const { return userName_; }
    const std::string& UICodePage() const { return uiCodePage_; }
    const std::string& DBCodePage() const { return dbCodePage_; }
    const std::string& SystemCodePage() const { return systemCodePage_; }
    TConvertMode UIConvertMode() const { return uiConvertMode_; }
    TConvertMode DBConvertMode() const { return dbConvertMode_; }
    bool SupportCallBack() const { return supportCallBack_; }
    const std::string& IniFileName() const { return iniFileName_; }
    // "" when all went well; "E;000015" when the registry key is missing, "E;000016" when the
    // client file names no server.
    const std::string& ErrorID() const { return errorID_; }
    const std::string& ProductVersion() const { return productVersion_; }
    const std::vector<std::string>& WorkDLLPaths() const { return workDLLPaths_; }

protected:
    THelmswayIni() = default;
    // Steps shared by both readers up to the choice of the file. False when reading ends there.
    bool locate(bool client, std::string_view fileName);
    void deriveModes();
    void readWorkDLLPaths(const std::vector<std::string>& lines, std::string_view defaultDir);
    static bool isTrue(std::string_view text);

    std::string installPath_, profilePath_, profileType_ = "0", userName_ = "Default";
    std::string uiCodePage_ = "936", dbCodePage_ = "936", systemCodePage_;
    TConvertMode uiConvertMode_ = cmNone, dbConvertMode_ = cmNone;
    bool supportCallBack_ = false;
    std::string iniFileName_, errorID_, productVersion_;
    std::vector<std::string> workDLLPaths_;
};

// Client installation: HelmswayC.ini.
class THelmswayIniC : public THelmswayIni {
public:
    THelmswayIniC();

    const std::string& LangType() const { return langType_; }
    const std::string& CreateGifBeforeSendEF() const { return createGifBeforeSendEF_; }
    const std::string& AutoCheckNewMsg() const { return autoCheckNewMsg_; }
    const std::string& CheckInterval() const { return checkInterval_; }
    const std::string& PopupMsg() const { return popupMsg_; }
    const std::string& LoginCheck() const { return loginCheck_; }
    // 2-D array [0..1][0..n-1]: row 0 the host texts, row 1 the port (Int32), one column per
    // configured server. Empty (not an array) when no server is configured.
    // ComputerName lists the servers separated by ";", in the order they are tried; an entry may
    // carry its own port ("host:port", "[v6 address]:port"), else ServerPort applies.
    const Variant& Servers() const { return servers_; }
    // The same list as (host, port) pairs.
    std::vector<ServerEntry> ServerList() const;
    // [Server Information] Timeout: how many seconds a remote application server has to accept
    // the connection and to answer each call; 0 = no limit. Default kDefaultServerTimeout; a
    // negative or unreadable value gives the default.
    static constexpr int kDefaultServerTimeout = 120;
    int ServerTimeoutSeconds() const { return serverTimeout_; }
    // [Server Information] ServerCAFile: the certificates (PEM) a remote application server's
    // certificate must chain to; a relative path is taken from the install folder. Empty: the
    // system's trusted certificates.
    const std::string& ServerCAFile() const { return serverCAFile_; }

private:
    int serverTimeout_ = kDefaultServerTimeout;
    std::string langType_ = "ENG", createGifBeforeSendEF_ = "Y";
    std::string serverCAFile_;
    std::string autoCheckNewMsg_ = "1", checkInterval_ = "1", popupMsg_ = "1", loginCheck_ = "0";
    Variant servers_;
};

// Server installation: HelmswayS.ini.
class THelmswayIniS : public THelmswayIni {
public:
    THelmswayIniS();

    // 2-D array [0..3][0..7] of texts and Int32 values:
    //   row 0 main database  (alias, user, password, type, name, server, connect/command time-out)
    //   row 1 temp database  (alias, user, password, type, name, driver, connect/command time-out)
    //   row 2 [DBPasswordCtrl] ComputerName, ServerPort, ClientSocketPort; DataBaseCodeOrder
    //   row 3 EDI database   (alias, user, password as stored)
    // Cells no key fills are Empty. Passwords of rows 0 and 1 are decoded with DecodeSQLSa.
    const Variant& DBSettings() const { return dbSettings_; }
    const std::string& SystemControlAddress() const { return systemControlAddress_; }
    const std::string& OtherSystemControlAddress() const { return otherSystemControlAddress_; }
    // 1 for MainDBType "ORACLE", 2 for "DB2" (any case), else 0.
    int DBKind() const { return dbKind_; }
    void CopyWorkDLLPaths(std::vector<std::string>& out) const { out = workDLLPaths_; }

private:
    Variant dbSettings_;
    std::string systemControlAddress_, otherSystemControlAddress_;
    int dbKind_ = 0;
};

// ClientPath of the registry key, else ServerPath, else "" (no separator appended).
std::string GetInstallDir();
// GetInstallDir(), else the temporary directory, else "/tmp"; never fails.
std::string GetLogBaseDir();
bool IsLocalHost(std::string_view host);
// See the mapping above.
std::string ResolvePath(std::string_view path, std::string_view base);

// Database passwords of HelmswayS.ini: two upper-case hex digits per byte, byte k (from 1)
// rotated by k mod 8 bits. DecodeSQLSa gives "KT_Say_Password_Error" for text that is not hex
// (and writes an error report); an empty text or the empty-password sentinel gives "".
std::string DecodeSQLSa(std::string_view stored);
std::string EncodeSQLSa(std::string_view plain);

} // namespace kt
