/*
 * Exercises the report-desk automation server end to end. Each fixture test gives the server a
 * fresh SQLite file through KT_REPORTDESK_DB, installs a registry entry naming the server library,
 * creates the object by its ProgId and calls operations by name. Replies are checked, and so is
 * what JobStore reads back from the same file. The tests cover job requests and numbering, refused
 * records with their reasons, saved schemes, rights lookup, status history, per-caller restriction
 * and size limits. A last plain test checks the order in which the database path is chosen.
 */
#include "ServerTestSupport.h"

#include "JobStore.h"
#include "ReportDesk.h"
#include "ServerConfig.h"
#include "TestSupport.h"

#include "platform/Automation.h"
#include "platform/Registry.h"
#include "platform/VariantPack.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <set>

using kt::Variant;

namespace {

// Formats local time as eight digits, year then month then day, which predicts the first eight
// characters of a job number; localtime_r avoids the shared static buffer of localtime.
std::string todayDate8() {
    const time_t t = time(nullptr);
    std::tm tm;
    localtime_r(&t, &tm);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

class ReportDeskTest : public ::testing::Test {
protected:
    // The database path goes into KT_REPORTDESK_DB and the registry file is installed before the
    // object is created. Creation looks the ProgId up in the registry, and the server takes its
    // database from that variable, so each test starts with an empty store in its own folder.
    void SetUp() override {
        dir_ = kttest::MakeTempDir("rds");
        db_ = dir_ + "/jobs.db";
        setenv("KT_REPORTDESK_DB", db_.c_str(), 1);
        rdstest::InstallServerRegistry(dir_);
        server_ = kt::CreateOleObject(kReportDeskProgId);
    }
    void TearDown() override {
        // Dropping the object before clearing the variable keeps the next test from inheriting
        // either.
        server_ = Variant();
        unsetenv("KT_REPORTDESK_DB");
    }

    static constexpr const char* kReportDeskProgId = "ReportDeskS.dmReportDesk";

    // Invokes an operation by name on the fixture's object; unknown operations and unusable
    // arguments surface as kt::AutoError, as several tests expect.
    Variant call(const char* name, std::initializer_list<Variant> args) { return kt::Invoke(server_, name, args); }
    std::string text(const char* name, std::initializer_list<Variant> args) { return call(name, args).toString(); }
    // Opens a separate JobStore on the same file on each call, so checks read what the server has
    // written.
    std::shared_ptr<rds::JobStore> store() { return rds::JobStore::Open(db_); }

    // Builds the record InsertConTable takes, bounds 0..6: scheme name, user, an eight-digit date,
    // program, control list, condition text and the replace flag; the default user matches setting
    // 5 of the job fixtures.
    static Variant scheme(const std::string& name, const std::string& condition, bool replace,
                          const std::string& user = "796") {
        return Variant::ArrayOf({name, user, "20240305", "WCLR31", "ed01.text;sp02.style;", condition, replace});
    }

    std::string dir_, db_;
    Variant server_;
};

TEST_F(ReportDeskTest, RegistryStoreCreatesTheServerFromItsLibrary) {
    // The class name proves the object came from the factory named by the installed registry
    // entry; an operation the server lacks throws instead of answering error text.
    ASSERT_TRUE(server_.isObject());
    EXPECT_EQ(server_.toObject()->className(), "ReportDeskS.dmReportDesk");
    EXPECT_THROW(call("NoSuchOperation", {}), kt::AutoError);
}

TEST_F(ReportDeskTest, RequestStoresTheWholeRecordAndAnswersAJobNumber) {
    const Variant job = rdstest::OneOffJob(2);
    const std::string no = text("Request", {job});
    // A job number has 14 characters: today's date in eight digits and a six-digit counter, so the
    // first job in a fresh database ends in 000001. The error text is streamed to explain a
    // failure.
    ASSERT_EQ(no.size(), 14u) << no << " / " << text("ErrorDescript", {});
    EXPECT_EQ(no.substr(0, 8), todayDate8());
    EXPECT_EQ(no.substr(8), "000001");
    EXPECT_EQ(text("ErrorDescript", {}), "");

    // Each column is read back from the record's environment array: program from setting 1,
    // company 4, user 5, database 6, kind 9, run-time choice 10 and planned run 11, where the day
    // fraction 8.5/24 becomes 08:30:00. The record column must equal the packed variant.
    const auto row = store()->FindJob(no);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->origin, "Request");
    EXPECT_EQ(row->program, "WCLR31");
    EXPECT_EQ(row->userId, "796");
    EXPECT_EQ(row->company, "SDTest60");
    EXPECT_EQ(row->dbName, "SDTest60");
    EXPECT_EQ(row->jobKind, "R");
    EXPECT_EQ(row->runChoice, 2);
    EXPECT_EQ(row->plannedAt, "2024-03-06 08:30:00");
    EXPECT_EQ(row->status, rds::kStatusScheduled);
    EXPECT_EQ(row->createdAt.substr(0, 4), no.substr(0, 4));
    EXPECT_EQ(row->record, kt::PackVariant(job));

    // The run-time choice picks the first status: 2 gives scheduled, 0 gives queued, and Request1
    // with 1 gives registered; a periodic record keeps its lowercase kind.
    const std::string queued = text("Request", {rdstest::OneOffJob(0)});
    EXPECT_EQ(store()->FindJob(queued)->status, rds::kStatusQueued);
    const std::string periodic = text("Request", {rdstest::PeriodicJob()});
    ASSERT_EQ(periodic.size(), 14u) << text("ErrorDescript", {});
    EXPECT_EQ(store()->FindJob(periodic)->jobKind, "r");
}

TEST_F(ReportDeskTest, Request1RegistersTheJobWithTheComputerName) {
    Variant job = rdstest::OneOffJob(1);
    // Request1 takes the record by reference plus the computer name, and the origin column records
    // which operation stored the row.
    const std::string no = text("Request1", {Variant::Ref(job), "WS-07"});
    ASSERT_EQ(no.size(), 14u) << text("ErrorDescript", {});
    const auto row = store()->FindJob(no);
    EXPECT_EQ(row->origin, "Request1");
    EXPECT_EQ(row->computer, "WS-07");
    EXPECT_EQ(row->status, rds::kStatusRegistered);
}

// Pairs a text expected in ErrorDescript with a mutation that makes a valid record unacceptable.
struct Fault {
    const char* reason; // part of ErrorDescript
    std::function<void(Variant&)> spoil;
};

TEST_F(ReportDeskTest, RecordsItCannotAcceptGiveErrorAndAReason) {
    // Yields element 0, the environment settings array, by reference so faults can overwrite one
    // setting by index.
    auto env = [](Variant& r) -> Variant& { return r.at(0); };
    // Each fault spoils a fresh OneOffJob(2), bounds 0..2. redim(3) gives 0..3, which matches
    // neither accepted shape, while redim(4) gives the periodic shape without the kind that allows
    // it. Setting 2 must equal the setting count and setting 3 the option count, so 13 and 8 are
    // refused against 14 settings and nine options.
    const Fault oneOff[] = {
        {"bounds 0..2 or 0..4", [](Variant& r) { r = Variant("text"); }},
        {"bounds 0..2 or 0..4", [](Variant& r) { r.redim(3); }},
        {"E at least 9", [&](Variant& r) { env(r) = Variant::ArrayOf({"WCLR31", 14, 9}); }},
        {"setting 2 (setting count)", [&](Variant& r) { env(r).at(2) = 13; }},
        {"setting 3 (option count)", [&](Variant& r) { env(r).at(3) = "nine"; }},
        {"option captions (element 1) must be an array with bounds 1..8", [&](Variant& r) { env(r).at(3) = 8; }},
        {"option values (element 2)", [](Variant& r) { r.at(2).redim(8); }},
        {"option caption 4 must be a two-element array", [](Variant& r) { r.at(1).at(4) = "chk04"; }},
        {"option value 6 is not set", [](Variant& r) { r.at(2).at(6) = Variant(); }},
        {"option value 2 is an array without elements (0..-1 x 0..100000)",
         [](Variant& r) { r.at(2).at(2) = Variant::Array({{0, -1}, {0, 100000}}); }},
        {"option value 2 (an element) is an array without elements",
         [](Variant& r) { r.at(2).at(2) = Variant::ArrayOf({"\x05", Variant::Array(1, 0)}); }},
        {"setting 1 (program code) is empty", [&](Variant& r) { env(r).at(1) = "  "; }},
        {"setting 5 (user) must be a text", [&](Variant& r) { env(r).at(5) = 796; }},
        {"setting 10 (run-time choice) must lie in 0..2", [&](Variant& r) { env(r).at(10) = 3; }},
        {"setting 11 (planned run) must be a date", [&](Variant& r) { env(r).at(11) = "tomorrow"; }},
        {"belong to periodic jobs", [](Variant& r) { r.redim(4); }},
        {"needs the period record", [&](Variant& r) { env(r).at(9) = "r"; }},
    };
    // These faults start from PeriodicJob, bounds 0..4, where element 3 is the period record and
    // element 4 the rule list whose element 0 is the rule count. Setting that count to 3 against
    // two rules is refused, and so is run-time choice 0.
    const Fault periodic[] = {
        {"run time (period element 1) must be \"hh:mm\"", [](Variant& r) { r.at(3).at(1) = "8:30"; }},
        {"cycle kind must lie in 0..3", [](Variant& r) { r.at(3).at(2).at(0) = 5; }},
        {"weekday of a weekly cycle", [](Variant& r) { r.at(3).at(2).at(1).at(1) = 7; }},
        {"hourly cycle must be a number",
         [](Variant& r) { r.at(3).at(2) = Variant::ArrayOf({3, Variant()}); }},
        {"lies before its start", [](Variant& r) { r.at(3).at(3).at(2) = "20240301"; }},
        {"end date of the cycle range must be a date", [](Variant& r) { r.at(3).at(3).at(2) = "20240230"; }},
        {"rule count", [](Variant& r) { r.at(4).at(0) = 3; }},
        {"option index \"12\"", [](Variant& r) { r.at(4).at(1) = std::string("1\x03" "ed01\x03Y\x03" "0\x03" "0\x03" "0\x03" "0\x03" "D\x03" "12"); }},
        {"is for control \"ed01\" but option 2", [](Variant& r) { r.at(4).at(1) = std::string("1\x03" "ed01\x03Y\x03" "0\x03" "0\x03" "0\x03" "0\x03" "D\x03" "2"); }},
        {"has 13 fields, needs 14", [](Variant& r) { r.at(4).at(2) = std::string("0\x03sp03\x03Y\x03" "0\x03" "0\x03" "0\x03" "0\x03Y\x03" "0\x03" "0\x03" "0\x03" "0\x03" "D"); }},
        {"the mode must be", [](Variant& r) { r.at(4).at(1) = std::string("1\x03" "ed01\x03Y\x03" "0\x03" "0\x03" "7\x03" "0\x03" "D\x03" "1"); }},
        {"option values (element 2)", [](Variant& r) { r.at(2) = ""; }}, // the values a failed rule application leaves
        {"must run at a given time", [](Variant& r) { r.at(0).at(10) = 0; }},
        // Without setting 10 a periodic job was stored as queued.
        {"must run at a given time", [](Variant& r) {
             // Cutting the settings to 1..9 drops setting 10, and setting 2 is lowered to 9 so the
             // count check passes and only the missing run-time choice is at fault.
             r.at(0).redim(9);
             r.at(0).at(2) = 9;
         }},
    };
    // The job is taken by value so every fault spoils its own copy; the reply must be exactly
    // "ERROR" and the description must contain the fault's reason.
    auto check = [&](const Fault& f, Variant job) {
        f.spoil(job);
        EXPECT_EQ(text("Request", {job}), "ERROR") << f.reason;
        EXPECT_NE(text("ErrorDescript", {}).find(f.reason), std::string::npos)
            << "wanted \"" << f.reason << "\", got \"" << text("ErrorDescript", {}) << "\"";
    };
    for (const Fault& f : oneOff) check(f, rdstest::OneOffJob(2));
    for (const Fault& f : periodic) check(f, rdstest::PeriodicJob());
    // Confirms no refused request wrote a job row.
    EXPECT_TRUE(store()->ListJobs().empty()) << "a refused record was stored";

    // An error does not stick to the next, good request.
    EXPECT_EQ(text("Request1", {rdstest::OneOffJob(0), "WS"}).size(), 14u);
    // The accepted call clears the description left by the last refusal.
    EXPECT_EQ(text("ErrorDescript", {}), "");
}

// Three numbers taken before and three after emptying both tables and reopening must all differ,
// and the largest must end in 000006, so the counter does not restart from the rows that remain.
TEST_F(ReportDeskTest, JobNumbersAreNeverReusedAcrossReopenAndDeletion) {
    std::set<std::string> seen;
    for (int i = 0; i < 3; ++i) seen.insert(text("Request", {rdstest::OneOffJob()}));
    // Close everything: the server object holds the only reference to the store.
    server_ = Variant();
    {
        // The tables are emptied directly through SQLite while no server object is alive, behind
        // the store's back.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(db_.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "DELETE FROM job_status; DELETE FROM jobs;", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // The new object finds the same file through KT_REPORTDESK_DB, still set by SetUp.
    server_ = kt::CreateOleObject(kReportDeskProgId);
    for (int i = 0; i < 3; ++i) seen.insert(text("Request", {rdstest::OneOffJob()}));
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(*seen.rbegin(), todayDate8() + "000006");
}

TEST_F(ReportDeskTest, SchemesInsertReplaceLoadRenameDelete) {
    Variant rec = scheme("月报", "20240301\r\n", false);
    // InsertConTable answers empty text on success and a message otherwise. A second insert with
    // the same name, user and program is refused unless the replace flag is set; with the flag it
    // overwrites the condition, as row 2 shows below.
    EXPECT_EQ(text("InsertConTable", {Variant::Ref(rec)}), "");
    EXPECT_NE(text("InsertConTable", {scheme("月报", "x\r\n", false)}).find("already exists"), std::string::npos);
    EXPECT_EQ(text("InsertConTable", {scheme("Alpha", "a\r\n", false)}), "");
    EXPECT_EQ(text("InsertConTable", {scheme("Other user", "o\r\n", false, "797")}), "");
    EXPECT_EQ(text("InsertConTable", {scheme("月报", "20240401\r\n", true)}), "");

    Variant req = Variant::ArrayOf({"796", "WCLR31"});
    // Row 0 of the reply holds column names, followed by one row per scheme of user 796 and
    // program WCLR31. The scheme of user 797 is left out, giving high bound 2. Rows carry name,
    // control list, condition and date.
    Variant rows = call("LoadTable", {Variant::Ref(req), "NCONDITION", "CREATE_DATE"});
    ASSERT_TRUE(rows.isArray());
    ASSERT_EQ(rows.highBound(), 2);
    EXPECT_EQ(rows.at(0).at(0).toString(), "NCONDITION");
    EXPECT_EQ(rows.at(0).at(2).toString(), "VCONDITION");
    EXPECT_EQ(rows.at(1).at(0).toString(), "Alpha");
    EXPECT_EQ(rows.at(2).at(0).toString(), "月报");
    EXPECT_EQ(rows.at(2).at(1).toString(), "ed01.text;sp02.style;");
    EXPECT_EQ(rows.at(2).at(2).toString(), "20240401\r\n");
    EXPECT_EQ(rows.at(2).at(3).toString(), "20240305");

    auto key = [](const char* name) { return Variant::ArrayOf({name, "796", "WCLR31"}); };
    // Renaming onto an existing name and renaming a missing scheme are both refused with a
    // message.
    EXPECT_NE(text("ChangeConName", {key("月报"), key("Alpha")}).find("already exists"), std::string::npos);
    EXPECT_NE(text("ChangeConName", {key("None"), key("Beta")}).find("no scheme"), std::string::npos);
    Variant o = key("月报"), n = key("周报");
    EXPECT_EQ(text("ChangeConName", {Variant::Ref(o), Variant::Ref(n)}), "");
    EXPECT_TRUE(store()->FindScheme("796", "WCLR31", "周报"));
    EXPECT_FALSE(store()->FindScheme("796", "WCLR31", "月报"));

    Variant del = key("周报");
    EXPECT_EQ(text("DeleteConTable", {Variant::Ref(del)}), "");
    EXPECT_NE(text("DeleteConTable", {key("周报")}).find("no scheme"), std::string::npos);
    // After the delete only the header and Alpha remain, high bound 1; an unknown user yields the
    // header alone, and a request that is not an array throws.
    rows = call("LoadTable", {Variant::ArrayOf({"796", "WCLR31"})});
    EXPECT_EQ(rows.highBound(), 1);
    EXPECT_EQ(call("LoadTable", {Variant::ArrayOf({"nobody", "WCLR31"})}).highBound(), 0);
    EXPECT_THROW(call("LoadTable", {"796"}), kt::AutoError);
}

TEST_F(ReportDeskTest, SchemeNamesAreCheckedLikeTheForm) {
    struct Case {
        std::string name;
        const char* reason; // empty: accepted
    };
    // The limit counts bytes, not characters, so the ten-character name at 20 bytes passes where
    // the eleven-character one fails.
    const Case cases[] = {
        {"", "empty"},
        {"   ", "empty"},
        {std::string(21, 'a'), "longer than 20 bytes"},
        {"一二三四五六七八九十一", "longer than 20 bytes"}, // 22 bytes in GBK
        {"一二三四五六七八九十", ""},
        {std::string(20, 'b'), ""},
    };
    for (const Case& c : cases) {
        const std::string reply = text("InsertConTable", {scheme(c.name, "", false)});
        // An empty reason means the name must be accepted with an empty reply.
        if (*c.reason)
            EXPECT_NE(reply.find(c.reason), std::string::npos) << c.name << ": " << reply;
        else
            EXPECT_EQ(reply, "") << c.name;
    }
    // A record with bounds 0..1 is refused for its shape, and the dashed form of the same date in
    // element 2 is refused as no date.
    EXPECT_NE(text("InsertConTable", {Variant::ArrayOf({"x", "796"})}).find("bounds 0..6"), std::string::npos);
    Variant badDate = scheme("d", "", false);
    badDate.at(2) = "2024-03-05";
    EXPECT_NE(text("InsertConTable", {badDate}).find("no date"), std::string::npos);
    auto key = [](const std::string& name) { return Variant::ArrayOf({name, "796", "WCLR31"}); };
    // The new name of a rename is held to the same 20-byte limit.
    EXPECT_NE(text("ChangeConName", {key(std::string(20, 'b')), key(std::string(21, 'c'))}).find("longer"),
              std::string::npos);
}

TEST_F(ReportDeskTest, GetPowerAnswersStoredOrDefaultRights) {
    // The request holds company, user, program and an empty fourth element. With nothing stored,
    // the reply has bounds 0..5: flag "N", the default rights text, and in element 5 a list whose
    // element 0 is its count, zero here.
    Variant r = call("GetPower", {Variant::ArrayOf({"SDTest60", "796", "WCLR31", ""})});
    ASSERT_TRUE(r.isArray());
    ASSERT_EQ(r.highBound(), 5);
    EXPECT_EQ(r.at(0).toString(), "N");
    EXPECT_EQ(r.at(1).toString(), ",Y,Y,YYYYYYYY,,");
    EXPECT_EQ(r.at(5).highBound(), 0);
    EXPECT_EQ(r.at(5).at(0).toInt(), 0);

    // Stored rights are company, user, program, rights text, three further texts and a field list.
    store()->PutRights({"SDTest60", "796", "WCLR31", "A,Y,N,YYYYYYNY,x,y", "i2", "i3", "L", {"F01", "F02"}});
    // Company and program are given in lower case yet still match the stored row, so the lookup
    // ignores their case; element 5 then counts two fields and lists them from index 1.
    r = call("GetPower", {Variant::ArrayOf({"sdtest60", "796", "wclr31", ""})});
    EXPECT_EQ(r.at(0).toString(), "Y");
    EXPECT_EQ(r.at(1).toString(), "A,Y,N,YYYYYYNY,x,y");
    EXPECT_EQ(r.at(2).toString(), "i2");
    EXPECT_EQ(r.at(3).toString(), "i3");
    EXPECT_EQ(r.at(4).toString(), "L");
    ASSERT_EQ(r.at(5).highBound(), 2);
    EXPECT_EQ(r.at(5).at(0).toInt(), 2);
    EXPECT_EQ(r.at(5).at(2).toString(), "F02");
    // Another user of the same program still gets the defaults.
    EXPECT_EQ(call("GetPower", {Variant::ArrayOf({"SDTest60", "797", "WCLR31", ""})}).at(0).toString(), "N");
    EXPECT_THROW(call("GetPower", {"796"}), kt::AutoError);
}

TEST_F(ReportDeskTest, UpdateStatus1AppendsStatusHistory) {
    Variant no = call("Request1", {rdstest::OneOffJob(), "WS"});
    // 45356.5 carries half a day, stored as 12:00:00; an empty value is also accepted as the time.
    EXPECT_TRUE(call("UpdateStatus1", {Variant::Ref(no), "I;000004;", Variant::FromDate(45356.5)}).isEmpty());
    EXPECT_TRUE(call("UpdateStatus1", {Variant::Ref(no), "E;000030", Variant()}).isEmpty());
    // Registration wrote the first entry, so two updates give three; each update is recorded as
    // reported with its text, and the job's own status follows.
    const auto history = store()->StatusHistory(no.toString());
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].status, rds::kStatusRegistered);
    EXPECT_EQ(history[1].status, rds::kStatusReported);
    EXPECT_EQ(history[1].statusText, "I;000004;");
    EXPECT_EQ(history[1].statusAt, "2024-03-05 12:00:00");
    EXPECT_EQ(history[2].statusText, "E;000030");
    EXPECT_EQ(store()->FindJob(no.toString())->status, rds::kStatusReported);
    // The job number a failed registration leaves behind is no job.
    EXPECT_THROW(call("UpdateStatus1", {"ERROR", "x", Variant()}), kt::AutoError);
    EXPECT_THROW(call("UpdateStatus1", {no, "x", "not a date"}), kt::AutoError);
    // Its message renders the value: an array up to the top of the 32-bit bounds once never ended.
    EXPECT_THROW(call("UpdateStatus1", {no, "x", Variant::Array(2147483646, 2147483647)}), kt::AutoError);
    // An empty text is "now", as an empty value is.
    EXPECT_TRUE(call("UpdateStatus1", {no, "again", ""}).isEmpty());
    EXPECT_TRUE(call("UpdateStatus1", {no, "again", Variant::FromBytes(" ")}).isEmpty());
    // Two early updates and two with empty times make four reported entries after the
    // registration, five in all; the three refused calls add none.
    EXPECT_EQ(store()->StatusHistory(no.toString()).size(), 5u);
}

// A connection that speaks for one user (the daemon sets it from the ticket) reaches that user's
// jobs, schemes and rights only.
TEST_F(ReportDeskTest, ACallerIsServedOnlyTheirOwnData) {
    // Set up through the fixture's server, which has no caller and so may act for user 796.
    const std::string theirs = text("Request", {rdstest::OneOffJob()}); // set up without a caller
    ASSERT_EQ(text("InsertConTable", {scheme("Theirs", "x\r\n", false)}), "");
    // A second desk on the same file, restricted by SetCaller to user 797, with its log lines
    // gathered into log.
    auto* desk = new rds::ReportDesk(db_);
    Variant mine(desk);
    desk->SetCaller("797", "SDTest60");
    std::string log;
    desk->SetLog([&](const std::string& line) { log += line + "\n"; });

    // The unchanged record names user 796 in setting 5, so it is refused, with the reason in both
    // ErrorDescript and the log; changing setting 5 to 797 makes it acceptable.
    EXPECT_EQ(kt::Invoke(mine, "Request", {rdstest::OneOffJob()}).toString(), "ERROR");
    EXPECT_NE(kt::Invoke(mine, "ErrorDescript").toString().find("setting 5 names user 796, but user 797 may not act"),
              std::string::npos);
    EXPECT_NE(log.find("Request refused: job record: environment setting 5 names user 796"), std::string::npos) << log;
    Variant job = rdstest::OneOffJob();
    job.at(0).at(5) = "797";
    const std::string own = kt::Invoke(mine, "Request", {job}).toString();
    EXPECT_EQ(own.size(), 14u);

    // Status updates, scheme loads and rights lookups for user 796 throw, while user 797's own job
    // and empty scheme list are served. Scheme inserts and deletes for 796 answer a refusal text
    // instead of throwing.
    EXPECT_THROW(kt::Invoke(mine, "UpdateStatus1", {theirs, "x", Variant()}), kt::AutoError);
    EXPECT_TRUE(kt::Invoke(mine, "UpdateStatus1", {own, "x", Variant()}).isEmpty());
    EXPECT_THROW(kt::Invoke(mine, "LoadTable", {Variant::ArrayOf({"796", "WCLR31"})}), kt::AutoError);
    EXPECT_EQ(kt::Invoke(mine, "LoadTable", {Variant::ArrayOf({"797", "WCLR31"})}).highBound(), 0);
    EXPECT_NE(kt::Invoke(mine, "InsertConTable", {scheme("Mine", "x", false)}).toString().find("may not act"),
              std::string::npos);
    EXPECT_NE(kt::Invoke(mine, "DeleteConTable", {Variant::ArrayOf({"Theirs", "796", "WCLR31"})}).toString().find("may not"),
              std::string::npos);
    EXPECT_THROW(kt::Invoke(mine, "GetPower", {Variant::ArrayOf({"SDTest60", "796", "WCLR31", ""})}), kt::AutoError);
    EXPECT_EQ(kt::Invoke(mine, "GetPower", {Variant::ArrayOf({"SDTest60", "797", "WCLR31", ""})}).at(0).toString(), "N");
}

// A scheme's size is limited when it is stored; what is stored is measured before a reply is
// built, so no call builds a reply of any size.
TEST_F(ReportDeskTest, SchemeSizesAreBoundedWhenStoredAndWhenLoaded) {
    // One byte over kMaxSchemeTextBytes is refused, and exactly the limit is stored.
    const std::string big(rds::ReportDesk::kMaxSchemeTextBytes + 1, 'x');
    EXPECT_NE(text("InsertConTable", {scheme("Big", big, false)}).find("larger than"), std::string::npos);
    ASSERT_EQ(text("InsertConTable", {scheme("Fits", big.substr(1), false)}), "");
    // Rows written around the check (an older server, another tool) still cannot make a reply
    // larger than the limit.
    rds::SchemeRow row{"796", "WCLR31", "", "", std::string(1u << 20, 'y'), "20240305"};
    for (int i = 0; i < 33; ++i) {
        row.name = "Old" + std::to_string(i);
        store()->SaveScheme(row, false);
    }
    try {
        call("LoadTable", {Variant::ArrayOf({"796", "WCLR31"})});
        ADD_FAILURE() << "a reply of 33 MiB was built";
    } catch (const kt::AutoError& e) {
        EXPECT_NE(std::string(e.what()).find("hold more than"), std::string::npos) << e.what();
    }
    // The refusal does not stop a later load for a user with no schemes.
    EXPECT_EQ(call("LoadTable", {Variant::ArrayOf({"797", "WCLR31"})}).highBound(), 0);
}

// Without the variable or a registry Database value, the path falls under XDG_DATA_HOME in
// wclr31c/reportdesk.db. A Database value overrides that, and KT_REPORTDESK_DB overrides both.
TEST(ServerConfig, DatabaseComesFromEnvironmentThenRegistryThenDataFolder) {
    const std::string dir = kttest::MakeTempDir("rdscfg");
    unsetenv("KT_REPORTDESK_DB");
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    rdstest::InstallServerRegistry(dir);
    EXPECT_EQ(rds::DefaultDatabasePath(), dir + "/data/wclr31c/reportdesk.db");
    rdstest::InstallServerRegistry(dir, "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\ReportDeskS]\nDatabase=/srv/rd.db\n");
    EXPECT_EQ(rds::DefaultDatabasePath(), "/srv/rd.db");
    setenv("KT_REPORTDESK_DB", (dir + "/env.db").c_str(), 1);
    EXPECT_EQ(rds::DefaultDatabasePath(), dir + "/env.db");
    unsetenv("KT_REPORTDESK_DB");
    unsetenv("XDG_DATA_HOME");

    // The default folder is created on first use.
    setenv("XDG_DATA_HOME", (dir + "/fresh").c_str(), 1);
    // Reinstalling the plain registry removes the Database value so the default path applies
    // again.
    rdstest::InstallServerRegistry(dir);
    {
        // The default constructor takes the default path; the block releases the object before the
        // file is read, and the stored job makes the file non-empty.
        Variant desk(new rds::ReportDesk());
        EXPECT_EQ(kt::Invoke(desk, "Request", {rdstest::OneOffJob()}).toString().size(), 14u);
    }
    unsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(kttest::ReadFile(dir + "/fresh/wclr31c/reportdesk.db").size() > 0);
}

} // namespace
