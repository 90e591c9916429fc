#pragma once
// The user's jobs as the application server lists them (GetJobList), reached the way the report
// forms reach it: in-process when HelmswayC.ini names 127.0.0.1, else the daemon at the
// configured address with a ticket for the user.
#include <string>
#include <vector>

namespace qk {

struct JobLine {
    std::string jobNo, program, status, plannedRun, lastRun, nextRun;
};

struct JobList {
    std::vector<JobLine> jobs;
    std::string error; // why the list could not be read ("" when it was)
};

JobList FetchJobList(const std::string& user);

} // namespace qk
