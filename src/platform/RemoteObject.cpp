/*
 * Implements framed messaging over a non-blocking TCP socket with optional TLS, and a client
 * object that forwards automation calls over it. Link owns a socket and an optional SSL session
 * and reports when a read or write must wait. ReadFrame and WriteFrame move a 4-byte big-endian
 * length followed by the payload, each within its deadlines. ConnectRemoteObject opens a Session
 * (connect, TLS unless the host is loopback, then HELLO and WELCOME) and wraps it in a
 * RemoteObject. RemoteObject sends CALL frames under a mutex and reads RESULT or FAULT replies. A
 * fatal error drops the link and saves the reason, and later calls fail with it.
 */
#include "RemoteObject.h"

#include "VariantPack.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace kt {

using Clock = std::chrono::steady_clock;

namespace wire {

namespace {

// Milliseconds left until `deadline`; -1 for no deadline.
int remaining(const Clock::time_point* deadline) {
    // A null deadline yields -1, which makes poll wait with no limit.
    if (!deadline) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    // The cap keeps the count within int. A deadline already past gives 0, so poll only checks
    // readiness.
    return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

// 1 ready, 0 timed out, -1 failed.
int waitFor(int fd, short events, const Clock::time_point* deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int rc = poll(&p, 1, remaining(deadline));
        if (rc > 0) return 1;
        if (rc == 0) return 0;
        // On EINTR the loop retries, and the remaining time is worked out again from the same
        // deadline.
        if (errno != EINTR) return -1;
    }
}

enum class Chunk { Ok, Closed, TimedOut, Failed };

// Reads exactly n bytes. `firstDeadline` applies until the first byte, then `restMs`.
Chunk readExact(Link& link, char* dst, size_t n, const Clock::time_point* firstDeadline, int restMs, bool& started,
                Clock::time_point& restDeadline) {
    // The caller shares started and restDeadline across calls, so the rest deadline set at the
    // first header byte covers the whole frame. For example, with restMs 5000, the whole frame
    // must arrive within 5 s of its first byte.
    size_t got = 0;
    // Link::recv can set wait to POLLOUT when TLS needs to write before it can read. The next poll
    // then waits for that event.
    short wait = POLLIN;
    while (got < n) {
        // Bytes TLS has already decrypted are not seen by poll.
        if (link.pending() == 0) {
            // Before the first byte, the caller's first deadline applies, and null means no limit.
            // After it, restDeadline applies unless restMs is negative.
            const Clock::time_point* dl = started ? (restMs < 0 ? nullptr : &restDeadline) : firstDeadline;
            const int w = waitFor(link.fd(), wait, dl);
            if (w == 0) return Chunk::TimedOut;
            if (w < 0) return Chunk::Failed;
        }
        const long r = link.recv(dst + got, n - got, wait);
        if (r > 0) {
            if (!started) {
                started = true;
                // When restMs is negative, this deadline is "now" but never used, because dl is
                // null in that case.
                restDeadline = Clock::now() + std::chrono::milliseconds(restMs < 0 ? 0 : restMs);
            }
            got += static_cast<size_t>(r);
            wait = POLLIN;
            continue;
        }
        // An orderly end of stream counts as Closed only before any byte of the frame. Mid-frame
        // it is a failure.
        if (r == 0) return started ? Chunk::Failed : Chunk::Closed;
        // A nonzero wait means the read would block, so the loop polls again.
        if (wait != 0) continue;
        // Link::recv reports any hard TLS error as ECONNRESET, so such an error before the first
        // byte also reads as Closed.
        return started ? Chunk::Failed : (errno == ECONNRESET ? Chunk::Closed : Chunk::Failed);
    }
    return Chunk::Ok;
}

// Chunk has no TooLarge, so that status comes only from ReadFrame's length check.
ReadStatus statusOf(Chunk c) {
    switch (c) {
    case Chunk::Ok: return ReadStatus::Ok;
    case Chunk::Closed: return ReadStatus::Closed;
    case Chunk::TimedOut: return ReadStatus::TimedOut;
    case Chunk::Failed: break;
    }
    return ReadStatus::Failed;
}

std::string sslErrors() {
    std::string out;
    // The whole OpenSSL error queue is drained, which also leaves it empty for the next call.
    for (unsigned long e; (e = ERR_get_error()) != 0;) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!out.empty()) out += "; ";
        out += buf;
    }
    return out.empty() ? std::string("TLS failure") : out;
}

// Drives an OpenSSL call on the non-blocking socket until it succeeds, fails or times out.
template <class F>
bool tlsStep(SSL* ssl, int fd, int timeoutMs, F&& step, std::string& error) {
    // The deadline is set once, so every WANT_READ/WANT_WRITE retry shares one budget. A negative
    // timeout passes a null deadline at the wait below.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        // The queue is cleared so SSL_get_error and sslErrors see only this step's errors.
        ERR_clear_error();
        const int rc = step();
        if (rc == 1) return true;
        const int e = SSL_get_error(ssl, rc);
        short events = 0;
        if (e == SSL_ERROR_WANT_READ) events = POLLIN;
        else if (e == SSL_ERROR_WANT_WRITE) events = POLLOUT;
        if (events == 0) {
            // A SYSCALL error with an empty queue means the socket reached end of stream.
            error = e == SSL_ERROR_SYSCALL && ERR_peek_error() == 0 ? std::string("the peer closed the connection during the TLS handshake")
                                                                     : sslErrors();
            // This appends the certificate check's reason, such as a name mismatch, to the TLS
            // error text.
            if (SSL_get_verify_result(ssl) != X509_V_OK)
                error += " (" + std::string(X509_verify_cert_error_string(SSL_get_verify_result(ssl))) + ")";
            return false;
        }
        const int w = waitFor(fd, events, timeoutMs < 0 ? nullptr : &deadline);
        if (w == 0) {
            error = "the TLS handshake did not finish in time";
            return false;
        }
        if (w < 0) {
            error = std::strerror(errno);
            return false;
        }
    }
}

} // namespace

// The Link owns fd and closes it on destruction. The bare-descriptor ReadFrame and WriteFrame wrap
// a descriptor in a Link and call release() before it is destroyed.
Link::Link(int fd) : fd_(fd) {}
Link::~Link() { close(); }

// SSL is freed before the descriptor it uses is closed. Both members are reset, so a second close
// does nothing.
void Link::close() {
    if (ssl_) SSL_free(static_cast<SSL*>(ssl_));
    ssl_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// ssl_ is stored before the handshake, so the session of a failed handshake is still freed by
// close or the destructor.
bool Link::acceptTls(TlsContext& ctx, int timeoutMs, std::string& error) {
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx.native()));
    if (!ssl || SSL_set_fd(ssl, fd_) != 1) {
        SSL_free(ssl);
        error = sslErrors();
        return false;
    }
    ssl_ = ssl;
    return tlsStep(ssl, fd_, timeoutMs, [&] { return SSL_accept(ssl); }, error);
}

bool Link::connectTls(TlsContext& ctx, const std::string& serverName, int timeoutMs, std::string& error) {
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx.native()));
    if (!ssl || SSL_set_fd(ssl, fd_) != 1) {
        SSL_free(ssl);
        error = sslErrors();
        return false;
    }
    ssl_ = ssl;
    // This sends the name as SNI, so the server can pick its certificate.
    SSL_set_tlsext_host_name(ssl, serverName.c_str());
    // The certificate must name the host: an IP address as such, anything else as a DNS name.
    in6_addr a6;
    in_addr a4;
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    if (inet_pton(AF_INET, serverName.c_str(), &a4) == 1 || inet_pton(AF_INET6, serverName.c_str(), &a6) == 1)
        X509_VERIFY_PARAM_set1_ip_asc(param, serverName.c_str());
    else
        X509_VERIFY_PARAM_set1_host(param, serverName.c_str(), 0);
    // With no callback, a certificate that fails verification makes SSL_connect fail, and tlsStep
    // then reports the reason.
    SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
    return tlsStep(ssl, fd_, timeoutMs, [&] { return SSL_connect(ssl); }, error);
}

// Returns the byte count, 0 on clean close, or -1. A -1 with wait set to POLLIN or POLLOUT means
// retry after polling for that event. A -1 with wait 0 is a hard error described by errno.
long Link::recv(char* dst, size_t n, short& wait) {
    wait = 0;
    if (!ssl_) {
        const ssize_t r = ::recv(fd_, dst, n, 0);
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) wait = POLLIN;
        return static_cast<long>(r);
    }
    SSL* ssl = static_cast<SSL*>(ssl_);
    ERR_clear_error();
    // SSL_read takes an int length, so large requests are clamped to 2^30 and read in parts.
    const int r = SSL_read(ssl, dst, static_cast<int>(std::min<size_t>(n, 1 << 30)));
    if (r > 0) return r;
    switch (SSL_get_error(ssl, r)) {
    case SSL_ERROR_WANT_READ: wait = POLLIN; return -1;
    case SSL_ERROR_WANT_WRITE: wait = POLLOUT; return -1;
    case SSL_ERROR_ZERO_RETURN: return 0;
    // Other TLS errors are mapped to ECONNRESET so readExact can classify them like socket resets.
    default: errno = ECONNRESET; return -1;
    }
}

long Link::send(const char* src, size_t n, short& wait) {
    wait = 0;
    if (!ssl_) {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of a SIGPIPE.
        const ssize_t r = ::send(fd_, src, n, MSG_NOSIGNAL);
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) wait = POLLOUT;
        return static_cast<long>(r);
    }
    SSL* ssl = static_cast<SSL*>(ssl_);
    ERR_clear_error();
    const int r = SSL_write(ssl, src, static_cast<int>(std::min<size_t>(n, 1 << 30)));
    if (r > 0) return r;
    switch (SSL_get_error(ssl, r)) {
    case SSL_ERROR_WANT_READ: wait = POLLIN; return -1;
    case SSL_ERROR_WANT_WRITE: wait = POLLOUT; return -1;
    // Hard TLS write errors surface as EPIPE, matching the plain-socket case.
    default: errno = EPIPE; return -1;
    }
}

// This counts bytes SSL has already decrypted and buffered, which poll on the socket cannot see.
size_t Link::pending() const { return ssl_ ? static_cast<size_t>(SSL_pending(static_cast<SSL*>(ssl_))) : 0; }

void Link::shutdownWrite() {
    if (ssl_) SSL_shutdown(static_cast<SSL*>(ssl_));
    // The write side is half-closed after TLS close_notify, so the peer sees end of stream while
    // reading stays possible.
    if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

std::shared_ptr<TlsContext> TlsContext::ForServer(const std::string& certFile, const std::string& keyFile,
                                                  std::string& error) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) {
        error = sslErrors();
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // WriteFrame retries from buf.data() + sent after a partial write, which needs both partial
    // writes and a moved retry buffer to be allowed.
    SSL_CTX_set_mode(ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_ENABLE_PARTIAL_WRITE);
    if (SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1) {
        error = "cannot use the certificate " + certFile + ": " + sslErrors();
    } else if (SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        error = "cannot use the private key " + keyFile + ": " + sslErrors();
    } else if (SSL_CTX_check_private_key(ctx) != 1) {
        error = "the private key " + keyFile + " does not belong to the certificate " + certFile;
    } else {
        return std::shared_ptr<TlsContext>(new TlsContext(ctx));
    }
    // Every failure branch above falls through to this free. Only success hands ctx to a
    // TlsContext.
    SSL_CTX_free(ctx);
    return nullptr;
}

std::shared_ptr<TlsContext> TlsContext::ForClient(const std::string& caFile, std::string& error) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) {
        error = sslErrors();
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_mode(ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_ENABLE_PARTIAL_WRITE);
    // An empty caFile selects the system's default trust store.
    const int ok = caFile.empty() ? SSL_CTX_set_default_verify_paths(ctx)
                                  : SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr);
    if (ok != 1) {
        error = "cannot use the certificates " + (caFile.empty() ? std::string("of the system") : caFile) + ": " + sslErrors();
        SSL_CTX_free(ctx);
        return nullptr;
    }
    return std::shared_ptr<TlsContext>(new TlsContext(ctx));
}

TlsContext::~TlsContext() { SSL_CTX_free(static_cast<SSL_CTX*>(ctx_)); }

bool IsLoopbackAddress(const std::string& host) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // A name that cannot be resolved is not treated as loopback, so the connection then uses TLS.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return false;
    bool any = false, all = true;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        any = true;
        if (ai->ai_family == AF_INET) {
            const auto* a = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
            all = all && (ntohl(a->sin_addr.s_addr) >> 24) == 127;
        } else if (ai->ai_family == AF_INET6) {
            const auto* a = reinterpret_cast<const sockaddr_in6*>(ai->ai_addr);
            all = all && IN6_IS_ADDR_LOOPBACK(&a->sin6_addr);
        } else {
            all = false;
        }
    }
    freeaddrinfo(list);
    // True only if at least one address resolved and every one is loopback. Other address families
    // count as remote.
    return any && all;
}

ReadStatus ReadFrame(Link& link, std::string& payload, uint32_t maxFrame, int firstByteMs, int restMs,
                     uint32_t* announced) {
    payload.clear();
    // A negative firstByteMs means waiting for the first byte with no limit, through the null
    // deadline below.
    Clock::time_point first = Clock::now() + std::chrono::milliseconds(firstByteMs < 0 ? 0 : firstByteMs);
    Clock::time_point rest{};
    bool started = false;
    unsigned char head[4];
    Chunk c = readExact(link, reinterpret_cast<char*>(head), 4, firstByteMs < 0 ? nullptr : &first, restMs, started, rest);
    if (c != Chunk::Ok) return statusOf(c);
    const uint32_t len = (uint32_t(head[0]) << 24) | (uint32_t(head[1]) << 16) | (uint32_t(head[2]) << 8) | head[3];
    if (announced) *announced = len;
    // The announced length is reported even when it is too large. In that case the payload stays
    // unread in the stream.
    if (len > maxFrame) return ReadStatus::TooLarge;
    // Grow with the data actually received, not with the announced length.
    constexpr size_t kStep = 64 * 1024;
    while (payload.size() < len) {
        const size_t n = std::min<size_t>(kStep, len - payload.size());
        const size_t at = payload.size();
        payload.resize(at + n);
        c = readExact(link, payload.data() + at, n, nullptr, restMs, started, rest);
        if (c != Chunk::Ok) {
            payload.clear();
            // After the header, started is true, so readExact returns only TimedOut or Failed
            // here.
            return c == Chunk::TimedOut ? ReadStatus::TimedOut : ReadStatus::Failed;
        }
    }
    return ReadStatus::Ok;
}

ReadStatus ReadFrame(int fd, std::string& payload, uint32_t maxFrame, int firstByteMs, int restMs, uint32_t* announced) {
    Link link(fd);
    const ReadStatus st = ReadFrame(link, payload, maxFrame, firstByteMs, restMs, announced);
    (void)link.release();
    return st;
}

bool WriteFrame(Link& link, std::string_view payload, int timeoutMs) {
    // On 64-bit size_t, this rejects payloads whose length cannot fit the 4-byte header.
    if (payload.size() > 0xFFFFFFFFu) return false;
    const uint32_t len = static_cast<uint32_t>(payload.size());
    std::string buf;
    buf.reserve(4 + payload.size());
    buf.push_back(static_cast<char>(len >> 24));
    buf.push_back(static_cast<char>(len >> 16));
    buf.push_back(static_cast<char>(len >> 8));
    buf.push_back(static_cast<char>(len));
    buf.append(payload);
    // The whole frame, header included, must be sent within one deadline.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    size_t sent = 0;
    while (sent < buf.size()) {
        short wait = 0;
        const long r = link.send(buf.data() + sent, buf.size() - sent, wait);
        if (r > 0) {
            sent += static_cast<size_t>(r);
            continue;
        }
        // A zero wait means a hard send error rather than a full buffer.
        if (wait == 0) return false;
        // A timeout or a failed poll abandons the frame part-sent, so the stream can no longer be
        // framed.
        if (waitFor(link.fd(), wait, timeoutMs < 0 ? nullptr : &deadline) != 1) return false;
    }
    return true;
}

bool WriteFrame(int fd, std::string_view payload, int timeoutMs) {
    Link link(fd);
    const bool ok = WriteFrame(link, payload, timeoutMs);
    (void)link.release();
    return ok;
}

// Link, tlsStep and the frame functions poll, so the socket must be non-blocking. TCP_NODELAY
// sends small frames without delay. Failures of either setting are ignored.
void PrepareSocket(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

} // namespace wire

namespace {

using wire::ReadStatus;

std::string errnoText(int e) { return std::strerror(e); }

// Connected, non-blocking socket or -1 with the reason in `why`.
int connectWithin(const std::string& host, int port, int timeoutMs, std::string& why) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list); rc != 0) {
        why = gai_strerror(rc);
        return -1;
    }
    // One deadline covers all addresses, so a slow first address can use up the time left for the
    // others.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    int fd = -1;
    // Addresses are tried in resolver order until one connects. why keeps the last failure.
    for (addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next) {
        const int s = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (s < 0) {
            why = errnoText(errno);
            continue;
        }
        int rc = ::connect(s, ai->ai_addr, ai->ai_addrlen);
        // A non-blocking connect completes when the socket turns writable, and SO_ERROR then gives
        // its result.
        if (rc < 0 && errno == EINPROGRESS) {
            pollfd p{s, POLLOUT, 0};
            int left = -1;
            if (timeoutMs >= 0) {
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
                // A negative timeout leaves left at -1, so poll waits with no limit.
                left = ms > 0 ? static_cast<int>(ms) : 0;
            }
            int w;
            do {
                w = poll(&p, 1, left);
            } while (w < 0 && errno == EINTR);
            if (w == 1) {
                int err = 0;
                socklen_t len = sizeof err;
                getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len);
                rc = err == 0 ? 0 : -1;
                errno = err;
            } else {
                rc = -1;
                // When poll itself failed, errno from poll is kept.
                errno = w == 0 ? ETIMEDOUT : errno;
            }
        }
        if (rc == 0) {
            fd = s;
        } else {
            why = errnoText(errno);
            ::close(s);
        }
    }
    freeaddrinfo(list);
    return fd;
}

// Opens a connection and greets the server: HELLO with the ticket, WELCOME with the limit.
struct Session {
    std::unique_ptr<wire::Link> link;
    // This value applies until WELCOME announces the server's limit.
    uint32_t serverMax = wire::kDefaultMaxFrame;
    std::string className;
};

// Each failure throws AutoError. Once s.link owns the descriptor, an exception closes it along
// with s.
Session openSession(const std::string& host, int port, const std::string& progId, int t, const RemoteOptions& opt,
                    const std::string& where) {
    std::string why;
    const int fd = connectWithin(host, port, t, why);
    if (fd < 0) throw AutoError("Cannot connect to the application server " + where + ": " + why);
    wire::PrepareSocket(fd);
    Session s;
    s.link = std::make_unique<wire::Link>(fd);
    // TLS is skipped only when every resolved address is loopback and forceTls is off.
    if (opt.forceTls || !wire::IsLoopbackAddress(host)) {
        // SSL_new takes its own reference to the context, so ctx may be released when this block
        // ends.
        auto ctx = wire::TlsContext::ForClient(opt.caFile, why);
        if (!ctx) throw AutoError("Cannot connect to the application server " + where + ": " + why);
        // opt.serverName, when set, replaces host for both SNI and certificate name checking.
        if (!s.link->connectTls(*ctx, opt.serverName.empty() ? host : opt.serverName, t, why))
            throw AutoError("No secure connection to the application server " + where + ": " + why);
    }
    // HELLO is [kHello, protocol version, progId], followed by the ticket when one is given.
    std::vector<Variant> hello{wire::kHello, wire::kProtocolVersion, progId};
    if (!opt.ticket.empty()) hello.emplace_back(opt.ticket);
    if (!wire::WriteFrame(*s.link, PackVariant(Variant::ArrayOf(hello)), t))
        throw AutoError("Cannot greet the application server " + where);
    std::string reply;
    // The timeout t bounds both the wait for the reply's first byte and the rest of the frame.
    const ReadStatus st = wire::ReadFrame(*s.link, reply, wire::kClientMaxFrame, t, t);
    if (st == ReadStatus::TimedOut) throw AutoError("No answer from the application server " + where);
    if (st != ReadStatus::Ok) throw AutoError("The application server " + where + " closed the connection");
    Variant r;
    try {
        r = UnpackVariant(reply);
    } catch (const PackError& e) {
        throw AutoError("Unreadable answer of " + where + ": " + e.what());
    }
    const std::vector<Variant> e = r.isArray() && r.dimCount() == 1 ? r.elements() : std::vector<Variant>();
    // A FAULT reply carries its message in the second element, which is thrown as is.
    if (e.size() >= 2 && e[0].isText() && e[0].toString() == wire::kFault) throw AutoError(e[1].toString());
    // WELCOME is [kWelcome, version, class name, frame limit], with at least four elements and a
    // matching version.
    if (e.size() < 4 || !e[0].isText() || e[0].toString() != wire::kWelcome || e[1].toIntDef(0) != wire::kProtocolVersion)
        throw AutoError("The application server " + where + " does not speak protocol version " +
                        std::to_string(wire::kProtocolVersion));
    // Read as a double: a NaN or a number past 64 bits must not raise anything but AutoError.
    const double max = e[3].isNumeric() ? e[3].toDoubleDef(0) : 0;
    // Out-of-range limits fall back to the default. For example, 1e12 or 0 give kDefaultMaxFrame,
    // and 65536.7 truncates to 65536.
    s.serverMax = std::isfinite(max) && max >= 1 && max <= 4294967295.0 ? static_cast<uint32_t>(max) : wire::kDefaultMaxFrame;
    // A class name that is not text falls back to progId.
    s.className = e[2].isText() ? e[2].toString() : progId;
    return s;
}

// Something arrived between calls: the server's idle fault (then it closed the connection, and
// nothing of ours is in flight, so a new connection sends no call twice) or the end of a server
// that went away.
bool somethingWaiting(wire::Link& link) {
    if (link.pending() > 0) return true;
    pollfd p{link.fd(), POLLIN, 0};
    // A zero timeout makes this a readiness check that never blocks. End of stream also counts as
    // readable.
    return poll(&p, 1, 0) > 0;
}

bool idleFaultWaiting(wire::Link& link, int timeoutMs) {
    std::string frame;
    // An idle fault should already be buffered, so the first byte gets no wait. The frame is
    // capped at 64 KiB.
    if (wire::ReadFrame(link, frame, 1u << 16, 0, timeoutMs) != ReadStatus::Ok) return false;
    try {
        const Variant v = UnpackVariant(frame);
        // The idle fault is exactly [kFault, text, FaultIdle]. Anything else, such as end of
        // stream, counts as a lost connection.
        return v.isArray() && v.dimCount() == 1 && v.elementCount() == 3 && v.at(0).toString() == wire::kFault &&
               v.at(2).toIntDef(0) == wire::FaultIdle;
    } catch (const std::exception&) {
        return false;
    }
}

class RemoteObject : public AutoObject {
public:
    RemoteObject(Session s, std::string host, int port, std::string where, std::string progId, int timeoutMs,
                 RemoteOptions opt)
        : link_(std::move(s.link)), host_(std::move(host)), port_(port), where_(std::move(where)),
          progId_(std::move(progId)), className_(std::move(s.className)), serverMax_(s.serverMax),
          timeoutMs_(timeoutMs), opt_(std::move(opt)) {}

    std::string className() const override { return className_; }

    // Each call checks the link, reconnects once if an idle fault arrived, packs and sends a CALL,
    // then reads one reply and writes back the by-reference arguments.
    Variant Invoke(std::string_view name, InvokeKind kind, std::span<Variant> args) override {
        std::lock_guard<std::mutex> lock(mu_);
        const std::string call(name);
        // After close, every later call fails here with the saved reason and sends nothing.
        if (!link_) throw AutoError("The connection to " + where_ + " is closed (" + closedWhy_ + "); " + call + " was not sent");
        if (somethingWaiting(*link_)) {
            // Data that is not an idle fault means the connection was lost, and fail drops the
            // link.
            if (!idleFaultWaiting(*link_, timeoutMs_)) fail("Connection to " + where_ + " lost before " + call + " was sent");
            try {
                // The reconnect replaces the link and the frame limit, but keeps the class name of
                // the first session.
                Session s = openSession(host_, port_, progId_, timeoutMs_, opt_, where_);
                link_ = std::move(s.link);
                serverMax_ = s.serverMax;
            } catch (const AutoError& e) {
                // The old, closed link is dropped so later calls report this reason.
                close(e.what());
                throw AutoError(std::string(e.what()) + "; " + call + " was not sent");
            }
        }

        Variant values = Variant::Array(0, static_cast<int32_t>(args.size()) - 1);
        std::vector<Variant> refs;
        for (size_t i = 0; i < args.size(); ++i) {
            // Values go out dereferenced. refs records the index of each by-reference argument so
            // the reply can be written back.
            values.at(static_cast<int32_t>(i)) = args[i].deref();
            if (args[i].isByRef()) refs.push_back(Variant(static_cast<int>(i)));
        }
        // CALL is [kCall, name, kind, values, indices of by-reference arguments].
        const Variant msg = Variant::ArrayOf({wire::kCall, call, static_cast<int>(kind), values, Variant::ArrayOf(refs)});
        std::string packed;
        try {
            packed = PackVariant(msg);
        } catch (const PackError& e) {
            throw AutoError("The arguments of " + call + " cannot be sent to " + where_ + ": " + e.what());
        }
        // An oversized call throws without closing, since nothing was sent and the connection
        // stays usable.
        if (packed.size() > serverMax_)
            throw AutoError("The call " + call + " is " + std::to_string(packed.size()) + " bytes, more than " + where_ +
                            " accepts (" + std::to_string(serverMax_) + ")");
        if (!wire::WriteFrame(*link_, packed, timeoutMs_)) fail("Connection to " + where_ + " lost while sending " + call);

        std::string reply;
        switch (wire::ReadFrame(*link_, reply, wire::kClientMaxFrame, timeoutMs_, timeoutMs_)) {
        case ReadStatus::Ok: break;
        case ReadStatus::TimedOut:
            // fail never returns, so no case falls through to the next.
            fail("No reply from " + where_ + " to " + call + " within " + std::to_string(timeoutMs_) + " ms");
        case ReadStatus::TooLarge: fail("The reply of " + where_ + " to " + call + " is too large");
        case ReadStatus::Closed:
        case ReadStatus::Failed: fail("Connection to " + where_ + " lost during " + call);
        }
        Variant r;
        try {
            r = UnpackVariant(reply);
        } catch (const PackError& e) {
            fail("Unreadable reply of " + where_ + " to " + call + ": " + e.what());
        }
        const std::vector<Variant> e = r.isArray() && r.dimCount() == 1 ? r.elements() : std::vector<Variant>();
        if (e.size() >= 2 && e[0].isText() && e[0].toString() == wire::kFault) {
            // A missing code counts as FaultCall. FaultCall and FaultMalformed keep the
            // connection, and any other code closes it before the text is thrown.
            const int code = e.size() >= 3 ? e[2].toIntDef(wire::FaultCall) : wire::FaultCall;
            const std::string text = e[1].toString();
            if (code != wire::FaultCall && code != wire::FaultMalformed) close(text);
            throw AutoError(text);
        }
        // RESULT is [kResult, return value, by-reference values], and it must carry one value per
        // index in refs.
        if (e.size() != 3 || !e[0].isText() || e[0].toString() != wire::kResult || !e[2].isArray() ||
            e[2].elementCount() != static_cast<int32_t>(refs.size()))
            fail("Unexpected reply of " + where_ + " to " + call);
        const std::vector<Variant> back = e[2].elements();
        // The k-th returned value goes to the argument whose index is refs[k].
        for (size_t k = 0; k < refs.size(); ++k) args[static_cast<size_t>(refs[k].toInt())].assign(back[k]);
        return e[1];
    }

private:
    void close(const std::string& why) {
        link_.reset();
        closedWhy_ = why;
    }
    [[noreturn]] void fail(const std::string& why) {
        close(why);
        throw AutoError(why);
    }

    // mu_ lets only one call be in flight per connection, so replies match calls in order.
    std::mutex mu_;
    std::unique_ptr<wire::Link> link_;
    std::string host_;
    int port_;
    std::string where_;
    std::string progId_;
    std::string className_;
    uint32_t serverMax_;
    int timeoutMs_;
    RemoteOptions opt_;
    // closedWhy_ is set by close and quoted by every call after it.
    std::string closedWhy_;
};

} // namespace

Variant ConnectRemoteObject(const std::string& host, int port, const std::string& progId, int timeoutMs) {
    return ConnectRemoteObject(host, port, progId, timeoutMs, RemoteOptions());
}

Variant ConnectRemoteObject(const std::string& host, int port, const std::string& progId, int timeoutMs,
                            const RemoteOptions& options) {
    // A zero or negative timeout becomes -1, meaning no time limit anywhere below.
    const int t = timeoutMs > 0 ? timeoutMs : -1;
    const std::string where = host + ":" + std::to_string(port);
    try {
        Session s = openSession(host, port, progId, t, options, where);
        return Variant(new RemoteObject(std::move(s), host, port, where, progId, t, options));
    } catch (const AutoError&) {
        // AutoError passes through unchanged. Other exceptions, such as those from reading the
        // reply's values, are wrapped below.
        throw;
    } catch (const std::exception& e) {
        // Whatever a reply held, the caller is promised AutoError.
        throw AutoError("Unusable answer of the application server " + where + ": " + e.what());
    }
}

} // namespace kt
