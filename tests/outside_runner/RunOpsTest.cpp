// What callers see of runs: GetJobRuns, GetUserJobs, GetNextRuns, reportdesk-jobs --runs / --next
// / --missed-runs.
#include "RunnerTestSupport.h"

#include "ServerTestSupport.h"
#include "TestSupport.h"

#include "JobRunner.h"
#include "ReportDesk.h"

#include "platform/Automation.h"

using kt::Variant;
using runtest::Date8;

namespace {

// call invokes a desk_ method by name, as a remote caller would. jobs runs the jobs tool against
// this installation's database, with 2>&1 so that error messages also come back in the returned
// text.
class RunOpsTest : public runtest::Installation {
protected:
    Variant call(const char* name, std::initializer_list<Variant> args) { return kt::Invoke(desk_, name, args); }
    std::string jobs(const std::string& args, int* status) {
        return rdstest::RunCommand(std::string(RDS_JOBS_TOOL) + " --database " + db_ + " " + args + " 2>&1", status);
    }
};

// Weekly on Monday 06:30 from 2031-01-06 (a Monday): runs far ahead, so "next" is stable.
Variant weeklyFuture() {
    // The period is built as [enabled flag, time, cycle, range]. NextRunsWithTheirDates shows that
    // this range ends after three weekly runs, starting on its start date.
    return Variant::ArrayOf({"Y", "06:30", Variant::ArrayOf({1, Variant::ArrayOf({"1", 1})}),
                             Variant::ArrayOf({"20310106", 1, "3"})});
}

} // namespace

TEST_F(RunOpsTest, JobRunsAndUserJobs) {
    const std::string done = submit(runtest::RunJob("ok"));
    Variant failing = runtest::RunJob("fail");
    const std::string failed = submit(failing);
    const std::string later = submit(runtest::PeriodicRunJob("ok", weeklyFuture()));
    auto cfg = fastConfig();
    cfg.retries = 0;
    rds::JobRunner runner(store_, cfg);
    // 2, because the periodic job's first run lies years ahead. With retries at 0 the failing job
    // fails on its first attempt.
    EXPECT_EQ(runner.RunDueNow(), 2);

    const Variant runs = call("GetJobRuns", {Variant(done)});
    // Row 0 holds the field names and each later row one run, so highBound 1 means exactly one
    // run.
    ASSERT_EQ(runs.highBound(), 1);
    EXPECT_EQ(runs.at(0).at(0).toString(), "RUN_NO");
    EXPECT_EQ(runs.at(0).at(7).toString(), "OUTPUTS");
    EXPECT_EQ(runs.at(1).at(0).toInt(), 1);
    // The run key is the first 8 characters of the job number followed by the run number in 4
    // digits.
    EXPECT_EQ(runs.at(1).at(1).toString(), done.substr(0, 8) + "0001");
    EXPECT_EQ(runs.at(1).at(5).toString(), "done");
    EXPECT_EQ(runs.at(1).at(7).toString().rfind("PDF=", 0), 0u);
    const Variant failedRuns = call("GetJobRuns", {Variant(failed)});
    EXPECT_EQ(failedRuns.at(1).at(5).toString(), "failed");
    EXPECT_NE(failedRuns.at(1).at(8).toString().find("工作中心资料不存在"), std::string::npos);
    EXPECT_EQ(call("GetJobRuns", {Variant(later)}).highBound(), 0) << "no run yet: the field names alone";
    // An unknown job number raises an error naming it.
    EXPECT_TRUE(rdstest::Raises([&] { call("GetJobRuns", {Variant("20990101000001")}); }, "no job 20990101000001"));

    const Variant mine = call("GetUserJobs", {Variant("796")});
    // The field-name row plus the user's three jobs.
    ASSERT_EQ(mine.highBound(), 3);
    EXPECT_EQ(mine.at(0).at(8).toString(), "NEXT_RUN_AT");
    // Newest first: the periodic job waits for its first run.
    EXPECT_EQ(mine.at(1).at(0).toString(), later);
    EXPECT_EQ(mine.at(1).at(4).toString(), "scheduled");
    EXPECT_EQ(mine.at(1).at(5).toString(), "");
    EXPECT_EQ(mine.at(1).at(8).toString(), "2031-01-06 06:30:00");
    // Newest first puts the first job submitted last, in row 3.
    EXPECT_EQ(mine.at(3).at(0).toString(), done);
    EXPECT_EQ(mine.at(3).at(6).toString(), "done");
    EXPECT_EQ(mine.at(3).at(8).toString(), "");
    EXPECT_EQ(mine.at(3).at(9).toString().rfind("PDF=", 0), 0u);
    // A user without jobs gets the field-name row only.
    EXPECT_EQ(call("GetUserJobs", {Variant("LIWEI")}).highBound(), 0);

    // The job-queue manager's list tells the same runs: the start of the last one, the next planned.
    const Variant list = call("GetJobList", {Variant("796")});
    ASSERT_EQ(list.highBound(), 3);
    EXPECT_EQ(list.at(0).at(4).toString(), "LAST_RUN");
    EXPECT_EQ(list.at(1).at(0).toString(), later);
    EXPECT_EQ(list.at(1).at(4).toString(), "");
    EXPECT_EQ(list.at(1).at(5).toString(), "2031-01-06 06:30:00");
    EXPECT_EQ(list.at(3).at(0).toString(), done);
    // LAST_RUN must match the start time shown in column 3 of the job's run row.
    EXPECT_EQ(list.at(3).at(4).toString(), runs.at(1).at(3).toString()) << "the run's start";
    EXPECT_FALSE(list.at(3).at(4).toString().empty());
    EXPECT_EQ(list.at(3).at(5).toString(), "") << "a one-off job that ran has nothing planned";

    // Over the network a caller sees only its own jobs.
    auto* other = new rds::ReportDesk(db_);
    Variant holder(other);
    // Acting as another user, the desk reports a foreign job as missing. Asking for another user's
    // list is refused outright.
    other->SetCaller("LIWEI", "SDTest60");
    EXPECT_TRUE(rdstest::Raises([&] { kt::Invoke(holder, "GetJobRuns", {Variant(done)}); }, "no job " + done));
    EXPECT_TRUE(rdstest::Raises([&] { kt::Invoke(holder, "GetUserJobs", {Variant("796")}); }, "may not act for user 796"));

    int status = 0;
    const std::string text = jobs("--runs " + failed, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(text.find("job " + failed + " (RUNTEST, one-off, status failed): 1 run(s)"), std::string::npos) << text;
    EXPECT_NE(text.find("reason: 工作中心资料不存在"), std::string::npos) << text;
    // A one-off job that has run has no next run.
    EXPECT_NE(text.find("next run: none"), std::string::npos) << text;
}

TEST_F(RunOpsTest, NextRunsWithTheirDates) {
    const std::string job = submit(runtest::PeriodicRunJob("ok", weeklyFuture()));
    const Variant next = call("GetNextRuns", {Variant(job), Variant(5)});
    // The record ends after three runs.
    ASSERT_EQ(next.highBound(), 2);
    // Each row gives the planned time, the run-key suffix and the run's date range: from the first
    // of the month to the day before the run. A run on the 13th, for example, covers 01 to 12.
    const char* expected[3][4] = {{"2031-01-06 06:30:00", "0001", "20310101", "20310105"},
                                  {"2031-01-13 06:30:00", "0002", "20310101", "20310112"},
                                  {"2031-01-20 06:30:00", "0003", "20310101", "20310119"}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Variant r = next.at(i);
        EXPECT_EQ(r.at(0).toInt(), i + 1);
        EXPECT_EQ(r.at(1).toString(), expected[i][0]);
        EXPECT_EQ(r.at(2).toString(), job.substr(0, 8) + expected[i][1]);
        // The first condition of the run as an array: position, caption, field, from, to.
        const Variant c = r.at(3).at(0);
        EXPECT_EQ(c.at(0).toInt(), 3);
        EXPECT_EQ(c.at(1).toString(), "生产日期");
        EXPECT_EQ(c.at(2).toString(), "sp03");
        EXPECT_EQ(c.at(3).toString(), expected[i][2]);
        EXPECT_EQ(c.at(4).toString(), expected[i][3]);
    }
    // A record not stored yet gets the same answer, without run keys.
    const Variant preview = call("GetNextRuns", {runtest::PeriodicRunJob("ok", weeklyFuture()), Variant(2)});
    ASSERT_EQ(preview.highBound(), 1);
    EXPECT_EQ(preview.at(1).at(1).toString(), "2031-01-13 06:30:00");
    EXPECT_EQ(preview.at(1).at(2).toString(), "");
    EXPECT_TRUE(rdstest::Raises([&] { call("GetNextRuns", {runtest::RunJob("ok"), Variant(2)}); }, "not periodic"));
    // The count must lie within 1..1000, so 0 is refused.
    EXPECT_TRUE(rdstest::Raises([&] { call("GetNextRuns", {Variant(job), Variant(0)}); }, "1..1000"));

    int status = 0;
    const std::string text = jobs("--next 2 " + job, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text, "job " + job + " (RUNTEST): the next 2 planned run(s)\n"
                    "run 1  2031-01-06 06:30:00  " + job.substr(0, 8) + "0001\n"
                    "    生产日期 (sp03): 20310101 ~ 20310105\n"
                    "run 2  2031-01-13 06:30:00  " + job.substr(0, 8) + "0002\n"
                    "    生产日期 (sp03): 20310101 ~ 20310112\n");
    jobs("--next 0 " + job, &status);
    // Exit status 2 is the tool's answer to a bad argument value; a job that cannot be planned
    // gives 1 instead.
    EXPECT_EQ(status, 2);
    const std::string oneOff = submit(runtest::RunJob("ok", 2, runtest::NowPlus(3600)));
    EXPECT_NE(jobs("--next 2 " + oneOff, &status).find("is not periodic"), std::string::npos);
    EXPECT_EQ(status, 1);

    EXPECT_EQ(jobs("--missed-runs skip " + job, &status), "job " + job + ": missed runs skipped\n");
    // The tool writes the setting to the store, where FindJob sees it.
    EXPECT_EQ(store_->FindJob(job)->missedRuns, "skip");
    jobs("--missed-runs never " + job, &status);
    // "never" is not an accepted mode and is refused with status 2.
    EXPECT_EQ(status, 2);
}

TEST(RunnerOptions, TheDaemonRefusesRunnerOptionsOutOfTheirLimits) {
    // Each option is given a word, zero, a negative number or a non-number outside its limits. The
    // exit status must be 2 in every case; stderr is thrown away.
    for (const char* bad : {"--runner maybe", "--run-slots 0", "--run-lease 0", "--run-retries -1", "--run-poll x"}) {
        int status = 0;
        rdstest::RunCommand(std::string(RDS_DAEMON) + " " + bad + " 2>/dev/null", &status);
        EXPECT_EQ(status, 2) << bad;
    }
}

TEST_F(RunOpsTest, ReportdeskRunOnceRunsWhatIsDueAndTellsTheRecipients) {
    Variant told = runtest::RunJob("ok");
    told.at(0).at(12) = runtest::Recipients({{"796", "", "", "", "YNN"}});
    const std::string first = submit(told), second = submit(runtest::RunJob("ok"));
    // Due in an hour, so --once must leave it alone.
    const std::string later = submit(runtest::RunJob("ok", 2, runtest::NowPlus(3600)));
    int status = 0;
    const std::string out = rdstest::RunCommand(std::string(RDS_RUN_TOOL) + " --database " + db_ + " --once 2>/dev/null", &status);
    EXPECT_EQ(status, 0);
    // Two due runs, and one notice attempt, because only the first job has a recipient.
    EXPECT_EQ(out, "2 run(s), 1 notice attempt(s)\n");
    EXPECT_EQ(store_->ListRuns(first).at(0).status, "done");
    EXPECT_EQ(store_->ListRuns(second).at(0).status, "done");
    EXPECT_TRUE(store_->ListRuns(later).empty());
    EXPECT_EQ(erpCount("SELECT COUNT(*) FROM KTQINBOX WHERE JOB_NO='" + first + "'"), 1);
    // Nothing twice.
    EXPECT_EQ(rdstest::RunCommand(std::string(RDS_RUN_TOOL) + " --database " + db_ + " --once 2>/dev/null", &status),
              "0 run(s), 0 notice attempt(s)\n");
    // A database file that does not exist makes the tool exit with 2.
    rdstest::RunCommand(std::string(RDS_RUN_TOOL) + " --database " + dir_ + "/none.db --once 2>/dev/null", &status);
    EXPECT_EQ(status, 2);
}
