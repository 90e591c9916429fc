// reportdeskd: the application server daemon.
#include "Daemon.h"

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
    return rds::RunDaemon(cfg);
}
