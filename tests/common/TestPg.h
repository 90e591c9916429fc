#pragma once
// A private PostgreSQL cluster for the tests of shared deployments: initdb into a temporary
// folder, started on a free loopback port with its socket in that folder, stopped and removed by
// the destructor. Used by the tests and by the benchmarks. Run as root (CI machines), the cluster belongs to the unprivileged user
// "nobody", since initdb and postgres refuse root.
#include <string>

namespace kttest {

class PgCluster {
public:
    PgCluster() = default;
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // false with the reason in *why when the binaries are missing or the cluster does not start.
    // `durable`: fsync on (benchmarks); the tests kill processes, never the machine, and go without.
    bool start(std::string* why, bool durable = false);
    void stop();
    int port() const { return port_; }
    // A new empty database of this cluster; its connection URI (user "postgres", no password).
    std::string createDatabase(const std::string& name, std::string* why = nullptr);
    std::string uri(const std::string& database) const;
    // Runs SQL on a database; the first column of the first row ("" when none), or raises.
    std::string query(const std::string& database, const std::string& sql) const;

private:
    std::string dir_;
    int port_ = 0;
    bool running_ = false;
};

// Where Debian installs the server programs.
std::string PgBinDir();

} // namespace kttest
