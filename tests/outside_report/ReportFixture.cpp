/*
 * Support code for the outside-report tests. It builds the demo ERP SQLite database once per
 * process from the demo scripts and keeps one temporary home folder per process. It registers a
 * gtest global environment that, before the tests run, points the registry file, result store,
 * report folder and XDG data folder variables into that home. EnvVar and RegistryFile change
 * environment values for a scope and make the registry reload both when they change a value and
 * when they restore it. IndependentFigures recomputes daily load in plain SQL, so tests can check
 * ComputeLoad against it; the other helpers wrap ComputeLoad, build a fixed January result, run
 * the poppler tools and handle text.
 */
#include "ReportFixture.h"

#include "DemoDatabase.h"
#include "ReportConfig.h"
#include "platform/Registry.h"

#include <QProcess>
#include <QStringList>

#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace rtest {

// Built on the first call and kept for the rest of the process; the function-local static makes
// the build run once, and every later call returns the same path.
const std::string& DemoDb() {
    static const std::string path = [] {
        const std::string p = kttest::MakeTempDir("report-demo") + "/demo.db";
        // The database is written into a temporary folder from the SQL scripts in the test data's
        // demo folder, so no test works on a shared copy.
        kt::mantle::BuildDatabase(p, kt::mantle::ReadScripts(kttest::DataDir() + "/demo"));
        return p;
    }();
    return path;
}

// One folder for the process, made on first use; registry files, the result store, reports and the
// XDG data folder all go under it.
const std::string& Home() {
    static const std::string dir = kttest::MakeTempDir("report-home");
    return dir;
}

// Records whether the variable was set and what its old text was, so the destructor can restore
// exactly that state: either the old value or unset.
EnvVar::EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* v = std::getenv(name)) {
        had_ = true;
        old_ = v;
    }
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
    // Reloading here lets a change of KT_REGISTRY_FILE, as RegistryFile makes, take effect in
    // later registry reads.
    kt::registry::Reload();
}

// Puts back the earlier state: the old value if there was one, otherwise unset. It then reloads
// again so the registry matches the state before the scope.
EnvVar::~EnvVar() {
    if (had_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
    kt::registry::Reload();
}

// Calls DemoDb() and Home(), so the first call also builds the demo database.
std::string StandardRegistry() {
    return "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\MantleWorkCenter]\nDatabase=" + DemoDb() +
           "\n[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway]\nClientPath=" + Home() + "\n";
}

namespace {
std::string writeRegistry(const std::string& extra) {
    // The counter gives each written file its own name (registry1.ini, registry2.ini, ...), so a
    // nested RegistryFile never overwrites a file that an outer one still points at.
    static int n = 0;
    const std::string path = Home() + "/registry" + std::to_string(++n) + ".ini";
    kttest::WriteFile(path, StandardRegistry() + extra);
    return path;
}

// Every test starts with the demo registry and its own result store and report folder.
class ReportEnvironment : public ::testing::Environment {
public:
    // Runs once before the tests. It writes the first registry file with no extra text and points
    // each store and folder variable into Home(). The preview and batch variables are cleared so
    // tests start from their unset behaviour.
    void SetUp() override {
        setenv("KT_REGISTRY_FILE", writeRegistry("").c_str(), 1);
        setenv("KT_RESULT_STORE", (Home() + "/results.db").c_str(), 1);
        setenv("KT_REPORT_DIR", (Home() + "/reports").c_str(), 1);
        setenv("XDG_DATA_HOME", (Home() + "/xdg").c_str(), 1);
        unsetenv("KT_REPORT_PREVIEW");
        unsetenv("KT_BATCH");
        kt::registry::Reload();
    }
};
// Registered during static initialisation; gtest owns the environment object, and the pointer is
// kept only so the call is made.
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ReportEnvironment);

// Turns a dashed SQLite date into eight digits, e.g. "2024-01-05" gives "20240105"; it takes
// characters 0-3, 5-6 and 8-9.
std::string date8(const char* dashed) {
    std::string s(dashed);
    return s.substr(0, 4) + s.substr(5, 2) + s.substr(8, 2);
}
} // namespace

// path_ is declared before var_, so the file is written before the environment variable is pointed
// at it.
RegistryFile::RegistryFile(const std::string& extra) : path_(writeRegistry(extra)), var_("KT_REGISTRY_FILE", path_) {}

std::vector<Figure> IndependentFigures(const std::string& dbName, const std::string& factory,
                                       const std::string& centreWhere, const std::string& from8,
                                       const std::string& to8, bool workOrders, bool plans) {
    // The reverse of date8: "20240131" becomes "2024-01-31", a form SQLite's date() accepts.
    auto dashed = [](const std::string& d) { return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2); };
    // Builds an SQL expression that turns an eight-digit text column into an SQLite date, so
    // stored dates can be compared with the calendar days.
    auto day = [](const char* col) {
        return std::string("date(substr(") + col + ",1,4)||'-'||substr(" + col + ",5,2)||'-'||substr(" + col + ",7,2))";
    };
    // Gives one row per work centre and day. The recursive CTE lists each day from ?1 to ?2. wc
    // picks the CMSMD centres of the database, and of the factory unless ?4 is empty, with
    // capacity MD005*MD006. A work order's daily share is LOAD_HOURS times its open fraction,
    // divided by the days from start to due: 40 hours with 100 planned and 25 done over 5 days
    // gives 40*75/100/5 = 6 hours a day. Orders with status Y or no planned quantity are skipped,
    // and plans count only on their own date.
    const std::string sql =
        "WITH RECURSIVE days(d) AS (SELECT date(?1) UNION ALL SELECT date(d, '+1 day') FROM days WHERE d < date(?2)),"
        " wc AS (SELECT MD001, MD005 * MD006 AS cap FROM CMSMD WHERE DBNAME = ?3 AND (?4 = '' OR MD003 = ?4) AND (" +
        centreWhere +
        ")) "
        "SELECT wc.MD001, days.d,"
        " (SELECT COALESCE(SUM(w.LOAD_HOURS * MAX(0, w.PLAN_QTY - w.DONE_QTY) / w.PLAN_QTY /"
        "   (julianday(" + day("w.DUE_DATE") + ") - julianday(" + day("w.START_DATE") + ") + 1)), 0)"
        "  FROM WORK_ORDER w WHERE w.DBNAME = ?3 AND w.WORKCENTRE = wc.MD001 AND (?4 = '' OR w.FACTORY = ?4)"
        "  AND w.STATUS <> 'Y' AND w.PLAN_QTY > 0 AND " + day("w.START_DATE") + " <= days.d AND " +
        day("w.DUE_DATE") + " >= days.d),"
        " (SELECT COALESCE(SUM(p.LOAD_HOURS), 0) FROM PROD_PLAN p WHERE p.DBNAME = ?3 AND p.WORKCENTRE = wc.MD001"
        "  AND (?4 = '' OR p.FACTORY = ?4) AND " + day("p.PLAN_DATE") + " = days.d),"
        " wc.cap FROM wc, days ORDER BY 1, 2";
    sqlite3* db = nullptr;
    // Opened read-only, so the check cannot change the data the library reads.
    sqlite3_open_v2(DemoDb().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // A bad centreWhere fragment shows up here as a prepare error; the test fails and an empty
    // list is returned.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db);
        sqlite3_close(db);
        return {};
    }
    // The bound dates must be dashed for date(?1) and date(?2) to parse them.
    const std::string f = dashed(from8), t = dashed(to8);
    sqlite3_bind_text(st, 1, f.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, t.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, dbName.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, factory.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<Figure> out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        Figure fig;
        fig.centre = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        fig.date8 = date8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        // A source that is switched off is still queried but reported as zero, so the figures
        // match a request made without that source.
        fig.workOrders = workOrders ? sqlite3_column_double(st, 2) : 0;
        fig.plans = plans ? sqlite3_column_double(st, 3) : 0;
        fig.capacity = sqlite3_column_double(st, 4);
        out.push_back(fig);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// Returns the first column of the first row as text. No row, a NULL value or an SQL error fails
// the test and gives an empty string.
std::string DemoScalar(const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(DemoDb().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
        sqlite3_column_text(st, 0))
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    else
        ADD_FAILURE() << "scalar failed: " << sql << ": " << sqlite3_errmsg(db);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// Runs the library's load computation on the connection configured for request.dbName and collects
// every emitted row in memory. The header gets only what the computation knows; run details such
// as job number and titles are left to callers such as January().
ktr::ReportResult Compute(const ktr::LoadRequest& request, ktr::LoadOutcome* outcome) {
    ktr::ErpDatabase erp(ktr::ErpConnectionFor(request.dbName));
    std::vector<ktr::LoadRow> rows;
    const ktr::LoadOutcome o = ktr::ComputeLoad(erp, request, [&](const ktr::LoadRow& r) { rows.push_back(r); });
    // The outcome is copied out only when the caller asked for it; the default nullptr skips it.
    if (outcome) *outcome = o;
    ktr::ReportResult r;
    r.workCentres = o.workCentres;
    r.total = o.total;
    r.rows = std::make_shared<ktr::VectorRows>(std::move(rows));
    r.header.program = "WCLR31";
    r.header.dbName = request.dbName;
    r.header.factory = request.factory;
    r.header.factoryName = o.factoryName;
    r.header.firstDate8 = o.firstDate8;
    r.header.lastDate8 = o.lastDate8;
    return r;
}

// Every header field is fixed, so rendered and stored output is the same on every run.
ktr::ReportResult January() {
    ktr::LoadRequest req;
    req.dbName = "SDTest60";
    req.factory = "01";
    req.from8 = "20240101";
    req.to8 = "20240131";
    ktr::ReportResult r = Compute(req);
    ktr::ReportHeader& h = r.header;
    h.jobNo = "20240305000017";
    h.runKey = "202403050001";
    // The program code, job number and run key joined: WCLR31 + 20240305000017 + 202403050001.
    h.mainTable = "WCLR3120240305000017202403050001";
    h.companyId = "SDTest60";
    h.companyName = "示范电子股份有限公司";
    h.title = "工作中心负荷表";
    h.printDate8 = "20240305";
    h.dateType = 1;
    h.dateSeparator = "/";
    h.conditions = {{"选择工厂", "01"}, {"选择工作中心", "全部"}, {"选择日期", "2024/01/01 ~ 2024/01/31"},
                    {"工单", "是"}, {"生产计划", "是"}};
    h.footer = {"001", {"本报表由系统自动产生", "示范电子股份有限公司"}, false};
    h.signOff = {"001", {"制表：", "审核：", "核准："}, false};
    h.userId = "796";
    h.createdAt = "2024-03-05 10:00:00";
    return r;
}

std::string Poppler(const std::string& tool, const std::string& pdf) {
    QProcess p;
    QStringList args;
    // With -layout and "-", pdftotext keeps the column layout and writes to standard output; other
    // tools get only the file.
    if (tool == "pdftotext") args << QStringLiteral("-layout") << QString::fromStdString(pdf) << QStringLiteral("-");
    else args << QString::fromStdString(pdf);
    p.start(QString::fromStdString(tool), args);
    // If the tool does not start within 10 s, that is reported as a missing install and the test
    // does not wait on it.
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << tool << " is not installed (scripts/install-deps.sh installs poppler-utils)";
        return {};
    }
    p.waitForFinished(60000);
    // A non-zero exit fails the test, but the output is still returned.
    EXPECT_EQ(p.exitCode(), 0) << tool << " failed: " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

// Reads the whole file in binary so line endings stay unchanged for byte comparison; a file that
// cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    // Counts matches that do not overlap: each search resumes after the end of the last match, so
    // "aaa" holds "aa" once.
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
    return n;
}

} // namespace rtest
