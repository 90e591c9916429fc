/*
 * Checks the text produced for stored jobs: the detail view of one job (its settings with their
 * meanings, its options, its period and date rules), the job-list command-line tool and its exit
 * statuses, and RenderValue for single values, including arrays with unusual bounds. The fixture
 * submits jobs through an in-process ReportDesk on a new database in a temp directory. detail()
 * then reopens that database through JobStore and formats the stored row together with its status
 * history. Records that were not submitted are written straight into a JobRow, so the formatter
 * can be fed shapes that submission would not accept.
 */
#include "ServerTestSupport.h"

#include "JobListing.h"
#include "JobStore.h"
#include "ReportDesk.h"
#include "TestSupport.h"

#include "platform/Automation.h"
#include "platform/VariantPack.h"

#include <gtest/gtest.h>

#include <cstdlib>

using kt::Variant;

namespace {

// Each test gets its own temp directory and database, so job numbers and job counts start over
// every time.
class JobListingTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kttest::MakeTempDir("rdslist");
        db_ = dir_ + "/jobs.db";
        desk_ = Variant(new rds::ReportDesk(db_));
    }
    // Returns the job number. If the answer is not 14 characters, the expectation fails and prints
    // the desk's ErrorDescript text.
    std::string submit(const Variant& job) {
        const std::string no = kt::Invoke(desk_, "Request", {job}).toString();
        EXPECT_EQ(no.size(), 14u) << kt::Invoke(desk_, "ErrorDescript").toString();
        return no;
    }
    // Opens a separate store on the same file. FindJob is dereferenced without a check, so the job
    // number must already be stored.
    std::string detail(const std::string& no) {
        auto store = rds::JobStore::Open(db_);
        return rds::FormatJobDetail(*store->FindJob(no), store->StatusHistory(no));
    }
    // Only checks that each line appears somewhere in the text. The order of the lines and any
    // lines not listed are not checked.
    static void expectLines(const std::string& text, std::initializer_list<const char*> lines) {
        for (const char* l : lines) EXPECT_NE(text.find(l), std::string::npos) << "missing: " << l << "\nin:\n" << text;
    }
    std::string dir_, db_;
    Variant desk_;
};

// OneOffJob(2) chooses a run at a given time, so the job is "scheduled". Options 5, 7 and 8 are
// not checked here.
TEST_F(JobListingTest, OneOffJobShowsSettingsWithMeaningAndReadableOptions) {
    const std::string no = submit(rdstest::OneOffJob(2));
    const std::string text = detail(no);
    expectLines(text, {
        "Job " , "  Status:   scheduled\n",
        "  1  Program code     \"WCLR31\"\n",
        "  2  Setting count    14\n",
        "  3  Option count     9\n",
        "  4  Company          \"SDTest60\"\n",
        "  5  User             \"796\"\n",
        "  7  Built at         2024-03-05 06:00:00\n",
        "  8  Server class     \"WCLR31S.Class1\"\n",
        "  9  Job kind         \"R\" (one-off)\n",
        "  10 Run-time choice  2 (at a given time)\n",
        "  11 Planned run      2024-03-06 08:30:00\n",
        "  12 Recipients       \"\"\n",
        "  13 Output flags     3 (generate report, web page)\n",
        "  14 Extension name   \"\"\n",
        "Options (9):\n",
        "  1  日期 [ed01] = \"20240305\"\n",
        "  2  工作中心 [sp02] = #5 list of 2: \"WC01\" (#1 \"一车间\"); \"WC02\"\n",
        "  3  生产日期 [sp03] = #4 range \"20240301\" .. \"20240331\"\n",
        "  4  工单 [chk04] = True\n",
        "  6  签核 [grpSignIn] = [\"N\", \"\"]\n",
        "  9  制表日期 [edPrintDate] = \"20240305\"\n",
    });
    // A one-off job has no period section.
    EXPECT_EQ(text.find("Period:"), std::string::npos);
    // rfind with start position 0 checks that the text begins with "Job " followed by the job
    // number.
    EXPECT_EQ(text.rfind("Job " + no, 0), 0u);
}

// A periodic job adds a Period block and numbered date rules. A range rule lists its begin and end
// settings on separate lines.
TEST_F(JobListingTest, PeriodicJobShowsThePeriodAndTheDateRulesInWords) {
    const std::string no = submit(rdstest::PeriodicJob());
    expectLines(detail(no), {
        "  9  Job kind         \"r\" (periodic)\n",
        "Period:\n",
        "  Run time: 08:30\n",
        "  Cycle:    weekly, every 2 week(s) on Monday\n",
        "  Range:    from 2024-03-05 until 2024-12-31\n",
        "Date rules (2):\n",
        "  1.   single date, control ed01, option 1\n",
        "       active: Y, count: 0, unit: week(s), mode: plus/minus, days: -1\n",
        "  2.   date range, control sp03, option 3\n",
        "       begin active: Y, count: -1, unit: month(s), mode: first day, days: 0\n",
        "       end   active: Y, count: -1, unit: month(s), mode: last day, days: 0\n",
    });
}

// Each case replaces the cycle (element 2) and the range (element 3) of the job's period
// sub-array. For example, cycle {2, {1, "1", 1, 0}} reads "the second Sunday of every 1 month(s)",
// and range {"20240305", 1, "12"} reads "stop after 12 run(s)".
TEST_F(JobListingTest, CyclesAndRangesInWords) {
    struct Case {
        Variant cycle, range;
        const char* cycleText;
        const char* rangeText;
    };
    const Case cases[] = {
        {Variant::ArrayOf({0, "3"}), Variant::ArrayOf({"20240305", 0}), "daily, every 3 day(s)",
         "from 2024-03-05, no end date"},
        {Variant::ArrayOf({2, Variant::ArrayOf({0, "1", "31"})}), Variant::ArrayOf({"20240305", 1, "12"}),
         "monthly, day 31 of every 1 month(s)", "from 2024-03-05, stop after 12 run(s)"},
        {Variant::ArrayOf({2, Variant::ArrayOf({1, "2", 4, 5})}), Variant::ArrayOf({"20240305", 0}),
         "monthly, the last Friday of every 2 month(s)", "no end date"},
        {Variant::ArrayOf({2, Variant::ArrayOf({1, "1", 1, 0})}), Variant::ArrayOf({"20240305", 0}),
         "monthly, the second Sunday of every 1 month(s)", "no end date"},
        {Variant::ArrayOf({3, 1.5}), Variant::ArrayOf({"20240305", 0}), "hourly, every 1.5 hour(s)", "no end date"},
    };
    // Every case submits a new job to the same fixture database and checks only the two phrases,
    // so the earlier jobs do not affect the result.
    for (const Case& c : cases) {
        Variant job = rdstest::PeriodicJob();
        job.at(3).at(2) = c.cycle;
        job.at(3).at(3) = c.range;
        const std::string text = detail(submit(job));
        expectLines(text, {c.cycleText, c.rangeText});
    }
}

// Three jobs with different run choices give three statuses: 0 is queued, the periodic job is
// scheduled, and the one sent through Request1 with choice 1 is registered.
TEST_F(JobListingTest, ListCommandShowsAllJobsAndOneJob) {
    const std::string a = submit(rdstest::OneOffJob(0));
    const std::string b = submit(rdstest::PeriodicJob());
    kt::Invoke(desk_, "Request1", {rdstest::OneOffJob(1), "WS-07"});
    int status = 0;
    const std::string list = rdstest::RunCommand(std::string(RDS_JOBS_TOOL) + " --database " + db_, &status);
    EXPECT_EQ(status, 0);
    expectLines(list, {"JOB NO", "STATUS", "3 job(s)\n", "queued", "scheduled", "registered"});
    // A job number followed by two spaces shows it is listed as its own column at the start of a
    // row.
    EXPECT_NE(list.find(a + "  "), std::string::npos);
    EXPECT_NE(list.find(b + "  "), std::string::npos);

    // Passing a job number prints that job's detail, including its cycle and status history.
    const std::string one = rdstest::RunCommand(std::string(RDS_JOBS_TOOL) + " --database " + db_ + " " + b, &status);
    EXPECT_EQ(status, 0);
    expectLines(one, {"Cycle:    weekly, every 2 week(s) on Monday\n", "Status history:\n"});

    // An unknown job number exits with status 1. A database that does not exist exits with 2, and
    // the file must not be created as a side effect.
    rdstest::RunCommand(std::string(RDS_JOBS_TOOL) + " --database " + db_ + " 20000101000001 2>/dev/null", &status);
    EXPECT_EQ(status, 1);
    rdstest::RunCommand(std::string(RDS_JOBS_TOOL) + " --database " + dir_ + "/none.db 2>/dev/null", &status);
    EXPECT_EQ(status, 2);
    EXPECT_FALSE(kttest::ReadFile(dir_ + "/none.db").size() > 0) << "the list command must not create a database";
}

// Control characters are shown as # followed by their decimal code: "\r\n" becomes "#13#10". An
// array whose first element is a control character is shown as that code plus its kind, here "#4
// range".
TEST(RenderValue, ControlCharactersAndKindsAreVisible) {
    EXPECT_EQ(rds::RenderValue(Variant("a\x03" "b\x01" "c\r\n")), "\"a#3b#1c#13#10\"");
    EXPECT_EQ(rds::RenderValue(Variant::ArrayOf({"\x04", "", "Z"})), "#4 range \"\" .. \"Z\"");
    EXPECT_EQ(rds::RenderValue(Variant::Null()), "(null)");
    EXPECT_EQ(rds::RenderValue(Variant()), "(empty)");
    // A one-dimensional array with bounds 1..2 is shown with its bounds first and then its
    // elements.
    Variant a = Variant::Array(1, 2);
    a.at(1) = 5;
    a.at(2) = false;
    EXPECT_EQ(rds::RenderValue(a), "[1..2: 5, False]");
    // Two dimensions are written as "0..1 x 0..0", and the elements follow in the order (0,0),
    // (1,0).
    Variant g = Variant::Array({{0, 1}, {0, 0}});
    g.at(0, 0) = "x";
    g.at(1, 0) = 2;
    EXPECT_EQ(rds::RenderValue(g), "[0..1 x 0..0: \"x\", 2]");
}

} // namespace

// Records stored before the checks refused them: a huge empty array and bounds at the top of the
// 32-bit range are listed at once, by their bounds, without walking them.
TEST(RenderValue, ArraysAtTheLimitsOfTheirBounds) {
    // An empty first dimension (0..-1) gives "no elements" straight away, however large the second
    // dimension is.
    EXPECT_EQ(rds::RenderValue(Variant::Array({{0, -1}, {0, 100000}})), "[0..-1 x 0..100000: no elements]");
    // Bounds that reach INT_MAX are shown in full. The unset element 2147483646 is shown as
    // (empty).
    Variant top = Variant::Array(2147483646, 2147483647);
    top.at(2147483647) = "x";
    EXPECT_EQ(rds::RenderValue(top), "[2147483646..2147483647: (empty), \"x\"]");

    // The record's first sub-array is replaced by an array with bounds 2147483640..2147483647. The
    // detail still reaches and prints its last element.
    rds::JobRow row;
    row.jobNo = "20240305000001";
    Variant rec = rdstest::OneOffJob();
    Variant env = Variant::Array(2147483640, 2147483647);
    env.at(2147483647) = "last";
    rec.at(0) = env;
    row.record = kt::PackVariant(rec);
    const std::string text = rds::FormatJobDetail(row, {});
    EXPECT_NE(text.find("last"), std::string::npos) << text;
}

// A stored record of another shape (bounds not from 0: written around the checks) is shown as it
// is; the listing once ended the program on it (found by fuzzing; the input is in the corpus).
TEST(RenderValue, RecordsOfAnotherShapeAreShownNotFatal) {
    // The whole record is an array with bounds 1..3 instead of the usual shape. It is printed as a
    // single "Record:" line, and the history passed in is still listed.
    rds::JobRow row;
    row.jobNo = "20240305000002";
    Variant rec = Variant::Array(1, 3);
    rec.at(1) = "a";
    row.record = kt::PackVariant(rec);
    std::string text;
    ASSERT_NO_THROW(text = rds::FormatJobDetail(row, {{"queued", "", "2024-03-05 10:00:00", ""}}));
    EXPECT_NE(text.find("Record: [1..3: \"a\", (empty), (empty)]"), std::string::npos) << text;
    EXPECT_NE(text.find("Status history:"), std::string::npos) << text;

    // The period sub-array keeps its place, but its cycle is an array with bounds 5..6 and its
    // range is the number 1. The Period block is still written.
    Variant odd = rdstest::PeriodicJob();
    odd.at(3) = Variant::ArrayOf({"Y", "08:30", Variant::Array(5, 6), 1});
    row.record = kt::PackVariant(odd);
    ASSERT_NO_THROW(text = rds::FormatJobDetail(row, {}));
    EXPECT_NE(text.find("Period:"), std::string::npos) << text;
}
