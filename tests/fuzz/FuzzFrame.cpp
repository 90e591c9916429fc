// The frame reader on a real socket: the input is what a peer sends; every frame read decodes
// or is refused, and nothing reads past what was sent.
#include "FuzzSupport.h"

#include "platform/RemoteObject.h"
#include "platform/VariantPack.h"

#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 100000) return 0; // stays within one socket buffer: no writer thread needed
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(sv[0], data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    ::shutdown(sv[0], SHUT_WR);
    kt::wire::PrepareSocket(sv[1]);
    size_t consumed = 0;
    for (int frames = 0; frames < 1000; ++frames) {
        std::string payload;
        uint32_t announced = 0;
        const auto st = kt::wire::ReadFrame(sv[1], payload, 1u << 16, 0, 0, &announced);
        if (st != kt::wire::ReadStatus::Ok) break;
        consumed += 4 + payload.size();
        if (consumed > sent) __builtin_trap();
        try {
            (void)kt::UnpackVariant(payload);
        } catch (const kt::PackError&) {
        }
    }
    ::close(sv[0]);
    ::close(sv[1]);
    return 0;
}
