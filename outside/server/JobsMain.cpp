// reportdesk-jobs: lists the jobs of the application server's database, or shows one job.
#include "JobListing.h"
#include "JobStore.h"
#include "RunListing.h"
#include "RunSchedule.h"
#include "ServerConfig.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {
// Writes to the stream it is given (stderr unless one is passed) and returns 2, so the parser can
// return usage() on a bad argument, while --help prints to stdout and exits 0.
int usage(std::ostream& out = std::cerr) {
    out << "usage: reportdesk-jobs [--database FILE] [JOB-NUMBER]\n"
                 "       reportdesk-jobs [--database FILE] --runs JOB-NUMBER\n"
                 "       reportdesk-jobs [--database FILE] --next N JOB-NUMBER\n"
                 "       reportdesk-jobs [--database FILE] --missed-runs once|skip JOB-NUMBER\n"
                 "  Without a job number: one line per stored job.\n"
                 "  With one: its settings, options, period record, date rules and status history.\n"
                 "  --runs: the job's runs (planned, started, ended, status, outputs or reason) and its next run.\n"
                 "  --next N: the next N planned runs of a periodic job with the dates each reports.\n"
                 "  --missed-runs: what the runner does with runs missed while it was down: run the latest\n"
                 "  once (default) or skip them.\n"
                 "  The database defaults to the server's configured one (see docs/SERVER.md).\n";
    return 2;
}
} // namespace

// Options may come in any order. Only one of --runs, --next and --missed-runs is taken, since a
// second fails mode.empty(). A second job number, an unknown option, or an option missing its
// value all end in usage.
int main(int argc, char** argv) {
    std::string db, jobNo, mode, missed;
    int next = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--database" || a == "-d") && i + 1 < argc)
            db = argv[++i];
        else if (a == "--runs" && mode.empty())
            mode = "runs";
        else if (a == "--next" && mode.empty() && i + 1 < argc) {
            mode = "next";
            const std::string n = argv[++i];
            // Checking for digits only and at most 4 characters before stoi keeps stoi from
            // throwing or overflowing; the range check then allows 1 to 1000. Example: "0500"
            // gives 500, while "1001" and "12345" are rejected.
            if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos || n.size() > 4 ||
                (next = std::stoi(n)) < 1 || next > 1000)
                return usage();
        } else if (a == "--missed-runs" && mode.empty() && i + 1 < argc) {
            mode = "missed";
            missed = argv[++i];
            if (missed != "once" && missed != "skip") return usage();
        }
        else if (a == "--help" || a == "-h")
            return usage(std::cout), 0;
        else if (!a.empty() && a[0] != '-' && jobNo.empty())
            jobNo = a;
        else
            return usage();
    }
    if (db.empty()) db = rds::DefaultDatabasePath();
    try {
        auto store = rds::JobStore::Open(db, false);
        if (jobNo.empty()) {
            // Each mode names a job, so a mode given without a job number is a usage error.
            if (!mode.empty()) return usage();
            std::cout << rds::FormatJobList(store->ListJobs());
            return 0;
        }
        const auto job = store->FindJob(jobNo);
        if (!job) {
            std::cerr << "reportdesk-jobs: no job " << jobNo << " in " << db << "\n";
            return 1;
        }
        if (mode == "runs") {
            std::cout << rds::FormatRuns(*job, store->ListRuns(jobNo), store->RunSummary(jobNo));
            return 0;
        }
        if (mode == "next") {
            std::string error;
            const auto runs = rds::NextRunsOfStoredJob(*job, next, error);
            if (!runs) {
                std::cerr << "reportdesk-jobs: " << error << "\n";
                return 1;
            }
            std::cout << rds::FormatNextRuns(*job, *runs);
            return 0;
        }
        if (mode == "missed") {
            // The job was found above, so the update has a row to change.
            store->SetMissedRuns(jobNo, missed);
            std::cout << "job " << jobNo << ": missed runs " << (missed == "once" ? "run once (the latest)" : "skipped")
                      << "\n";
            return 0;
        }
        std::cout << rds::FormatJobDetail(*job, store->StatusHistory(jobNo));
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "reportdesk-jobs: " << e.what() << "\n";
        return 2;
    }
}
