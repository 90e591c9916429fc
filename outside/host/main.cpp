// wclr31-host: the demo ERP host. Opens report programs from a main window, or runs one run
// request in batch mode.
#include "BatchRunner.h"
#include "CompanyDatabases.h"
#include "HostCatalog.h"
#include "HostDialogs.h"
#include "HostOptions.h"
#include "HostSetup.h"
#include "HostServer.h"
#include "HostWindow.h"
#include "InboxWindow.h"
#include "PortalStarter.h"
#include "SiteStarter.h"
#include "platform/Automation.h"
#include "platform/SysUtil.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace {
// Each line of what a service starter said, marked as the host's.
void printLog(const std::string& text) {
    // Splits a starter's collected log into lines so that each line gets the host prefix on
    // standard error.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) std::cerr << "wclr31-host: " << line << "\n";
}
} // namespace

int main(int argc, char** argv) {
    host::HostOptions options;
    try {
        // argv[0] is skipped. A malformed option prints the reason and the usage and exits with
        // the batch bad-request code.
        options = host::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& e) {
        std::cerr << "wclr31-host: " << e.what() << "\n" << host::Usage();
        return host::kBatchBadRequest;
    }
    if (options.help) {
        std::cout << host::Usage();
        return 0;
    }
    const bool batch = !options.batchFile.empty();
    // Batch, setup-only and screenshot runs pass true, and the choice is made before QApplication
    // is built.
    host::ChoosePlatform(batch || options.setupOnly || !options.screenshot.empty());
    // Lookups and date pickers of a batch run never wait for a person (also in plug-ins that
    // create their own environment object).
    if (batch) setenv("KT_NONINTERACTIVE", "1", 1);
    // Nor does a report module run from it show its result.
    if (batch) setenv("KT_BATCH", "1", 1);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("wclr31-host"));

    host::HostPaths paths;
    try {
        std::vector<std::string> log;
        // Creates or checks the data folder. Its log lines are printed when it succeeds, and an
        // exception ends the run with the bad-request code.
        paths = host::PrepareDataFolder(
            {options.dataDir, options.pluginDir, options.seedDir, options.server, options.rebuildDatabase,
             options.uiCodePage}, &log);
        for (const auto& l : log) std::cerr << "wclr31-host: " << l << "\n";
    } catch (const std::exception& e) {
        std::cerr << "wclr31-host: " << e.what() << std::endl;
        return host::kBatchBadRequest;
    }
    if (options.setupOnly) {
        std::cout << paths.dataDir << std::endl;
        return 0;
    }
    // Loading the demo data into a PostgreSQL database is a one-shot mode that exits without
    // opening a window.
    if (!options.loadDemoInto.empty()) {
        const std::string& db = options.loadDemoInto;
        try {
            if (!kt::mantle::HasOwnDatabase(db))
                throw std::runtime_error("no section [HKEY_LOCAL_MACHINE\\Software\\KTQ\\Databases\\" + db +
                                         "] names a database for " + db + " (registry.local.ini of the data folder)");
            const ktr::ErpConnection target = ktr::ErpConnectionFor(db);
            // The scripts come from the seed folder when one is given, and otherwise from the
            // scripts built into the host.
            kt::mantle::LoadIntoPostgres(target, options.seedDir.empty() ? host::EmbeddedScripts()
                                                                         : kt::mantle::ReadScripts(options.seedDir));
            std::cout << "loaded the demo data into " << target.database << " (" << target.origin << ")" << std::endl;
            return 0;
        } catch (const std::exception& e) {
            std::cerr << "wclr31-host: " << e.what() << std::endl;
            return host::kBatchBadRequest;
        }
    }
    std::string pluginDir = options.pluginDir.empty() ? paths.libDir : options.pluginDir;
    if (!options.module.empty()) {
        // A plug-in is found by its program code in a folder: the module's folder is that folder.
        const std::filesystem::path module = std::filesystem::absolute(options.module);
        std::error_code ec;
        const std::string name = module.filename().string();
        // The size check keeps the substr in range. Dropping the last four characters turns
        // "Wclr31C.so" into "Wclr31", and FindPlugin must map that code back to a file in the same
        // folder.
        if (!std::filesystem::is_regular_file(module, ec) || name.size() < 5 ||
            !host::FindPlugin(module.parent_path().string(), name.substr(0, name.size() - 4)).size()) {
            std::cerr << "wclr31-host: " << options.module << " is no plug-in file <CODE>C.so" << std::endl;
            return host::kBatchBadRequest;
        }
        pluginDir = module.parent_path().string();
        std::cerr << "wclr31-host: plug-ins from " << pluginDir << std::endl;
    }

    if (batch) {
        QFile f(QString::fromStdString(options.batchFile));
        if (!f.open(QIODevice::ReadOnly)) {
            std::cerr << "wclr31-host: cannot read " << options.batchFile << std::endl;
            // The result line is still written to standard output, so a caller that parses it sees
            // a failed run.
            std::cout << "ResultCode=-1 ResultData=" << std::endl;
            return host::kBatchBadRequest;
        }
        host::BatchRequest request;
        try {
            request = host::ParseBatchRequest(f.readAll());
        } catch (const std::invalid_argument& e) {
            std::cerr << "wclr31-host: " << options.batchFile << ": " << e.what() << std::endl;
            std::cout << "ResultCode=-1 ResultData=" << std::endl;
            return host::kBatchBadRequest;
        }
        // The batch path returns here, before the dialog service, the environment and the services
        // are set up.
        return host::RunBatch(request, pluginDir, std::cout, std::cerr);
    }

    host::MessageBoxService messageBoxes;
    // Message boxes go to the host's service before the environment is created, and the service is
    // cleared on every return after this point.
    kt::SetDialogService(&messageBoxes);
    kt::Variant env;
    try {
        env = host::CreateEnvironment();
    } catch (const kt::AutoError& e) {
        std::cerr << "wclr31-host: " << e.what() << std::endl;
        kt::SetDialogService(nullptr);
        return host::kBatchBadRequest;
    }
    int rc = 0;
    {
        // The portal web service runs while the host does, when the database turns portal mode on.
        host::PortalProcess portal;
        {
            std::ostringstream log;
            // The host runs whether or not the portal started; the result only shows in the log.
            portal.StartIfEnabled(kt::ExecutableDir() + "/ktportald", paths.database, log);
            printLog(log.str());
        }
        // The web report sites of table CMSMA that are on this machine.
        host::WebSites sites;
        {
            std::ostringstream log;
            sites.Start(kt::ExecutableDir() + "/ktreportweb", paths.database, log);
            printLog(log.str());
        }
        // The in-process application server runs its due jobs while the host runs.
        host::EmbeddedRunner runner(std::cerr);
        // A missing inbox table is reported, but the host still starts.
        if (std::string why; !host::EnsureInboxTable(paths.database, why))
            std::cerr << "wclr31-host: the inbox table cannot be made: " << why << std::endl;
        host::HostWindow window(env, pluginDir);
        window.setInboxDatabase(paths.database);
        if (!options.user.empty() && !window.selectUser(options.user))
            std::cerr << "wclr31-host: no user " << options.user << std::endl;
        if (!options.company.empty() && !window.selectCompany(options.company))
            std::cerr << "wclr31-host: no company " << options.company << std::endl;
        window.show();
        if (!options.openCode.empty())
            QTimer::singleShot(0, &window, [&window, &options] { window.openProgram(options.openCode); });
        if (!options.screenshot.empty())
            QTimer::singleShot(500, &window, [&window, &options] {
                const bool saved = window.grab().save(QString::fromStdString(options.screenshot), "PNG");
                if (!saved) std::cerr << "wclr31-host: cannot save " << options.screenshot << std::endl;
                QApplication::exit(saved ? 0 : 1);
            });
        // When exec returns, the block ends: the window, runner, sites and portal are destroyed in
        // that order. The services therefore stop after the window is gone and before the dialog
        // service is cleared.
        rc = app.exec();
    }
    kt::SetDialogService(nullptr);
    return rc;
}
