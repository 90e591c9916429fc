#pragma once
// Archives and a loopback HTTP server for the tests of downloads and updates.
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kttest {

struct ZipEntry {
    std::string name;
    std::string data;
    time_t mtime = 0;      // 0: the time of writing
    unsigned unixMode = 0; // st_mode bits stored as Unix attributes (0: none stored)
};
// Writes a zip archive holding `entries` in order (libzip); raises std::runtime_error on failure.
void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries);

// Sets a file's modification time (seconds since the epoch).
void SetFileTime(const std::string& path, time_t mtime);
time_t FileTime(const std::string& path);

// An HTTP/1.1 server on 127.0.0.1 with a thread of its own. Each GET of a path is answered from
// that path's queue of replies (the last reply of a queue stays); unknown paths get 404. A path
// set to stall is accepted and never answered (until the client gives up or the server stops).
class HttpServer {
public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    void Reply(const std::string& path, int status, const std::string& body);
    void Stall(const std::string& path);
    int port() const { return port_; }
    std::string Url(const std::string& path) const;
    // How many requests asked for `path`; the request heads in arrival order.
    int Requests(const std::string& path) const;
    std::vector<std::string> Heads() const;

private:
    struct Answer {
        int status = 404;
        std::string body;
        bool stall = false;
    };
    void run();
    void serve(int client);
    Answer next(const std::string& path);

    int fd_ = -1;
    int port_ = 0;
    bool stop_ = false;
    mutable std::mutex mu_;
    std::map<std::string, std::deque<Answer>> answers_;
    std::map<std::string, int> counts_;
    std::vector<std::string> heads_;
    std::thread thread_;
};

} // namespace kttest
