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

namespace kt {

// timeoutMs bounds the connection and handshake, and then each call's wait for its reply.
KTRT_API Variant ConnectRemoteObject(const std::string& host, int port, const std::string& progId, int timeoutMs);

namespace wire {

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
};

enum class ReadStatus { Ok, Closed, TimedOut, TooLarge, Failed };

// Reads one frame (4-byte big-endian length, then the payload) from a non-blocking socket.
// `firstByteMs` bounds the wait for the frame to start (-1: no bound), `restMs` the rest of it once
// started. TooLarge: the announced length (in *announced) exceeds maxFrame; nothing more is read.
KTRT_API ReadStatus ReadFrame(int fd, std::string& payload, uint32_t maxFrame, int firstByteMs, int restMs,
                              uint32_t* announced = nullptr);
// Writes one frame within timeoutMs; false on failure or time-out.
KTRT_API bool WriteFrame(int fd, std::string_view payload, int timeoutMs);
// Makes a socket non-blocking with TCP_NODELAY.
KTRT_API void PrepareSocket(int fd);

} // namespace wire
} // namespace kt
