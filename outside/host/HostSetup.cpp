/*
 * Prepares the host's data folder at each start. It builds the demo database when it is absent or
 * a rebuild is asked, installs the built-in language files and newer server modules, and writes
 * the client and server ini files when missing. It then applies --server and --ui-code-page to the
 * client ini, regenerates the registry store and points the process at it. Whole files are written
 * to a temporary name and renamed. Existing language and ini files are kept, so edits to them
 * survive. Setup errors surface as std::runtime_error or std::invalid_argument.
 */
#include "HostSetup.h"

#include "DemoDatabase.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/SysUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace host {

namespace fs = std::filesystem;

namespace {
// Reads the file as raw bytes. The stream state is not checked, so a missing file yields an empty
// string.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Written beside and renamed over the target, so a crash never leaves half a file.
void writeText(const std::string& path, const std::string& text) {
    // The inner block closes the stream before the rename, so the temporary holds every byte when
    // it takes the target's name. A failed write throws and leaves the target untouched.
    const std::string tmp = path + ".new";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) throw std::runtime_error("cannot write " + tmp);
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) throw std::runtime_error("cannot write " + path + ": " + ec.message());
}

std::string lowerAscii(std::string s) {
    // Case folding is done per byte. It is used for case-insensitive ini section, key and
    // module-name comparisons.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Strips spaces, tabs and carriage returns at both ends, so CRLF lines compare like LF ones; an
// all-blank string becomes empty.
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

std::string withSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

// withSlash makes the Modules value end in '/'.
std::string serverIniText(const std::string& moduleDir) {
    return "; Server configuration of the demo installation (written by wclr31-host on first run).\n"
           "[ProductVersion]\nVersion=1.3.1\n"
           "[CodePage]\nUICodePage=936\nDBCodePage=936\n"
           "[WorkDLLPath]\nModules=" +
           withSlash(moduleDir) + "\n";
}

// The program codes of the demo database (table ADMMB).
std::vector<std::string> programCodes(const std::string& database) {
    // Rows whose first column is missing or null are skipped. Database errors are rethrown as
    // std::runtime_error like the other setup errors.
    std::vector<std::string> codes;
    try {
        const auto r = kt::mantle::Database::Open(database)->query("SELECT MB001 FROM ADMMB ORDER BY MB001");
        for (const auto& row : r.rows)
            if (!row.empty() && row[0]) codes.push_back(*row[0]);
    } catch (const kt::mantle::DatabaseError& e) {
        throw std::runtime_error(e.what());
    }
    return codes;
}

std::string clientIniText(const std::string& libDir) {
    return "; Client configuration of the demo installation (written by wclr31-host on first run).\n"
           "[Client Components]\nLangType=CHS\n"
           "[ProductVersion]\nVersion=1.3.1\n"
           "[CodePage]\nUICodePage=936\nDBCodePage=936\n"
           "[Server Information]\nComputerName=127.0.0.1\nServerPort=211\nSupportCallBack=0\n"
           "[WorkDLLPath]\nModules=" +
           withSlash(libDir) + "\n";
}
} // namespace

// Uses $XDG_DATA_HOME/wclr31c when set and non-empty, else $HOME/.local/share/wclr31c, else
// /tmp/.local/share/wclr31c when HOME is unset or empty.
std::string DefaultDataDir() {
    std::string base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
        base = x;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + "/.local/share";
    }
    return withSlash(base) + "wclr31c";
}

// Returns the built-in ":/demo" *.sql resources as name and text pairs, sorted by name. An
// unreadable resource or an empty set throws.
std::vector<std::pair<std::string, std::string>> EmbeddedScripts() {
    QDir dir(QStringLiteral(":/demo"));
    QStringList names = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    std::vector<std::pair<std::string, std::string>> out;
    for (const QString& n : names) {
        QFile f(dir.filePath(n));
        if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the built-in seed " + n.toStdString());
        out.emplace_back(n.toStdString(), f.readAll().toStdString());
    }
    if (out.empty()) throw std::runtime_error("the host holds no built-in seed scripts");
    return out;
}

// Copies each built-in *.Lng resource under ":/MultiLanguage", subfolders included, to the same
// relative path below dataDir. Files already present are skipped, so edited copies are kept. The
// count of files written is returned, and a log line is added only when it is above zero.
int InstallLanguageFiles(const std::string& dataDir, std::vector<std::string>* log) {
    namespace fs = std::filesystem;
    int written = 0;
    QDirIterator it(QStringLiteral(":/MultiLanguage"), {QStringLiteral("*.Lng")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString res = it.next();
        // ":/MultiLanguage/ENG/TfrmWclr31.Lng" -> "MultiLanguage/ENG/TfrmWclr31.Lng"
        const std::string rel = res.mid(2).toStdString();
        const fs::path target = fs::path(dataDir) / rel;
        if (fs::exists(target)) continue;
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec) throw std::runtime_error("cannot create " + target.parent_path().string() + ": " + ec.message());
        QFile in(res);
        if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the built-in " + rel);
        const QByteArray bytes = in.readAll();
        QFile out(QString::fromStdString(target.string()));
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write " + target.string());
        ++written;
    }
    if (written > 0 && log) log->push_back("installed " + std::to_string(written) + " language files below " + dataDir + "/MultiLanguage");
    return written;
}

// Copies from fromDir each regular file named <code>S.so for the given program codes, comparing
// names case-insensitively; code WCLR31 matches both "wclr31s.so" and "Wclr31S.so". A file is
// copied only when the installed one is missing or older than the built one. A fromDir that cannot
// be listed copies nothing, and the count of copies is returned.
int InstallServerModules(const std::string& fromDir, const std::string& toDir,
                         const std::vector<std::string>& programCodes, std::vector<std::string>* log) {
    std::vector<std::string> wanted;
    for (const std::string& code : programCodes) wanted.push_back(lowerAscii(code + "S.so"));
    std::error_code ec;
    int copied = 0;
    for (const auto& e : fs::directory_iterator(fromDir, ec)) {
        const std::string name = e.path().filename().string();
        if (std::find(wanted.begin(), wanted.end(), lowerAscii(name)) == wanted.end() || !e.is_regular_file(ec))
            continue;
        const fs::path target = fs::path(toDir) / name;
        const auto built = fs::last_write_time(e.path(), ec);
        if (ec) continue;
        if (fs::exists(target)) {
            const auto installed = fs::last_write_time(target, ec);
            // Copies get the source's modification time below, so the next start finds them up to
            // date.
            if (!ec && installed >= built) continue; // as new, or brought up to date by the updater
        }
        fs::create_directories(toDir, ec);
        if (ec) throw std::runtime_error("cannot create " + toDir + ": " + ec.message());
        // A module in use keeps its file: the new copy takes the name.
        const fs::path tmp = fs::path(toDir) / ("." + name + ".new");
        fs::copy_file(e.path(), tmp, fs::copy_options::overwrite_existing, ec);
        if (!ec) fs::last_write_time(tmp, built, ec);
        if (!ec) fs::rename(tmp, target, ec);
        // A failed copy, time stamp or rename removes the temporary and aborts setup.
        if (ec) {
            fs::remove(tmp);
            throw std::runtime_error("cannot install " + name + " into " + toDir + ": " + ec.message());
        }
        ++copied;
        if (log) log->push_back("installed the server module " + target.string());
    }
    return copied;
}

// Splits at the last colon: "db:7211" gives ("db", 7211), and "db" gives ("db", 211). The port
// must be one to five digits in 1..65535; the five-digit limit keeps stoi from overflowing. Host
// names containing a space, ';', '=', '[' or ']' are rejected.
std::pair<std::string, int> ParseServer(const std::string& text) {
    const std::string t = trim(text);
    const size_t colon = t.rfind(':');
    std::string hostName = colon == std::string::npos ? t : t.substr(0, colon);
    int port = 211;
    if (colon != std::string::npos) {
        const std::string p = t.substr(colon + 1);
        if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(p) < 1 || std::stoi(p) > 65535)
            throw std::invalid_argument("--server " + text + ": the port must be a number from 1 to 65535");
        port = std::stoi(p);
    }
    if (hostName.empty() || hostName.find_first_of(" ;=[]") != std::string::npos)
        throw std::invalid_argument("--server " + text + ": not a host name");
    return {hostName, port};
}

// Returns the ini text with `key` set to `value` in `section`; names match case-insensitively. The
// first matching key line in the section is replaced as "key=value". A missing key is inserted
// after the section's last entry, and a missing section is appended at the end with the key. Every
// output line ends in '\n'.
std::string SetIniValue(const std::string& text, const std::string& section, const std::string& key,
                        const std::string& value) {
    std::vector<std::string> lines;
    {
        std::stringstream ss(text);
        std::string l;
        while (std::getline(ss, l)) lines.push_back(l);
    }
    const std::string wantSection = lowerAscii(section), wantKey = lowerAscii(key);
    bool inSection = false, found = false;
    long sectionEnd = -1; // index after the last line of the section
    for (size_t i = 0; i < lines.size() && !found; ++i) {
        const std::string t = trim(lines[i]);
        if (!t.empty() && t.front() == '[') {
            // The scan ends at the header after the first matching section, so later sections with
            // the same name are never searched.
            if (inSection) break;
            inSection = t.back() == ']' && lowerAscii(trim(t.substr(1, t.size() - 2))) == wantSection;
            if (inSection) sectionEnd = long(i) + 1;
            continue;
        }
        if (!inSection) continue;
        // Blank lines and ';' comments do not move sectionEnd. For a header at index 2, a key at 3
        // and a blank line at 4, sectionEnd is 4, so a new key goes before the blank line.
        if (!t.empty() && t[0] != ';') sectionEnd = long(i) + 1;
        const size_t eq = t.find('=');
        if (eq != std::string::npos && lowerAscii(trim(t.substr(0, eq))) == wantKey) {
            lines[i] = key + "=" + value;
            found = true;
        }
    }
    if (!found && sectionEnd < 0) {
        lines.push_back("[" + section + "]");
        lines.push_back(key + "=" + value);
    } else if (!found) {
        lines.insert(lines.begin() + sectionEnd, key + "=" + value);
    }
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// Resolves the data folder (default DefaultDataDir) and the library folder (default: the
// executable's folder), then derives every path from them. The steps run in a fixed order. The
// database must exist before programCodes reads it, and the client ini must exist before the
// --server and --ui-code-page edits read it back.
HostPaths PrepareDataFolder(const SetupOptions& options, std::vector<std::string>* log) {
    auto note = [&](const std::string& line) {
        if (log) log->push_back(line);
    };
    HostPaths p;
    p.dataDir = fs::absolute(options.dataDir.empty() ? DefaultDataDir() : options.dataDir).lexically_normal().string();
    while (p.dataDir.size() > 1 && p.dataDir.back() == '/') p.dataDir.pop_back();
    p.libDir = options.libDir.empty() ? kt::ExecutableDir() : fs::absolute(options.libDir).lexically_normal().string();
    while (p.libDir.size() > 1 && p.libDir.back() == '/') p.libDir.pop_back();
    p.database = p.dataDir + "/demo.db";
    p.registry = p.dataDir + "/registry.ini";
    p.clientIni = p.dataDir + "/HelmswayC.ini";
    p.serverDir = p.dataDir + "/Server";
    p.serverIni = p.serverDir + "/HelmswayS.ini";
    p.moduleDir = p.serverDir + "/Lib";

    std::error_code ec;
    fs::create_directories(p.dataDir + "/Log", ec);
    if (ec) throw std::runtime_error("cannot create the data folder " + p.dataDir + ": " + ec.message());

    // Demo database.
    if (!fs::exists(p.database) || options.rebuildDatabase) {
        // The scripts are read before the old database is touched, so a missing or bad seed folder
        // fails with nothing changed.
        const auto scripts = options.seedDir.empty() ? EmbeddedScripts() : kt::mantle::ReadScripts(options.seedDir);
        if (fs::exists(p.database)) {
            // The old database is copied, not moved, to demo.db.bak, replacing any earlier backup.
            fs::copy_file(p.database, p.database + ".bak", fs::copy_options::overwrite_existing, ec);
            if (ec) throw std::runtime_error("cannot keep a copy of " + p.database + ": " + ec.message());
            note("kept the previous database as " + p.database + ".bak");
        }
        try {
            kt::mantle::BuildDatabase(p.database, scripts);
        } catch (const kt::mantle::DatabaseError& e) {
            throw std::runtime_error(e.what());
        }
        note("built the demo database " + p.database + " from " + std::to_string(scripts.size()) + " scripts");
    }

    InstallLanguageFiles(p.dataDir, log);

    // Client configuration: written once, afterwards the user's; --server changes only its two keys.
    if (!fs::exists(p.clientIni)) {
        writeText(p.clientIni, clientIniText(p.libDir));
        note("wrote " + p.clientIni);
    }
    // Server configuration: its work-library folder is where the report server modules run from.
    fs::create_directories(p.moduleDir, ec);
    if (ec) throw std::runtime_error("cannot create " + p.moduleDir + ": " + ec.message());
    if (!fs::exists(p.serverIni)) {
        writeText(p.serverIni, serverIniText(p.moduleDir));
        note("wrote " + p.serverIni);
    }
    // Runs at every start, after the database step, because the program codes come from the
    // database.
    InstallServerModules(p.libDir, p.moduleDir, programCodes(p.database), log);

    if (!options.server.empty()) {
        // One server: its host and port as before. Several ("a:7211;b:7212"): each with its port,
        // tried in that order; ServerPort is the first one's.
        std::vector<std::pair<std::string, int>> servers;
        // Splits at each ';': "a:7211;b:7212" gives [("a", 7211), ("b", 7212)]. An empty piece,
        // such as after a trailing ';', fails in ParseServer.
        for (size_t start = 0;;) {
            const size_t semi = options.server.find(';', start);
            // When no ';' follows, substr with npos takes the rest of the string.
            servers.push_back(ParseServer(options.server.substr(start, semi == std::string::npos ? semi : semi - start)));
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
        std::string names, shown;
        for (const auto& [hostName, port] : servers) {
            // A host name containing ':' is bracketed in its host:port form.
            const std::string one = (hostName.find(':') != std::string::npos ? "[" + hostName + "]" : hostName) + ":" +
                                    std::to_string(port);
            // One server is written as its bare host name, with its port only in ServerPort.
            // Several are written as "a:7211;b:7212", with ServerPort set to 7211.
            names += (names.empty() ? "" : ";") + (servers.size() == 1 ? hostName : one);
            shown += (shown.empty() ? "" : ", ") + one;
        }
        std::string ini = readText(p.clientIni);
        ini = SetIniValue(ini, "Server Information", "ComputerName", names);
        ini = SetIniValue(ini, "Server Information", "ServerPort", std::to_string(servers.front().second));
        writeText(p.clientIni, ini);
        note("application server set to " + shown);
    }

    if (!options.uiCodePage.empty()) {
        // Any other value throws std::invalid_argument after the steps above have already been
        // applied.
        if (options.uiCodePage != "936" && options.uiCodePage != "950" && options.uiCodePage != "437")
            throw std::invalid_argument("--ui-code-page " + options.uiCodePage + ": 936, 950 or 437");
        writeText(p.clientIni, SetIniValue(readText(p.clientIni), "CodePage", "UICodePage", options.uiCodePage));
        note("interface code page set to " + options.uiCodePage);
    }

    // Registry store: generated from the folders at every start (the host may have moved). Keys of
    // the optional registry.local.ini win; its sections are merged with the generated ones.
    using Section = std::pair<std::string, std::vector<std::pair<std::string, std::string>>>;
    // Rebuilt from the current paths at every start, so a moved data or library folder is picked
    // up.
    std::vector<Section> generated = {
        {"HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway",
         {{"ClientPath", p.dataDir}, {"ServerPath", p.serverDir}, {"ProfileType", "0"}}},
        // No upgrader comes with the demo: its switch is there, and off.
        {"HKEY_LOCAL_MACHINE\\Software\\TARN\\Kelbrindol", {{"GoAhead", "0"}}},
        {"HKEY_LOCAL_MACHINE\\Software\\KTQ\\MantleWorkCenter", {{"Database", p.database}}},
        {"HKEY_LOCAL_MACHINE\\Software\\KTQ\\ReportDeskS",
         {{"Database", p.dataDir + "/reportdesk.db"},
          {"ResultStore", p.dataDir + "/results.db"},
          {"ReportPath", p.dataDir + "/reports"}}},
        {"HKEY_CLASSES_ROOT\\MantleWorkCenter.Manager",
         {{"Library", p.libDir + "/libMantleWorkCenter.so"}, {"Factory", "CreateMantleManager"}}},
        {"HKEY_CLASSES_ROOT\\ReportDeskS.dmReportDesk",
         {{"Library", p.libDir + "/libReportDeskS.so"}, {"Factory", "CreateReportDesk"}}},
        // The job-queue manager and the browser object of the report forms' immediate runs.
        {"HKEY_CLASSES_ROOT\\QueueKeeperC.Class1",
         {{"Library", p.libDir + "/libQueueKeeperC.so"}, {"Factory", "CreateQueueKeeper"}}},
        {"HKEY_CLASSES_ROOT\\InternetExplorer.Application",
         {{"Library", p.libDir + "/libKtBrowser.so"}, {"Factory", "CreateInternetExplorer"}}},
    };
    std::string reg = "; Generated by wclr31-host at every start; put your own keys in registry.local.ini.\n";
    const std::string local = p.dataDir + "/registry.local.ini";
    if (fs::exists(local)) {
        // Each section of registry.local.ini is written with its own lines first, then the
        // generated keys it does not define. A generated section with the same name, compared
        // case-insensitively, is then erased so it is not written again below. Sections found only
        // in the local file are copied as they are.
        const kt::IniFile mine = kt::IniFile::FromText(readText(local));
        for (const std::string& name : mine.Sections()) {
            reg += "[" + name + "]\n";
            for (const std::string& line : mine.ReadSectionValues(name)) reg += line + "\n";
            for (auto it = generated.begin(); it != generated.end(); ++it) {
                if (lowerAscii(it->first) != lowerAscii(name)) continue;
                for (const auto& [key, value] : it->second)
                    if (!mine.ValueExists(name, key)) reg += key + "=" + value + "\n";
                // erase invalidates `it`, hence the immediate break.
                generated.erase(it);
                break;
            }
        }
        note("merged " + local + " into the registry store");
    }
    for (const auto& [name, values] : generated) {
        reg += "[" + name + "]\n";
        for (const auto& [key, value] : values) reg += key + "=" + value + "\n";
    }
    writeText(p.registry, reg);
    // The variable names the new file for this process and the children it starts, and Reload
    // makes the registry layer read it again.
    setenv("KT_REGISTRY_FILE", p.registry.c_str(), 1);
    kt::registry::Reload();
    return p;
}

} // namespace host
