#include "Daemon.h"

#include "JobStore.h"
#include "ReportDesk.h"
#include "ServerConfig.h"

#include "platform/Automation.h"
#include "platform/IniFile.h"
#include "platform/VariantPack.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <list>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace rds {

using kt::Variant;
namespace wire = kt::wire;

// --- configuration ---------------------------------------------------------------------------

const char* DaemonUsage() {
    return "usage: reportdeskd [options]\n"
           "  --config FILE          INI file, section [reportdeskd]: Listen, Port, Database, LogFile,\n"
           "                         MaxFrame, MaxConnections, HelloTimeout, FrameTimeout, PortFile, Serve\n"
           "  --listen ADDRESS       address to listen on (default 127.0.0.1)\n"
           "  --port N               TCP port (default 7211; 0 picks a free one)\n"
           "  --database FILE        SQLite database (default: the server configuration, docs/SERVER.md)\n"
           "  --log FILE             log file (default: reportdeskd.log beside the database)\n"
           "  --max-frame BYTES      largest request frame accepted (default 16777216)\n"
           "  --max-connections N    connections served at once (default 64)\n"
           "  --hello-timeout MS     time for a new connection's first frame (default 10000)\n"
           "  --frame-timeout MS     time for the rest of a started frame and for a reply (default 30000)\n"
           "  --port-file FILE       write the listening port to FILE once ready\n"
           "  --serve PROGID         also serve this class from the registry store (repeatable)\n";
}

namespace {

bool toInt(const std::string& s, long long lo, long long hi, long long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    out = v;
    return true;
}

std::vector<std::string> splitList(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        size_t p = s.find(',', start);
        if (p == std::string::npos) p = s.size();
        std::string item = s.substr(start, p - start);
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (!item.empty()) out.push_back(item);
        start = p + 1;
    }
    return out;
}

// Applies one setting by its option name (without "--"); false with `error` set when invalid.
bool apply(DaemonConfig& c, const std::string& name, const std::string& value, std::string& error) {
    long long n = 0;
    auto bad = [&](const char* what) {
        error = "invalid " + name + " \"" + value + "\" (" + what + ")";
        return false;
    };
    if (name == "listen") {
        if (value.empty()) return bad("empty");
        c.listen = value;
    } else if (name == "port") {
        if (!toInt(value, 0, 65535, n)) return bad("0..65535");
        c.port = static_cast<int>(n);
    } else if (name == "database") {
        c.database = value;
    } else if (name == "log") {
        c.logFile = value;
    } else if (name == "max-frame") {
        if (!toInt(value, 64, 0xFFFFFFFFLL, n)) return bad("64..4294967295 bytes");
        c.maxFrame = static_cast<uint32_t>(n);
    } else if (name == "max-connections") {
        if (!toInt(value, 1, 100000, n)) return bad("1..100000");
        c.maxConnections = static_cast<int>(n);
    } else if (name == "hello-timeout") {
        if (!toInt(value, 1, 86400000, n)) return bad("milliseconds");
        c.helloTimeoutMs = static_cast<int>(n);
    } else if (name == "frame-timeout") {
        if (!toInt(value, 1, 86400000, n)) return bad("milliseconds");
        c.frameTimeoutMs = static_cast<int>(n);
    } else if (name == "port-file") {
        c.portFile = value;
    } else if (name == "serve") {
        for (auto& p : splitList(value)) c.serve.push_back(p);
    } else {
        error = "unknown option --" + name;
        return false;
    }
    return true;
}

} // namespace

bool ParseDaemonArgs(int argc, char** argv, DaemonConfig& cfg, std::string& error, bool& help) {
    help = false;
    std::vector<std::pair<std::string, std::string>> opts;
    std::string configFile;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            help = true;
            return true;
        }
        if (a.rfind("--", 0) != 0) {
            error = "unexpected argument \"" + a + "\"";
            return false;
        }
        a.erase(0, 2);
        std::string value;
        if (const auto eq = a.find('='); eq != std::string::npos) {
            value = a.substr(eq + 1);
            a.erase(eq);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            error = "option --" + a + " needs a value";
            return false;
        }
        if (a == "config")
            configFile = value;
        else
            opts.emplace_back(a, value);
    }
    if (!configFile.empty()) {
        if (!std::filesystem::exists(configFile)) {
            error = "no configuration file " + configFile;
            return false;
        }
        const kt::IniFile ini = kt::IniFile::FromFile(configFile);
        static const std::pair<const char*, const char*> keys[] = {
            {"Listen", "listen"},          {"Port", "port"},
            {"Database", "database"},      {"LogFile", "log"},
            {"MaxFrame", "max-frame"},     {"MaxConnections", "max-connections"},
            {"HelloTimeout", "hello-timeout"}, {"FrameTimeout", "frame-timeout"},
            {"PortFile", "port-file"},     {"Serve", "serve"},
        };
        for (const auto& [key, opt] : keys) {
            const std::string v = ini.ReadString("reportdeskd", key, "\x01");
            if (v == "\x01") continue;
            if (!apply(cfg, opt, v, error)) {
                error = configFile + ": " + error;
                return false;
            }
        }
    }
    for (const auto& [name, value] : opts)
        if (!apply(cfg, name, value, error)) return false;
    return true;
}

// --- the daemon --------------------------------------------------------------------------------

namespace {

int gStopPipe[2] = {-1, -1};

extern "C" void onStopSignal(int) {
    const char c = 's';
    const ssize_t r = ::write(gStopPipe[1], &c, 1);
    (void)r;
}

class Log {
public:
    bool open(const std::string& path) {
        std::error_code ec;
        const auto parent = std::filesystem::path(path).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        out_.open(path, std::ios::app | std::ios::binary);
        return out_.good();
    }
    void write(const char* level, const std::string& text) {
        timeval tv;
        gettimeofday(&tv, nullptr);
        std::tm tm;
        const time_t t = tv.tv_sec;
        localtime_r(&t, &tm);
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, int(tv.tv_usec / 1000));
        std::lock_guard<std::mutex> lock(mu_);
        out_ << stamp << " [" << level << "] " << text << "\n";
        out_.flush();
    }

private:
    std::mutex mu_;
    std::ofstream out_;
};

std::string peerName(const sockaddr_storage& a) {
    char host[NI_MAXHOST], serv[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&a), sizeof a, host, sizeof host, serv, sizeof serv,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "?";
    return std::string(host) + ":" + serv;
}

void closeGently(int fd);

std::string fault(const std::string& text, int code) {
    return kt::PackVariant(Variant::ArrayOf({wire::kFault, text, code}));
}

class Server {
public:
    Server(const DaemonConfig& cfg, std::string database, Log& log) : cfg_(cfg), db_(std::move(database)), log_(log) {}

    int run(int listenFd);

private:
    struct Conn {
        int fd = -1;
        uint64_t id = 0;
        std::string peer;
        bool busy = false; // over the limit: answered "busy" and closed
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void serve(Conn& c);
    bool handshake(Conn& c, Variant& object);
    bool send(Conn& c, const std::string& payload) { return wire::WriteFrame(c.fd, payload, cfg_.frameTimeoutMs); }
    std::string call(Conn& c, Variant& object, const Variant& msg);
    void reap(bool all);

    const DaemonConfig& cfg_;
    std::string db_;
    Log& log_;
    std::list<std::unique_ptr<Conn>> conns_;
    uint64_t nextId_ = 1;
};

int Server::run(int listenFd) {
    for (;;) {
        pollfd p[2] = {{listenFd, POLLIN, 0}, {gStopPipe[0], POLLIN, 0}};
        const int rc = poll(p, 2, 1000);
        if (rc < 0 && errno != EINTR) {
            log_.write("error", std::string("poll: ") + std::strerror(errno));
            break;
        }
        reap(false);
        if (rc <= 0) continue;
        if (p[1].revents) break;
        if (!(p[0].revents & POLLIN)) continue;
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED)
                log_.write("warn", std::string("accept: ") + std::strerror(errno));
            if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        wire::PrepareSocket(fd);
        int active = 0, refusing = 0;
        for (const auto& c : conns_) (c->busy ? refusing : active)++;
        const bool busy = active >= cfg_.maxConnections;
        if (busy) {
            log_.write("warn", "refused " + peerName(addr) + ": " + std::to_string(active) + " connections open");
            if (refusing >= 16) { // a flood: no more threads for it
                ::close(fd);
                continue;
            }
        }
        auto c = std::make_unique<Conn>();
        c->fd = fd;
        c->id = nextId_++;
        c->peer = peerName(addr);
        c->busy = busy;
        Conn* raw = c.get();
        conns_.push_back(std::move(c));
        raw->thread = std::thread([this, raw] {
            try {
                if (raw->busy) {
                    send(*raw, fault("The application server is busy; try again later", wire::FaultBusy));
                    closeGently(raw->fd);
                } else {
                    serve(*raw);
                }
            } catch (const std::exception& e) {
                log_.write("error", "connection " + std::to_string(raw->id) + ": " + e.what());
            }
            raw->done = true;
        });
    }
    ::close(listenFd);
    log_.write("info", "stopping: " + std::to_string(conns_.size()) + " connection(s) open");
    // Stop reading; a call in progress still finishes and sends its reply.
    for (auto& c : conns_) ::shutdown(c->fd, SHUT_RD);
    reap(true);
    return 0;
}

void Server::reap(bool all) {
    for (auto it = conns_.begin(); it != conns_.end();) {
        Conn& c = **it;
        if (all || c.done) {
            if (c.thread.joinable()) c.thread.join();
            ::close(c.fd);
            it = conns_.erase(it);
        } else {
            ++it;
        }
    }
}

bool Server::handshake(Conn& c, Variant& object) {
    for (;;) {
        std::string payload;
        uint32_t announced = 0;
        const auto st = wire::ReadFrame(c.fd, payload, cfg_.maxFrame, cfg_.helloTimeoutMs, cfg_.frameTimeoutMs, &announced);
        if (st == wire::ReadStatus::TooLarge) {
            log_.write("warn", "connection " + std::to_string(c.id) + ": frame of " + std::to_string(announced) + " bytes refused");
            send(c, fault("Frame of " + std::to_string(announced) + " bytes exceeds the limit of " +
                              std::to_string(cfg_.maxFrame), wire::FaultTooLarge));
            return false;
        }
        if (st != wire::ReadStatus::Ok) {
            if (st == wire::ReadStatus::TimedOut) log_.write("warn", "connection " + std::to_string(c.id) + ": no greeting in time");
            return false;
        }
        Variant msg;
        try {
            msg = kt::UnpackVariant(payload);
        } catch (const kt::PackError& e) {
            log_.write("warn", "connection " + std::to_string(c.id) + ": " + e.what());
            if (!send(c, fault(std::string("Malformed frame: ") + e.what(), wire::FaultMalformed))) return false;
            continue;
        }
        const std::vector<Variant> e = msg.isArray() && msg.dimCount() == 1 ? msg.elements() : std::vector<Variant>();
        if (e.size() != 3 || !e[0].isText() || e[0].toString() != wire::kHello) {
            send(c, fault("Expected HELLO as the first message", wire::FaultProtocol));
            return false;
        }
        if (e[1].toIntDef(0) != wire::kProtocolVersion) {
            send(c, fault("Protocol version " + e[1].toString() + " is not supported; this server speaks " +
                              std::to_string(wire::kProtocolVersion), wire::FaultProtocol));
            return false;
        }
        if (!e[2].isText()) {
            send(c, fault("HELLO names no class", wire::FaultProtocol));
            return false;
        }
        const std::string progId = e[2].toString();
        try {
            if (strcasecmp(progId.c_str(), kReportDeskClass) == 0) {
                object = Variant(new ReportDesk(db_));
            } else {
                bool listed = false;
                for (const auto& s : cfg_.serve) listed = listed || strcasecmp(s.c_str(), progId.c_str()) == 0;
                if (!listed) {
                    send(c, fault("The class " + progId + " is not served here", wire::FaultProtocol));
                    return false;
                }
                object = kt::CreateOleObject(progId);
            }
        } catch (const std::exception& ex) {
            send(c, fault("The class " + progId + " cannot be created: " + ex.what(), wire::FaultProtocol));
            return false;
        }
        const std::string cls = object.toObject()->className();
        log_.write("info", "connection " + std::to_string(c.id) + " from " + c.peer + ": " + cls);
        return send(c, kt::PackVariant(Variant::ArrayOf(
                           {wire::kWelcome, wire::kProtocolVersion, cls, static_cast<int64_t>(cfg_.maxFrame)})));
    }
}

std::string Server::call(Conn& c, Variant& object, const Variant& msg) {
    const std::vector<Variant> e = msg.isArray() && msg.dimCount() == 1 ? msg.elements() : std::vector<Variant>();
    if (e.size() != 5 || !e[0].isText() || e[0].toString() != wire::kCall || !e[1].isText() || !e[3].isArray() ||
        e[3].dimCount() != 1 || !e[4].isArray() || e[4].dimCount() != 1)
        return fault("Not a call: expected [\"CALL\", name, kind, arguments, by-reference positions]", wire::FaultMalformed);
    const std::string name = e[1].toString();
    const int kind = e[2].toIntDef(-1);
    if (kind < 0 || kind > 2) return fault("Unknown invoke kind " + e[2].toString(), wire::FaultMalformed);

    std::vector<Variant> values = e[3].elements();
    std::vector<Variant> pass(values.size());
    std::vector<size_t> refs;
    for (const Variant& r : e[4].elements()) {
        const int i = r.toIntDef(-1);
        if (i < 0 || static_cast<size_t>(i) >= values.size())
            return fault("By-reference position " + r.toString() + " is no argument", wire::FaultMalformed);
        refs.push_back(static_cast<size_t>(i));
    }
    for (size_t i = 0; i < values.size(); ++i) pass[i] = values[i];
    for (size_t i : refs) pass[i] = Variant::Ref(values[i]);

    Variant result;
    try {
        result = object.toObject()->Invoke(name, static_cast<kt::InvokeKind>(kind), pass);
    } catch (const std::exception& ex) {
        log_.write("warn", "connection " + std::to_string(c.id) + ": " + name + ": " + ex.what());
        return fault(ex.what(), wire::FaultCall);
    }
    std::vector<Variant> back;
    for (size_t i : refs) back.push_back(values[i]);
    try {
        std::string reply = kt::PackVariant(Variant::ArrayOf({wire::kResult, result, Variant::ArrayOf(back)}));
        if (reply.size() > wire::kClientMaxFrame) return fault("The reply of " + name + " is too large", wire::FaultCall);
        return reply;
    } catch (const kt::PackError& ex) {
        return fault("The reply of " + name + " cannot be sent: " + ex.what(), wire::FaultCall);
    }
}

// Closing with unread input would reset the connection and could destroy the fault just sent;
// finish sending, then read and drop what the client still sends, for a short while.
void closeGently(int fd) {
    ::shutdown(fd, SHUT_WR);
    char buf[16384];
    size_t dropped = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (dropped < (4u << 20)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
        const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
        if (r <= 0 && !(r < 0 && (errno == EINTR || errno == EAGAIN))) break;
        if (r > 0) dropped += static_cast<size_t>(r);
    }
}

void Server::serve(Conn& c) {
    struct Finish {
        int fd;
        ~Finish() { closeGently(fd); }
    } finish{c.fd};
    Variant object;
    if (!handshake(c, object)) return;
    uint64_t calls = 0;
    for (;;) {
        std::string payload;
        uint32_t announced = 0;
        const auto st = wire::ReadFrame(c.fd, payload, cfg_.maxFrame, -1, cfg_.frameTimeoutMs, &announced);
        if (st == wire::ReadStatus::TooLarge) {
            log_.write("warn", "connection " + std::to_string(c.id) + ": frame of " + std::to_string(announced) + " bytes refused");
            send(c, fault("Frame of " + std::to_string(announced) + " bytes exceeds the limit of " +
                              std::to_string(cfg_.maxFrame), wire::FaultTooLarge));
            break;
        }
        if (st != wire::ReadStatus::Ok) {
            if (st != wire::ReadStatus::Closed)
                log_.write("warn", "connection " + std::to_string(c.id) + ": " +
                                       (st == wire::ReadStatus::TimedOut ? "frame not completed in time" : "read failed"));
            break;
        }
        std::string reply;
        try {
            reply = call(c, object, kt::UnpackVariant(payload));
        } catch (const kt::PackError& e) {
            log_.write("warn", "connection " + std::to_string(c.id) + ": " + e.what());
            reply = fault(std::string("Malformed frame: ") + e.what(), wire::FaultMalformed);
        }
        ++calls;
        if (!send(c, reply)) {
            log_.write("warn", "connection " + std::to_string(c.id) + ": reply could not be sent");
            break;
        }
    }
    log_.write("info", "connection " + std::to_string(c.id) + " closed after " + std::to_string(calls) + " call(s)");
}

int listenOn(const DaemonConfig& cfg, std::string& why, int& boundPort) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string port = std::to_string(cfg.port);
    if (const int rc = getaddrinfo(cfg.listen.c_str(), port.c_str(), &hints, &list); rc != 0) {
        why = cfg.listen + ": " + gai_strerror(rc);
        return -1;
    }
    int fd = -1;
    for (addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next) {
        const int s = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        if (s < 0) continue;
        int one = 1;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(s, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(s, 128) == 0) {
            fd = s;
        } else {
            why = std::strerror(errno);
            ::close(s);
        }
    }
    freeaddrinfo(list);
    if (fd >= 0) {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        boundPort = a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port)
                                            : ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
    }
    return fd;
}

} // namespace

int RunDaemon(const DaemonConfig& cfg) {
    const std::string database = cfg.database.empty() ? DefaultDatabasePath() : cfg.database;
    std::string logPath = cfg.logFile;
    if (logPath.empty()) {
        const auto parent = std::filesystem::path(database).parent_path();
        logPath = (parent.empty() ? std::filesystem::path(".") : parent).string() + "/reportdeskd.log";
    }
    Log log;
    if (!log.open(logPath)) {
        std::cerr << "reportdeskd: cannot write the log file " << logPath << "\n";
        return 1;
    }
    auto failStart = [&](const std::string& why) {
        log.write("error", "not started: " + why);
        std::cerr << "reportdeskd: " << why << "\n";
        return 1;
    };

    std::shared_ptr<JobStore> store;
    try {
        store = JobStore::Open(database, true); // fail at start, not at the first call
    } catch (const std::exception& e) {
        return failStart(e.what());
    }

    if (::pipe2(gStopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return failStart("pipe: " + std::string(std::strerror(errno)));
    struct sigaction sa{};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::string why;
    int port = 0;
    const int fd = listenOn(cfg, why, port);
    if (fd < 0) return failStart("cannot listen on " + cfg.listen + ":" + std::to_string(cfg.port) + ": " + why);

    log.write("info", "listening on " + cfg.listen + ":" + std::to_string(port) + ", database " + database +
                          ", max frame " + std::to_string(cfg.maxFrame) + " bytes, max " +
                          std::to_string(cfg.maxConnections) + " connections");
    if (!cfg.portFile.empty()) {
        // Written whole and renamed, so a reader never sees half a number.
        const std::string tmp = cfg.portFile + ".tmp";
        {
            std::ofstream f(tmp, std::ios::trunc);
            f << port << "\n";
        }
        std::error_code ec;
        std::filesystem::rename(tmp, cfg.portFile, ec);
        if (ec) return failStart("cannot write the port file " + cfg.portFile + ": " + ec.message());
    }

    Server server(cfg, database, log);
    const int rc = server.run(fd);
    store.reset();
    log.write("info", "stopped");
    return rc;
}

} // namespace rds
