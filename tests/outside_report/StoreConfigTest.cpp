// The result store and where results, files and ERP data are configured.
#include "ReportFixture.h"

#include "ReportConfig.h"
#include "ResultStore.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <filesystem>

using namespace rtest;

namespace {

// Reads every row from offset 0; the callback returns true to keep reading.
std::vector<ktr::LoadRow> rowsOf(const ktr::ReportResult& r) {
    std::vector<ktr::LoadRow> out;
    r.rows->read(0, [&](const ktr::LoadRow& row) {
        out.push_back(row);
        return true;
    });
    return out;
}

// Stores a result under `name` through a writer: rows first, then commit. The commit gets a copy
// of the header whose mainTable is the store name, which leaves r unchanged.
void save(ktr::ResultStore& store, const ktr::ReportResult& r, const std::string& name) {
    auto w = store.begin(name);
    r.rows->read(0, [&](const ktr::LoadRow& row) {
        w->addRow(row);
        return true;
    });
    ktr::ReportResult head = r;
    head.header.mainTable = name;
    w->commit(head);
}

TEST(ResultStore, KeepsAResultAsItWasComputed) {
    // The sub folder is not made here, so opening the store has to create it.
    const std::string path = kttest::MakeTempDir("store") + "/sub/results.db";
    auto store = ktr::OpenSqliteResultStore(path);
    const ktr::ReportResult jan = January();
    save(*store, jan, "WCLR31A");
    const auto loaded = store->load("WCLR31A");
    ASSERT_TRUE(loaded.has_value());
    const ktr::ReportHeader& h = loaded->header;
    EXPECT_EQ(h.companyName, "示范电子股份有限公司");
    EXPECT_EQ(h.jobNo, "20240305000017");
    EXPECT_EQ(h.printDate8, "20240305");
    ASSERT_EQ(h.conditions.size(), 5u);
    EXPECT_EQ(h.conditions[2].value, "2024/01/01 ~ 2024/01/31");
    EXPECT_EQ(h.signOff.lines, jan.header.signOff.lines);
    EXPECT_EQ(h.footer.lines, jan.header.footer.lines);
    EXPECT_EQ(h.firstDate8, "20240101");
    ASSERT_EQ(loaded->workCentres.size(), jan.workCentres.size());
    EXPECT_EQ(loaded->workCentres[0].name, jan.workCentres[0].name);
    EXPECT_DOUBLE_EQ(loaded->total.loadHours(), jan.total.loadHours());
    const auto a = rowsOf(jan), b = rowsOf(*loaded);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].workCentre, b[i].workCentre);
        EXPECT_EQ(a[i].date8, b[i].date8);
        EXPECT_DOUBLE_EQ(a[i].workOrderHours, b[i].workOrderHours);
        EXPECT_DOUBLE_EQ(a[i].planHours, b[i].planHours);
    }
    // Reading from the middle starts at that row.
    int64_t n = 0;
    // Reading from offset 100 must begin at the 101st row and deliver exactly the rest; a[100]
    // needs the January result to have more than 100 rows.
    loaded->rows->read(100, [&](const ktr::LoadRow& row) {
        if (n++ == 0) {
            EXPECT_EQ(row.date8, a[100].date8);
        }
        return true;
    });
    EXPECT_EQ(n, static_cast<int64_t>(a.size()) - 100);
}

// A writer dropped without commit leaves the committed result as it was. A later committed save
// under the same name replaces it, and list shows a single entry with the new job number and row
// count.
TEST(ResultStore, ARunReplacesTheResultOfItsNameAndAnUnfinishedOneChangesNothing) {
    auto store = ktr::OpenSqliteResultStore(kttest::MakeTempDir("store") + "/results.db");
    ktr::ReportResult jan = January();
    save(*store, jan, "WCLR31X");
    {
        auto w = store->begin("WCLR31X");
        // Fields in order: work centre, eight-digit date, then three numbers.
        w->addRow({"WC-ASSY", "20240101", 1, 2, 3});
    } // dropped without commit
    EXPECT_EQ(store->load("WCLR31X")->rowCount(), jan.rowCount());

    ktr::ReportResult small = jan;
    small.rows = std::make_shared<ktr::VectorRows>(std::vector<ktr::LoadRow>{{"WC-ASSY", "20240101", 1, 2, 3}});
    small.header.jobNo = "20240306000001";
    save(*store, small, "WCLR31X");
    const auto all = store->list();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].jobNo, "20240306000001");
    EXPECT_EQ(all[0].rows, 1);
    EXPECT_EQ(store->load("WCLR31X")->rowCount(), 1);

    save(*store, jan, "WCLR31Y");
    // Listing with a text keeps only the matching names: WCLR31 matches both saved results, OTHER
    // matches none.
    EXPECT_EQ(store->list("WCLR31").size(), 2u);
    EXPECT_TRUE(store->list("OTHER").empty());
    // remove tells whether something was removed, so a second remove of the same name gives false.
    EXPECT_TRUE(store->remove("WCLR31X"));
    EXPECT_FALSE(store->remove("WCLR31X"));
    EXPECT_FALSE(store->exists("WCLR31X"));
    EXPECT_FALSE(store->load("WCLR31X").has_value());
    EXPECT_TRUE(store->exists("WCLR31Y"));
}

// The runs of a job are found by job number and run key, each user's design of a program is
// kept apart from every other user's and program's, and a text that is no design says so.
TEST(ResultStore, RunsOfAJobAndDesignsPerUserAndProgram) {
    const std::string path = kttest::MakeTempDir("store") + "/results.db";
    auto store = ktr::OpenSqliteResultStore(path);
    ktr::ReportResult r = January();
    r.header.jobNo = "20240305000017";
    r.header.runKey = "202403050001";
    // Names follow program + job number + run key: two runs of job ...017 and one run of job
    // ...018.
    save(*store, r, "WCLR3120240305000017202403050001");
    r.header.runKey = "202403060001";
    save(*store, r, "WCLR3120240305000017202403060001");
    r.header.jobNo = "20240305000018";
    save(*store, r, "WCLR3120240305000018202403060001");
    ASSERT_EQ(store->listRun("20240305000017", "202403050001").size(), 1u);
    EXPECT_EQ(store->listRun("20240305000017", "202403050001")[0].mainTable, "WCLR3120240305000017202403050001");
    // An empty run key matches every run of the job.
    EXPECT_EQ(store->listRun("20240305000017", "").size(), 2u) << "every run of the job";
    EXPECT_TRUE(store->listRun("20240305000019", "").empty());

    EXPECT_FALSE(store->loadDesign("796", "WCLR31").has_value());
    ktr::ReportDesign mine;
    mine.columns = {ktr::Column::Date, ktr::Column::WorkCentre, ktr::Column::LoadPercent};
    mine.title = "我的负荷表";
    mine.orientation = ktr::Orientation::Landscape;
    mine.grouping = ktr::Grouping::Week;
    store->saveDesign("796", "WCLR31", mine);
    ktr::ReportDesign theirs = ktr::ReportDesign::Default();
    theirs.grouping = ktr::Grouping::Month;
    store->saveDesign("DS", "WCLR31", theirs);
    // Program codes must match regardless of case: a design saved under WCLR31 loads as wclr31.
    EXPECT_EQ(store->loadDesign("796", "wclr31"), mine) << "program codes in any case";
    EXPECT_EQ(store->loadDesign("DS", "WCLR31"), theirs);
    EXPECT_FALSE(store->loadDesign("796", "MOCR01").has_value());
    // Another store object on the same file sees the same designs; a second save replaces.
    mine.showChart = false;
    // A second store object on the same file saves the change; the first object must read it back.
    ktr::OpenSqliteResultStore(path)->saveDesign("796", "Wclr31", mine);
    EXPECT_EQ(store->loadDesign("796", "WCLR31"), mine);

    {
        // A separate named connection writes malformed design JSON straight into the table. The
        // handle lives in its own block so it is destroyed before removeDatabase drops the
        // connection by name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("spoil"));
        db.setDatabaseName(QString::fromStdString(path));
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(QStringLiteral("UPDATE report_designs SET design = '{\"columns\": [\"nope\"]}' "
                                          "WHERE user_id = 'DS'"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("spoil"));
    // The error must name both the user and the bad column value; reaching the next line means no
    // error was raised.
    try {
        store->loadDesign("DS", "WCLR31");
        ADD_FAILURE() << "a spoilt design was read";
    } catch (const ktr::ReportError& e) {
        EXPECT_NE(std::string(e.what()).find("DS"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("nope"), std::string::npos) << e.what();
    }
    // removeDesign still works on a spoilt design, and a second call finds nothing.
    EXPECT_TRUE(store->removeDesign("DS", "WCLR31"));
    EXPECT_FALSE(store->removeDesign("DS", "WCLR31"));
    EXPECT_FALSE(store->loadDesign("DS", "WCLR31").has_value());
}

// Order of precedence: with both variables unset and no registry entry, the paths fall under
// XDG_DATA_HOME/wclr31c. A registry section overrides that, and environment variables override the
// registry. Every EnvVar and RegistryFile undoes itself in reverse order when the block ends.
TEST(ReportConfig, EnvironmentThenRegistryThenTheDataFolder) {
    EnvVar xdg("XDG_DATA_HOME", "/srv/xdg");
    {
        EnvVar a("KT_RESULT_STORE", nullptr), b("KT_REPORT_DIR", nullptr);
        EXPECT_EQ(ktr::ResultStorePath(), "/srv/xdg/wclr31c/results.db");
        EXPECT_EQ(ktr::ReportDir(), "/srv/xdg/wclr31c/reports");
        RegistryFile reg("[HKEY_LOCAL_MACHINE\\Software\\KTQ\\ReportDeskS]\nResultStore=/srv/r.db\nReportPath=/srv/out\n");
        EXPECT_EQ(ktr::ResultStorePath(), "/srv/r.db");
        EXPECT_EQ(ktr::ReportDir(), "/srv/out");
        EnvVar c("KT_RESULT_STORE", "/env/r.db"), d("KT_REPORT_DIR", "/env/out");
        EXPECT_EQ(ktr::ResultStorePath(), "/env/r.db");
        EXPECT_EQ(ktr::ReportDir(), "/env/out");
    }
}

// SDTest60 resolves to the demo database both before and after an ERP7 section is added, so one
// database section does not disturb another.
TEST(ReportConfig, ADatabaseSectionWinsOverTheDemoDatabase) {
    EXPECT_EQ(ktr::ErpConnectionFor("SDTest60").database, DemoDb());
    RegistryFile reg("[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Databases\\ERP7]\nDriver=QPSQL\nDatabase=erp7\n"
                     "Host=db.local\nPort=5433\nUser=report\nPassword=s3cret\n");
    const ktr::ErpConnection c = ktr::ErpConnectionFor("ERP7");
    EXPECT_EQ(c.driver, "QPSQL");
    EXPECT_EQ(c.database, "erp7");
    EXPECT_EQ(c.host, "db.local");
    EXPECT_EQ(c.port, 5433);
    EXPECT_EQ(c.user, "report");
    EXPECT_EQ(c.password, "s3cret");
    EXPECT_EQ(ktr::ErpConnectionFor("SDTest60").database, DemoDb());
}

// Opening a database whose file is missing must throw an error naming the path and must not create
// the file.
TEST(ReportConfig, MissingDatabasesAreReportedNotCreated) {
    const std::string missing = kttest::MakeTempDir("cfg") + "/none.db";
    RegistryFile reg("[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Databases\\GONE]\nDatabase=" + missing + "\n");
    try {
        ktr::ErpDatabase db(ktr::ErpConnectionFor("GONE"));
        FAIL() << "opened a missing database";
    } catch (const ktr::ReportError& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
    // Pointing the registry at a file that does not exist leaves even the demo database name
    // without a connection.
    EnvVar empty("KT_REGISTRY_FILE", (kttest::MakeTempDir("cfg") + "/none.ini").c_str());
    EXPECT_THROW(ktr::ErpConnectionFor("SDTest60"), ktr::ReportError);
}

} // namespace
