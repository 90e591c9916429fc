// The ERP data on PostgreSQL: the demo scripts loaded into a private cluster whose database sorts
// by an ICU collation (as most installations do, unlike SQLite's byte order), and the load report
// computed from it beside the same report computed from the SQLite demo database built from the
// same scripts.
#include "ReportFixture.h"

#include "CompanyDatabases.h"
#include "DemoDatabase.h"
#include "ReportConfig.h"
#include "TestPgErp.h"

#include <cmath>
#include <memory>

using namespace rtest;
using ktr::WorkCentreSelection;

namespace {

// Codes that byte order and a linguistic order sort differently, with load on them.
const char* kMixedCase = R"(
INSERT INTO CMSMD (DBNAME, MD001, MD002, MD003, MD004, MD005, MD006, MD007) VALUES
('SDTest60', 'wc-lower', '小写编号工作中心', '01', '1', 8, 1, ''),
('SDTest60', 'WC-Zeta', '混合大小写工作中心', '01', '1', 7.5, 2, '');
INSERT INTO WORK_ORDER (DBNAME, WO_NO, ITEM_NO, FACTORY, WORKCENTRE, START_DATE, DUE_DATE, PLAN_QTY, DONE_QTY,
                        LOAD_HOURS, STATUS) VALUES
('SDTest60', 'MOX0001', 'PCB-A100', '01', 'wc-lower', '20240110', '20240120', 100, 0, 37.5, '1'),
('SDTest60', 'MOX0002', 'PCB-B200', '01', 'WC-Zeta', '20240105', '20240125', 80, 20, 50, '2');
INSERT INTO PROD_PLAN (DBNAME, PLAN_NO, ITEM_NO, FACTORY, WORKCENTRE, PLAN_DATE, PLAN_QTY, LOAD_HOURS, CONFIRMED)
VALUES ('SDTest60', 'PPX0001', 'PCB-A100', '01', 'wc-lower', '20240115', 10, 12.5, 'Y');
)";

class PgErp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The database is created from template0 with the ICU root locale, so text comparisons on
        // the cluster follow an ICU collation rather than byte order. The mixed-case script is
        // loaded on top of the demo data.
        pg_ = kttest::StartPgErp("erp", "TEMPLATE template0 ENCODING 'UTF8' LOCALE_PROVIDER icu ICU_LOCALE 'und' "
                                        "LOCALE 'C.UTF-8'", {{"99_mixed_case.sql", kMixedCase}});
        // A cluster that failed to start leaves its reason in failure, so the SQLite build is
        // skipped and every test stops in SetUp with that reason.
        if (!pg_.failure.empty()) return;
        try {
            auto scripts = kt::mantle::ReadScripts(kttest::DataDir() + "/demo");
            // The SQLite file gets the same extra script after the demo scripts, so both databases
            // hold the same rows and only their collation differs.
            scripts.emplace_back("99_mixed_case.sql", kMixedCase);
            sqlite_ = kttest::MakeTempDir("report-pg") + "/demo.db";
            kt::mantle::BuildDatabase(sqlite_, scripts);
        } catch (const std::exception& e) {
            pg_.failure = e.what();
        }
    }
    static void TearDownTestSuite() { pg_ = kttest::PgErp(); }
    // The assertion ends each test before its body when suite setup failed, and prints the stored
    // reason.
    void SetUp() override { ASSERT_TRUE(pg_.failure.empty()) << pg_.failure; }

    // The registry a host of the demo data gives, with SDTest60 on the cluster or not.
    static std::string registry(bool onPostgres) {
        // Both variants name the SQLite demo file as the MantleWorkCenter database. Only the
        // PostgreSQL variant appends the cluster's section for SDTest60 under the name erp, so the
        // same request resolves to a different backend depending on which file is used.
        std::string text = "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\MantleWorkCenter]\nDatabase=" + sqlite_ +
                           "\n[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway]\nClientPath=" + Home() + "\n";
        if (onPostgres) text += pg_.section("SDTest60", "erp");
        // The file is rewritten on every call, so its contents always match onPostgres.
        const std::string path = Home() + (onPostgres ? "/registry-pg.ini" : "/registry-sqlite.ini");
        kttest::WriteFile(path, text);
        return path;
    }

    struct Computed {
        ktr::LoadOutcome outcome;
        std::vector<ktr::LoadRow> rows;
        std::string driver;
    };

    // Points KT_REGISTRY_FILE at the chosen registry while reg lives. It then opens whatever
    // connection that registry gives req.dbName and records the driver, so callers can tell which
    // backend answered. Rows are kept in the order the callback delivers them, which the
    // index-by-index comparison relies on.
    static Computed compute(const ktr::LoadRequest& req, bool onPostgres) {
        EnvVar reg("KT_REGISTRY_FILE", registry(onPostgres));
        Computed c;
        ktr::ErpDatabase erp(ktr::ErpConnectionFor(req.dbName));
        c.driver = erp.connection().driver;
        c.outcome = ktr::ComputeLoad(erp, req, [&](const ktr::LoadRow& r) { c.rows.push_back(r); });
        return c;
    }

    static kttest::PgErp pg_;
    static std::string sqlite_;
};

kttest::PgErp PgErp::pg_;
std::string PgErp::sqlite_;

// Relative tolerance of 1e-9 scaled by |a|, never tighter than 1e-9 absolute. For example, a =
// 1000 allows a difference of 1e-6, and a = 0.5 allows 1e-9. This lets sums that the two engines
// accumulate differently still compare equal.
bool near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a)); }

struct PgCase {
    const char* name;
    ktr::LoadRequest req;
};
// Makes gtest print only the case name for a parameter instead of dumping the request's bytes.
void PrintTo(const PgCase& c, std::ostream* os) { *os << c.name; }

class PgErpReport : public PgErp, public ::testing::WithParamInterface<PgCase> {};

TEST_P(PgErpReport, GivesTheRowsOfTheSqliteDatabase) {
    const ktr::LoadRequest& req = GetParam().req;
    const Computed lite = compute(req, false);
    const Computed pg = compute(req, true);
    // Without the driver checks, both computations could read the same backend and every
    // comparison below would pass trivially.
    ASSERT_EQ(lite.driver, "QSQLITE");
    ASSERT_EQ(pg.driver, "QPSQL");
    // An empty reference result would let every comparison below pass vacuously.
    ASSERT_FALSE(lite.rows.empty());

    EXPECT_EQ(pg.outcome.firstDate8, lite.outcome.firstDate8);
    EXPECT_EQ(pg.outcome.lastDate8, lite.outcome.lastDate8);
    EXPECT_EQ(pg.outcome.factoryName, lite.outcome.factoryName);
    // The work centres must match position by position, so the PostgreSQL path must not reorder
    // codes under its collation relative to SQLite's byte order.
    ASSERT_EQ(pg.outcome.workCentres.size(), lite.outcome.workCentres.size());
    for (size_t i = 0; i < lite.outcome.workCentres.size(); ++i) {
        const auto &a = lite.outcome.workCentres[i], &b = pg.outcome.workCentres[i];
        EXPECT_EQ(b.code, a.code) << i;
        EXPECT_EQ(b.name, a.name) << a.code;
        EXPECT_EQ(b.factory, a.factory) << a.code;
        EXPECT_EQ(b.dailyCapacity, a.dailyCapacity) << a.code;
    }
    ASSERT_EQ(pg.rows.size(), lite.rows.size());
    size_t differing = 0;
    for (size_t i = 0; i < lite.rows.size(); ++i) {
        const ktr::LoadRow &a = lite.rows[i], &b = pg.rows[i];
        // Keys and capacity must match exactly; only the summed hours go through the tolerance.
        const bool same = a.workCentre == b.workCentre && a.date8 == b.date8 && near(a.workOrderHours, b.workOrderHours) &&
                          near(a.planHours, b.planHours) && a.capacityHours == b.capacityHours;
        // Every differing row is counted, but only the first five are printed, which keeps a
        // wholesale mismatch readable.
        if (!same && ++differing <= 5)
            ADD_FAILURE() << "row " << i << ": SQLite " << a.workCentre << " " << a.date8 << " " << a.workOrderHours
                          << "+" << a.planHours << "/" << a.capacityHours << ", PostgreSQL " << b.workCentre << " "
                          << b.date8 << " " << b.workOrderHours << "+" << b.planHours << "/" << b.capacityHours;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_TRUE(near(pg.outcome.total.workOrderHours, lite.outcome.total.workOrderHours));
    EXPECT_TRUE(near(pg.outcome.total.planHours, lite.outcome.total.planHours));
}

// An empty selection; the case named EveryCentreOpenDates uses it.
WorkCentreSelection all() { return {}; }
WorkCentreSelection range(const char* b, const char* e) { return {WorkCentreSelection::Kind::Range, b, e, {}}; }
WorkCentreSelection list(std::vector<std::string> c) { return {WorkCentreSelection::Kind::List, {}, {}, std::move(c)}; }

// SDTest60, with or without a factory, work orders and plans.
ktr::LoadRequest request(const char* factory, WorkCentreSelection centres, const char* from8, const char* to8,
                         bool workOrders, bool plans) {
    // The fields follow LoadRequest's order: database, factory, centres, first date, last date,
    // then whether to include work orders and plans.
    return {"SDTest60", factory, std::move(centres), from8, to8, workOrders, plans};
}

// RangeByBytes bounds the range with WC-ASSY..WC-TEST. In byte order, 'wc-lower' falls outside
// because 'w' (0x77) sorts after 'W' (0x57). 'WC-Zeta' also falls outside because 'Z' sorts after
// 'T'. PostgreSQL must therefore reproduce the byte-order selection. ListOrdersOnly names the
// mixed-case codes directly.
INSTANTIATE_TEST_SUITE_P(
    Cases, PgErpReport,
    ::testing::Values(PgCase{"EveryCentreOpenDates", request("", all(), "", "", true, true)},
                      PgCase{"FactoryJanuary", request("01", all(), "20240101", "20240131", true, true)},
                      PgCase{"RangeByBytes", request("01", range("WC-ASSY", "WC-TEST"), "20240101", "20240229", true, true)},
                      PgCase{"ListOrdersOnly",
                             request("", list({"wc-lower", "WC-DIP", "SZ-CNC", "WC-Zeta"}), "", "", true, false)},
                      PgCase{"PlansOnlyFactory02", request("02", all(), "20240101", "20240630", false, true)}),
    [](const ::testing::TestParamInfo<PgCase>& i) { return std::string(i.param.name); });

// Factory XX must be refused by both backends with an identical ReportError text. If nothing
// throws, lite stays empty and the find check fails.
TEST_F(PgErp, RefusesWhatTheSqliteDatabaseRefusesAndReadsTheCompany) {
    ktr::LoadRequest req;
    req.dbName = "SDTest60";
    req.factory = "XX";
    std::string lite, pg;
    try {
        compute(req, false);
    } catch (const ktr::ReportError& e) {
        lite = e.what();
    }
    try {
        compute(req, true);
    } catch (const ktr::ReportError& e) {
        pg = e.what();
    }
    EXPECT_NE(lite.find("工厂 XX 不存在"), std::string::npos) << lite;
    EXPECT_EQ(pg, lite);

    // The company read goes through the PostgreSQL registry, so these values come from the
    // cluster.
    EnvVar reg("KT_REGISTRY_FILE", registry(true));
    ktr::ErpDatabase erp(ktr::ErpConnectionFor("SDTest60"));
    const ktr::CompanyInfo info = ktr::ReadCompany(erp, "SDTest60", "SDTest60", "WCLR31", ktr::Language::Simplified);
    EXPECT_EQ(info.companyName, "示范电子股份有限公司");
    EXPECT_EQ(info.dateSeparator, "/");
    EXPECT_FALSE(info.programTitle.empty());
}

} // namespace
