#pragma once
// Batch mode: opens a report program, hands it a run request and waits for its outcome.
#include "BatchRequest.h"
#include "HostSetup.h"

#include <ostream>

namespace host {

// Exit codes of the batch mode.
enum BatchExit : int {
    kBatchJobSubmitted = 0, // ResultCode 1; for modes 3 and 4: the run wrote report files
    kBatchNoJob = 1,        // the form closed without a job (ResultCode 0 or 2)
    kBatchBadRequest = 2,   // the request, the program, the company or the user is not usable
    kBatchTimeout = 3,      // no event 304 within the time-out; the form was released
};

// Runs the request with the plug-ins of `pluginDir`. Messages and the progress go to `err`; the
// last line written to `out` is "ResultCode=<n> ResultData=<text>". Before it, one line
// "Report: <path>" for each file the run wrote into the report folder (direct query, report
// design), in name order.
int RunBatch(const BatchRequest& request, const std::string& pluginDir, std::ostream& out, std::ostream& err);

} // namespace host
