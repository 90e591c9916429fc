#pragma once
// A server installation for the runner's tests in a temporary folder: the store, a demo ERP
// database built from data/demo, HelmswayS.ini naming the folder of the test module RuntestS.so,
// a registry store naming all of it; and job records of the program RUNTEST.
#include "JobStore.h"
#include "RunnerConfig.h"

#include "platform/Variant.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace runtest {

class Installation : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Submits through the server object's Request; the job number.
    std::string submit(const kt::Variant& record);
    // Fast settings: 2 slots, 20 s limit, 2 retries 1 s apart, 3 s lease, polls every 50 ms.
    rds::RunnerConfig fastConfig() const;
    // Polls `done` every 50 ms for at most `seconds`; false when it never held.
    static bool waitFor(const std::function<bool()>& done, int seconds = 120);
    std::vector<std::string> doneLines() const; // the module's done.log
    // One value of the demo ERP database (first row, first column).
    std::string erpValue(const std::string& sql) const;
    int erpCount(const std::string& sql) const;
    int storeCount(const std::string& sql) const;

    std::string dir_, runDir_, db_, erp_;
    std::shared_ptr<rds::JobStore> store_;
    kt::Variant desk_;
};

// A one-off job of RUNTEST whose module does `what` (see the test module), run-time choice and,
// for choice 2, the planned run (automation date).
kt::Variant RunJob(const std::string& what, int runChoice = 0, double planned = 0);
// A periodic RUNTEST job: the period record ["Y", time, cycle, range] and a range rule on option 3
// (begin: the first day of the run's month; end: the day before the run).
kt::Variant PeriodicRunJob(const std::string& what, const kt::Variant& period);
// The recipients text with rows {id, name, mobile, mail, msg}.
std::string Recipients(const std::vector<std::array<std::string, 5>>& rows);

// Today + days as "YYYYMMDD", and now + seconds as an automation date.
std::string Date8(int days);
double NowPlus(int seconds);

} // namespace runtest
