#pragma once
// The installation a condition form meets in these tests: a registry store naming a client
// installation (HelmswayC.ini in a temporary folder), the demo host environment object
// "MantleWorkCenter.Manager" on a copy of the demo database, and the in-process application
// server "ReportDeskS.dmReportDesk" on a temporary store.
#include "platform/Variant.h"

#include <QProcess>

#include <string>

class TfrmBaseGene;

namespace formtest {

struct Installation {
    std::string uiCodePage = "936";
    std::string dbCodePage = "936";
    std::string serverHost = "127.0.0.1"; // "" writes no ComputerName key
    int serverPort = 211;
    int serverTimeout = -1;  // seconds; negative writes no Timeout key
    bool registryKey = true; // false: the Helmsway key is missing
    std::string serverPath;  // ServerPath of the Helmsway key ("" writes none)
    std::string goAhead = "0"; // the upgrader's switch GoAhead ("" writes no key at all)
    std::string masterPath;    // MasterPath of the environment object (master copies of modules)
    std::string extraRegistry; // further sections of the registry store, as text
    std::string demoDb;        // the demo database ("" = the one shared by the program)
};

// A copy of the demo database with `sql` run on it (a test's own CMSMA, ADMMB ...).
std::string DemoDbCopy(const std::string& sql);

// Writes the configuration files and points KT_REGISTRY_FILE at them (the store is re-read).
// Returns the install folder.
std::string Install(const Installation& inst = {});

// A new host environment object on the demo database of the installation.
kt::Variant Environment();

// The host parameter array [user, company, database, host window, extra].
kt::Variant HostParams(const std::string& user = "796", const std::string& company = "SDTest60",
                       const std::string& db = "SDTest60");

// Starts a new condition form as the plug-in does: named "frmWclr31", created, given the demo
// environment and the module file name of Wclr31C, initialised with `params` (a failure is a test
// failure), with the dialogs and messages of the start cleared.
// `module` is the plug-in file the program code comes from.
void StartAsPlugin(TfrmBaseGene* form, const kt::Variant& params, const char* module = "/opt/ktq/Wclr31C.so");

// The application server daemon on a free loopback port with a database of its own in `dir`.
class Daemon {
public:
    explicit Daemon(const std::string& dir);
    ~Daemon() { stop(); }
    void stop();
    int port() const { return port_; }
    std::string database() const { return dir_ + "/remote.db"; }

private:
    std::string dir_;
    QProcess p_;
    int port_ = 0;
};

} // namespace formtest
