/*
 * Sends an XML request to a web service over HTTP(S) with libcurl and stores a 2xx answer body in
 * a file for the caller to read. The exported WebCallBridgeFx checks its arguments and calls post.
 * post builds the headers, runs one blocking transfer and appends the body through collect.
 * WebCallBridgeFx then writes the body and removes the file again if the write or close fails.
 */
#include "WebCallBridge.h"

#include <curl/curl.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace {

// Appends each chunk of the body to the std::string passed as WRITEDATA. Returning the full
// size*count tells libcurl the chunk was taken; any other count would abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// A header value must not carry a line break into the request.
std::string oneLine(const char* s) {
    std::string out;
    for (const char* p = s; *p; ++p)
        if (*p != '\r' && *p != '\n') out.push_back(*p);
    return out;
}

bool post(const char* address, const char* operation, const char* request, std::string& body) {
    static std::once_flag globalInit;
    // libcurl's global setup must run once per process before any handle; call_once keeps
    // concurrent first calls from racing.
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    const std::string op = oneLine(operation);
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=UTF-8");
    headers = curl_slist_append(headers, ("X-Operation: " + op).c_str());
    headers = curl_slist_append(headers, ("SOAPAction: \"" + op + "\"").c_str());
    // No "100 continue" round trip: services answer the whole request at once.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, address);
    // Limits the URL to http and https, so other schemes fail in curl_easy_perform.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request);
    // An explicit size lets libcurl send the request without measuring it again; the request must
    // be NUL-terminated.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(std::char_traits<char>::length(request)));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    // Time-outs must not rely on signals inside a host with threads of its own.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    // On a failed connection no status arrives, so status stays 0 and the 2xx check below fails.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return rc == CURLE_OK && status >= 200 && status < 300;
}

} // namespace

extern "C" void WebCallBridgeFx(const char* address, const char* operation, const char* request,
                                const char* answerFile) {
    if (!address || !operation || !request || !answerFile) return;
    std::string body;
    if (!post(address, operation, request, body)) return;
    // Reached only after a 2xx answer.
    std::FILE* f = std::fopen(answerFile, "wb");
    if (!f) return;
    const bool ok = std::fwrite(body.data(), 1, body.size(), f) == body.size();
    // A short write or a failed close removes the partial file.
    if (std::fclose(f) != 0 || !ok) std::remove(answerFile);
}
