/*
 * Test fixtures for code that downloads and unpacks archives. WriteZip builds zip files through
 * libzip with optional per-entry times and Unix modes, and SetFileTime and FileTime set and read
 * modification times. HttpServer binds a free loopback port in its constructor, then a background
 * thread accepts connections one after another. For each connection, serve reads the request head,
 * records it, and takes the path's scripted Answer from next. All state shared with that thread
 * (stop_, answers_, counts_, heads_) is guarded by mu_, so Reply and Stall may be called while it
 * runs.
 */
#include "TestNet.h"

#include <zip.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace kttest {

void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    int code = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) throw std::runtime_error("cannot create " + path);
    for (const ZipEntry& e : entries) {
        // A name ending in '/' becomes a directory entry with no data source, so src stays null;
        // "docs/" goes to zip_dir_add and "docs/a.txt" to zip_file_add.
        const bool folder = !e.name.empty() && e.name.back() == '/';
        // With freep 0 libzip only references e.data and reads it at zip_close, so the entries
        // must stay untouched until then, which the const reference guarantees for this call.
        zip_source_t* src = folder ? nullptr : zip_source_buffer(za, e.data.data(), e.data.size(), 0);
        const zip_int64_t i =
            folder ? zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_UTF_8)
                   : zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        // A failed add leaves the source with us, so it is freed here; zip_discard drops the
        // partly built archive so no file is written.
        if (i < 0) {
            if (src) zip_source_free(src);
            zip_discard(za);
            throw std::runtime_error("cannot add " + e.name + " to " + path);
        }
        // mtime 0 keeps libzip's default, the time of writing.
        if (e.mtime) zip_file_set_mtime(za, static_cast<zip_uint64_t>(i), e.mtime, 0);
        // Unix mode bits go in the high 16 bits of the external attributes: 0755 becomes
        // 0x01ED0000.
        if (e.unixMode)
            zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(e.unixMode) << 16);
    }
    // zip_close writes the whole archive at once; on failure the handle still exists and must be
    // discarded.
    if (zip_close(za) != 0) {
        zip_discard(za);
        throw std::runtime_error("cannot write " + path);
    }
}

void SetFileTime(const std::string& path, time_t mtime) {
    // Access and modification times both become mtime with zero nanoseconds; flags 0 follows
    // symlinks.
    const struct timespec t[2] = {{mtime, 0}, {mtime, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), t, 0) != 0)
        throw std::runtime_error("cannot set the time of " + path);
}

time_t FileTime(const std::string& path) {
    struct stat st {};
    // A missing or unreadable path reads as 0 instead of raising.
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mtime;
}

HttpServer::HttpServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is 0, so bind picks a free ephemeral port; getsockname below reads back which one.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0)
        throw std::runtime_error("the loopback HTTP server cannot listen");
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The thread starts last, so run sees fd_ and port_ already set.
    thread_ = std::thread([this] { run(); });
}

HttpServer::~HttpServer() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        // run and serve recheck stop_ after every 50 ms poll, so the join below returns soon after
        // the current request, or a stall, ends.
        stop_ = true;
    }
    if (thread_.joinable()) thread_.join();
    // The listening socket is closed only after the join, so run never polls a closed descriptor.
    if (fd_ >= 0) ::close(fd_);
}

void HttpServer::Reply(const std::string& path, int status, const std::string& body) {
    std::lock_guard<std::mutex> lock(mu_);
    // Answers of a path are given in the order Reply and Stall were called.
    answers_[path].push_back(Answer{status, body, false});
}

void HttpServer::Stall(const std::string& path) {
    std::lock_guard<std::mutex> lock(mu_);
    answers_[path].push_back(Answer{0, {}, true});
}

std::string HttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int HttpServer::Requests(const std::string& path) const {
    // Counts every request whose head was complete, including 404s and stalls.
    std::lock_guard<std::mutex> lock(mu_);
    const auto it = counts_.find(path);
    return it == counts_.end() ? 0 : it->second;
}

std::vector<std::string> HttpServer::Heads() const {
    std::lock_guard<std::mutex> lock(mu_);
    // A copy, so the caller reads it without the lock.
    return heads_;
}

HttpServer::Answer HttpServer::next(const std::string& path) {
    std::lock_guard<std::mutex> lock(mu_);
    // Counted before the lookup, so unknown paths are counted too.
    ++counts_[path];
    auto it = answers_.find(path);
    if (it == answers_.end() || it->second.empty()) return Answer{404, "not found", false};
    Answer a = it->second.front();
    // The last answer is never popped and repeats: a queue of 500 then 200 answers 500, 200, 200,
    // and so on.
    if (it->second.size() > 1) it->second.pop_front();
    return a;
}

void HttpServer::run() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (stop_) return;
        }
        pollfd p{fd_, POLLIN, 0};
        // The 50 ms timeout makes the loop recheck stop_; timeouts and poll errors just go round
        // again.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        // serve runs on this thread, so while a stalled request is held no other connection is
        // accepted.
        serve(c);
        ::close(c);
    }
}

void HttpServer::serve(int c) {
    std::string in;
    char buf[4096];
    auto stopping = [this] {
        std::lock_guard<std::mutex> lock(mu_);
        return stop_;
    };
    // Reads only up to the blank line that ends the head; any request body is ignored.
    while (in.find("\r\n\r\n") == std::string::npos) {
        if (stopping()) return;
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 50) <= 0) continue;
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        // A client that closes or fails before the head is complete is dropped with no record and
        // no count.
        if (n <= 0) return;
        in.append(buf, static_cast<size_t>(n));
    }
    const std::string head = in.substr(0, in.find("\r\n\r\n"));
    {
        std::lock_guard<std::mutex> lock(mu_);
        heads_.push_back(head);
    }
    // "GET /path HTTP/1.1"
    const size_t sp1 = head.find(' ');
    const size_t sp2 = head.find(' ', sp1 + 1);
    // The target lies between the first two spaces: "GET /a.zip HTTP/1.1" gives "/a.zip". A head
    // with no space gives "".
    const std::string path = sp1 == std::string::npos ? "" : head.substr(sp1 + 1, sp2 - sp1 - 1);
    const Answer a = next(path);
    if (a.stall) {
        // Hold the connection until the client gives up.
        while (!stopping()) {
            pollfd q{c, POLLIN, 0};
            // Returns once the client closes or errors; anything it sends meanwhile is discarded.
            if (::poll(&q, 1, 50) > 0 && ::recv(c, buf, sizeof buf, 0) <= 0) return;
        }
        return;
    }
    // The reason phrase is always "X" and the content type always application/zip, whatever the
    // body.
    const std::string reply =
        "HTTP/1.1 " + std::to_string(a.status) + " X\r\nContent-Type: application/zip\r\n" +
        "Content-Length: " + std::to_string(a.body.size()) + "\r\nConnection: close\r\n\r\n" + a.body;
    size_t done = 0;
    while (done < reply.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the test program.
        const ssize_t n = ::send(c, reply.data() + done, reply.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::shutdown(c, SHUT_WR);
}

} // namespace kttest
