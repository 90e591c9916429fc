// reportdeskd: the application server daemon.
#include "Daemon.h"
#include "RunnerConfig.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char** argv) {
    rds::DaemonConfig cfg;
    std::string error;
    bool help = false;
    if (!rds::ParseDaemonArgs(argc, argv, cfg, error, help)) {
        std::cerr << "reportdeskd: " << error << "\n" << rds::DaemonUsage();
        return 2;
    }
    if (help) {
        std::cout << rds::DaemonUsage();
        return 0;
    }
    // Started as a user would (no registry store named), the daemon serves the demo host's setup.
    rds::UseDemoRegistryWhenUnset();
    // The runner's inbox messages go through Qt SQL, whose drivers need an application object.
    int qargc = 1;
    QCoreApplication app(qargc, argv);
    return rds::RunDaemon(cfg);
}
