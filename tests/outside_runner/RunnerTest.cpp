// The runner on one store in this process: which runs it takes and when, what each run reports,
// retries, time limits, crashes, leases of dead runners, missed runs, and an old store migrated.
#include "RunnerTestSupport.h"

#include "ServerTestSupport.h"
#include "TestSupport.h"

#include "JobRunner.h"
#include "RunSchedule.h"

#include "lib/RunPlan.h"
#include "platform/VariantPack.h"

#include <sqlite3.h>

#include <ctime>

using kt::Variant;
using runtest::Date8;
using runtest::NowPlus;

namespace {

class RunnerTest : public runtest::Installation {
protected:
    std::vector<rds::RunRow> runs(const std::string& job) { return store_->ListRuns(job); }
    std::string status(const std::string& job) { return store_->FindJob(job)->status; }
    // Joins the status history as "status: text" lines so tests can search it for phrases.
    std::string history(const std::string& job) {
        std::string all;
        for (const auto& h : store_->StatusHistory(job)) all += h.status + ": " + h.statusText + "\n";
        return all;
    }
};

// Builds the period section of a record: enabled flag "Y", time of day, cycle, range.
Variant period(const std::string& time, const Variant& cycle, const Variant& range) {
    return Variant::ArrayOf({"Y", time, cycle, range});
}

} // namespace

TEST_F(RunnerTest, RunsWhatIsDueOnceInQueueOrderAndLeavesTheRest) {
    // As the order checked below shows, run choices 0 and 1 run at once in job-number order, ahead
    // of a timed job whose time has passed. A job timed for tomorrow stays.
    const std::string past = submit(runtest::RunJob("ok", 2, NowPlus(-3600)));
    const std::string queued = submit(runtest::RunJob("ok", 0));
    const std::string realTime = submit(runtest::RunJob("ok", 1));
    const double tomorrow = NowPlus(86400);
    const std::string future = submit(runtest::RunJob("ok", 2, tomorrow));
    rds::JobRunner runner(store_, fastConfig());
    EXPECT_EQ(runner.RunDueNow(), 3);
    EXPECT_EQ(runner.RunDueNow(), 0) << "nothing runs twice";

    // Queued jobs first, in job number order; then the job whose time has come.
    const auto lines = doneLines();
    ASSERT_EQ(lines.size(), 3u);
    // Each done line starts with the 14-character job number.
    EXPECT_EQ(lines[0].substr(0, 14), queued);
    EXPECT_EQ(lines[1].substr(0, 14), realTime);
    EXPECT_EQ(lines[2].substr(0, 14), past);
    for (const std::string& job : {past, queued, realTime}) {
        SCOPED_TRACE(job);
        const auto r = runs(job);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].runNo, 1);
        EXPECT_EQ(r[0].runKey, job.substr(0, 8) + "0001");
        EXPECT_EQ(r[0].status, "done");
        EXPECT_EQ(r[0].attempts, 1);
        // The outputs hold the PDF path, then the row count.
        EXPECT_EQ(r[0].outputs, "PDF=" + runDir_ + "/" + job + "-" + r[0].runKey + ".pdf\nROWS=1");
        EXPECT_FALSE(r[0].startedAt.empty());
        EXPECT_FALSE(r[0].endedAt.empty());
        EXPECT_EQ(status(job), "done");
        EXPECT_NE(history(job).find("running: run " + r[0].runKey), std::string::npos) << history(job);
    }
    EXPECT_TRUE(runs(future).empty());
    EXPECT_EQ(status(future), "scheduled");
    // The future job has no last run yet; next is its planned time in DateTimeText form.
    const auto summary = store_->RunSummary(future);
    EXPECT_FALSE(summary.last);
    ASSERT_TRUE(summary.next);
    EXPECT_EQ(*summary.next, rds::DateTimeText(tomorrow));
}

TEST_F(RunnerTest, PeriodicJobsCatchUpOnceMoveTheirDatesAndKeepTheirCycle) {
    // Daily at 00:00 from ten days ago: eleven runs are due; the latest runs, for today's date.
    const Variant daily = period("00:00", Variant::ArrayOf({0, "1"}), Variant::ArrayOf({Date8(-10), 0}));
    const std::string once = submit(runtest::PeriodicRunJob("ok", daily));
    const std::string skip = submit(runtest::PeriodicRunJob("ok", daily));
    ASSERT_TRUE(store_->SetMissedRuns(skip, "skip"));
    // Only known modes are stored; an unknown one is refused with false.
    EXPECT_FALSE(store_->SetMissedRuns(skip, "sometimes"));
    // Every 5 hours from the day before yesterday, 01:00: its latest due run, that run's date.
    const Variant hourly = period("01:00", Variant::ArrayOf({3, 5.0}), Variant::ArrayOf({Date8(-2), 0}));
    const std::string hours = submit(runtest::PeriodicRunJob("ok", hourly));

    rds::JobRunner runner(store_, fastConfig());
    // The daily and the hourly jobs each run once; the skip job runs nothing.
    EXPECT_EQ(runner.RunDueNow(), 2);

    const auto r = runs(once);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].runNo, 11);
    EXPECT_EQ(r[0].plannedAt, Date8(0).substr(0, 4) + "-" + Date8(0).substr(4, 2) + "-" + Date8(0).substr(6, 2) + " 00:00:00");
    EXPECT_EQ(r[0].status, "done");
    EXPECT_NE(history(once).find("the latest of 11 due planned runs"), std::string::npos) << history(once);
    // Its dates: from the first of the run's month to the day before the run.
    const std::string today = Date8(0);
    const std::string first = today.substr(0, 6) + "01";
    const std::string dayBefore = Date8(-1);
    EXPECT_NE(kttest::ReadFile(runDir_ + "/" + once + "-" + r[0].runKey + ".pdf").find(first + " " + dayBefore),
              std::string::npos);
    // It waits for tomorrow's run.
    EXPECT_EQ(status(once), "scheduled");
    const std::string tomorrow = Date8(1);
    EXPECT_EQ(store_->RunSummary(once).next.value_or(""),
              tomorrow.substr(0, 4) + "-" + tomorrow.substr(4, 2) + "-" + tomorrow.substr(6, 2) + " 00:00:00");
    // The next run is number 12, so the missed numbers 1..10 are not reused.
    EXPECT_EQ(store_->RunSummary(once).nextNo, 12);

    // Skip: nothing of the missed runs, the cycle goes on from tomorrow.
    EXPECT_TRUE(runs(skip).empty());
    // Skipping also moves the count past the missed runs.
    EXPECT_EQ(store_->RunSummary(skip).nextNo, 12);
    EXPECT_NE(history(skip).find("11 planned run(s) missed while the server was down, not run"), std::string::npos)
        << history(skip);

    // Hourly: the run of the latest due time, with that run's date.
    const auto h = runs(hours);
    ASSERT_EQ(h.size(), 1u);
    std::string error;
    // The hourly run's number and time depend on the clock, so the expected run is worked out from
    // the same plan with the library's own functions.
    const auto plan = kt::ReadPeriodPlan(hourly, &error);
    ASSERT_TRUE(plan) << error;
    const auto latest = kt::LastRunUpTo(*plan, kt::NowSeconds());
    ASSERT_TRUE(latest);
    EXPECT_EQ(h[0].runNo, latest->number);
    EXPECT_EQ(h[0].plannedAt, kt::SecondsText(latest->at));
    // The PDF's date range follows the same rule as the daily job, here worked out with
    // EvalDateRule from the run's date.
    EXPECT_NE(kttest::ReadFile(runDir_ + "/" + hours + "-" + h[0].runKey + ".pdf")
                  .find(latest->date8.substr(0, 6) + "01 " +
                        kt::EvalDateRule(latest->date8, 0, 0, -1, 0)),
              std::string::npos);
}

TEST_F(RunnerTest, EndedRecordsRunNoMore) {
    // Two runs, both long past: the latest is caught up, then the job has no run left.
    const std::string job = submit(runtest::PeriodicRunJob(
        "ok", period("06:00", Variant::ArrayOf({0, "1"}), Variant::ArrayOf({Date8(-5), 1, "2"}))));
    rds::JobRunner runner(store_, fastConfig());
    EXPECT_EQ(runner.RunDueNow(), 1);
    const auto r = runs(job);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].runNo, 2);
    EXPECT_EQ(status(job), "done");
    EXPECT_FALSE(store_->RunSummary(job).next);
    EXPECT_EQ(runner.RunDueNow(), 0);
}

TEST_F(RunnerTest, FailedRunsAreRetriedWithBackOffAndFailWithTheirReason) {
    struct Case {
        const char* what;
        const char* status;
        int attempts;
        const char* reason;
    };
    // fastConfig evidently allows two retries, since every failing case ends after 3 attempts. The
    // flaky module succeeds at its second attempt.
    const std::vector<Case> cases = {
        {"flaky", "done", 2, ""},
        {"fail", "failed", 3, "工作中心资料不存在 (3 attempts)"},
        {"crash", "failed", 3, "the report module crashed (signal 6)"},
        {"hang", "failed", 3, "the report took longer than 2 s and was stopped"},
        {"nooutput", "failed", 3, "the report module wrote no output"},
    };
    std::vector<std::string> jobs;
    for (const auto& c : cases) jobs.push_back(submit(runtest::RunJob(c.what)));
    auto cfg = fastConfig();
    // The 2 s limit is the one quoted in the hang case's reason. Three slots let the hanging run
    // take its time without holding up the other cases.
    cfg.timeLimitSeconds = 2;
    cfg.slots = 3;
    rds::JobRunner runner(store_, cfg);
    runner.Start();
    ASSERT_TRUE(waitFor([&] {
        for (const auto& j : jobs)
            if (status(j) != "done" && status(j) != "failed") return false;
        return true;
    }));
    runner.Stop();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const auto r = runs(jobs[i]);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].status, cases[i].status);
        EXPECT_EQ(status(jobs[i]), cases[i].status);
        EXPECT_EQ(r[0].attempts, cases[i].attempts);
        EXPECT_NE(r[0].error.find(cases[i].reason), std::string::npos) << r[0].error;
        // Every failed attempt but the last waits for the next: the back-off is in the history.
        const std::string h = history(jobs[i]);
        size_t retries = 0;
        // Counts every occurrence of "next attempt at"; each failed attempt except the last leaves
        // one.
        for (size_t p = h.find("next attempt at"); p != std::string::npos; p = h.find("next attempt at", p + 1)) ++retries;
        EXPECT_EQ(retries, static_cast<size_t>(cases[i].attempts - 1)) << h;
        if (std::string(cases[i].status) == "failed") {
            EXPECT_NE(h.find("failed: run " + r[0].runKey + ": "), std::string::npos) << h;
        }
    }
}

TEST_F(RunnerTest, ARunWhoseRunnerDiedIsTakenAgainAfterItsLease) {
    const std::string job = submit(runtest::RunJob("ok"));
    // A runner claims it and dies: no renewal, no outcome.
    rds::ClaimOptions ghost;
    ghost.runner = "ghost:1:0";
    ghost.nowUnix = time(nullptr);
    ghost.nowText = rds::NowText();
    // A one-second lease that is never renewed lets the claim lapse quickly.
    ghost.leaseSeconds = 1;
    const auto claimed = store_->ClaimRun(ghost);
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->run.jobNo, job);
    rds::JobRunner runner(store_, fastConfig());
    // While the ghost's lease holds, the run is not due for anyone else.
    EXPECT_EQ(runner.RunDueNow(), 0) << "taken while its lease holds";
    ASSERT_TRUE(waitFor([&] { return runner.RunDueNow() == 1; }, 10));
    const auto r = runs(job);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].status, "done");
    // The ghost's claim counted as attempt 1, so the run that finished was attempt 2.
    EXPECT_EQ(r[0].attempts, 2);
    // The dead runner's late outcome is not taken.
    rds::RunOutcome late;
    late.kind = rds::RunOutcome::Failed;
    late.error = "late";
    // The store refuses an outcome from a runner that no longer holds the run, so the finished
    // result stands.
    EXPECT_FALSE(store_->FinishRun(claimed->run.id, ghost.runner, late));
    EXPECT_EQ(runs(job)[0].status, "done");
    EXPECT_EQ(doneLines().size(), 1u);
}

TEST_F(RunnerTest, StoppingTheRunnerEndsItsRunsWithoutFailingThem) {
    // The slow module runs far longer than the test waits, so Stop comes while the run is still
    // going.
    const std::string job = submit(runtest::RunJob("slow:60000"));
    rds::JobRunner runner(store_, fastConfig());
    runner.Start();
    ASSERT_TRUE(waitFor([&] { return !runs(job).empty(); }, 30));
    runner.Stop();
    const auto r = runs(job);
    ASSERT_EQ(r.size(), 1u);
    // A stopped run is left as retry with this reason, not failed, and writes no done line.
    EXPECT_EQ(r[0].status, "retry");
    EXPECT_EQ(r[0].error, "the runner stopped during the run");
    EXPECT_TRUE(doneLines().empty());
}

TEST_F(RunnerTest, AJobWithoutAModuleFailsNamingTheFolders) {
    Variant rec = runtest::RunJob("ok");
    rec.at(0).at(1) = "NOSUCH";
    const std::string job = submit(rec);
    auto cfg = fastConfig();
    cfg.retries = 0;
    rds::JobRunner runner(store_, cfg);
    EXPECT_EQ(runner.RunDueNow(), 1);
    const auto r = runs(job);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].status, "failed");
    // The module name is the program with an S appended; the error lists the folders searched.
    EXPECT_NE(r[0].error.find("no usable server module NOSUCHS.so in the server folders (" + kttest::OutDir() +
                              "/runnermodules/)"),
              std::string::npos)
        << r[0].error;
}

TEST_F(RunnerTest, AStoreOfTheOldSchemaOpensAndItsJobsRun) {
    // A store as the server before the runner wrote it: schema 1, a queued job.
    const std::string old = dir_ + "/old.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(old.c_str(), &db), SQLITE_OK);
    const char* v1 =
        "CREATE TABLE rds_meta(name TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "INSERT INTO rds_meta VALUES('schema_version','1');"
        "CREATE TABLE job_counter(day TEXT PRIMARY KEY, last_seq INTEGER NOT NULL);"
        "CREATE TABLE jobs(job_no TEXT PRIMARY KEY, origin TEXT NOT NULL, program TEXT NOT NULL, user_id TEXT NOT NULL,"
        " company TEXT NOT NULL, db_name TEXT NOT NULL, job_kind TEXT NOT NULL, run_choice INTEGER NOT NULL,"
        " planned_at TEXT NOT NULL, created_at TEXT NOT NULL, status TEXT NOT NULL,"
        " computer TEXT NOT NULL DEFAULT '', record BLOB NOT NULL);"
        "CREATE INDEX jobs_by_status ON jobs(status, planned_at);"
        "CREATE TABLE job_status(id INTEGER PRIMARY KEY AUTOINCREMENT, job_no TEXT NOT NULL REFERENCES jobs(job_no),"
        " status TEXT NOT NULL, status_text TEXT NOT NULL, status_at TEXT NOT NULL, recorded_at TEXT NOT NULL);"
        "CREATE TABLE schemes(user_id TEXT NOT NULL, program TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL,"
        " items TEXT NOT NULL, condition_text TEXT NOT NULL, create_date TEXT NOT NULL,"
        " PRIMARY KEY(user_id, program, name));"
        "CREATE TABLE user_rights(db_name TEXT NOT NULL COLLATE NOCASE, user_id TEXT NOT NULL,"
        " program TEXT NOT NULL COLLATE NOCASE, power TEXT NOT NULL, info2 TEXT NOT NULL DEFAULT '',"
        " info3 TEXT NOT NULL DEFAULT '', limits TEXT NOT NULL DEFAULT '', limit_list TEXT,"
        " PRIMARY KEY(db_name, user_id, program));";
    ASSERT_EQ(sqlite3_exec(db, v1, nullptr, nullptr, nullptr), SQLITE_OK);
    const std::string record = kt::PackVariant(runtest::RunJob("ok"));
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT INTO jobs VALUES('20240305000001','Request','RUNTEST','796','SDTest60','SDTest60',"
                                 "'R',0,'2024-03-05 06:00:00','2024-03-05 06:00:00','queued','',?1)",
                                 -1, &st, nullptr),
              SQLITE_OK);
    // SQLITE_TRANSIENT makes SQLite copy the blob before the statement is stepped.
    sqlite3_bind_blob(st, 1, record.data(), static_cast<int>(record.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(db);

    auto store = rds::JobStore::Open(old, false);
    const auto job = store->FindJob("20240305000001");
    ASSERT_TRUE(job);
    EXPECT_EQ(job->nextRunNo, 1);
    // value_or("none") tells an absent value from an empty one: a queued old job gets an empty
    // next time, just as FirstPlannedRun gives choice 0.
    EXPECT_EQ(job->nextRunAt.value_or("none"), "");
    rds::JobRunner runner(store, fastConfig());
    EXPECT_EQ(runner.RunDueNow(), 1);
    EXPECT_EQ(store->ListRuns("20240305000001").at(0).status, "done");
    // Opened again: already version 2, nothing migrated twice.
    store.reset();
    EXPECT_NO_THROW(rds::JobStore::Open(old, false));
}

TEST(RunSchedule, RunKeysAndFirstRuns) {
    EXPECT_EQ(rds::RunKey("20240305000017", 1), "202403050001");
    // The run number takes 4 digits as a minimum and more when it needs them, so 12345 keeps all
    // five.
    EXPECT_EQ(rds::RunKey("20240305000017", 12345), "2024030512345");
    rds::JobRow oneOff;
    oneOff.jobKind = "R";
    oneOff.runChoice = 2;
    oneOff.plannedAt = "2031-01-15 22:30:00";
    // For a one-off job (kind "R") with choice 2, the first run is at its planned time; with
    // choice 0 it is empty.
    EXPECT_EQ(rds::FirstPlannedRun(oneOff)->at, "2031-01-15 22:30:00");
    oneOff.runChoice = 0;
    EXPECT_EQ(rds::FirstPlannedRun(oneOff)->at, "");
    rds::JobRow periodic;
    periodic.jobKind = "r";
    periodic.record = kt::PackVariant(runtest::PeriodicRunJob(
        "ok", period("06:30", Variant::ArrayOf({1, Variant::ArrayOf({"1", 1})}), Variant::ArrayOf({"20310101", 0}))));
    // For a periodic job (kind "r"), the first run is the first day the weekly cycle picks, not
    // the range's start day.
    EXPECT_EQ(rds::FirstPlannedRun(periodic)->at, "2031-01-06 06:30:00");
}
