#include "RemoteObject.h"

#include "VariantPack.h"

#include <algorithm>
#include <cerrno>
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

namespace kt {

namespace wire {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`; -1 for no deadline.
int remaining(const Clock::time_point* deadline) {
    if (!deadline) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

// 1 ready, 0 timed out, -1 failed.
int waitFor(int fd, short events, const Clock::time_point* deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int rc = poll(&p, 1, remaining(deadline));
        if (rc > 0) return 1;
        if (rc == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

enum class Chunk { Ok, Closed, TimedOut, Failed };

// Reads exactly n bytes. `firstDeadline` applies until the first byte, then `restMs`.
Chunk readExact(int fd, char* dst, size_t n, const Clock::time_point* firstDeadline, int restMs, bool& started,
                Clock::time_point& restDeadline) {
    size_t got = 0;
    while (got < n) {
        const Clock::time_point* dl = started ? (restMs < 0 ? nullptr : &restDeadline) : firstDeadline;
        const int w = waitFor(fd, POLLIN, dl);
        if (w == 0) return Chunk::TimedOut;
        if (w < 0) return Chunk::Failed;
        const ssize_t r = ::recv(fd, dst + got, n - got, 0);
        if (r > 0) {
            if (!started) {
                started = true;
                restDeadline = Clock::now() + std::chrono::milliseconds(restMs < 0 ? 0 : restMs);
            }
            got += static_cast<size_t>(r);
            continue;
        }
        if (r == 0) return started ? Chunk::Failed : Chunk::Closed;
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
        return started ? Chunk::Failed : (errno == ECONNRESET ? Chunk::Closed : Chunk::Failed);
    }
    return Chunk::Ok;
}

ReadStatus statusOf(Chunk c) {
    switch (c) {
    case Chunk::Ok: return ReadStatus::Ok;
    case Chunk::Closed: return ReadStatus::Closed;
    case Chunk::TimedOut: return ReadStatus::TimedOut;
    case Chunk::Failed: break;
    }
    return ReadStatus::Failed;
}

} // namespace

ReadStatus ReadFrame(int fd, std::string& payload, uint32_t maxFrame, int firstByteMs, int restMs,
                     uint32_t* announced) {
    payload.clear();
    Clock::time_point first = Clock::now() + std::chrono::milliseconds(firstByteMs < 0 ? 0 : firstByteMs);
    Clock::time_point rest{};
    bool started = false;
    unsigned char head[4];
    Chunk c = readExact(fd, reinterpret_cast<char*>(head), 4, firstByteMs < 0 ? nullptr : &first, restMs, started, rest);
    if (c != Chunk::Ok) return statusOf(c);
    const uint32_t len = (uint32_t(head[0]) << 24) | (uint32_t(head[1]) << 16) | (uint32_t(head[2]) << 8) | head[3];
    if (announced) *announced = len;
    if (len > maxFrame) return ReadStatus::TooLarge;
    // Grow with the data actually received, not with the announced length.
    constexpr size_t kStep = 64 * 1024;
    while (payload.size() < len) {
        const size_t n = std::min<size_t>(kStep, len - payload.size());
        const size_t at = payload.size();
        payload.resize(at + n);
        c = readExact(fd, payload.data() + at, n, nullptr, restMs, started, rest);
        if (c != Chunk::Ok) {
            payload.clear();
            return c == Chunk::TimedOut ? ReadStatus::TimedOut : ReadStatus::Failed;
        }
    }
    return ReadStatus::Ok;
}

bool WriteFrame(int fd, std::string_view payload, int timeoutMs) {
    if (payload.size() > 0xFFFFFFFFu) return false;
    const uint32_t len = static_cast<uint32_t>(payload.size());
    std::string buf;
    buf.reserve(4 + payload.size());
    buf.push_back(static_cast<char>(len >> 24));
    buf.push_back(static_cast<char>(len >> 16));
    buf.push_back(static_cast<char>(len >> 8));
    buf.push_back(static_cast<char>(len));
    buf.append(payload);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    size_t sent = 0;
    while (sent < buf.size()) {
        const ssize_t r = ::send(fd, buf.data() + sent, buf.size() - sent, MSG_NOSIGNAL);
        if (r > 0) {
            sent += static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitFor(fd, POLLOUT, timeoutMs < 0 ? nullptr : &deadline) != 1) return false;
            continue;
        }
        return false;
    }
    return true;
}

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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    int fd = -1;
    for (addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next) {
        const int s = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (s < 0) {
            why = errnoText(errno);
            continue;
        }
        int rc = ::connect(s, ai->ai_addr, ai->ai_addrlen);
        if (rc < 0 && errno == EINPROGRESS) {
            pollfd p{s, POLLOUT, 0};
            int left = -1;
            if (timeoutMs >= 0) {
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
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

class RemoteObject : public AutoObject {
public:
    RemoteObject(int fd, std::string where, std::string progId, uint32_t serverMax, int timeoutMs)
        : fd_(fd), where_(std::move(where)), progId_(std::move(progId)), serverMax_(serverMax), timeoutMs_(timeoutMs) {}
    ~RemoteObject() override {
        if (fd_ >= 0) ::close(fd_);
    }

    std::string className() const override { return progId_; }

    Variant Invoke(std::string_view name, InvokeKind kind, std::span<Variant> args) override {
        std::lock_guard<std::mutex> lock(mu_);
        const std::string call(name);
        if (fd_ < 0) throw AutoError("The connection to " + where_ + " is closed (" + closedWhy_ + "); " + call + " was not sent");

        Variant values = Variant::Array(0, static_cast<int32_t>(args.size()) - 1);
        std::vector<Variant> refs;
        for (size_t i = 0; i < args.size(); ++i) {
            values.at(static_cast<int32_t>(i)) = args[i].deref();
            if (args[i].isByRef()) refs.push_back(Variant(static_cast<int>(i)));
        }
        const Variant msg = Variant::ArrayOf({wire::kCall, call, static_cast<int>(kind), values, Variant::ArrayOf(refs)});
        std::string packed;
        try {
            packed = PackVariant(msg);
        } catch (const PackError& e) {
            throw AutoError("The arguments of " + call + " cannot be sent to " + where_ + ": " + e.what());
        }
        if (packed.size() > serverMax_)
            throw AutoError("The call " + call + " is " + std::to_string(packed.size()) + " bytes, more than " + where_ +
                            " accepts (" + std::to_string(serverMax_) + ")");
        if (!wire::WriteFrame(fd_, packed, timeoutMs_)) fail("Connection to " + where_ + " lost while sending " + call);

        std::string reply;
        switch (wire::ReadFrame(fd_, reply, wire::kClientMaxFrame, timeoutMs_, timeoutMs_)) {
        case ReadStatus::Ok: break;
        case ReadStatus::TimedOut:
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
            const int code = e.size() >= 3 ? e[2].toIntDef(wire::FaultCall) : wire::FaultCall;
            const std::string text = e[1].toString();
            if (code != wire::FaultCall && code != wire::FaultMalformed) close(text);
            throw AutoError(text);
        }
        if (e.size() != 3 || !e[0].isText() || e[0].toString() != wire::kResult || !e[2].isArray() ||
            e[2].elementCount() != static_cast<int32_t>(refs.size()))
            fail("Unexpected reply of " + where_ + " to " + call);
        const std::vector<Variant> back = e[2].elements();
        for (size_t k = 0; k < refs.size(); ++k) args[static_cast<size_t>(refs[k].toInt())].assign(back[k]);
        return e[1];
    }

private:
    void close(const std::string& why) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        closedWhy_ = why;
    }
    [[noreturn]] void fail(const std::string& why) {
        close(why);
        throw AutoError(why);
    }

    std::mutex mu_;
    int fd_;
    std::string where_;
    std::string progId_;
    uint32_t serverMax_;
    int timeoutMs_;
    std::string closedWhy_;
};

} // namespace

Variant ConnectRemoteObject(const std::string& host, int port, const std::string& progId, int timeoutMs) {
    const int t = timeoutMs > 0 ? timeoutMs : -1;
    const std::string where = host + ":" + std::to_string(port);
    std::string why;
    const int fd = connectWithin(host, port, t, why);
    if (fd < 0) throw AutoError("Cannot connect to the application server " + where + ": " + why);
    wire::PrepareSocket(fd);
    auto failed = [&](const std::string& text) -> AutoError {
        ::close(fd);
        return AutoError(text);
    };
    const std::string hello = PackVariant(Variant::ArrayOf({wire::kHello, wire::kProtocolVersion, progId}));
    if (!wire::WriteFrame(fd, hello, t)) throw failed("Cannot greet the application server " + where);
    std::string reply;
    const ReadStatus st = wire::ReadFrame(fd, reply, wire::kClientMaxFrame, t, t);
    if (st == ReadStatus::TimedOut) throw failed("No answer from the application server " + where);
    if (st != ReadStatus::Ok) throw failed("The application server " + where + " closed the connection");
    Variant r;
    try {
        r = UnpackVariant(reply);
    } catch (const PackError& e) {
        throw failed("Unreadable answer of " + where + ": " + e.what());
    }
    const std::vector<Variant> e = r.isArray() && r.dimCount() == 1 ? r.elements() : std::vector<Variant>();
    if (e.size() >= 2 && e[0].isText() && e[0].toString() == wire::kFault) throw failed(e[1].toString());
    if (e.size() < 4 || !e[0].isText() || e[0].toString() != wire::kWelcome || e[1].toIntDef(0) != wire::kProtocolVersion)
        throw failed("The application server " + where + " does not speak protocol version " +
                     std::to_string(wire::kProtocolVersion));
    const int64_t max = e[3].isNumeric() ? e[3].toInt64() : 0;
    const uint32_t serverMax = max > 0 && max <= 0xFFFFFFFFLL ? static_cast<uint32_t>(max) : wire::kDefaultMaxFrame;
    return Variant(new RemoteObject(fd, where, e[2].isText() ? e[2].toString() : progId, serverMax, t));
}

} // namespace kt
