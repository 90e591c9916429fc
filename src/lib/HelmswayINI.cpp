/*
 * Reads the Helmsway client or server configuration once, in the constructor. Both readers first
 * run locate (registry key, install path, profile folder, choice of INI file), then read their
 * file, derive the code-page conversion modes and resolve the work directories. The client splits
 * its ";"-separated server list into a host/port Variant table; ServerList turns that table back
 * into pairs, and ConnectFirstServer tries the pairs in order. The server fills a 4x8 database
 * settings table and decodes stored passwords with DecodeSQLSa, the inverse of EncodeSQLSa. Free
 * helpers give the install and log directories and resolve relative paths against a base.
 */
#include "HelmswayINI.h"

#include "ErrorReport.h"
#include "platform/Automation.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/RemoteObject.h"
#include "platform/SysUtil.h"

#include <stdexcept>

namespace kt {

namespace {

// Strips every byte at or below space, control characters included, from both ends. Bytes above
// 127 are compared as unsigned, so they stay.
std::string trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

// Upper-cases ASCII letters only; every other byte, including multibyte code-page text, passes
// through unchanged.
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

// A value written the Windows way ("C:\\Pkg\\") already ends in its separator.
void withSlash(std::string& dir) {
    // An empty value stays empty, so ResolvePath later maps it to the base itself rather than to
    // the root "/".
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
}

// Stands for an empty password: EncodeSQLSa encodes it in place of "", and DecodeSQLSa turns its
// decoded form back into "".
constexpr std::string_view kNoPasswordSentinel = "KT_Say_NoPassWord_ThePassWordIsEmpty";

// Gives the value of one hex digit in either case, or -1, which DecodeSQLSa treats as malformed
// input.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Rotates by n mod 8 bits, e.g. rotl(0x81, 1) = 0x03. A rotation by 0 returns the byte as it is.
unsigned char rotl(unsigned char b, unsigned n) {
    n %= 8;
    return n == 0 ? b : static_cast<unsigned char>((b << n) | (b >> (8 - n)));
}
// Undoes rotl for the same n: rotr(0x03, 1) = 0x81.
unsigned char rotr(unsigned char b, unsigned n) {
    n %= 8;
    return n == 0 ? b : static_cast<unsigned char>((b >> n) | (b << (8 - n)));
}

} // namespace

// A Big5 interface ("950") gets cmGBToBig5 whatever the system page is. A GB interface on a Big5
// system gets cmGBOnBig5. Anything else, e.g. ("437", "950"), gets cmNone.
TConvertMode UIConvertModeFor(std::string_view u, std::string_view s) {
    if (u == "950") return cmGBToBig5;
    if (u == "936" && s == "950") return cmGBOnBig5;
    return cmNone;
}

// Only crossed Chinese pages convert: ("950", "936") gives cmGBToBig5 and ("936", "950") gives
// cmBig5ToGB. Equal pages give cmNone.
TConvertMode DBConvertModeFor(std::string_view u, std::string_view d) {
    if (u == "950" && d == "936") return cmGBToBig5;
    if (u == "936" && d == "950") return cmBig5ToGB;
    return cmNone;
}

// Any other page, e.g. 1252, is reported as "437".
std::string SystemCodePageText() {
    const int cp = kt::SystemCodePage();
    return cp == 936 || cp == 950 ? std::to_string(cp) : std::string("437");
}

// ---- Shared steps ---------------------------------------------------------------------------

bool THelmswayIni::isTrue(std::string_view text) {
    // Matches case-insensitively, so "yes" and "True" count. "2" or "" give false.
    const std::string u = upper(text);
    return u == "1" || u == "Y" || u == "YES" || u == "TRUE";
}

// Must run again after the INI has replaced uiCodePage_ or dbCodePage_.
void THelmswayIni::deriveModes() {
    uiConvertMode_ = UIConvertModeFor(uiCodePage_, systemCodePage_);
    dbConvertMode_ = DBConvertModeFor(uiCodePage_, dbCodePage_);
}

bool THelmswayIni::locate(bool client, std::string_view fileName) {
    // Set before the registry check, so that even a failed locate leaves the UI page equal to the
    // system page with modes derived.
    systemCodePage_ = SystemCodePageText();
    uiCodePage_ = systemCodePage_;
    deriveModes();

    // A missing key stops both readers with E;000015.
    if (!registry::KeyExists(kHelmswayKey)) {
        errorID_ = "E;000015";
        return false;
    }
    // The client reads ClientPath and the server reads ServerPath; a missing value gives "".
    installPath_ = registry::ReadString(kHelmswayKey, client ? "ClientPath" : "ServerPath").value_or("");
    if (auto type = registry::ReadString(kHelmswayKey, "ProfileType")) profileType_ = *type;

    // Only the client stops on an empty path, and it sets no ErrorID. The server goes on, and its
    // INI name is then the bare file name.
    if (client && installPath_.empty()) return false;
    withSlash(installPath_);

    // Any ProfileType other than "" or "0" selects a per-user folder, e.g. install "/opt/h/" and
    // user "u1" give "/opt/h/Profile/u1/".
    if (!profileType_.empty() && profileType_ != "0") {
        userName_ = kt::UserName();
        profilePath_ = installPath_ + "Profile/" + userName_ + "/";
    } else {
        profilePath_ = installPath_;
    }
    iniFileName_ = profilePath_ + std::string(fileName);
    // When the per-user file is absent, both the profile path and the file name fall back to the
    // install folder.
    if (!FileExists(iniFileName_)) {
        profilePath_ = installPath_;
        iniFileName_ = profilePath_ + std::string(fileName);
    }
    // Returns true even if the file is missing; the caller's IniFile read then decides what is
    // read.
    return true;
}

// A "name=value" line contributes its value; a line without "=" is taken whole. For example,
// "Pkg1=Work" becomes "Work/" and then "/opt/h/Work/".
void THelmswayIni::readWorkDLLPaths(const std::vector<std::string>& lines, std::string_view defaultDir) {
    workDLLPaths_.clear();
    for (const std::string& line : lines) {
        const size_t eq = line.find('=');
        std::string value = eq == std::string::npos ? line : line.substr(eq + 1);
        withSlash(value);
        workDLLPaths_.push_back(ResolvePath(value, installPath_));
    }
    // An empty section gives the single default, e.g. "/opt/h/C_PKG/".
    if (workDLLPaths_.empty()) workDLLPaths_.push_back(installPath_ + std::string(defaultDir));
}

// ---- Client ---------------------------------------------------------------------------------

namespace {
// "host", "host:port" or "[address]:port"; a port that is not a number from 1 to 65535 leaves
// the entry as written with the common port (an IPv6 address without brackets stays whole).
ServerEntry splitServer(const std::string& entry, int commonPort) {
    // In the bracketed form the host is the text between the brackets, and a port is read only
    // when ":" directly follows "]". "[::1]:8080" gives ("::1", 8080); "[::1]" gives ("::1",
    // commonPort).
    const std::string t = trimmed(entry);
    if (!t.empty() && t.front() == '[') {
        const size_t close = t.find(']');
        if (close != std::string::npos) {
            ServerEntry e{t.substr(1, close - 1), commonPort};
            if (close + 1 < t.size() && t[close + 1] == ':') {
                const std::string p = t.substr(close + 2);
                // Allowing at most five digits keeps stoi from overflowing before the 1..65535
                // range test.
                if (!p.empty() && p.size() <= 5 && p.find_first_not_of("0123456789") == std::string::npos &&
                    std::stoi(p) >= 1 && std::stoi(p) <= 65535)
                    e.port = std::stoi(p);
            }
            return e;
        }
    }
    const size_t colon = t.rfind(':');
    // Text with two or more colons, such as "fe80::1", is kept whole with the common port.
    if (colon == std::string::npos || t.find(':') != colon) return {t, commonPort};
    const std::string p = t.substr(colon + 1);
    // "host:0" or "host:abc" keeps the whole text as host, with the common port.
    if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos || std::stoi(p) < 1 ||
        std::stoi(p) > 65535)
        return {t, commonPort};
    // The host is trimmed again, so "srv1 :300" gives ("srv1", 300).
    return {trimmed(t.substr(0, colon)), std::stoi(p)};
}
} // namespace

std::vector<ServerEntry> THelmswayIniC::ServerList() const {
    std::vector<ServerEntry> out;
    // Before any server is read, or when the client file names none, servers_ is not an array, so
    // the list is empty.
    if (!servers_.isArray() || servers_.dimCount() != 2) return out;
    // Hosts come from the first row and ports from the row after it, one column per server.
    const int l1 = servers_.lowBound(1);
    for (int i = servers_.lowBound(2); i <= servers_.highBound(2); ++i)
        out.push_back({servers_.at(l1, i).toString(), servers_.at(l1 + 1, i).toInt()});
    return out;
}

Variant ConnectFirstServer(const std::vector<ServerEntry>& servers, const std::string& progId, int timeoutMs,
                           const RemoteOptions& options, ServerEntry* chosen) {
    // An empty list raises before any attempt is made.
    if (servers.empty()) throw AutoError("No application server is configured");
    std::string failures;
    for (const ServerEntry& s : servers) {
        try {
            // The local address creates the object in-process; port, timeout and options are not
            // used for it.
            Variant object = IsLocalHost(s.host) ? CreateOleObject(progId)
                                                 : ConnectRemoteObject(s.host, s.port, progId, timeoutMs, options);
            // *chosen is written only on success.
            if (chosen) *chosen = s;
            return object;
        } catch (const AutoError& e) {
            // Only a server that never received a call is passed over; the proxy raises nothing
            // else here.
            failures += (failures.empty() ? "" : "; ") + std::string(e.what());
        }
    }
    // The message lists each server's failure in the order tried, joined by "; ".
    throw AutoError(failures);
}

THelmswayIniC::THelmswayIniC() {
    try {
        // When locate fails, every default stays, servers_ stays Empty and WorkDLLPaths stays
        // empty.
        if (!locate(true, "HelmswayC.ini")) return;
        const IniFile ini = IniFile::FromFile(iniFileName_);
        langType_ = ini.ReadString("Client Components", "LangType", "ENG");
        productVersion_ = ini.ReadString("ProductVersion", "Version", "");
#ifndef KT_STANDALONE
        // Without KT_STANDALONE the values come from the file; otherwise the member defaults
        // remain.
        createGifBeforeSendEF_ = ini.ReadString("UserDefine", "CreateGifBeforeSendEF", "Y");
#endif
        uiCodePage_ = ini.ReadString("CodePage", "UICodePage", systemCodePage_);
        dbCodePage_ = ini.ReadString("CodePage", "DBCodePage", "936");
        const std::string callBack = ini.ReadString("Server Information", "SupportCallBack", "0");
        // The default is the in-process server.
        std::string hosts = ini.ReadString("Server Information", "ComputerName", "127.0.0.1");
        const int port = ini.ReadInteger("Server Information", "ServerPort", 211);
        const int timeout = ini.ReadInteger("Server Information", "Timeout", kDefaultServerTimeout);
        // A negative value gives 120; 0 is kept and means no limit.
        serverTimeout_ = timeout < 0 ? kDefaultServerTimeout : timeout;
        // A blank file name leaves serverCAFile_ empty; any other is resolved against the install
        // folder.
        if (const std::string ca = trimmed(ini.ReadString("Server Information", "ServerCAFile", "")); !ca.empty())
            serverCAFile_ = ResolvePath(ca, installPath_);
        const std::vector<std::string> dllLines = ini.ReadSectionValues("WorkDLLPath");
#ifndef KT_STANDALONE
        autoCheckNewMsg_ = ini.ReadString("TaskMessageCenter Setting", "AutoCheckNewMsg", "1");
        checkInterval_ = ini.ReadString("TaskMessageCenter Setting", "CheckInterval", "1");
        popupMsg_ = ini.ReadString("TaskMessageCenter Setting", "PopupMsg", "1");
        loginCheck_ = ini.ReadString("TaskMessageCenter Setting", "LoginCheck", "0");
#endif

        supportCallBack_ = isTrue(callBack);
        deriveModes();

        hosts = trimmed(hosts);
        // Only one trailing ";" is dropped: "a;;" leaves columns "a" and "", and the empty entry
        // becomes host "" with the common port.
        if (!hosts.empty() && hosts.back() == ';') hosts.pop_back();
        if (hosts.empty()) {
            // No server: the work directories stay unresolved, i.e. none at all (a list of
            // raw "name=value" lines would pass for directories).
            errorID_ = "E;000016";
            return;
        }
        std::vector<std::string> columns;
        // Splits at every ";": "a;b:300" gives columns "a" and "b:300".
        for (size_t start = 0;;) {
            const size_t semi = hosts.find(';', start);
            columns.push_back(hosts.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
        // Rows 0..1 and columns 0..n-1; n is at least 1 here because hosts is not empty.
        Variant table = Variant::Array({{0, 1}, {0, static_cast<int32_t>(columns.size()) - 1}});
        for (size_t i = 0; i < columns.size(); ++i) {
            const ServerEntry e = splitServer(columns[i], port);
            table.at(0, static_cast<int32_t>(i)) = Variant(e.host);
            table.at(1, static_cast<int32_t>(i)) = Variant(e.port);
        }
        servers_ = std::move(table);

        // Work directories are resolved only when a server is configured.
        readWorkDLLPaths(dllLines, "C_PKG/");
    } catch (...) {
        // Construction never raises; what was read so far stands.
    }
}

// ---- Server ---------------------------------------------------------------------------------

THelmswayIniS::THelmswayIniS() {
    try {
        // Created before locate, so DBSettings is a 4x8 array even when reading stops early; cells
        // no key fills stay Empty.
        dbSettings_ = Variant::Array({{0, 3}, {0, 7}});
        if (!locate(false, "HelmswayS.ini")) return;
        const IniFile ini = IniFile::FromFile(iniFileName_);
        productVersion_ = ini.ReadString("ProductVersion", "Version", "");
        uiCodePage_ = ini.ReadString("CodePage", "UICodePage", systemCodePage_);
        dbCodePage_ = ini.ReadString("CodePage", "DBCodePage", "936");

        constexpr std::string_view dbe = "DBE Setting";
        constexpr std::string_view ctrl = "DBPasswordCtrl";
        Variant& s = dbSettings_;
        auto text = [&](int r, int c, std::string_view sec, std::string_view key, std::string_view def) {
            s.at(r, c) = Variant(ini.ReadString(sec, key, def));
        };
        auto number = [&](int r, int c, std::string_view sec, std::string_view key, int def) {
            s.at(r, c) = Variant(ini.ReadInteger(sec, key, def));
        };
        text(0, 0, dbe, "MainAlias", "Mantle");
        text(0, 1, dbe, "MainUserName", "sa");
        // Text that is not hex decodes to DecodeSQLSa's error text, not to a partial password.
        s.at(0, 2) = Variant(DecodeSQLSa(ini.ReadString(dbe, "XXXXXX", "")));
        const std::string mainType = ini.ReadString(dbe, "MainDBType", "MSSQL");
        s.at(0, 3) = Variant(mainType);
        text(0, 4, dbe, "MainDBName", "");
#ifndef KT_STANDALONE
        // Kept in a local because the two system control addresses below fall back to it.
        const std::string mainServer = ini.ReadString(dbe, "MainServerName", "");
        s.at(0, 5) = Variant(mainServer);
        number(0, 6, dbe, "MainConnectionTimeOut", 300);
        number(0, 7, dbe, "MainCommandTimeOut", 3000);
#endif
        text(1, 0, dbe, "TempAlias", "MantleTemp");
        text(1, 1, dbe, "TempUserName", "sa");
        s.at(1, 2) = Variant(DecodeSQLSa(ini.ReadString(dbe, "TempPassword", "")));
        text(1, 3, dbe, "TempDBType", "PARADOX");
        text(1, 4, dbe, "TempDBName", "");
#ifndef KT_STANDALONE
        text(1, 5, dbe, "TempDriverName", "PostgreSQL");
        number(1, 6, dbe, "TempConnectionTimeOut", 300);
        number(1, 7, dbe, "TempCommandTimeOut", 3000);
#endif
        // Trimmed, unlike the other texts of the table.
        s.at(2, 0) = Variant(trimmed(ini.ReadString(ctrl, "ComputerName", "")));
        number(2, 1, ctrl, "ServerPort", 211);
        number(2, 2, ctrl, "ClientSocketPort", 1024);
        // This cell of row 2 is read from the DBE section, not from DBPasswordCtrl.
        text(2, 3, dbe, "DataBaseCodeOrder", "Chinese_Taiwan_Stroke_BIN");
        text(3, 0, dbe, "EctAlias", "EDIDATA");
        text(3, 1, dbe, "EctUserName", "sa");
        // The EDI password is stored as read, without decoding.
        text(3, 2, dbe, "EctPassword", "");

#ifndef KT_STANDALONE
        systemControlAddress_ = ini.ReadString(dbe, "SystemControlAddress", "");
        // A blank or whitespace-only address falls back to MainServerName. That name is empty when
        // it is itself absent.
        if (trimmed(systemControlAddress_).empty()) systemControlAddress_ = mainServer;
        otherSystemControlAddress_ = ini.ReadString(dbe, "OtherSystemControlAddress", "");
        if (trimmed(otherSystemControlAddress_).empty()) otherSystemControlAddress_ = mainServer;
#endif

        const std::string type = upper(mainType);
        // The comparison ignores case: "oracle" gives 1, "Db2" gives 2, "MSSQL" or any other type
        // gives 0.
        dbKind_ = type == "ORACLE" ? 1 : type == "DB2" ? 2 : 0;

        supportCallBack_ = isTrue(ini.ReadString(ctrl, "SupportCallBack", "0"));
        deriveModes();
        readWorkDLLPaths(ini.ReadSectionValues("WorkDLLPath"), "S_PKG/");
    } catch (...) {
        // Construction never raises; what was read so far stands.
    }
}

// ---- Free functions -------------------------------------------------------------------------

std::string GetInstallDir() {
    try {
        if (!registry::KeyExists(kHelmswayKey)) return {};
        std::string dir = registry::ReadString(kHelmswayKey, "ClientPath").value_or("");
        // ServerPath is used when ClientPath is missing or empty; no separator is appended.
        if (dir.empty()) dir = registry::ReadString(kHelmswayKey, "ServerPath").value_or("");
        return dir;
    } catch (...) {
        return {};
    }
}

std::string GetLogBaseDir() {
    try {
        std::string dir = GetInstallDir();
        if (dir.empty()) dir = TempDir();
        // The result is cut to 255 bytes.
        if (dir.size() > 255) dir.resize(255);
        if (!dir.empty()) return dir;
    } catch (...) {
    }
    // Reached when every source is empty or a step threw.
    return "/tmp";
}

// Matches only this exact text: "localhost" and "::1" count as remote.
bool IsLocalHost(std::string_view host) { return host == "127.0.0.1"; }

std::string ResolvePath(std::string_view path, std::string_view base) {
    // "C:\x", "\\srv\s" and "/abs" are kept. "\Work" and "Work" both become base + "Work", so base
    // should end in a separator.
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    const bool unc = path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
    if (drive || unc || (!path.empty() && path[0] == '/')) return std::string(path);
    if (!path.empty() && path[0] == '\\') return std::string(base) + std::string(path.substr(1));
    return std::string(base) + std::string(path);
}

std::string DecodeSQLSa(std::string_view stored) {
    std::string plain;
    try {
        // Reads two characters per byte, and a trailing odd character is ignored. k counts bytes
        // from 1, as in EncodeSQLSa, so "A0" at k = 1 gives rotl(0xA0, 1) = 0x41, i.e. "A".
        for (size_t i = 0, k = 1; i + 1 < stored.size(); i += 2, ++k) {
            const int hi = hexDigit(stored[i]), lo = hexDigit(stored[i + 1]);
            if (hi < 0 || lo < 0)
                throw std::invalid_argument("'" + std::string(stored.substr(i, 2)) +
                                            "' is not a valid hexadecimal number");
            plain += static_cast<char>(rotl(static_cast<unsigned char>(hi * 16 + lo), static_cast<unsigned>(k)));
        }
    } catch (const std::exception& e) {
        // The report names this function by its EncodeSQLSa form.
        WriteErrorReport(&e, EncodeSQLSa("DecodeSQLSa"), "解析 Sa 时发生错误!");
        return "KT_Say_Password_Error";
    }
    // The decoded sentinel means the password was empty.
    if (plain == kNoPasswordSentinel) return {};
    return plain;
}

std::string EncodeSQLSa(std::string_view plain) {
    // An empty password is encoded as the sentinel, so the output text is never empty.
    if (plain.empty()) plain = kNoPasswordSentinel;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    unsigned k = 1;
    // Byte k is rotated right by k: "A" (0x41) at k = 1 gives 0xA0, written as "A0".
    for (unsigned char c : plain) {
        const unsigned char r = rotr(c, k++);
        out += kHex[r >> 4];
        out += kHex[r & 15];
    }
    return out.empty() ? std::string("KT_Say_Never_Has_Password") : out;
}

} // namespace kt
