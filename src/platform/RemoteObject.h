#pragma once
// Automation objects served over TCP by the application server daemon (protocol: docs/WIRE.md).
//
// ConnectRemoteObject returns a proxy whose Invoke sends the call (name, kind, arguments) and
// waits for the reply; by-reference arguments get the values the server object left in them.
// Every failure raises AutoError: the connection cannot be made, a reply does not come within the
// time-out, the connection is lost, or the server object's call failed (then with its message).
// After a time-out or a lost connection the proxy stays closed: it never reconnects by itself, so
// a call is never sent twice.
#include "Automation.h"
#include "KtExport.h"
#include "Variant.h"

#include <cstdint>
#include <string>
#include <string_view>

#include <memory>

namespace kt {

struct RemoteOptions {
    // Sent in HELLO: who the connection speaks for (see Ticket.h). The daemon refuses a
    // connection without a valid one.
    std::string ticket;
    // TLS: always over an address that is not loopback, and over loopback too with forceTls. The
    // server's certificate must chain to the certificates in caFile (PEM; empty: the system's)
    // and name the host (or serverName when set).
    std::string caFile;
    std::string serverName;
    bool forceTls = false;
};

// timeoutMs bounds the connection and handshake, and then each call's wait for its reply.
KTRT_API Variant ConnectRemoteObject(const std::string& host, int port, const std::string& progId, int timeoutMs);
KTRT_API Variant ConnectRemoteObject(const std::string& host, int port, const std::string& progId, int timeoutMs,
                                     const RemoteOptions& options);

namespace wire {

class TlsContext;

// A connected non-blocking stream socket, plain or (after a handshake) TLS. Owns the socket.
class KTRT_API Link {
public:
    explicit Link(int fd = -1);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    int fd() const { return fd_; }
    bool tls() const { return ssl_ != nullptr; }
    // TLS handshakes within timeoutMs; false with the reason in `error`.
    bool acceptTls(TlsContext& ctx, int timeoutMs, std::string& error);
    bool connectTls(TlsContext& ctx, const std::string& serverName, int timeoutMs, std::string& error);
    // Like recv/send on a non-blocking socket: bytes moved, 0 at the end of the stream, -1 with
    // `wait` set to the poll events to wait for (0: failed).
    long recv(char* dst, size_t n, short& wait);
    long send(const char* src, size_t n, short& wait);
    // Bytes already decrypted and waiting to be read.
    size_t pending() const;
    // Ends the sending side (TLS: close_notify first).
    void shutdownWrite();
    void close();
    // Gives up the socket without closing it (plain links only).
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
    void* ssl_ = nullptr;
};

class KTRT_API TlsContext {
public:
    // Server: certificate chain and private key (PEM). Client: the certificates to trust (PEM;
    // empty: the system's). Null with `error` when the files cannot be used.
    static std::shared_ptr<TlsContext> ForServer(const std::string& certFile, const std::string& keyFile,
                                                 std::string& error);
    static std::shared_ptr<TlsContext> ForClient(const std::string& caFile, std::string& error);
    ~TlsContext();
    void* native() const { return ctx_; }

private:
    explicit TlsContext(void* ctx) : ctx_(ctx) {}
    void* ctx_;
};

// True for 127.0.0.0/8, ::1 and names that resolve to loopback addresses only.
KTRT_API bool IsLoopbackAddress(const std::string& host);

inline constexpr int32_t kProtocolVersion = 1;
inline constexpr uint32_t kDefaultMaxFrame = 16u << 20;
inline constexpr uint32_t kClientMaxFrame = 256u << 20; // replies a client accepts

// Message kinds (element 0 of every message).
inline constexpr const char* kHello = "HELLO";
inline constexpr const char* kWelcome = "WELCOME";
inline constexpr const char* kCall = "CALL";
inline constexpr const char* kResult = "RESULT";
inline constexpr const char* kFault = "FAULT";

// Fault codes (element 2 of a FAULT).
enum FaultCode : int32_t {
    FaultCall = 1,      // the object's call failed; the connection stays usable
    FaultMalformed = 2, // the frame did not decode; the connection stays usable
    FaultTooLarge = 3,  // the frame exceeded the limit; the server closes the connection
    FaultProtocol = 4,  // unexpected message or version; the server closes before the handshake
    FaultBusy = 5,      // too many connections; the server closes the connection
    FaultAuth = 6,      // no valid ticket, or plain text where TLS is required; closed
    FaultIdle = 7,      // idle too long after a call; closed (nothing was in progress)
};

enum class ReadStatus { Ok, Closed, TimedOut, TooLarge, Failed };

// Reads one frame (4-byte big-endian length, then the payload) from a non-blocking socket.
// `firstByteMs` bounds the wait for the frame to start (-1: no bound), `restMs` the rest of it once
// started. TooLarge: the announced length (in *announced) exceeds maxFrame; nothing more is read.
KTRT_API ReadStatus ReadFrame(Link& link, std::string& payload, uint32_t maxFrame, int firstByteMs, int restMs,
                              uint32_t* announced = nullptr);
KTRT_API ReadStatus ReadFrame(int fd, std::string& payload, uint32_t maxFrame, int firstByteMs, int restMs,
                              uint32_t* announced = nullptr);
// Writes one frame within timeoutMs; false on failure or time-out.
KTRT_API bool WriteFrame(Link& link, std::string_view payload, int timeoutMs);
KTRT_API bool WriteFrame(int fd, std::string_view payload, int timeoutMs);
// Makes a socket non-blocking with TCP_NODELAY.
KTRT_API void PrepareSocket(int fd);

} // namespace wire
} // namespace kt
