// The work-centre load report over a large generated company, beside the limit measured in the
// same run: one raw SQLite statement that computes the same daily figures (the same
// aggregation, calendar and running sum done entirely inside SQLite, rows only read).
//
//   Report/<n>        ComputeLoad through Qt SQL, every row stored in a result store (a run)
//   Compute/<n>       the same computation without storing the rows
//   RawAggregate/<n>  the one SQL statement through the sqlite3 C API
// n = 1, 2, 4: a quarter, half and the whole company (4 = 1,000,000 work orders and 1,000,000
// production plans over 200 work centres in 2024). The databases are generated once into the
// build folder (bench-data/).
#include "LoadReport.h"
#include "ReportConfig.h"
#include "ResultStore.h"
#include "platform/Registry.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// The generated factory always has 200 centres, so the daily result has 200 × 366 = 73,200 rows
// whatever the size n.
constexpr int kCentres = 200;
// Rows in each of the two tables at n = 4. Since n counts quarters, each table holds kFullRows / 4
// * n rows, which is 250,000 at n = 1.
constexpr int kFullRows = 1000000;

// Any SQLite code other than OK, DONE or ROW prints the message and ends the process with status
// 2, so generation never goes on past a failed step.
void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(2);
    }
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// BENCH company, factory F1, work centres WC001..WC200, orders and plans spread over 2024.
std::string database(int quarters) {
    // Generated files are reused across runs and keyed only by n, so after a change to the
    // generation SQL the old files have to be deleted.
    const std::string dir = KT_BENCH_DATA;
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/company-" + std::to_string(quarters) + ".db";
    if (std::filesystem::exists(path)) return path;
    const int rows = kFullRows / 4 * quarters;
    std::fprintf(stderr, "generating %s (%d work orders, %d plans)...\n", path.c_str(), rows, rows);
    // Writing into a .part file and renaming it only at the end means an interrupted generation
    // never leaves a half-filled database under the name the exists check accepts.
    const std::string part = path + ".part";
    std::filesystem::remove(part);
    sqlite3* db = nullptr;
    check(sqlite3_open(part.c_str(), &db), db, "open");
    // Journal and sync are off because only generation speed matters here, and a crash costs
    // nothing but the .part file.
    check(sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr), db, "pragma");
    check(sqlite3_exec(db, readFile(KT_SCHEMA_SQL).c_str(), nullptr, nullptr, nullptr), db, "schema");
    const std::string n = std::to_string(rows), c = std::to_string(kCentres);
    // Centres get capacity MD005 * MD006, with MD005 = 8, 12 or 16 and MD006 = 1..10. Orders start
    // on day (i * 7919) % 366 of 2024, last 0..13 more days, and every tenth one has status 'Y'.
    // For i = 1: start day 233, 3 more days, quantity 23, centre WC002, done 23 * 2 / 5 = 9 in
    // integer arithmetic, load 2.3 hours.
    const std::string sql =
        "BEGIN;"
        "INSERT INTO CMSMB (DBNAME, MB001, MB002) VALUES ('BENCH', 'F1', 'Bench factory');"
        "INSERT INTO ITEM (DBNAME, ITEM_NO, ITEM_NAME, STD_HOURS) VALUES ('BENCH', 'I1', 'Item', 0.1);"
        "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < " + c + ") "
        "INSERT INTO CMSMD (DBNAME, MD001, MD002, MD003, MD005, MD006) "
        "SELECT 'BENCH', printf('WC%03d', i), printf('Centre %d', i), 'F1', 8 + i % 3 * 4, 1 + i % 10 FROM s;"
        "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < " + n + "),"
        " g AS (SELECT i, (i * 7919) % 366 AS off, (i * 31) % 14 AS span, 10 + (i * 13) % 990 AS qty FROM s) "
        "INSERT INTO WORK_ORDER (DBNAME, WO_NO, ITEM_NO, FACTORY, WORKCENTRE, START_DATE, DUE_DATE, PLAN_QTY,"
        " DONE_QTY, LOAD_HOURS, STATUS) "
        "SELECT 'BENCH', printf('W%07d', i), 'I1', 'F1', printf('WC%03d', 1 + i % " + c + "),"
        " strftime('%Y%m%d', '2024-01-01', '+' || off || ' days'),"
        " strftime('%Y%m%d', '2024-01-01', '+' || (off + span) || ' days'),"
        " qty, qty * ((i * 17) % 5) / 5, qty * 0.1, CASE WHEN i % 10 = 0 THEN 'Y' ELSE '1' END FROM g;"
        "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < " + n + ") "
        "INSERT INTO PROD_PLAN (DBNAME, PLAN_NO, ITEM_NO, FACTORY, WORKCENTRE, PLAN_DATE, PLAN_QTY, LOAD_HOURS) "
        "SELECT 'BENCH', printf('P%07d', i), 'I1', 'F1', printf('WC%03d', 1 + (i * 7) % " + c + "),"
        " strftime('%Y%m%d', '2024-01-01', '+' || ((i * 4099) % 366) || ' days'), 100, 1 + (i % 8) FROM s;"
        "COMMIT; ANALYZE;";
    check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, "generate");
    sqlite3_close(db);
    std::filesystem::rename(part, path);
    return path;
}

// Points the registry store at the generated database for DbName BENCH.
void useDatabase(const std::string& path) {
    // The registry file maps DbName BENCH to the QSQLITE driver and this path, and Reload makes it
    // visible. It has to run before ErpConnectionFor("BENCH") so that the database of the right
    // size is opened.
    const std::string reg = std::string(KT_BENCH_DATA) + "/registry.ini";
    std::ofstream(reg) << "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Databases\\BENCH]\nDriver=QSQLITE\nDatabase=" << path
                       << "\n";
    setenv("KT_REGISTRY_FILE", reg.c_str(), 1);
    kt::registry::Reload();
}

ktr::LoadRequest yearRequest() {
    ktr::LoadRequest r;
    r.dbName = "BENCH";
    r.factory = "F1";
    r.from8 = "20240101";
    r.to8 = "20241231";
    return r;
}

// Turns a YYYYMMDD text column into a Julian day number, for example 20240305 into
// julianday('2024-03-05'), so dates can be subtracted and joined to the day calendar.
std::string dashed(const char* col) {
    return std::string("julianday(substr(") + col + ",1,4)||'-'||substr(" + col + ",5,2)||'-'||substr(" + col + ",7,2))";
}

// Each order's remaining hours, load * (planned - done) / planned, are spread evenly over its
// days. Its start day (clamped to 1 January) gets +delta and the day after its due date gets
// -delta, and a running SUM per centre over the 366 days turns these into daily load. For the i =
// 1 order, 2.3 * 14 / 23 = 1.4 hours over 4 days gives 0.35 a day. Plans are summed per centre and
// day, and days with neither get 0.
const std::string kRawSql =
    "WITH RECURSIVE"
    " days(n) AS (SELECT julianday('2024-01-01') UNION ALL SELECT n + 1 FROM days WHERE n < julianday('2024-12-31')),"
    " wc AS (SELECT MD001 AS wc, MD005 * MD006 AS cap FROM CMSMD WHERE DBNAME = 'BENCH' AND MD003 = 'F1'),"
    " wo AS (SELECT WORKCENTRE AS wc, " + dashed("START_DATE") + " AS s, " + dashed("DUE_DATE") + " AS e,"
    "        LOAD_HOURS * (PLAN_QTY - DONE_QTY) / PLAN_QTY AS rem FROM WORK_ORDER"
    "        WHERE DBNAME = 'BENCH' AND FACTORY = 'F1' AND STATUS <> 'Y' AND PLAN_QTY > 0 AND DONE_QTY < PLAN_QTY"
    "        AND LOAD_HOURS <> 0 AND START_DATE <= '20241231' AND DUE_DATE >= '20240101'),"
    " ev AS (SELECT wc, max(s, julianday('2024-01-01')) AS n, rem / (e - s + 1) AS delta FROM wo"
    "        UNION ALL SELECT wc, e + 1, -rem / (e - s + 1) FROM wo),"
    " evs AS (SELECT wc, n, SUM(delta) AS delta FROM ev GROUP BY wc, n),"
    " pl AS (SELECT WORKCENTRE AS wc, " + dashed("PLAN_DATE") + " AS n, SUM(LOAD_HOURS) AS h FROM PROD_PLAN"
    "        WHERE DBNAME = 'BENCH' AND FACTORY = 'F1' AND LOAD_HOURS <> 0"
    "        AND PLAN_DATE BETWEEN '20240101' AND '20241231' GROUP BY 1, 2)"
    " SELECT wc.wc, days.n,"
    "  SUM(COALESCE(evs.delta, 0)) OVER (PARTITION BY wc.wc ORDER BY days.n) AS wo_hours,"
    "  COALESCE(pl.h, 0) AS plan_hours, wc.cap"
    " FROM wc CROSS JOIN days"
    " LEFT JOIN evs ON evs.wc = wc.wc AND evs.n = days.n"
    " LEFT JOIN pl ON pl.wc = wc.wc AND pl.n = days.n"
    " ORDER BY wc.wc, days.n";

// Checksums of one run: the order hours and plan hours summed over all daily rows, plus the row
// count. They are used to compare the report with the raw statement.
struct Sums {
    double workOrders = 0, plans = 0;
    long long rows = 0;
};

Sums rawAggregate(const std::string& path) {
    sqlite3* db = nullptr;
    // Opens the file read-only. Rows are stepped and summed but never kept, the least any reader
    // of these figures has to do.
    check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, kRawSql.c_str(), -1, &st, nullptr), db, "prepare");
    Sums s;
    while (sqlite3_step(st) == SQLITE_ROW) {
        s.workOrders += sqlite3_column_double(st, 2);
        s.plans += sqlite3_column_double(st, 3);
        ++s.rows;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return s;
}

// The timed report. The store's writer receives each row as ComputeLoad produces it, and commit
// then stores the header and totals, so rows, header and totals reach the store in that order.
Sums report(const std::string& storePath) {
    ktr::ErpDatabase erp(ktr::ErpConnectionFor("BENCH"));
    auto store = ktr::OpenSqliteResultStore(storePath);
    auto writer = store->begin("WCLR31BENCH");
    const ktr::LoadOutcome o =
        ktr::ComputeLoad(erp, yearRequest(), [&](const ktr::LoadRow& row) { writer->addRow(row); });
    ktr::ReportResult r;
    r.header.program = "WCLR31";
    r.workCentres = o.workCentres;
    r.total = o.total;
    writer->commit(r);
    return {o.total.workOrderHours, o.total.planHours, o.rows};
}

// The computation alone: the same rows, not stored.
Sums computeOnly() {
    ktr::ErpDatabase erp(ktr::ErpConnectionFor("BENCH"));
    // An empty row callback leaves only the database reads and the computation.
    const ktr::LoadOutcome o = ktr::ComputeLoad(erp, yearRequest(), [](const ktr::LoadRow&) {});
    return {o.total.workOrderHours, o.total.planHours, o.rows};
}

void BM_Compute(benchmark::State& state) {
    // The database of the requested size is made or reused, and the registry pointed at it, before
    // the timed loop starts.
    useDatabase(database(static_cast<int>(state.range(0))));
    Sums s;
    for (auto _ : state) s = computeOnly();
    state.counters["rows"] = static_cast<double>(s.rows);
    // Order rows and plan rows together: 250,000 * n of each, so 2,000,000 at n = 4.
    state.counters["orders+plans"] = static_cast<double>(kFullRows / 4 * state.range(0) * 2);
}

void BM_Report(benchmark::State& state) {
    const std::string db = database(static_cast<int>(state.range(0)));
    useDatabase(db);
    const std::string store = std::string(KT_BENCH_DATA) + "/results-" + std::to_string(state.range(0)) + ".db";
    Sums s;
    for (auto _ : state) s = report(store);
    // The check runs after timing, so it is not counted. A different row count, or a relative
    // difference above 1e-6 in either total, marks the run as failed instead of reporting its
    // time.
    const Sums raw = rawAggregate(db);
    if (s.rows != raw.rows || std::fabs(s.workOrders - raw.workOrders) > 1e-6 * raw.workOrders ||
        std::fabs(s.plans - raw.plans) > 1e-6 * raw.plans) {
        state.SkipWithError("the report and the raw aggregate disagree");
        return;
    }
    state.counters["rows"] = static_cast<double>(s.rows);
    state.counters["orders+plans"] = static_cast<double>(kFullRows / 4 * state.range(0) * 2);
}

void BM_RawAggregate(benchmark::State& state) {
    const std::string db = database(static_cast<int>(state.range(0)));
    Sums s;
    for (auto _ : state) s = rawAggregate(db);
    state.counters["rows"] = static_cast<double>(s.rows);
    state.counters["orders+plans"] = static_cast<double>(kFullRows / 4 * state.range(0) * 2);
}

// Three fixed iterations per size, since a single run at n = 4 reads two million rows.
BENCHMARK(BM_Report)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Compute)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawAggregate)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // Qt SQL, which ComputeLoad uses, needs a QCoreApplication before any connection is made; this
    // one lives until main returns.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
