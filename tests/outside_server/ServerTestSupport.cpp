/*
 * Supports the server tests: registers the built server library in a registry file, builds valid
 * one-off and periodic job records for tests to spoil, runs shell commands and drives the daemon
 * as a child process. DaemonProcess makes sure a ticket key file exists on construction, so the
 * daemon launched by start() and the tickets from ticket() share one key. The raw socket helpers
 * speak frames of a four-byte big-endian length followed by a packed variant. Their reads give up
 * after ten seconds rather than hanging.
 */
#include "ServerTestSupport.h"

#include "TestSupport.h"

#include "platform/Automation.h"
#include "platform/Registry.h"
#include "platform/VariantPack.h"
#include "platform/Ticket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace rdstest {

using kt::Variant;

// The file names the server library and its factory under the ProgId, plus any extra lines. Reload
// makes this process read it at once, and a second call overwrites the file, as the configuration
// test does.
std::string InstallServerRegistry(const std::string& dir, const std::string& extraLines) {
    const std::string path = dir + "/registry.ini";
    kttest::WriteFile(path, std::string("[HKEY_CLASSES_ROOT\\ReportDeskS.dmReportDesk]\n") + "Library=" + RDS_LIBRARY +
                                "\nFactory=CreateReportDesk\n" + extraLines);
    setenv("KT_REGISTRY_FILE", path.c_str(), 1);
    kt::registry::Reload();
    return path;
}

namespace {
Variant option(const char* caption, const char* control) { return Variant::ArrayOf({caption, control}); }

// Settings run 1..14: setting 2 holds 14, the count of settings, and setting 3 holds 9, the count
// of options, matching bounds 1..9 of the captions in element 1 and the values in element 2. top
// is 2 for a one-off record and 4 for a periodic one, leaving elements 3 and 4 for PeriodicJob.
Variant baseJob(const char* kind, int runChoice, int top) {
    Variant env = Variant::Array(1, 14);
    env.at(1) = "WCLR31";
    env.at(2) = 14;
    env.at(3) = 9;
    env.at(4) = "SDTest60";
    env.at(5) = "796";
    env.at(6) = "SDTest60";
    env.at(7) = Variant::FromDate(45356.25);        // 2024-03-05 06:00
    env.at(8) = "WCLR31S.Class1";
    env.at(9) = kind;
    env.at(10) = runChoice;
    env.at(11) = Variant::FromDate(45357 + 8.5 / 24); // 2024-03-06 08:30
    env.at(12) = "";
    env.at(13) = 3;
    env.at(14) = "";

    Variant info = Variant::Array(1, 9);
    info.at(1) = option("日期", "ed01");
    info.at(2) = option("工作中心", "sp02");
    info.at(3) = option("生产日期", "sp03");
    info.at(4) = option("工单", "chk04");
    info.at(5) = option("生产计划", "chk05");
    info.at(6) = option("签核", "grpSignIn");
    info.at(7) = option("页脚", "grpNote");
    info.at(8) = option("日期类型", "cboDateType");
    info.at(9) = option("制表日期", "edPrintDate");

    Variant values = Variant::Array(1, 9);
    values.at(1) = "20240305";
    values.at(2) = Variant::ArrayOf({"\x05", Variant::ArrayOf({"WC01", "一车间"}), Variant::ArrayOf({"WC02"})});
    values.at(3) = Variant::ArrayOf({"\x04", "20240301", "20240331"});
    values.at(4) = true;
    values.at(5) = false;
    values.at(6) = Variant::ArrayOf({"N", ""});
    values.at(7) = Variant::ArrayOf({"N", ""});
    values.at(8) = 0;
    values.at(9) = "20240305";

    Variant rec = Variant::Array(0, top);
    rec.at(0) = env;
    rec.at(1) = info;
    rec.at(2) = values;
    return rec;
}
} // namespace

Variant OneOffJob(int runChoice) { return baseJob("R", runChoice, 2); }

// Run-time choice 2 is used because a periodic job must run at a given time. Element 3 holds a
// flag, an "hh:mm" time, the cycle and a date range whose end may not precede its start. Element 4
// holds the rule count 2 and two rules, each naming a control and ending with that control's
// option index: ed01 at 1, sp03 at 3.
Variant PeriodicJob() {
    Variant rec = baseJob("r", 2, 4);
    const Variant cycle = Variant::ArrayOf({1, Variant::ArrayOf({"2", 1})});
    rec.at(3) = Variant::ArrayOf({"Y", "08:30", cycle, Variant::ArrayOf({"20240305", 2, "20241231"})});
    const std::string single = std::string("1\x03" "ed01\x03Y\x03" "0\x03" "0\x03" "0\x03-1\x03" "D\x03" "1");
    const std::string range = std::string("0\x03sp03\x03Y\x03-1\x03" "1\x03" "1\x03" "0\x03Y\x03-1\x03" "1\x03" "2\x03" "0\x03" "D\x03" "3");
    rec.at(4) = Variant::ArrayOf({2, single, range});
    return rec;
}

// Gathers the command's whole standard output; status is the exit code, or -1 when the pipe could
// not be opened or the command did not exit normally.
std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = pclose(p);
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// Registry lines for a second class, to pass as extraLines to InstallServerRegistry.
std::string EchoClassLines() {
    return std::string("[HKEY_CLASSES_ROOT\\RdsTest.Echo]\nLibrary=") + RDS_ECHO_LIBRARY + "\nFactory=CreateRdsEcho\n";
}

// Creates the key file if needed, before start() hands it to the daemon and ticket() signs with
// it; the reason for a failure is dropped.
DaemonProcess::DaemonProcess(std::string dir, std::vector<std::string> extraArgs)
    : dir_(std::move(dir)), extra_(std::move(extraArgs)) {
    std::string why;
    kt::ticket::EnsureKey(keyFile(), why);
}

// A daemon still tracked is killed outright and reaped, so no test leaves a child behind.
DaemonProcess::~DaemonProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        wait();
    }
}

bool DaemonProcess::start(std::string* why) {
    // A port file left by an earlier start is removed so the wait below cannot read a stale port.
    const std::string portFile = dir_ + "/port";
    ::unlink(portFile.c_str());
    // Port 0 lets the daemon pick a free port and report it in the port file.
    std::vector<std::string> args = {RDS_DAEMON, "--port", "0", "--port-file", portFile, "--database", database(),
                                     "--log", logFile(), "--ticket-key-file", keyFile()};
    args.insert(args.end(), extra_.begin(), extra_.end());
    // The protocol tests look at jobs as stored; only the runner's own tests let it run them.
    if (std::find(extra_.begin(), extra_.end(), "--runner") == extra_.end()) {
        args.push_back("--runner");
        args.push_back("off");
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, RDS_DAEMON, nullptr, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
        if (why) *why = "spawn failed";
        return false;
    }
    // Sanitizer builds start slowly; the port file appears once the daemon listens.
    for (int i = 0; i < 600; ++i) {
        const std::string text = kttest::ReadFile(portFile);
        if (!text.empty() && text.back() == '\n') {
            port_ = std::atoi(text.c_str());
            return port_ > 0;
        }
        if (!running()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (why) *why = kttest::ReadFile(logFile());
    return false;
}

// Signs user and company with the shared key, valid until the given number of seconds from now.
std::string DaemonProcess::ticket(const std::string& user, const std::string& company, int64_t seconds) const {
    std::string why;
    return kt::ticket::Issue(kt::ticket::ReadKey(keyFile(), why), user, company, kt::ticket::NowUnix() + seconds);
}

bool DaemonProcess::running() {
    if (pid_ <= 0) return false;
    int st = 0;
    // Any result other than 0, an exit or an error, forgets the pid so later calls do not wait on
    // it.
    const pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == 0) return true;
    pid_ = -1;
    return false;
}

void DaemonProcess::signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
}

int DaemonProcess::wait() {
    if (pid_ <= 0) return -1;
    int st = 0;
    // Retries when a signal interrupts the wait. The result is the exit code, 128 plus the signal
    // number for a killed process, or -1.
    while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    return -1;
}

// Connects to loopback only, with ten-second send and receive timeouts so a silent daemon fails a
// test instead of hanging it.
int RawConnect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool RawSend(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // Loops over partial sends; MSG_NOSIGNAL turns a closed peer into a failed send instead of
        // SIGPIPE.
        const ssize_t r = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (r <= 0) return false;
        sent += static_cast<size_t>(r);
    }
    return true;
}

// Puts a four-byte big-endian length before the payload: 300 bytes give 00 00 01 2C.
std::string Frame(const std::string& payload) {
    const uint32_t n = static_cast<uint32_t>(payload.size());
    std::string f;
    f.push_back(static_cast<char>(n >> 24));
    f.push_back(static_cast<char>(n >> 16));
    f.push_back(static_cast<char>(n >> 8));
    f.push_back(static_cast<char>(n));
    return f + payload;
}

namespace {
// Returns false on end of stream, an error or a timeout before n bytes arrive.
bool readAll(int fd, char* p, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::recv(fd, p + got, n - got, 0);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}
} // namespace

bool RawReadFrame(int fd, std::string& payload) {
    unsigned char h[4];
    if (!readAll(fd, reinterpret_cast<char*>(h), 4)) return false;
    const uint32_t n = (uint32_t(h[0]) << 24) | (uint32_t(h[1]) << 16) | (uint32_t(h[2]) << 8) | h[3];
    // Lengths above 64 MiB are refused before anything is allocated.
    if (n > (64u << 20)) return false;
    payload.assign(n, '\0');
    return readAll(fd, payload.data(), n);
}

kt::Variant decodeReply(int fd) {
    std::string payload;
    // A closed connection becomes a text reply so comparisons fail with a readable value.
    if (!RawReadFrame(fd, payload)) return kt::Variant("(connection closed)");
    return kt::UnpackVariant(payload);
}

int faultCode(const kt::Variant& r) {
    // Returns 0 unless the reply is a three-element array tagged FAULT, and otherwise element 2 as
    // a number.
    if (!r.isArray() || r.elementCount() != 3 || r.at(0).toString() != "FAULT") return 0;
    return r.at(2).toInt();
}

::testing::AssertionResult Raises(const std::function<void()>& f, const std::string& part) {
    // Succeeds only when f throws kt::AutoError whose message contains part; other exception types
    // pass through.
    try {
        f();
    } catch (const kt::AutoError& e) {
        if (std::string(e.what()).find(part) != std::string::npos) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "raised \"" << e.what() << "\", expected a message with \"" << part << "\"";
    }
    return ::testing::AssertionFailure() << "nothing raised, expected \"" << part << "\"";
}

bool RawClosedByPeer(int fd) {
    char buf[4096];
    for (;;) {
        // Discards pending data until end of stream; returns true for an orderly close or a reset,
        // and false for other errors, including a timeout.
        const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
        if (r == 0) return true;
        if (r < 0) return errno == ECONNRESET;
    }
}

} // namespace rdstest
