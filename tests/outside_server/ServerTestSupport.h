#pragma once
// Helpers of the server tests: registry files, job records as the report forms build them.
#include "platform/Variant.h"

#include <cstdint>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace rdstest {

// Writes a registry store file that lists the server library as the in-process class
// "ReportDeskS.dmReportDesk" (and any further INI lines), points KT_REGISTRY_FILE at it and makes
// the runtime re-read it. Returns the file's path.
std::string InstallServerRegistry(const std::string& dir, const std::string& extraLines = std::string());

// A one-off job record of the work-centre load report: 14 settings, 9 options.
kt::Variant OneOffJob(int runChoice = 0);
// A periodic job: weekly every 2 weeks on Monday at 08:30, from 2024-03-05 until 2024-12-31, with
// a single-date rule on option 1 and a range rule on option 3.
kt::Variant PeriodicJob();

// Runs a command, returns its standard output; the exit status goes to *status.
std::string RunCommand(const std::string& command, int* status);

// Registry lines that list the test class "RdsTest.Echo" (served with --serve RdsTest.Echo).
std::string EchoClassLines();

// The daemon as a child process on a free loopback port, with its own database and log in `dir`.
class DaemonProcess {
public:
    explicit DaemonProcess(std::string dir, std::vector<std::string> extraArgs = {});
    ~DaemonProcess(); // kills a daemon still running
    DaemonProcess(const DaemonProcess&) = delete;
    DaemonProcess& operator=(const DaemonProcess&) = delete;

    // Starts it and waits until it listens; false (with the log in *why) when it does not.
    bool start(std::string* why = nullptr);
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    bool running();
    void signal(int sig);
    // Waits for the exit; the exit status, or 128 + signal number.
    int wait();

    std::string database() const { return dir_ + "/jobs.db"; }
    std::string logFile() const { return dir_ + "/reportdeskd.log"; }
    // The daemon signs tickets with this file's secret (written by the constructor).
    std::string keyFile() const { return dir_ + "/ticket.key"; }
    // A ticket of this daemon's installation, valid for `seconds`.
    std::string ticket(const std::string& user = "796", const std::string& company = "SDTest60",
                       int64_t seconds = 3600) const;

private:
    std::string dir_;
    std::vector<std::string> extra_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// A blocking socket connected to 127.0.0.1:port with 10 s send and receive time-outs, or -1.
int RawConnect(int port);
// Sends a frame (4-byte length + payload) or raw bytes.
bool RawSend(int fd, const std::string& bytes);
std::string Frame(const std::string& payload);
// Reads one frame; false when the connection ends (or times out) first.
bool RawReadFrame(int fd, std::string& payload);
// The next frame decoded; the text "(connection closed)" when none comes.
kt::Variant decodeReply(int fd);
// FAULT code of a reply, 0 for anything else.
int faultCode(const kt::Variant& reply);
// f raises kt::AutoError with `part` in its message.
::testing::AssertionResult Raises(const std::function<void()>& f, const std::string& part);

// True when the peer closes the connection (end of stream) before the receive time-out; any
// bytes still arriving are dropped.
bool RawClosedByPeer(int fd);

} // namespace rdstest
