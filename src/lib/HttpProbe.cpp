/*
 * Checks whether an address answers an HTTP or HTTPS GET. Spaces, control bytes and non-ASCII
 * bytes in the address are percent-encoded, and the request is sent on one libcurl easy handle
 * that follows redirects over http and https only. The response body is thrown away. The call
 * returns the final status, or libcurl's error text, in a ProbeResult. libcurl's global state is
 * set up once, on the first call in the process.
 */
#include "lib/HttpProbe.h"

#include <curl/curl.h>

#include <memory>

namespace kt {

namespace {

// Each byte at or below space, or at or above DEL, becomes "%XX" in upper-case hex, so " " becomes
// "%20". A '%' passes unchanged, so an escape already in the address is not encoded twice.
std::string sendable(const std::string& address) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : address) {
        if (c <= 0x20 || c >= 0x7f) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Claims every byte so libcurl keeps reading while nothing is stored. Returning less would make
// libcurl abort the transfer with a write error.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

} // namespace

ProbeResult ProbeAddress(const std::string& address, long timeoutSeconds) {
    ProbeResult r;
    // A function-local static runs curl_global_init exactly once, even with concurrent callers. A
    // failed init is remembered, and every later call then fails the same way without retrying.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) {
        r.error = "libcurl cannot be initialised";
        return r;
    }
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        r.error = "libcurl cannot be initialised";
        return r;
    }
    // libcurl writes its detailed error text here. The buffer starts zeroed, so an empty first
    // byte means nothing was written.
    char message[CURL_ERROR_SIZE] = {};
    const std::string url = sendable(address);
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    // The connect phase gets at most 10 seconds, or the whole timeout when that is shorter: 30
    // gives 10, and 5 gives 5.
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, timeoutSeconds < 10 ? timeoutSeconds : 10L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, timeoutSeconds);
    // Keeps libcurl from using signals to enforce its timeouts, which matters when probes run on
    // threads other than the main one.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, discard);
    const CURLcode rc = curl_easy_perform(curl.get());
    if (rc != CURLE_OK) {
        // libcurl's specific message is preferred, and curl_easy_strerror's generic text for the
        // code is the fallback.
        r.error = address + ": " + (message[0] ? message : curl_easy_strerror(rc));
        return r;
    }
    // The status is read only after a completed transfer. On a failed transfer it stays 0, so ok()
    // is false.
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &r.status);
    if (!r.ok()) r.error = address + ": the site answered HTTP " + std::to_string(r.status);
    return r;
}

} // namespace kt
