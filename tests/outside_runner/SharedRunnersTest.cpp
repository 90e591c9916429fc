// Runners of a shared deployment: two runner processes on one PostgreSQL store (a private cluster
// the test starts) with 500 due runs; one runner is killed with SIGKILL half-way. The other takes
// the killed one's runs once their leases run out: every run is done, exactly once.
#include "RunnerTestSupport.h"

#include "ReportDesk.h"
#include "ServerTestSupport.h"
#include "TestPg.h"
#include "TestSupport.h"

#include "platform/Automation.h"

#include <csignal>
#include <fcntl.h>
#include <set>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using kt::Variant;

namespace {

class SharedRunnersTest : public runtest::Installation {
protected:
    void SetUp() override {
        runtest::Installation::SetUp();
        std::string why;
        ASSERT_TRUE(cluster_.start(&why)) << "no PostgreSQL cluster: " << why;
        uri_ = cluster_.createDatabase("runs", &why);
        ASSERT_FALSE(uri_.empty()) << why;
        // The runner processes read their settings from the registry store: short leases.
        rdstest::InstallServerRegistry(
            dir_, "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway]\nServerPath=" + dir_ +
                      "/server\n[HKEY_LOCAL_MACHINE\\Software\\KTQ\\MantleWorkCenter]\nDatabase=" + erp_ +
                      "\n[HKEY_LOCAL_MACHINE\\Software\\KTQ\\ReportDeskS]\nDatabase=" + uri_ + "\nResultStore=" + dir_ +
                      "/results.db\nReportPath=" + dir_ + "/reports\nRunSlots=3\nRunLease=2\nRunPoll=50\n"
                      "RunRetryDelay=0\nRunTimeLimit=120\n");
        pgDesk_ = Variant(new rds::ReportDesk(uri_));
    }
    void TearDown() override {
        pgDesk_ = Variant();
        runtest::Installation::TearDown();
        cluster_.stop();
    }
    int count(const std::string& sql) { return std::atoi(cluster_.query("runs", sql).c_str()); }
    pid_t spawnRunner(const std::string& log) {
        std::vector<std::string> args = {RDS_RUN_TOOL, "--database", uri_};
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

    kttest::PgCluster cluster_;
    std::string uri_;
    Variant pgDesk_;
};

TEST_F(SharedRunnersTest, TwoRunnersOneKilledEveryRunDoneOnce) {
    constexpr int kRuns = 500;
    std::set<std::string> jobs;
    for (int i = 0; i < kRuns; ++i) {
        const std::string no = kt::Invoke(pgDesk_, "Request", {runtest::RunJob("slow:20", i % 2)}).toString();
        ASSERT_EQ(no.size(), 14u) << kt::Invoke(pgDesk_, "ErrorDescript").toString();
        jobs.insert(no);
    }
    const pid_t a = spawnRunner(dir_ + "/runner-a.log"), b = spawnRunner(dir_ + "/runner-b.log");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    auto done = [&] { return count("SELECT COUNT(*) FROM runs WHERE status='done'"); };
    ASSERT_TRUE(waitFor([&] { return done() >= kRuns / 3; }, 300)) << kttest::ReadFile(dir_ + "/runner-a.log");
    ::kill(a, SIGKILL);
    int status = 0;
    ::waitpid(a, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    const int cutOff = count("SELECT COUNT(*) FROM runs WHERE status='running' AND runner LIKE '%:" +
                             std::to_string(a) + ":%'");
    const bool all = waitFor([&] { return done() == kRuns; }, 600);
    ::kill(b, SIGTERM);
    ::waitpid(b, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(all) << done() << " of " << kRuns << " done\n" << kttest::ReadFile(dir_ + "/runner-b.log");

    EXPECT_GT(cutOff, 0) << "the kill cut no run off";
    EXPECT_EQ(count("SELECT COUNT(*) FROM runs"), kRuns);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT job_no) FROM runs WHERE status='done' AND run_no=1"), kRuns);
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs WHERE status<>'done'"), 0);
    // The killed runner's runs were taken again as a further attempt, by the other runner.
    EXPECT_GE(count("SELECT COUNT(*) FROM runs WHERE attempts > 1"), cutOff);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT split_part(runner, ':', 2)) FROM runs"), 2) << "one runner did all";
    // The module finished every run; a run whose module had finished when the kill came may show
    // twice there, never as two runs.
    std::set<std::string> finished;
    for (const auto& line : doneLines()) finished.insert(line.substr(0, 27));
    EXPECT_EQ(finished.size(), static_cast<size_t>(kRuns));
    for (const std::string& key : finished) EXPECT_TRUE(jobs.count(key.substr(0, 14))) << key;
}

} // namespace
