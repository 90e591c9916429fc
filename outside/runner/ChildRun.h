#pragma once
// Runs one program as a child process with a time limit: its own process group (so a limit or a
// stop ends everything it started), ended with its parent (PR_SET_PDEATHSIG), its output kept.
#include <functional>
#include <string>
#include <vector>

namespace rds {

struct ChildResult {
    bool started = false;
    bool timedOut = false;  // killed at the time limit
    bool stopped = false;   // killed because the caller stopped
    int exitCode = -1;      // when it exited
    int signal = 0;         // when a signal ended it
    std::string output;     // the last 4096 bytes of its stdout and stderr
    std::string error;      // why it could not start
};

// `tick` is called about every `tickMs` while the child runs; returning false kills it
// (stopped). `stopFd`, when >= 0, is polled too: readable means stop.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& extraEnv, int timeLimitMs, int tickMs,
                     const std::function<bool()>& tick, int stopFd = -1);

} // namespace rds
