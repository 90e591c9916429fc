#pragma once
// The demo installation of the host: a per-user data folder with the demo database, the registry
// store and the client configuration (see docs/HOST.md).
#include <string>
#include <utility>
#include <vector>

namespace host {

struct SetupOptions {
    std::string dataDir;    // empty: DefaultDataDir()
    std::string libDir;     // folder of the libraries and plug-ins; empty: the host's own folder
    std::string seedDir;    // folder of the *.sql seed; empty: the seed built into the host
    std::string server;     // "host[:port]" of the application server; empty: keep the configured one
    bool rebuildDatabase = false;
    std::string uiCodePage; // "936", "950" or "437" for [CodePage] UICodePage; empty: keep it
};

struct HostPaths {
    std::string dataDir;
    std::string libDir;
    std::string database;  // demo.db
    std::string registry;  // registry.ini (rewritten at every start)
    std::string clientIni; // HelmswayC.ini
    std::string serverDir; // <data>/Server: the server installation (ServerPath)
    std::string serverIni; // <data>/Server/HelmswayS.ini
    std::string moduleDir; // <data>/Server/Lib: where the report server modules are installed
};

// $XDG_DATA_HOME/wclr31c, XDG_DATA_HOME defaulting to ~/.local/share.
std::string DefaultDataDir();

// The seed scripts built into the host (data/demo/*.sql), in file-name order.
std::vector<std::pair<std::string, std::string>> EmbeddedScripts();

// The language files built into the host (data/MultiLanguage), written below
// <dataDir>/MultiLanguage/<CHS|CHT|ENG>/ where missing: the data folder is the client's install
// directory, and a file the user changed there stays. Returns the number of files written.
int InstallLanguageFiles(const std::string& dataDir, std::vector<std::string>* log = nullptr);

// Creates what is missing (language files included), rewrites the registry store, applies `server`, and points
// KT_REGISTRY_FILE at the store for this process and the plug-ins it loads. Lines describing what
// was done go to `log`. Raises std::runtime_error with the reason; nothing that exists is lost
// (a rebuilt database keeps its predecessor as demo.db.bak).
HostPaths PrepareDataFolder(const SetupOptions& options, std::vector<std::string>* log = nullptr);

// Copies the report server module of each program of `programCodes` found in `fromDir`
// ("<CODE>S.so", the name matched in any case) into `toDir` when it is missing there or the copy
// there is older. A copy is written beside its target and renamed over it, and keeps the
// module's modification time. Returns the number of modules copied; raises std::runtime_error.
int InstallServerModules(const std::string& fromDir, const std::string& toDir,
                         const std::vector<std::string>& programCodes, std::vector<std::string>* log = nullptr);

// "host[:port]": the port defaults to 211. Raises std::invalid_argument for a bad text.
std::pair<std::string, int> ParseServer(const std::string& text);

// Sets key=value in [section] of an INI text (adds the section or key when missing; keeps every
// other line as it is).
std::string SetIniValue(const std::string& text, const std::string& section, const std::string& key,
                        const std::string& value);

} // namespace host
