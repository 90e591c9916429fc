/*
 * Starts one program as a child in its own process group, with stdout and stderr on a pipe. It
 * then waits in a poll loop that reads output, watches an optional stop descriptor, enforces the
 * time limit and calls the caller's tick. Any of the three stop causes kills the whole group, and
 * after the loop the child is always reaped with waitpid and its exit status or signal recorded.
 * Everything the child needs is built before fork, so the child itself only adjusts descriptors
 * and calls execve.
 */
#include "ChildRun.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace rds {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds until t, as poll's int timeout: 0 once past, capped at 2^30 so a far deadline
// cannot overflow int.
int msLeft(Clock::time_point t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return ms > 0 ? static_cast<int>(std::min<long long>(ms, 1 << 30)) : 0;
}

// Kills the group first so anything the child started goes too, then the pid itself in case the
// child has not yet become a group leader.
void killGroup(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

} // namespace

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& extraEnv, int timeLimitMs, int tickMs,
                     const std::function<bool()>& tick, int stopFd) {
    ChildResult r;
    // Everything the child needs is made before fork: after it only async-signal-safe calls.
    std::vector<std::string> envStore;
    // An inherited variable is dropped when an extra entry sets the same name: the compare covers
    // the name and its '=', so an entry for PATH replaces PATH but not PATHX.
    for (char** e = environ; e && *e; ++e) {
        bool replaced = false;
        for (const auto& x : extraEnv) {
            const auto eq = x.find('=');
            if (eq != std::string::npos && std::strncmp(*e, x.c_str(), eq + 1) == 0) replaced = true;
        }
        if (!replaced) envStore.emplace_back(*e);
    }
    for (const auto& x : extraEnv) envStore.push_back(x);
    std::vector<char*> envp, argv;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Both ends are close-on-exec, but the copies dup2 makes on descriptors 1 and 2 in the child
    // lose that flag and stay open across execve.
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        r.error = std::string("pipe: ") + std::strerror(errno);
        return r;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        r.error = std::string("fork: ") + std::strerror(errno);
        ::close(out[0]);
        ::close(out[1]);
        return r;
    }
    if (pid == 0) {
        ::setpgid(0, 0);
        // A runner that dies takes its runs with it; their leases then free them for another.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before the death signal was armed; then no signal would ever
        // come, so the child quits with 126.
        if (::getppid() != parent) ::_exit(126);
        const int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (devnull >= 0) ::dup2(devnull, 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid); // also here, so a kill right after fork reaches the group
    ::close(out[1]);
    r.started = true;

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeLimitMs);
    auto nextTick = Clock::now() + std::chrono::milliseconds(tickMs);
    bool open = true;
    char buf[4096];
    while (open) {
        const int wait = std::max(0, std::min(msLeft(deadline), msLeft(nextTick)));
        pollfd p[2] = {{out[0], POLLIN, 0}, {stopFd, POLLIN, 0}};
        // Without a stop descriptor only the output pipe is polled; the wait is the nearer of the
        // deadline and the next tick.
        const int n = ::poll(p, stopFd >= 0 ? 2 : 1, wait);
        if (n < 0 && errno != EINTR) break;
        if (n > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            // POLLHUP also leads here: read then returns 0 once every holder of the write end (the
            // child and anything it started) has closed it, which ends the loop.
            const ssize_t got = ::read(out[0], buf, sizeof buf);
            if (got > 0) {
                r.output.append(buf, static_cast<size_t>(got));
                // Only the last 4096 bytes are kept: older bytes are cut from the front after each
                // read.
                if (r.output.size() > 4096) r.output.erase(0, r.output.size() - 4096);
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                open = false;
            }
        }
        if (stopFd >= 0 && n > 0 && (p[1].revents & POLLIN)) {
            r.stopped = true;
            killGroup(pid);
            break;
        }
        if (msLeft(deadline) == 0) {
            r.timedOut = true;
            killGroup(pid);
            break;
        }
        if (msLeft(nextTick) == 0) {
            nextTick = Clock::now() + std::chrono::milliseconds(tickMs);
            if (tick && !tick()) {
                r.stopped = true;
                killGroup(pid);
                break;
            }
        }
    }
    ::close(out[0]);
    int status = 0;
    // Blocks until the child ends, retrying when a signal interrupts; a killed child reports
    // SIGKILL through WIFSIGNALED.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}

} // namespace rds
