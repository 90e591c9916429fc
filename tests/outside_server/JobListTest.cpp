// GetJobList: a user's jobs for the job-queue manager, in-process and over the network, where a
// connection lists only the jobs of its ticket's user.
#include "ServerTestSupport.h"

#include "ReportDesk.h"
#include "TestSupport.h"

#include "platform/Automation.h"
#include "platform/RemoteObject.h"

#include <gtest/gtest.h>

using kt::Variant;

namespace {

constexpr const char* kDesk = "ReportDeskS.dmReportDesk";

// Builds a one-off job and overwrites two fields of its first sub-array: element 5 (listed as
// "User" in the job detail) and element 1 ("Program code"). The run-time choice goes straight to
// OneOffJob.
Variant JobOf(const char* user, const char* program, int runChoice) {
    Variant job = rdstest::OneOffJob(runChoice);
    job.at(0).at(5) = user;
    job.at(0).at(1) = program;
    return job;
}

// Reads row i of a job list as strings, walking the row from its low to its high bound so the
// result does not depend on where the row's bounds start.
std::vector<std::string> Row(const Variant& list, int i) {
    std::vector<std::string> out;
    const Variant row = list.at(i);
    for (int c = row.lowBound(); c <= row.highBound(); ++c) out.push_back(row.at(c).toString());
    return out;
}

// Four jobs are submitted, three of them for user 796, so the list has a header row at index 0 and
// three job rows, which makes highBound 3.
TEST(JobList, TheUsersJobsNewestFirstWithTheirRuns) {
    const std::string dir = kttest::MakeTempDir("joblist");
    rdstest::InstallServerRegistry(dir);
    const Variant desk = Variant(new rds::ReportDesk(dir + "/jobs.db"));
    const std::string queued = kt::Invoke(desk, "Request", {JobOf("796", "WCLR31", 0)}).toString();
    const std::string other = kt::Invoke(desk, "Request", {JobOf("DS", "WCLR31", 0)}).toString();
    const std::string timed = kt::Invoke(desk, "Request", {JobOf("796", "MOCR01", 2)}).toString();
    // Request1 also takes a workstation name; this job's expected row shows status "reported" and,
    // as its last run, the date given to UpdateStatus1 below.
    const std::string here = kt::Invoke(desk, "Request1", {JobOf("796", "WCLR31", 0), "WS-01"}).toString();
    for (const std::string& no : {queued, other, timed, here}) ASSERT_EQ(no.size(), 14u) << no;
    kt::Invoke(desk, "UpdateStatus1", {here, "", Variant::FromDate(45356 + 10.25 / 24)}); // 2024-03-05 10:15

    const Variant list = kt::Invoke(desk, "GetJobList", {Variant("796")});
    ASSERT_EQ(list.lowBound(), 0);
    ASSERT_EQ(list.highBound(), 3) << "three jobs of user 796";
    EXPECT_EQ(Row(list, 0), (std::vector<std::string>{"JOB_NO", "PROGRAM", "STATUS", "PLANNED_RUN", "LAST_RUN",
                                                      "NEXT_RUN"}));
    // Newest first: the job run here, the timed one, the queued one.
    EXPECT_EQ(Row(list, 1), (std::vector<std::string>{here, "WCLR31", "reported", "2024-03-06 08:30:00",
                                                      "2024-03-05 10:15:00", ""}));
    EXPECT_EQ(Row(list, 2), (std::vector<std::string>{timed, "MOCR01", "scheduled", "2024-03-06 08:30:00", "",
                                                      "2024-03-06 08:30:00"}));
    EXPECT_EQ(Row(list, 3)[0], queued);
    EXPECT_EQ(Row(list, 3)[2], "queued");

    // An array argument holds the user and then a program; "mocr01" still matches the job
    // submitted as "MOCR01", so only that one job is listed.
    const Variant one = kt::Invoke(desk, "GetJobList", {Variant::ArrayOf({"796", "mocr01"})});
    ASSERT_EQ(one.highBound(), 1) << "one program, named in any case";
    EXPECT_EQ(Row(one, 1)[0], timed);
    // A user with no jobs still gets the header row, so highBound is 0 rather than an error.
    EXPECT_EQ(kt::Invoke(desk, "GetJobList", {Variant("NOBODY")}).highBound(), 0) << "the field names alone";

    // An empty value, an empty string, a number and an array holding a number are each refused
    // with an error that names GetJobList.
    for (const Variant& bad : {Variant(), Variant(""), Variant(12), Variant::ArrayOf({Variant(3)})})
        EXPECT_TRUE(rdstest::Raises([&] { kt::Invoke(desk, "GetJobList", {bad}); }, "GetJobList")) << bad.debugString();
}

// Each connection's ticket names a user, and the daemon lets that connection list only that user's
// jobs.
TEST(JobList, OverTheNetworkOnlyTheTicketsUser) {
    const std::string dir = kttest::MakeTempDir("joblistnet");
    rdstest::InstallServerRegistry(dir);
    rdstest::DaemonProcess daemon(dir);
    std::string why;
    ASSERT_TRUE(daemon.start(&why)) << why;
    auto connect = [&](const std::string& user) {
        kt::RemoteOptions opt;
        opt.ticket = daemon.ticket(user);
        return kt::ConnectRemoteObject("127.0.0.1", daemon.port(), kDesk, 20000, opt);
    };
    // Two connections to the same daemon, one per user, each with its own ticket.
    const Variant mine = connect("796"), theirs = connect("DS");
    ASSERT_EQ(kt::Invoke(mine, "Request", {JobOf("796", "WCLR31", 0)}).toString().size(), 14u);
    ASSERT_EQ(kt::Invoke(theirs, "Request", {JobOf("DS", "WCLR31", 0)}).toString().size(), 14u);
    EXPECT_EQ(kt::Invoke(mine, "GetJobList", {Variant("796")}).highBound(), 1);
    // Asking for another user's jobs is refused with an error naming both users.
    EXPECT_TRUE(rdstest::Raises([&] { kt::Invoke(mine, "GetJobList", {Variant("DS")}); },
                                "user 796 may not act for user DS"));
    // An empty program in the array does not filter anything out: user DS's single job is listed.
    EXPECT_EQ(kt::Invoke(theirs, "GetJobList", {Variant::ArrayOf({"DS", ""})}).highBound(), 1);
}

} // namespace
