#pragma once
// Helpers of the server tests: registry files, job records as the report forms build them.
#include "platform/Variant.h"

#include <string>

namespace rdstest {

// Writes a registry store file that lists the server library as the in-process class
// "ReportDeskS.dmReportDesk" (and any further INI lines), points KT_REGISTRY_FILE at it and makes
// the runtime re-read it. Returns the file's path.
std::string InstallServerRegistry(const std::string& dir, const std::string& extraLines = std::string());

// A one-off job record of the work-centre load report: 14 settings, 9 options.
kt::Variant OneOffJob(int runChoice = 0);
// A periodic job: weekly every 2 weeks on Monday at 08:30, from 2024-03-05 until 2024-12-31, with
// a single-date rule on option 1 and a range rule on option 3.
kt::Variant PeriodicJob();

// Runs a command, returns its standard output; the exit status goes to *status.
std::string RunCommand(const std::string& command, int* status);

} // namespace rdstest
