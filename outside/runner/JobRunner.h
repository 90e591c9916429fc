#pragma once
// The runner: takes due runs from the server store (RunStore::ClaimRun), runs each job's report
// server module in a child process (reportdesk-runjob) under a time limit, records the outcome,
// retries failed runs with back-off and tells the recipients. Used by the daemon, by the demo
// host for its in-process server, and by reportdesk-run.
#include "RunnerConfig.h"
#include "RunnerExport.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rds {

class RunStore;
struct ClaimedRun;
struct ClaimOptions;
struct RunOutcome;

class RUNNER_API JobRunner {
public:
    using Log = std::function<void(const char* level, const std::string& text)>;
    JobRunner(std::shared_ptr<RunStore> store, RunnerConfig config, Log log = nullptr);
    ~JobRunner(); // stops
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Starts the run slots and the notice thread.
    void Start();
    // Stops claiming, ends the runs under way (their children are killed; each run waits for its
    // next attempt, which is not counted as a failure) and joins the threads.
    void Stop();

    // Without threads: runs what is due now until nothing is, then delivers the notices that are
    // due (reportdesk-run --once). Returns the number of runs done or failed.
    int RunDueNow();
    int DeliverDueNotices();

    const RunnerConfig& config() const { return cfg_; }

private:
    void slotLoop(int slot);
    void noticeLoop();
    // One claimed run: false when the runner stopped during it.
    void execute(const ClaimedRun& claimed, const std::string& runner);
    RunOutcome attempt(const ClaimedRun& claimed, const std::string& runner, bool& stopped);
    bool deliverOne(const std::string& runner);
    std::string runnerId(int slot) const;
    ClaimOptions claimOptions(const std::string& runner) const;
    void note(const char* level, const std::string& text);
    void sleepFor(int ms);

    std::shared_ptr<RunStore> store_;
    RunnerConfig cfg_;
    Log log_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::condition_variable cv_;
    int stopPipe_[2] = {-1, -1};
};

} // namespace rds
