// reportdesk-jobs: lists the jobs of the application server's database, or shows one job.
#include "JobListing.h"
#include "JobStore.h"
#include "ServerConfig.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {
int usage(std::ostream& out = std::cerr) {
    out << "usage: reportdesk-jobs [--database FILE] [JOB-NUMBER]\n"
                 "  Without a job number: one line per stored job.\n"
                 "  With one: its settings, options, period record, date rules and status history.\n"
                 "  The database defaults to the server's configured one (see docs/SERVER.md).\n";
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    std::string db, jobNo;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--database" || a == "-d") && i + 1 < argc)
            db = argv[++i];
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
            std::cout << rds::FormatJobList(store->ListJobs());
            return 0;
        }
        const auto job = store->FindJob(jobNo);
        if (!job) {
            std::cerr << "reportdesk-jobs: no job " << jobNo << " in " << db << "\n";
            return 1;
        }
        std::cout << rds::FormatJobDetail(*job, store->StatusHistory(jobNo));
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "reportdesk-jobs: " << e.what() << "\n";
        return 2;
    }
}
