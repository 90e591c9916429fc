/*
 * Runs the application server daemon. A poll loop accepts TCP connections and gives each one its
 * own thread. That thread settles TLS or plain text, reads a HELLO with a ticket, creates the
 * named object and then answers framed CALL messages by invoking it. All connections share the
 * Log, the configuration and the ticket key. The connection list is touched only by the accept
 * loop; each thread just sets its done flag, which reap later joins. RunDaemon prepares everything
 * that can fail at start before the loop runs, and a byte written into a pipe by a signal handler
 * ends the loop.
 */
#include "Daemon.h"

#include "JobRunner.h"
#include "JobStore.h"
#include "ReportDesk.h"
#include "ServerConfig.h"

#include "platform/Automation.h"
#include "platform/IniFile.h"
#include "platform/Ticket.h"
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
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace rds {

using kt::Variant;
namespace wire = kt::wire;

// --- the daemon --------------------------------------------------------------------------------

namespace {

// Self-pipe: the signal handler only writes one byte to the write end, and the accept loop polls
// the read end. A stop request therefore wakes poll without the handler doing anything beyond a
// write. RunDaemon makes both ends non-blocking, so the handler never blocks on a full pipe.
int gStopPipe[2] = {-1, -1};

extern "C" void onStopSignal(int) {
    const char c = 's';
    const ssize_t r = ::write(gStopPipe[1], &c, 1);
    (void)r;
}

// What a client sent is quoted in the log and in faults only this far.
constexpr size_t kEchoBytes = 200;

// Keeps the first kEchoBytes bytes, backing up over UTF-8 continuation bytes so no character is
// split. Example: a 300-byte text whose three-byte character starts at byte 198 has continuation
// bytes at 199 and 200. The cut moves from 200 to 198, and bytes 0 to 197 are kept with "... (300
// bytes)" appended.
std::string clip(const std::string& text) {
    if (text.size() <= kEchoBytes) return text;
    size_t cut = kEchoBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut; // whole characters
    return text.substr(0, cut) + "... (" + std::to_string(text.size()) + " bytes)";
}

// The log: readable by its owner only; past its size limit it is renamed to <path>.1 (replacing
// an older one) and started anew, so a flood of faults costs at most twice the limit on disk.
class Log {
public:
    // Missing parent directories are created with errors ignored; if that fails, reopen fails and
    // open returns false.
    bool open(const std::string& path, uint64_t maxBytes) {
        path_ = path;
        max_ = maxBytes;
        std::error_code ec;
        const auto parent = std::filesystem::path(path).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        return reopen();
    }
    // The time stamp is local time with milliseconds and is built outside the lock. Rotation is
    // decided on size_, which reopen seeds from the file's current size, so a log reopened after a
    // restart keeps counting from where it was. After the rename, reopen creates a fresh file; if
    // it fails, fd_ stays -1 and later lines are dropped.
    void write(const char* level, const std::string& text) {
        timeval tv;
        gettimeofday(&tv, nullptr);
        std::tm tm;
        const time_t t = tv.tv_sec;
        localtime_r(&t, &tm);
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, int(tv.tv_usec / 1000));
        std::string line = std::string(stamp) + " [" + level + "] " + text + "\n";
        std::lock_guard<std::mutex> lock(mu_);
        if (fd_ < 0) return;
        if (size_ + line.size() > max_) {
            std::error_code ec;
            std::filesystem::rename(path_, path_ + ".1", ec);
            ::close(fd_);
            if (!reopen()) return;
        }
        // Only the bytes actually written are counted, so a failed write does not advance the
        // size.
        const ssize_t n = ::write(fd_, line.data(), line.size());
        if (n > 0) size_ += static_cast<uint64_t>(n);
    }
    ~Log() {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    // Mode 0600 together with RunDaemon's umask leaves the log readable by its owner only;
    // O_APPEND makes every line land at the end of the file.
    bool reopen() {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return false;
        struct stat st{};
        size_ = ::fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
        return true;
    }
    std::mutex mu_;
    std::string path_;
    uint64_t max_ = 0;
    uint64_t size_ = 0;
    int fd_ = -1;
};

// Numeric host only, so no name lookup can stall the accept loop. This address is the key for the
// per-address connection limit, and "?" is returned when conversion fails.
std::string hostOf(const sockaddr_storage& a) {
    char host[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&a), sizeof a, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
        return "?";
    return host;
}

// Host and port for log lines, both numeric, for the same reason as hostOf.
std::string peerName(const sockaddr_storage& a) {
    char host[NI_MAXHOST], serv[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&a), sizeof a, host, sizeof host, serv, sizeof serv,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "?";
    return std::string(host) + ":" + serv;
}

bool isLoopbackPeer(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(&a)->sin_addr.s_addr) >> 24) == 127;
    if (a.ss_family == AF_INET6) {
        const in6_addr& x = reinterpret_cast<const sockaddr_in6*>(&a)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&x)) return true;
        return IN6_IS_ADDR_V4MAPPED(&x) && x.s6_addr[12] == 127;
    }
    return false;
}

// A fault is the packed array [kFault, text, code]; the caller frames and sends it.
std::string fault(const std::string& text, int code) {
    return kt::PackVariant(Variant::ArrayOf({wire::kFault, text, code}));
}

using Clock = std::chrono::steady_clock;

// Milliseconds left until t, clamped to between 0 and 2^30 so the value fits poll's int timeout; a
// deadline already past gives 0.
int msUntil(Clock::time_point t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return ms > 0 ? static_cast<int>(std::min<long long>(ms, 1 << 30)) : 0;
}

// Closing with unread input would reset the connection and could destroy the fault just sent;
// finish sending, then read and drop what the client still sends, for a short while.
void closeGently(wire::Link& link) {
    // The write side is shut first so that everything already sent, such as a fault, is flushed
    // before draining begins.
    link.shutdownWrite();
    char buf[16384];
    size_t dropped = 0;
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    // Draining stops after 4 MiB or 500 ms, whichever comes first, so a client that keeps sending
    // cannot hold the thread.
    while (dropped < (4u << 20)) {
        const int left = msUntil(until);
        if (left <= 0) break;
        // The loop waits on the socket only when the link has nothing buffered; data already held
        // by the link is read without polling.
        if (link.pending() == 0) {
            pollfd p{link.fd(), POLLIN, 0};
            if (poll(&p, 1, left) <= 0) break;
        }
        short wait = 0;
        const long r = link.recv(buf, sizeof buf, wait);
        // A result of 0 means end of input, and a negative result with no wait request means an
        // error. A negative result that asks for a wait loops again until the time runs out.
        if (r == 0 || (r < 0 && wait == 0)) break;
        if (r > 0) dropped += static_cast<size_t>(r);
    }
}

// Holds references to the configuration and the log, both owned by RunDaemon, which keeps them
// alive until run returns and every thread has been joined.
class Server {
public:
    Server(const DaemonConfig& cfg, std::string database, Log& log, std::shared_ptr<wire::TlsContext> tls,
           std::string ticketKey)
        : cfg_(cfg), db_(std::move(database)), log_(log), tls_(std::move(tls)), key_(std::move(ticketKey)),
          busyFrame_(fault("The application server is busy; try again later", wire::FaultBusy)) {}

    int run(int listenFd);

private:
    // Each Conn is heap-allocated behind a unique_ptr, so the raw pointer handed to its thread
    // stays valid while other entries are added to or erased from the list. done is the thread's
    // last write, and reap reads it.
    struct Conn {
        std::unique_ptr<wire::Link> link;
        uint64_t id = 0;
        std::string peer;
        std::string address;
        bool loopback = false;
        Clock::time_point opened;
        std::string refusal; // set: answered with this fault (code 5) and closed
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void serve(Conn& c);
    bool secure(Conn& c);
    bool handshake(Conn& c, Variant& object);
    bool send(Conn& c, const std::string& payload) { return wire::WriteFrame(*c.link, payload, cfg_.frameTimeoutMs); }
    std::string call(Conn& c, Variant& object, const Variant& msg);
    void refuseNow(int fd, const std::string& why);
    void reap(bool all);
    void note(const Conn& c, const char* level, const std::string& text) {
        log_.write(level, "connection " + std::to_string(c.id) + ": " + text);
    }

    const DaemonConfig& cfg_;
    std::string db_;
    Log& log_;
    std::shared_ptr<wire::TlsContext> tls_;
    std::string key_;
    std::string busyFrame_;
    std::list<std::unique_ptr<Conn>> conns_;
    uint64_t nextId_ = 1;
};

// A refusal without a thread of its own: the fault is small enough for the socket's buffer.
void Server::refuseNow(int fd, const std::string& why) {
    // The frame is a 4-byte big-endian length followed by the fault. A 70-byte busy fault, for
    // example, gets the header 00 00 00 46. The send does not block, and the loop only drains
    // input already waiting before closing.
    std::string frame(4, '\0');
    const uint32_t n = static_cast<uint32_t>(busyFrame_.size());
    frame[0] = char(n >> 24), frame[1] = char(n >> 16), frame[2] = char(n >> 8), frame[3] = char(n);
    frame += busyFrame_;
    const ssize_t sent = ::send(fd, frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    (void)sent;
    ::shutdown(fd, SHUT_WR);
    char buf[4096];
    while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
    ::close(fd);
    (void)why;
}

// poll wakes at least once a second, so finished connections are reaped even when nobody connects.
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
        // The stop pipe is checked before accepting, so a stop request wins over a connection
        // waiting in the backlog.
        if (p[1].revents) break;
        if (!(p[0].revents & POLLIN)) continue;
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_CLOEXEC);
        if (fd < 0) {
            // When descriptors run out, the listening socket stays readable; the short sleep keeps
            // the loop from spinning on accept failures.
            if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED)
                log_.write("warn", std::string("accept: ") + std::strerror(errno));
            if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        wire::PrepareSocket(fd);
        const std::string address = hostOf(addr);
        // Connections already being refused count toward neither limit. Once 16 of them are still
        // sending their fault, further refusals are answered inline. Example: with maxConnections
        // 100 and 100 active connections, a new one is refused, and if 16 refusal threads are busy
        // it goes to refuseNow.
        int active = 0, refusing = 0, fromAddress = 0;
        for (const auto& c : conns_) {
            (c->refusal.empty() ? active : refusing)++;
            if (c->refusal.empty() && c->address == address) ++fromAddress;
        }
        std::string refusal;
        if (active >= cfg_.maxConnections)
            refusal = std::to_string(active) + " connections open";
        else if (fromAddress >= cfg_.maxPerAddress)
            refusal = std::to_string(fromAddress) + " connections open from " + address;
        if (!refusal.empty()) {
            log_.write("warn", "refused " + peerName(addr) + ": " + refusal);
            if (refusing >= 16) { // a flood: answered here, without a thread
                refuseNow(fd, refusal);
                continue;
            }
        }
        auto c = std::make_unique<Conn>();
        c->link = std::make_unique<wire::Link>(fd);
        c->id = nextId_++;
        c->peer = peerName(addr);
        c->address = address;
        c->loopback = isLoopbackPeer(addr);
        c->opened = Clock::now();
        c->refusal = refusal;
        // The list owns the Conn while its thread runs. The thread sets done as its last action,
        // and only then may reap join and erase the entry.
        Conn* raw = c.get();
        conns_.push_back(std::move(c));
        raw->thread = std::thread([this, raw] {
            try {
                if (!raw->refusal.empty()) {
                    send(*raw, busyFrame_);
                    closeGently(*raw->link);
                } else {
                    serve(*raw);
                }
            } catch (const std::exception& e) {
                note(*raw, "error", e.what());
            }
            raw->done = true;
        });
    }
    ::close(listenFd);
    log_.write("info", "stopping: " + std::to_string(conns_.size()) + " connection(s) open");
    // Stop reading; a call in progress still finishes and sends its reply.
    for (auto& c : conns_) ::shutdown(c->link->fd(), SHUT_RD);
    reap(true);
    return 0;
}

// With all set, every thread is joined, which blocks until its call finishes; otherwise only
// connections flagged done are joined, closed and erased.
void Server::reap(bool all) {
    for (auto it = conns_.begin(); it != conns_.end();) {
        Conn& c = **it;
        if (all || c.done) {
            if (c.thread.joinable()) c.thread.join();
            c.link->close();
            it = conns_.erase(it);
        } else {
            ++it;
        }
    }
}

// TLS when the client starts a handshake (its first byte is a TLS handshake record, 0x16; a
// plain frame starts with the high byte of a length below 16 MiB). Plain text only from loopback.
bool Server::secure(Conn& c) {
    // The deadline counts from when the connection was opened, so the time spent here is taken out
    // of the hello time. MSG_PEEK leaves the first byte in place for the TLS handshake or the
    // frame reader.
    const auto deadline = c.opened + std::chrono::milliseconds(cfg_.helloTimeoutMs);
    pollfd p{c.link->fd(), POLLIN, 0};
    int w;
    do {
        w = poll(&p, 1, msUntil(deadline));
    } while (w < 0 && errno == EINTR);
    if (w <= 0) {
        note(c, "warn", "no greeting in time");
        return false;
    }
    unsigned char first = 0;
    const ssize_t r = ::recv(c.link->fd(), &first, 1, MSG_PEEK);
    if (r <= 0) return false;
    // 0x16 selects TLS. A daemon without a certificate closes such a connection without a fault,
    // because it cannot answer inside a TLS session.
    if (first == 0x16) {
        if (!tls_) {
            note(c, "warn", "TLS handshake refused: this daemon has no certificate");
            return false;
        }
        std::string why;
        if (!c.link->acceptTls(*tls_, msUntil(deadline), why)) {
            note(c, "warn", "TLS handshake failed: " + clip(why));
            return false;
        }
        return true;
    }
    // A plain connection from another machine gets a fault in plain text before closing; loopback
    // peers may use plain text.
    if (!c.loopback) {
        note(c, "warn", "plain connection from " + c.peer + " refused: TLS is required");
        send(c, fault("Connections from other machines must use TLS", wire::FaultAuth));
        return false;
    }
    return true;
}

// The loop repeats only after a frame that fails to unpack, answering each with a fault; every
// other failure ends the connection.
bool Server::handshake(Conn& c, Variant& object) {
    // The hello time counts from connect: malformed frames do not buy more time.
    const auto deadline = c.opened + std::chrono::milliseconds(cfg_.helloTimeoutMs);
    for (;;) {
        std::string payload;
        uint32_t announced = 0;
        const int left = msUntil(deadline);
        // When the hello time is used up, no read is attempted; otherwise the per-frame timeout is
        // capped by the hello time left.
        const auto st = left <= 0 ? wire::ReadStatus::TimedOut
                                  : wire::ReadFrame(*c.link, payload, cfg_.maxFrame, left, std::min(left, cfg_.frameTimeoutMs), &announced);
        if (st == wire::ReadStatus::TooLarge) {
            note(c, "warn", "frame of " + std::to_string(announced) + " bytes refused");
            send(c, fault("Frame of " + std::to_string(announced) + " bytes exceeds the limit of " +
                              std::to_string(cfg_.maxFrame), wire::FaultTooLarge));
            return false;
        }
        if (st != wire::ReadStatus::Ok) {
            if (st == wire::ReadStatus::TimedOut) note(c, "warn", "no greeting in time");
            return false;
        }
        Variant msg;
        try {
            msg = kt::UnpackVariant(payload);
        } catch (const kt::PackError& e) {
            note(c, "warn", e.what());
            if (!send(c, fault(std::string("Malformed frame: ") + e.what(), wire::FaultMalformed))) return false;
            continue;
        }
        const std::vector<Variant> e = msg.isArray() && msg.dimCount() == 1 ? msg.elements() : std::vector<Variant>();
        if ((e.size() != 3 && e.size() != 4) || !e[0].isText() || e[0].toString() != wire::kHello) {
            send(c, fault("Expected HELLO as the first message", wire::FaultProtocol));
            return false;
        }
        if (e[1].toIntDef(0) != wire::kProtocolVersion) {
            send(c, fault("Protocol version " + clip(e[1].toString()) + " is not supported; this server speaks " +
                              std::to_string(wire::kProtocolVersion), wire::FaultProtocol));
            return false;
        }
        if (!e[2].isText()) {
            send(c, fault("HELLO names no class", wire::FaultProtocol));
            return false;
        }
        const std::string progId = e[2].toString();
        kt::ticket::Identity who;
        // A fourth text element is verified against the key. A fourth element that is non-empty
        // but not text counts as Malformed. Three elements, or an empty fourth, count as Missing.
        // Anything but Ok is refused, so every connection needs a valid ticket.
        const auto check = e.size() == 4 && e[3].isText()
                               ? kt::ticket::Verify(key_, e[3].toString(), kt::ticket::NowUnix(), who)
                               : (e.size() == 4 && !e[3].isEmpty() ? kt::ticket::Check::Malformed : kt::ticket::Check::Missing);
        if (check != kt::ticket::Check::Ok) {
            const std::string why = kt::ticket::CheckText(check);
            note(c, "warn", "refused from " + c.peer + ": " + why);
            send(c, fault("Access refused: " + why, wire::FaultAuth));
            return false;
        }
        try {
            // The ReportDesk class is served whenever it is named, in any letter case. Any other
            // class must appear in cfg_.serve, also compared without case.
            if (strcasecmp(progId.c_str(), kReportDeskClass) == 0) {
                auto* desk = new ReportDesk(db_);
                object = Variant(desk);
                // The caller's identity comes from the verified ticket, not from anything else the
                // client sent.
                desk->SetCaller(who.user, who.company);
                const uint64_t id = c.id;
                // The log callback captures the connection's id rather than the Conn itself.
                desk->SetLog([this, id](const std::string& text) {
                    log_.write("warn", "connection " + std::to_string(id) + ": " + clip(text));
                });
            } else {
                bool listed = false;
                for (const auto& s : cfg_.serve) listed = listed || strcasecmp(s.c_str(), progId.c_str()) == 0;
                if (!listed) {
                    send(c, fault("The class " + clip(progId) + " is not served here", wire::FaultProtocol));
                    return false;
                }
                object = kt::CreateOleObject(progId);
            }
        } catch (const std::exception& ex) {
            send(c, fault("The class " + clip(progId) + " cannot be created: " + ex.what(), wire::FaultProtocol));
            return false;
        }
        const std::string cls = object.toObject()->className();
        note(c, "info", "from " + c.peer + (c.link->tls() ? " (TLS)" : "") + ": " + cls + " for user " + clip(who.user) +
                            " of " + clip(who.company));
        // WELCOME tells the client the protocol version, the class actually created and the
        // server's frame limit.
        return send(c, kt::PackVariant(Variant::ArrayOf(
                           {wire::kWelcome, wire::kProtocolVersion, cls, static_cast<int64_t>(cfg_.maxFrame)})));
    }
}

std::string Server::call(Conn& c, Variant& object, const Variant& msg) {
    const std::vector<Variant> e = msg.isArray() && msg.dimCount() == 1 ? msg.elements() : std::vector<Variant>();
    // A call is [CALL, name, kind, arguments, by-reference positions], where the last two are
    // one-dimensional arrays; any other shape gets a Malformed fault and the connection stays
    // open.
    if (e.size() != 5 || !e[0].isText() || e[0].toString() != wire::kCall || !e[1].isText() || !e[3].isArray() ||
        e[3].dimCount() != 1 || !e[4].isArray() || e[4].dimCount() != 1)
        return fault("Not a call: expected [\"CALL\", name, kind, arguments, by-reference positions]", wire::FaultMalformed);
    const std::string name = e[1].toString();
    const int kind = e[2].toIntDef(-1);
    if (kind < 0 || kind > 2) return fault("Unknown invoke kind " + clip(e[2].debugString()), wire::FaultMalformed);

    // pass starts as copies of the arguments. Each listed position is replaced by a reference into
    // values, so whatever the invoked method writes lands in values. back returns those values in
    // the order listed, duplicates included. Example: arguments [a, b, c] with positions [2, 0]
    // pass [Ref(a), b, Ref(c)] and return [c', a'].
    std::vector<Variant> values = e[3].elements();
    std::vector<Variant> pass(values.size());
    std::vector<size_t> refs;
    for (const Variant& r : e[4].elements()) {
        const int i = r.toIntDef(-1);
        if (i < 0 || static_cast<size_t>(i) >= values.size())
            return fault("By-reference position " + clip(r.debugString()) + " is no argument", wire::FaultMalformed);
        refs.push_back(static_cast<size_t>(i));
    }
    for (size_t i = 0; i < values.size(); ++i) pass[i] = values[i];
    for (size_t i : refs) pass[i] = Variant::Ref(values[i]);

    Variant result;
    try {
        result = object.toObject()->Invoke(name, static_cast<kt::InvokeKind>(kind), pass);
    } catch (const std::exception& ex) {
        const std::string text = clip(ex.what());
        note(c, "warn", clip(name) + ": " + text);
        return fault(text, wire::FaultCall);
    }
    std::vector<Variant> back;
    for (size_t i : refs) back.push_back(values[i]);
    try {
        // Bounded while it is built: encoding stops at the client's limit.
        kt::PackLimits limits;
        // The limit is the client's frame limit, not the server's, so a result the client could
        // not read becomes a fault instead of an oversized frame.
        limits.maxBytes = wire::kClientMaxFrame;
        return kt::PackVariant(Variant::ArrayOf({wire::kResult, result, Variant::ArrayOf(back)}), limits);
    } catch (const kt::PackError& ex) {
        note(c, "warn", "the reply of " + clip(name) + " cannot be sent: " + ex.what());
        return fault("The reply of " + clip(name) + " cannot be sent: " + ex.what(), wire::FaultCall);
    }
}

void Server::serve(Conn& c) {
    // The guard's destructor closes the link gently on every way out of serve, including an
    // exception that reaches the thread's handler.
    struct Finish {
        wire::Link& link;
        ~Finish() { closeGently(link); }
    } finish{*c.link};
    if (!secure(c)) return;
    Variant object;
    if (!handshake(c, object)) return;
    uint64_t calls = 0;
    for (;;) {
        std::string payload;
        uint32_t announced = 0;
        constexpr uint32_t kNoHeader = 0xFFFFFFFFu;
        // The code treats announced still holding this sentinel, together with an empty payload,
        // as no frame having started. That case is the idle timeout, which is separate from a
        // frame left unfinished.
        announced = kNoHeader;
        const auto st = wire::ReadFrame(*c.link, payload, cfg_.maxFrame, cfg_.idleTimeoutMs, cfg_.frameTimeoutMs, &announced);
        if (st == wire::ReadStatus::TooLarge) {
            note(c, "warn", "frame of " + std::to_string(announced) + " bytes refused");
            send(c, fault("Frame of " + std::to_string(announced) + " bytes exceeds the limit of " +
                              std::to_string(cfg_.maxFrame), wire::FaultTooLarge));
            break;
        }
        if (st == wire::ReadStatus::TimedOut && announced == kNoHeader && payload.empty()) {
            note(c, "info", "idle for " + std::to_string(cfg_.idleTimeoutMs) + " ms");
            send(c, fault("Closed after " + std::to_string(cfg_.idleTimeoutMs / 1000) + " s without a call", wire::FaultIdle));
            break;
        }
        if (st != wire::ReadStatus::Ok) {
            if (st != wire::ReadStatus::Closed)
                note(c, "warn", st == wire::ReadStatus::TimedOut ? "frame not completed in time" : "read failed");
            break;
        }
        std::string reply;
        try {
            reply = call(c, object, kt::UnpackVariant(payload));
        } catch (const kt::PackError& e) {
            note(c, "warn", e.what());
            reply = fault(std::string("Malformed frame: ") + e.what(), wire::FaultMalformed);
        }
        // Calls answered with a fault are counted too.
        ++calls;
        if (!send(c, reply)) {
            note(c, "warn", "reply could not be sent");
            break;
        }
    }
    note(c, "info", "closed after " + std::to_string(calls) + " call(s)");
}

// Every address `cfg.listen` names is loopback.
bool listensOnLoopbackOnly(const DaemonConfig& cfg) { return wire::IsLoopbackAddress(cfg.listen); }

// Resolved addresses are tried in order, and the first one that binds and listens is used; why
// keeps the last failure. With port 0 the system picks a port, and getsockname reports the real
// one for the log and the port file.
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
        // SO_REUSEADDR lets a restarted daemon bind the port while connections from its previous
        // run are still in TIME_WAIT.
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
    // The database, its journal files and the log hold every user's jobs: owner only.
    ::umask(077);
    const std::string database = cfg.database.empty() ? DefaultDatabasePath() : cfg.database;
    std::string logPath = cfg.logFile;
    // By default the log sits beside the database: /srv/rd/jobs.db gives /srv/rd/reportdeskd.log,
    // and a bare jobs.db gives ./reportdeskd.log.
    if (logPath.empty()) {
        const auto parent = std::filesystem::path(database).parent_path();
        logPath = (parent.empty() ? std::filesystem::path(".") : parent).string() + "/reportdeskd.log";
    }
    Log log;
    if (!log.open(logPath, cfg.logMaxBytes)) {
        std::cerr << "reportdeskd: cannot write the log file " << logPath << "\n";
        return 1;
    }
    auto failStart = [&](const std::string& why) {
        log.write("error", "not started: " + why);
        std::cerr << "reportdeskd: " << why << "\n";
        return 1;
    };

    std::shared_ptr<wire::TlsContext> tls;
    // A certificate without a key, or a key without a certificate, stops the start; supplying
    // neither means plain text only.
    if (cfg.tlsCertificate.empty() != cfg.tlsKey.empty())
        return failStart("TLS needs both a certificate (--tls-certificate) and its key (--tls-key)");
    if (!cfg.tlsCertificate.empty()) {
        std::string why;
        tls = wire::TlsContext::ForServer(cfg.tlsCertificate, cfg.tlsKey, why);
        if (!tls) return failStart(why);
    }
    // Without TLS, the daemon starts only when it listens on loopback alone.
    if (!tls && !listensOnLoopbackOnly(cfg))
        return failStart("listening on " + cfg.listen +
                         " reaches other machines; that needs TLS (--tls-certificate and --tls-key)");

    std::string keyFile = cfg.ticketKeyFile, why;
    // Only the default key file is created when it is missing; a configured key file must already
    // exist and be readable.
    if (keyFile.empty()) {
        keyFile = kt::ticket::DefaultKeyFile();
        if (!kt::ticket::EnsureKey(keyFile, why)) return failStart(why);
    }
    const std::string key = kt::ticket::ReadKey(keyFile, why);
    if (key.empty()) return failStart(why);

    std::shared_ptr<JobStore> store;
    try {
        store = JobStore::Open(database, true); // fail at start, not at the first call
        store->CheckWritable();
    } catch (const std::exception& e) {
        return failStart(e.what());
    }

    // The pipe exists before the handlers are installed, so a signal always finds a write end.
    // SIGPIPE is ignored so that writing to a peer that has gone returns an error instead of
    // ending the process.
    if (::pipe2(gStopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return failStart("pipe: " + std::string(std::strerror(errno)));
    struct sigaction sa{};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    int port = 0;
    const int fd = listenOn(cfg, why, port);
    if (fd < 0) return failStart("cannot listen on " + cfg.listen + ":" + std::to_string(cfg.port) + ": " + why);

    log.write("info", "listening on " + cfg.listen + ":" + std::to_string(port) + (tls ? " (TLS)" : "") +
                          ", database " + ShownTarget(database) + ", ticket key " + keyFile + ", max frame " +
                          std::to_string(cfg.maxFrame) + " bytes, max " + std::to_string(cfg.maxConnections) +
                          " connections, " + std::to_string(cfg.maxPerAddress) + " per address");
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

    std::unique_ptr<JobRunner> runner;
    if (cfg.runner) {
        RunnerConfig rc = RunnerConfigFromRegistry();
        // A negative option keeps the registry's value. For example, runSlots -1 keeps RunSlots
        // from the registry, while 4 replaces it.
        auto over = [](int v, int& target) {
            if (v >= 0) target = v;
        };
        over(cfg.runSlots, rc.slots);
        over(cfg.runTimeLimit, rc.timeLimitSeconds);
        over(cfg.runRetries, rc.retries);
        over(cfg.runRetryDelay, rc.retryDelaySeconds);
        over(cfg.runLease, rc.leaseSeconds);
        over(cfg.runPoll, rc.pollMilliseconds);
        // The log is captured by reference, which holds because the runner is stopped and
        // destroyed before log leaves scope.
        runner = std::make_unique<JobRunner>(store, rc, [&log](const char* level, const std::string& text) {
            log.write(level, "runner: " + text);
        });
        runner->Start();
    }

    Server server(cfg, database, log, tls, key);
    const int rc = server.run(fd);
    // Shutdown order: run returns only after every connection thread is joined, then the runner is
    // stopped and destroyed, and only then is the store released.
    if (runner) runner->Stop();
    runner.reset();
    store.reset();
    log.write("info", "stopped");
    return rc;
}

} // namespace rds
