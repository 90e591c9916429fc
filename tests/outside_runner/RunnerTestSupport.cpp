/*
 * Builds throwaway runner installations for tests and reads back what the runs left behind. SetUp
 * builds a temporary folder with a demo ERP SQLite database, a server folder and a registry store,
 * then opens the job store and a ReportDesk on the store file. A test submits job records from
 * RunJob or PeriodicRunJob through submit, lets runners work, and polls with waitFor. It then
 * checks the output through doneLines and the one-value SQL helpers, which read the ERP database
 * or the store. TearDown releases the desk and store and clears RUNTEST_DIR, so each test starts
 * from a fresh folder.
 */
#include "RunnerTestSupport.h"

#include "ServerTestSupport.h"
#include "TestSupport.h"

#include "ReportDesk.h"

#include "platform/Automation.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <thread>

namespace runtest {

using kt::Variant;

namespace {

void buildErp(const std::string& path) {
    sqlite3* db = nullptr;
    // ASSERT_EQ returns from this void function at once, so a failed open stops the build and
    // fails the test.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(kttest::DataDir() + "/demo"))
        if (e.path().extension() == ".sql") files.push_back(e.path().string());
    // Scripts run in sorted file-name order, so later scripts can rely on what earlier ones
    // created, whatever order the directory lists them in.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        char* err = nullptr;
        const std::string sql = kttest::ReadFile(f);
        // Each file runs as one batch, and a failure names the file together with SQLite's error
        // text.
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << f << ": " << (err ? err : "");
    }
    sqlite3_close(db);
}

std::string scalar(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string out;
    // The database is opened read-only. The 15000 ms busy timeout lets a read wait while a runner
    // holds a write lock. A failed open, a failed prepare or no row leaves the result empty, and a
    // NULL first column also gives "".
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 15000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(st, 0);
            out = t ? reinterpret_cast<const char*>(t) : "";
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

} // namespace

void Installation::SetUp() {
    dir_ = kttest::MakeTempDir("runner");
    runDir_ = dir_ + "/out";
    std::filesystem::create_directories(runDir_);
    // The test module writes its .pdf files and done.log under RUNTEST_DIR, so the variable must
    // be set before any run executes.
    setenv("RUNTEST_DIR", runDir_.c_str(), 1);
    db_ = dir_ + "/jobs.db";
    erp_ = dir_ + "/demo.db";
    // The ERP database is built before the registry store names it.
    buildErp(erp_);
    std::filesystem::create_directories(dir_ + "/server");
    kttest::WriteFile(dir_ + "/server/HelmswayS.ini",
                      "[WorkDLLPath]\nModules=" + kttest::OutDir() + "/runnermodules/\n");
    rdstest::InstallServerRegistry(dir_, "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway]\nServerPath=" + dir_ +
                                             "/server\n[HKEY_LOCAL_MACHINE\\Software\\KTQ\\MantleWorkCenter]\nDatabase=" +
                                             erp_ + "\n[HKEY_LOCAL_MACHINE\\Software\\KTQ\\ReportDeskS]\nDatabase=" + db_ +
                                             "\nResultStore=" + dir_ + "/results.db\nReportPath=" + dir_ + "/reports\n");
    store_ = rds::JobStore::Open(db_);
    desk_ = Variant(new rds::ReportDesk(db_));
}

void Installation::TearDown() {
    desk_ = Variant();
    store_.reset();
    unsetenv("RUNTEST_DIR");
}

std::string Installation::submit(const Variant& record) {
    const std::string no = kt::Invoke(desk_, "Request", {record}).toString();
    // A job number has 14 characters. On any other answer the failure shows the desk's
    // ErrorDescript, and the odd answer is still returned.
    EXPECT_EQ(no.size(), 14u) << kt::Invoke(desk_, "ErrorDescript").toString();
    return no;
}

rds::RunnerConfig Installation::fastConfig() const {
    rds::RunnerConfig c;
    c.slots = 2;
    c.timeLimitSeconds = 20;
    c.retries = 2;
    c.retryDelaySeconds = 1;
    c.leaseSeconds = 3;
    c.pollMilliseconds = 50;
    c.noticeRetries = 2;
    c.noticeDelaySeconds = 0;
    return c;
}

bool Installation::waitFor(const std::function<bool()>& done, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last check after the deadline, so a condition that came true during the final 50 ms
    // sleep still counts.
    return done();
}

std::vector<std::string> Installation::doneLines() const {
    std::vector<std::string> out;
    std::istringstream in(kttest::ReadFile(runDir_ + "/done.log"));
    std::string line;
    // Blank lines, such as the one after the trailing newline, are dropped.
    while (std::getline(in, line))
        if (!line.empty()) out.push_back(line);
    return out;
}

std::string Installation::erpValue(const std::string& sql) const { return scalar(erp_, sql); }
// atoi of an empty result gives 0, so a failed query or an empty table counts as 0.
int Installation::erpCount(const std::string& sql) const { return std::atoi(scalar(erp_, sql).c_str()); }
int Installation::storeCount(const std::string& sql) const { return std::atoi(scalar(db_, sql).c_str()); }

Variant RunJob(const std::string& what, int runChoice, double planned) {
    Variant rec = rdstest::OneOffJob(runChoice);
    rec.at(0).at(1) = "RUNTEST";
    rec.at(0).at(8) = "RUNTESTS.Class1";
    // A planned time of 0 means now.
    rec.at(0).at(11) = Variant::FromDate(planned != 0 ? planned : NowPlus(0));
    rec.at(2).at(1) = what;
    return rec;
}

Variant PeriodicRunJob(const std::string& what, const Variant& period) {
    // A periodic job is built on a choice-2 job planned for now, then grown to hold the period
    // record and the range rule.
    Variant rec = RunJob(what, 2, NowPlus(0));
    rec.redim(4);
    rec.at(0).at(9) = "r";
    rec.at(3) = period;
    const std::string rule = std::string("0\x03sp03\x03Y\x03" "0\x03" "1\x03" "1\x03" "0\x03Y\x03" "0\x03" "0\x03" "0\x03-1\x03" "D\x03" "3");
    rec.at(4) = Variant::ArrayOf({1, rule});
    return rec;
}

// Rows become R1, R2, and so on, and values go in exactly as given. For {"1","A","","a@x","hi"}
// the text is <R1 ID="1" Name="A" Mail="a@x" Type="1" Msg="hi"/>, because the empty mobile drops
// the Mob attribute. Type is always "1".
std::string Recipients(const std::vector<std::array<std::string, 5>>& rows) {
    std::string t = "<?xml version=\"1.0\" encoding=\"GB2312\"?><Root>";
    int n = 0;
    for (const auto& r : rows) {
        t += "<R" + std::to_string(++n) + " ID=\"" + r[0] + "\" Name=\"" + r[1] + "\"";
        if (!r[2].empty()) t += " Mob=\"" + r[2] + "\"";
        if (!r[3].empty()) t += " Mail=\"" + r[3] + "\"";
        t += " Type=\"1\" Msg=\"" + r[4] + "\"/>";
    }
    return t + "</Root>";
}

std::string Date8(int days) {
    // Days are added as whole 86400-second steps from the current time and then read as local
    // time, so Date8(0) is today and Date8(-1) is yesterday.
    const time_t t = time(nullptr) + days * 86400;
    std::tm tm;
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
    return buf;
}

double NowPlus(int seconds) {
    const time_t t = time(nullptr) + seconds;
    std::tm tm;
    localtime_r(&t, &tm);
    // Days since 1899-12-30 of the local date and time.
    const int64_t y = tm.tm_year + 1900, m = tm.tm_mon + 1, d = tm.tm_mday;
    // Days from civil (proleptic Gregorian), shifted to 1899-12-30.
    const int64_t yy = y - (m <= 2);
    // Traced for 1970-01-01: yy=1969, era=4, yoe=369, doy=306 and doe=135080, which gives days 0
    // before the shift and 25569 after it.
    const int64_t era = (yy >= 0 ? yy : yy - 399) / 400;
    const int64_t yoe = yy - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = era * 146097 + doe - 719468 + 25569;
    // The time of day is a fraction of a day, so 12:00:00 adds 0.5.
    return static_cast<double>(days) + (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0;
}

} // namespace runtest
