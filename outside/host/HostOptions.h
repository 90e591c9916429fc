#pragma once
// Command line of wclr31-host (see docs/HOST.md).
#include <string>
#include <vector>

namespace host {

struct HostOptions {
    std::string dataDir;    // --data-dir DIR
    std::string server;     // --server HOST[:PORT][;HOST[:PORT]...]
    std::string pluginDir;  // --plugin-dir DIR (default: the host's folder)
    std::string module;     // --module PATH: the plug-in file of its program (either build)
    std::string seedDir;    // --seed-dir DIR (default: the seed built into the host)
    std::string batchFile;  // --batch FILE
    std::string openCode;   // --open CODE
    std::string user;       // --user ID
    std::string company;    // --company ID
    std::string screenshot; // --screenshot FILE: save the main window as a picture and exit
    std::string uiCodePage; // --ui-code-page 936|950|437: written to HelmswayC.ini
    std::string loadDemoInto; // --load-demo-into DBNAME: the seed into that company's PostgreSQL database
    bool rebuildDatabase = false; // --rebuild-db
    bool setupOnly = false;       // --setup-only
    bool help = false;
};

// Raises std::invalid_argument for an unknown option or a missing value.
HostOptions ParseOptions(const std::vector<std::string>& args);
std::string Usage();

// Batch runs and machines without a display use the offscreen platform unless QT_QPA_PLATFORM
// says otherwise. Call before the application object exists.
void ChoosePlatform(bool batch);

} // namespace host
