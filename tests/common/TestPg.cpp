/*
 * Runs a throwaway PostgreSQL cluster with the server's command-line tools and queries it through
 * libpq. start checks for the tools, makes a temporary directory and runs initdb. It then tries
 * pg_ctl start on a fresh loopback port up to five times. stop and the destructor shut the server
 * down, and the destructor also removes the directory. Every tool goes through asOwner, so under
 * root the tools run as kNobody, who also owns the directory. query opens a new connection per
 * call, so calls share no session state.
 */
#include "TestPg.h"

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace kttest {

namespace {

// Used as both user and group id for the cluster's owner when the program runs as root.
constexpr uid_t kNobody = 65534;

// Binds port 0 on loopback to learn a free port, then closes the socket; returns 0 if bind or
// getsockname fails. start asks again for a new port on each attempt.
int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// A missing file gives "".
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The command run as the cluster's owner: ourselves, or "nobody" when we are root.
std::string asOwner(const std::string& command) {
    if (::geteuid() != 0) return command;
    // The shell started by std::system performs the redirections in `command` before this prefix
    // drops privileges, so log files named there are opened as the caller.
    return "setpriv --reuid=" + std::to_string(kNobody) + " --regid=" + std::to_string(kNobody) +
           " --clear-groups -- " + command;
}

} // namespace

std::string PgBinDir() {
    // A set but empty KT_PG_BIN counts as unset.
    if (const char* d = std::getenv("KT_PG_BIN"); d && *d) return d;
    return "/usr/lib/postgresql/15/bin";
}

PgCluster::~PgCluster() {
    // The server is stopped before its data directory is removed.
    stop();
    if (!dir_.empty()) {
        std::error_code ec;
        // The error_code form keeps the destructor from throwing.
        std::filesystem::remove_all(dir_, ec);
    }
}

bool PgCluster::start(std::string* why, bool durable) {
    const std::string bin = PgBinDir();
    // All three tools are checked before anything is created on disk.
    for (const char* tool : {"initdb", "pg_ctl", "postgres"})
        if (!std::filesystem::exists(bin + "/" + tool)) {
            if (why) *why = bin + "/" + tool + " is missing: scripts/install-deps.sh installs PostgreSQL";
            return false;
        }
    std::string base = (std::filesystem::temp_directory_path() / "ktpg-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, inside base's own buffer.
    if (!mkdtemp(base.data())) {
        if (why) *why = "mkdtemp failed";
        return false;
    }
    // Set at once so the destructor removes the directory even when a later step fails.
    dir_ = base;
    // As root the directory goes to kNobody, so initdb, running as that user, can create data
    // inside it.
    if (::geteuid() == 0 && ::chown(dir_.c_str(), kNobody, kNobody) != 0) {
        if (why) *why = "cannot give " + dir_ + " to nobody";
        return false;
    }
    // The server writes its own log (server.log) as the cluster's owner; this one is ours.
    const std::string log = dir_ + "/log";
    // -A trust means no password, which is what uri relies on; --no-sync skips flushing the new
    // files to disk.
    const std::string init = asOwner(bin + "/initdb -D " + dir_ + "/data -U postgres -A trust -E UTF8 --locale=C.UTF-8"
                                     " --no-sync > " + log + " 2>&1");
    if (std::system(init.c_str()) != 0) {
        if (why) *why = "initdb failed: " + readFile(log);
        return false;
    }
    // At most five tries, each on a new port; the loop ends at the first success.
    for (int attempt = 0; attempt < 5 && !running_; ++attempt) {
        port_ = freeLoopbackPort();
        const std::string opts = "-p " + std::to_string(port_) + " -k " + dir_ +
                                 " -c listen_addresses=127.0.0.1 -c max_connections=200" + (durable ? "" : " -c fsync=off");
        // -w -t 60 waits up to 60 seconds for startup; output is appended to the initdb log.
        const std::string cmd = asOwner(bin + "/pg_ctl -D " + dir_ + "/data -l " + dir_ + "/server.log -w -t 60 -o '" + opts +
                                        "' start >> " + log + " 2>&1");
        running_ = std::system(cmd.c_str()) == 0;
    }
    // The reason carries both our log and the server's own.
    if (!running_ && why) *why = "the PostgreSQL server did not start: " + readFile(log) + readFile(dir_ + "/server.log");
    return running_;
}

void PgCluster::stop() {
    // Does nothing unless running, so repeated calls and the destructor's call are harmless.
    if (!running_) return;
    const std::string cmd = asOwner(PgBinDir() + "/pg_ctl -D " + dir_ + "/data -m immediate -w stop > /dev/null 2>&1");
    // running_ is cleared only when pg_ctl reports success.
    if (std::system(cmd.c_str()) == 0) running_ = false;
}

std::string PgCluster::uri(const std::string& database) const {
    return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

std::string PgCluster::createDatabase(const std::string& name, std::string* why) {
    try {
        // `name` goes into the statement unquoted, so it must be a plain identifier.
        query("postgres", "CREATE DATABASE " + name);
    } catch (const std::exception& e) {
        if (why) *why = e.what();
        // Failure gives "" with the reason in *why.
        return std::string();
    }
    return uri(name);
}

std::string PgCluster::query(const std::string& database, const std::string& sql) const {
    PGconn* c = PQconnectdb(uri(database).c_str());
    // A failed connection raises libpq's message, after freeing the handle.
    if (PQstatus(c) != CONNECTION_OK) {
        const std::string msg = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error(msg);
    }
    // Discards server notices, which libpq would otherwise print to stderr.
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    PGresult* r = PQexec(c, sql.c_str());
    const ExecStatusType st = PQresultStatus(r);
    std::string out;
    std::string error;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        error = PQresultErrorMessage(r);
    else if (st == PGRES_TUPLES_OK && PQntuples(r) > 0 && !PQgetisnull(r, 0, 0))
        out = PQgetvalue(r, 0, 0);
    PQclear(r);
    PQfinish(c);
    // Raised after both handles are freed; the message ends with the SQL that failed.
    if (!error.empty()) throw std::runtime_error(error + " (" + sql + ")");
    return out;
}

} // namespace kttest
