#pragma once
// Tickets: who a connection to the application server daemon speaks for. The ERP host issues one
// for its signed-in user; the daemon checks it at HELLO. Format and key file: docs/WIRE.md.
//
//   KT1.<user>.<company>.<expires>.<mac>
//
// user and company are base64url (no padding) of their UTF-8 text, expires the Unix time in
// seconds after which the ticket is refused, mac the lower-case hex HMAC-SHA256 of everything
// before ".<mac>", keyed with the installation's secret (the trimmed content of the key file).
#include "KtExport.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kt::ticket {

struct Identity {
    std::string user;
    std::string company;
    int64_t expires = 0;
};

enum class Check { Ok, Missing, Malformed, Forged, Expired };

// Longest ticket read; a longer text is Malformed.
inline constexpr size_t kMaxTicketBytes = 4096;

KTRT_API std::string Issue(std::string_view secret, const std::string& user, const std::string& company,
                           int64_t expiresUnix);
// Ok fills `who`. An empty secret forges nothing: every ticket is then Forged.
KTRT_API Check Verify(std::string_view secret, std::string_view ticket, int64_t nowUnix, Identity& who);
// A sentence for the refusal ("the ticket has expired" ...).
KTRT_API std::string CheckText(Check c);

// The key file: the registry store value TicketKeyFile under
// [HKEY_LOCAL_MACHINE\Software\KTQ\ReportDeskS], else $XDG_CONFIG_HOME/wclr31c/reportdesk.key
// (XDG_CONFIG_HOME defaulting to ~/.config).
KTRT_API std::string DefaultKeyFile();
// The secret in `path`: its content without surrounding blanks. Empty with `error` when the file
// cannot be read, is empty, or may be read by others than its owner.
KTRT_API std::string ReadKey(const std::string& path, std::string& error);
// Creates `path` (and its folder) with a new random secret, readable by its owner only, unless it
// exists. Two processes racing both end with the same file. False with `error` on failure.
KTRT_API bool EnsureKey(const std::string& path, std::string& error);

// Seconds since the Unix epoch.
KTRT_API int64_t NowUnix();

} // namespace kt::ticket
