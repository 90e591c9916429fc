// reportdesk-run: runs the due jobs of a server store without the daemon.
//
//   reportdesk-run [--database FILE] --once     runs what is due now, delivers due notices, exits
//   reportdesk-run [--database FILE]            keeps running until SIGTERM or SIGINT
//
// Configuration as the daemon's runner (registry store, docs/SERVER.md).
#include "JobRunner.h"
#include "JobStore.h"
#include "RunnerConfig.h"
#include "ServerConfig.h"

#include <QCoreApplication>

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace {
int gStop[2] = {-1, -1};
extern "C" void onStop(int) {
    const char c = 's';
    const ssize_t r = ::write(gStop[1], &c, 1);
    (void)r;
}
} // namespace

int main(int argc, char** argv) {
    std::string db;
    bool once = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--database" || a == "-d") && i + 1 < argc) {
            db = argv[++i];
        } else if (a == "--once") {
            once = true;
        } else if (a == "--help" || a == "-h") {
            std::cout << "usage: reportdesk-run [--database FILE] [--once]\n"
                         "  Runs the due jobs of the application server's store (default: its configured\n"
                         "  database, docs/SERVER.md). --once: what is due now, then the due notices; exit.\n";
            return 0;
        } else {
            std::cerr << "reportdesk-run: unexpected argument \"" << a << "\"\n";
            return 2;
        }
    }
    rds::UseDemoRegistryWhenUnset();
    // Qt SQL (the inbox messages) needs an application object for its drivers.
    int qargc = 1;
    QCoreApplication app(qargc, argv);
    if (db.empty()) db = rds::DefaultDatabasePath();
    try {
        auto store = rds::JobStore::Open(db, false);
        rds::JobRunner runner(store, rds::RunnerConfigFromRegistry(), [](const char* level, const std::string& text) {
            std::cerr << "reportdesk-run [" << level << "] " << text << "\n";
        });
        if (once) {
            const int runs = runner.RunDueNow();
            const int notices = runner.DeliverDueNotices();
            std::cout << runs << " run(s), " << notices << " notice attempt(s)\n";
            return 0;
        }
        if (::pipe(gStop) != 0) return 1;
        std::signal(SIGTERM, onStop);
        std::signal(SIGINT, onStop);
        runner.Start();
        char c;
        while (::read(gStop[0], &c, 1) < 0) {
        }
        runner.Stop();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "reportdesk-run: " << e.what() << "\n";
        return 2;
    }
}
