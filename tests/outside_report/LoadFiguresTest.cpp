// The figures of the load computation against the same figures computed day by day in SQL.
#include "ReportFixture.h"

#include "ReportConfig.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>

using namespace rtest;
using ktr::WorkCentreSelection;

namespace {

// One parameter set: the selection handed to the computation, plus the same selection as an SQL
// condition over CMSMD for the independent figures. An empty from8 or to8 leaves that end open.
struct FigureCase {
    const char* name;
    const char* factory;
    WorkCentreSelection centres;
    const char* centreWhere; // the same selection for the independent computation
    const char* from8;
    const char* to8;
    bool workOrders, plans;
};

// Helpers that fill WorkCentreSelection for a range (the two bounds, no list) or a list (the
// codes, no bounds).
WorkCentreSelection range(const char* b, const char* e) { return {WorkCentreSelection::Kind::Range, b, e, {}}; }
WorkCentreSelection list(std::vector<std::string> c) { return {WorkCentreSelection::Kind::List, {}, {}, std::move(c)}; }

// gtest prints only the case name when it reports a failing parameter.
void PrintTo(const FigureCase& c, std::ostream* os) { *os << c.name; }

class LoadFigures : public ::testing::TestWithParam<FigureCase> {};

// The first or last day with load of the selection, from the tables.
std::string edge(const FigureCase& c, bool first, const std::string& other) {
    const std::string f = c.factory;
    // For Factory01January the filter is "DBNAME = 'SDTest60' AND FACTORY = '01' AND WORKCENTRE IN
    // (SELECT MD001 FROM CMSMD WHERE DBNAME = 'SDTest60' AND (MD003 = '01'))"; an empty factory
    // drops the FACTORY term.
    const std::string scope = "DBNAME = 'SDTest60'" + (f.empty() ? std::string() : " AND FACTORY = '" + f + "'") +
                              " AND WORKCENTRE IN (SELECT MD001 FROM CMSMD WHERE DBNAME = 'SDTest60' AND (" +
                              c.centreWhere + "))";
    std::string best;
    // Keeps the smallest (first) or largest (last) non-empty answer across the sources.
    // Eight-digit dates compare as strings in date order, and COALESCE's '' for no rows is
    // skipped.
    auto take = [&](const std::string& sql) {
        const std::string v = DemoScalar(sql);
        if (!v.empty() && (best.empty() || (first ? v < best : v > best))) best = v;
    };
    // Only open work orders count: not status Y, with done below planned. They start the range at
    // START_DATE and end it at DUE_DATE.
    if (c.workOrders)
        take(std::string(first ? "SELECT COALESCE(MIN(START_DATE), '')" : "SELECT COALESCE(MAX(DUE_DATE), '')") +
             " FROM WORK_ORDER WHERE " + scope + " AND STATUS <> 'Y' AND DONE_QTY < PLAN_QTY" +
             (other.empty() ? "" : first ? " AND START_DATE <= '" + other + "'" : " AND DUE_DATE >= '" + other + "'"));
    if (c.plans)
        take(std::string(first ? "SELECT COALESCE(MIN(PLAN_DATE), '')" : "SELECT COALESCE(MAX(PLAN_DATE), '')") +
             " FROM PROD_PLAN WHERE " + scope +
             (other.empty() ? "" : first ? " AND PLAN_DATE <= '" + other + "'" : " AND PLAN_DATE >= '" + other + "'"));
    // Stays empty when no enabled source has a row in scope.
    return best;
}

TEST_P(LoadFigures, MatchTheDayByDayComputation) {
    const FigureCase& c = GetParam();
    ktr::LoadRequest req;
    req.dbName = "SDTest60";
    req.factory = c.factory;
    req.centres = c.centres;
    req.from8 = c.from8;
    req.to8 = c.to8;
    req.workOrders = c.workOrders;
    req.plans = c.plans;
    ktr::LoadOutcome outcome;
    const ktr::ReportResult result = Compute(req, &outcome);

    // A given end is used as is; an open end is taken from the tables the way edge finds it, with
    // the other end as its limit.
    const std::string from = *c.from8 ? c.from8 : edge(c, true, c.to8);
    const std::string to = *c.to8 ? c.to8 : edge(c, false, c.from8);
    // The start must be known, or the case has nothing to compare.
    ASSERT_FALSE(from.empty());
    EXPECT_EQ(outcome.firstDate8, from);
    EXPECT_EQ(outcome.lastDate8, to);
    const std::vector<Figure> expected =
        IndependentFigures("SDTest60", c.factory, c.centreWhere, from, to, c.workOrders, c.plans);
    ASSERT_FALSE(expected.empty());
    // One result row is expected per figure; rowCount is 64-bit, hence the cast.
    ASSERT_EQ(result.rowCount(), static_cast<int64_t>(expected.size()));
    size_t i = 0;
    double load = 0;
    // Rows are read from row 0 in order and matched by position against the expected figures;
    // returning true keeps the reading going.
    result.rows->read(0, [&](const ktr::LoadRow& r) {
        const Figure& e = expected[i++];
        EXPECT_EQ(r.workCentre, e.centre);
        EXPECT_EQ(r.date8, e.date8);
        EXPECT_NEAR(r.workOrderHours, e.workOrders, 1e-6) << r.workCentre << " " << r.date8;
        EXPECT_NEAR(r.planHours, e.plans, 1e-6) << r.workCentre << " " << r.date8;
        // Capacity is compared exactly, while hours get a 1e-6 tolerance because spreading an
        // order's hours over its days gives fractions.
        EXPECT_DOUBLE_EQ(r.capacityHours, e.capacity);
        load += e.workOrders + e.plans;
        return true;
    });
    // The grand total and the sum of the per-centre subtotals must both equal the load summed from
    // the independent figures.
    EXPECT_NEAR(result.total.loadHours(), load, 1e-6);
    EXPECT_GT(load, 0) << "the case should have load to compare";
    double subtotals = 0;
    for (const auto& wc : result.workCentres) subtotals += wc.totals.loadHours();
    EXPECT_NEAR(subtotals, load, 1e-6);
}

// The cases cover: every factory-01 centre, a range, a list, an open end, an open start with an
// empty lower bound, each source alone, and a list across factories with no factory given.
INSTANTIATE_TEST_SUITE_P(
    Demo, LoadFigures,
    ::testing::Values(
        FigureCase{"Factory01January", "01", {}, "MD003 = '01'", "20240101", "20240131", true, true},
        FigureCase{"Range", "01", range("WC-ASSY", "WC-SMT2"), "MD001 BETWEEN 'WC-ASSY' AND 'WC-SMT2'", "20240101",
                   "20240131", true, true},
        FigureCase{"List", "01", list({"WC-TEST", "WC-DIP"}), "MD001 IN ('WC-TEST', 'WC-DIP')", "20240101",
                   "20240131", true, true},
        FigureCase{"OpenEnd", "01", {}, "MD003 = '01'", "20240301", "", true, true},
        FigureCase{"OpenStart", "01", range("", "WC-SMT1"), "MD001 <= 'WC-SMT1' AND MD003 = '01'", "", "20240115",
                   true, true},
        FigureCase{"WorkOrdersOnly", "01", {}, "MD003 = '01'", "20240301", "20240331", true, false},
        FigureCase{"PlansOnly", "01", {}, "MD003 = '01'", "20240101", "20240131", false, true},
        FigureCase{"EveryFactoryList", "", list({"SZ-CNC", "WC-SMT1", "DG-OUT"}),
                   "MD001 IN ('SZ-CNC', 'WC-SMT1', 'DG-OUT')", "20240201", "20240229", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A private copy of the demo data, reached through the database's own registry section, with one
// work centre whose orders and plans are known exactly.
class ControlledData : public ::testing::Test {
protected:
    // The demo database is copied so the inserted rows never reach the shared copy, and the
    // registry section then points SDTest60 at the copy.
    void SetUp() override {
        copy_ = kttest::MakeTempDir("report-ctl") + "/erp.db";
        std::filesystem::copy_file(DemoDb(), copy_);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(copy_.c_str(), &db), SQLITE_OK);
        // X-A spreads its 20 remaining hours (40 × 5/10) as 5 a day over 10–13 January. X-B
        // (closed), X-C (done above plan) and X-D (0 < 0 fails) add nothing. X-E's 8 hours over
        // four days give 2 a day, and X-F's 7 over seven days give 1. The plans put 6.5 on 11
        // January.
        const char* sql =
            "INSERT INTO CMSMD (DBNAME, MD001, MD002, MD003, MD004, MD005, MD006) VALUES "
            " ('SDTest60', 'WC-X', '试验线', '01', '1', 4, 2);"
            "INSERT INTO WORK_ORDER (DBNAME, WO_NO, ITEM_NO, FACTORY, WORKCENTRE, START_DATE, DUE_DATE, PLAN_QTY,"
            " DONE_QTY, LOAD_HOURS, STATUS) VALUES"
            " ('SDTest60', 'X-A', 'PCB-A100', '01', 'WC-X', '20240110', '20240113', 10, 5, 40, '2'),"  // 20 h over 4 days
            " ('SDTest60', 'X-B', 'PCB-A100', '01', 'WC-X', '20240110', '20240113', 10, 0, 40, 'Y'),"  // closed
            " ('SDTest60', 'X-C', 'PCB-A100', '01', 'WC-X', '20240110', '20240113', 10, 12, 40, '2')," // over-done
            " ('SDTest60', 'X-D', 'PCB-A100', '01', 'WC-X', '20240110', '20240113', 0, 0, 40, '1'),"   // no quantity
            " ('SDTest60', 'X-E', 'PCB-A100', '01', 'WC-X', '20231230', '20240102', 1, 0, 8, '1'),"    // 2 h a day
            " ('SDTest60', 'X-F', 'PCB-A100', '01', 'WC-X', '20240114', '20240120', 7, 0, 7, '1');"    // 1 h a day
            "INSERT INTO PROD_PLAN (DBNAME, PLAN_NO, ITEM_NO, FACTORY, WORKCENTRE, PLAN_DATE, PLAN_QTY, LOAD_HOURS)"
            " VALUES ('SDTest60', 'X-P1', 'PCB-A100', '01', 'WC-X', '20240111', 100, 6),"
            " ('SDTest60', 'X-P2', 'PCB-A100', '01', 'WC-X', '20240111', 100, 0.5);";
        char* err = nullptr;
        // err carries SQLite's message into the failure output when the script fails.
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
        sqlite3_close(db);
        // The registry entry is kept in a member so that it lasts the whole test.
        registry_ = std::make_unique<RegistryFile>("[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Databases\\SDTest60]\n"
                                                   "Driver=QSQLITE\nDatabase=" + copy_ + "\n");
    }
    // Runs the computation for factory 01 and WC-X alone, between the given dates and with the
    // chosen sources.
    ktr::ReportResult run(const char* from, const char* to, bool wo = true, bool plans = true) {
        ktr::LoadRequest req;
        req.dbName = "SDTest60";
        req.factory = "01";
        req.centres = list({"WC-X"});
        req.from8 = from;
        req.to8 = to;
        req.workOrders = wo;
        req.plans = plans;
        return Compute(req);
    }
    std::string copy_;
    std::unique_ptr<RegistryFile> registry_;
};

TEST_F(ControlledData, OrdersSpreadTheirRemainingHoursAndPlansLoadTheirDay) {
    // Fifteen days, one row each for the single centre.
    const ktr::ReportResult r = run("20240101", "20240115");
    ASSERT_EQ(r.rowCount(), 15);
    std::vector<ktr::LoadRow> rows;
    r.rows->read(0, [&](const ktr::LoadRow& row) {
        rows.push_back(row);
        return true;
    });
    // 1–2 January get X-E's 2, 10–13 January get X-A's 5, and 14–15 January get X-F's 1. The total
    // is 2·2 + 4·5 + 2·1 = 26.
    const double wo[15] = {2, 2, 0, 0, 0, 0, 0, 0, 0, 5, 5, 5, 5, 1, 1};
    for (int d = 0; d < 15; ++d) {
        // d = 0 gives "20240101" and d = 9 gives "20240110"; the "0" is added only below day 10.
        EXPECT_EQ(rows[d].date8, "202401" + std::string(d < 9 ? "0" : "") + std::to_string(d + 1));
        EXPECT_NEAR(rows[d].workOrderHours, wo[d], 1e-9) << rows[d].date8;
        EXPECT_NEAR(rows[d].planHours, d == 10 ? 6.5 : 0.0, 1e-9) << rows[d].date8;
        EXPECT_DOUBLE_EQ(rows[d].capacityHours, 8);
        // Only 11 January (d = 10) is over: 5 + 6.5 = 11.5 hours against 8, which gives 11.5/8 =
        // 143.75 % and 8 − 11.5 = −3.5 spare hours.
        EXPECT_EQ(rows[d].overloaded(), d == 10) << rows[d].date8;
    }
    ASSERT_EQ(r.workCentres.size(), 1u);
    EXPECT_NEAR(r.workCentres[0].totals.workOrderHours, 26, 1e-9);
    EXPECT_NEAR(r.workCentres[0].totals.planHours, 6.5, 1e-9);
    EXPECT_EQ(r.workCentres[0].totals.overloadedDays, 1);
    EXPECT_NEAR(*rows[10].loadPercent(), 143.75, 1e-9);
    EXPECT_NEAR(rows[10].spareHours(), -3.5, 1e-9);
}

TEST_F(ControlledData, EachSourceCanBeLeftOut) {
    // On 11 January alone, work orders give X-A's 5 and plans give 6.5; each run leaves the other
    // source at 0.
    const ktr::ReportResult noPlans = run("20240111", "20240111", true, false);
    const ktr::ReportResult noOrders = run("20240111", "20240111", false, true);
    EXPECT_NEAR(noPlans.total.workOrderHours, 5, 1e-9);
    EXPECT_NEAR(noPlans.total.planHours, 0, 1e-9);
    EXPECT_NEAR(noOrders.total.workOrderHours, 0, 1e-9);
    EXPECT_NEAR(noOrders.total.planHours, 6.5, 1e-9);
}

// Neither date nor factory is set, so both ends are open. X-E's start (20231230) and X-F's due
// date (20240120) bound the work orders, which proves work orders were on by default.
TEST_F(ControlledData, OpenEndsStopAtTheFirstAndLastDayWithLoad) {
    ktr::LoadOutcome o;
    ktr::LoadRequest req;
    req.dbName = "SDTest60";
    req.centres = list({"WC-X"});
    Compute(req, &o);
    EXPECT_EQ(o.firstDate8, "20231230");
    EXPECT_EQ(o.lastDate8, "20240120");
    req.workOrders = false;
    // With plans alone, both ends fall on the one plan day, 20240111.
    Compute(req, &o);
    EXPECT_EQ(o.firstDate8, "20240111");
    EXPECT_EQ(o.lastDate8, "20240111");
    req.workOrders = req.plans = false; // no source: nothing fixes an open end, no rows
    Compute(req, &o);
    EXPECT_EQ(o.rows, 0);
    EXPECT_EQ(o.firstDate8, "");
}

} // namespace
