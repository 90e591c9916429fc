// Runners in other processes on one store: a daemon killed with SIGKILL while it runs 200 jobs
// leaves, after its restart, every due run done exactly once; two runner processes at once never
// run the same planned run twice.
#include "RunnerTestSupport.h"

#include "ServerTestSupport.h"
#include "TestSupport.h"

#include "lib/RunPlan.h"

#include <csignal>
#include <fcntl.h>
#include <map>
#include <set>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using kt::Variant;
using runtest::Date8;

namespace {

class KillTest : public runtest::Installation {
protected:
    // Every job has exactly one run, done, of the number it should have.
    void expectDoneOnce(const std::map<std::string, int>& expectedRun) {
        EXPECT_EQ(storeCount("SELECT COUNT(*) FROM runs"), static_cast<int>(expectedRun.size()));
        EXPECT_EQ(storeCount("SELECT COUNT(*) FROM runs WHERE status='done'"), static_cast<int>(expectedRun.size()));
        for (const auto& [job, number] : expectedRun) {
            const auto runs = store_->ListRuns(job);
            ASSERT_EQ(runs.size(), 1u) << job;
            EXPECT_EQ(runs[0].runNo, number) << job;
            EXPECT_EQ(runs[0].status, "done") << job << ": " << runs[0].error;
        }
        // The module finished each run at least once; a run cut off by the kill after its module
        // had finished runs again, so a run key may show twice here, never as two done runs.
        std::set<std::string> finished;
        for (const auto& line : doneLines()) finished.insert(line.substr(0, 27));
        EXPECT_EQ(finished.size(), expectedRun.size());
    }
    bool allDone(size_t count) {
        return storeCount("SELECT COUNT(*) FROM runs WHERE status='done'") == static_cast<int>(count);
    }
};

// A runner process on `db`; what it says goes to `log`.
pid_t spawnRunner(const std::string& db, const std::string& log) {
    std::vector<std::string> args = {RDS_RUN_TOOL, "--database", db};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    posix_spawn(&pid, RDS_RUN_TOOL, &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

} // namespace

TEST_F(KillTest, EveryDueRunIsDoneExactlyOnceAfterTheDaemonWasKilled) {
    std::map<std::string, int> expected;
    for (int i = 0; i < 150; ++i) expected[submit(runtest::RunJob("slow:150", i % 3 == 0 ? 1 : 0))] = 1;
    // Periodic jobs: daily ones from some days ago (the latest due run is caught up) and hourly
    // ones whose first run has just passed.
    for (int i = 0; i < 50; ++i) {
        const Variant period =
            i % 2 == 0 ? Variant::ArrayOf({"Y", "00:00", Variant::ArrayOf({0, "1"}), Variant::ArrayOf({Date8(-(i % 7) - 1), 0})})
                       : Variant::ArrayOf({"Y", "00:00", Variant::ArrayOf({3, 1000.0}), Variant::ArrayOf({Date8(0), 0})});
        std::string error;
        const auto plan = kt::ReadPeriodPlan(period, &error);
        ASSERT_TRUE(plan) << error;
        expected[submit(runtest::PeriodicRunJob("slow:150", period))] = kt::LastRunUpTo(*plan, kt::NowSeconds())->number;
    }
    store_.reset();
    desk_ = Variant();

    const std::vector<std::string> fast = {"--runner", "on", "--run-slots", "3", "--run-lease", "2", "--run-poll", "50",
                                           "--run-retry-delay", "0"};
    {
        rdstest::DaemonProcess daemon(dir_, fast);
        ASSERT_TRUE(daemon.start());
        ASSERT_TRUE(waitFor([&] { return doneLines().size() >= 40; }, 300)) << kttest::ReadFile(daemon.logFile());
        daemon.signal(SIGKILL);
        EXPECT_EQ(daemon.wait(), 128 + SIGKILL);
    }
    const int beforeRestart = storeCount("SELECT COUNT(*) FROM runs WHERE status='done'");
    EXPECT_LT(beforeRestart, 200) << "the kill came after every run";
    EXPECT_GT(storeCount("SELECT COUNT(*) FROM runs WHERE status='running'"), 0) << "no run was cut off";
    {
        rdstest::DaemonProcess daemon(dir_, fast);
        ASSERT_TRUE(daemon.start());
        ASSERT_TRUE(waitFor([&] { return allDone(200); }, 600)) << kttest::ReadFile(daemon.logFile());
        daemon.signal(SIGTERM);
        EXPECT_EQ(daemon.wait(), 0);
    }
    store_ = rds::JobStore::Open(db_);
    expectDoneOnce(expected);
    EXPECT_GT(storeCount("SELECT COUNT(*) FROM runs WHERE attempts > 1"), 0) << "no run was taken again";
}

TEST_F(KillTest, TwoRunnerProcessesShareOneStore) {
    std::map<std::string, int> expected;
    for (int i = 0; i < 60; ++i) expected[submit(runtest::RunJob("slow:20"))] = 1;
    store_.reset();
    desk_ = Variant();
    const pid_t a = spawnRunner(db_, dir_ + "/runner-a.log"), b = spawnRunner(db_, dir_ + "/runner-b.log");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    const bool done = waitFor([&] { return allDone(60); }, 300);
    for (pid_t p : {a, b}) {
        ::kill(p, SIGTERM);
        int status = 0;
        ::waitpid(p, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    ASSERT_TRUE(done);
    store_ = rds::JobStore::Open(db_);
    expectDoneOnce(expected);
    // Both processes took runs.
    EXPECT_EQ(storeCount("SELECT COUNT(DISTINCT substr(runner, 1, length(runner) - 2)) FROM runs"), 2);
    EXPECT_EQ(doneLines().size(), 60u) << "a run done twice";
}
