// The demo database: built from data/demo, its messages and seed, the builder's failure handling.
#include "LookupAnswers.h"
#include "MantleFixture.h"

#include <algorithm>
#include <filesystem>

using namespace mantletest;
using kt::Variant;

namespace {
// Counts "%s" occurrences, stepping past each match. For example, "%s of %s" gives 2.
int placeholders(const std::string& text) {
    int n = 0;
    for (size_t p = text.find("%s"); p != std::string::npos; p = text.find("%s", p + 2)) ++n;
    return n;
}
} // namespace

// Every code the report-condition programs raise, with the number of arguments it is given.
struct MessageCase {
    const char* type;
    const char* number;
    int args;
};

class DemoMessages : public ::testing::TestWithParam<MessageCase> {};

// Each code must have exactly one row, and its "%s" count must equal both MSG_ARGS and the
// expected count. Counting every '%' proves each one starts a "%s". The manager's GetMessage must
// then return the same text.
TEST_P(DemoMessages, ExistWithTheirArguments) {
    const MessageCase c = GetParam();
    auto db = kt::mantle::Database::Open(DemoDb());
    const auto r = db->query("SELECT MSG_TEXT, MSG_ARGS FROM MESSAGE WHERE MSG_TYPE = ?1 AND MSG_NO = ?2",
                             {{std::string(c.type), std::string(c.number)}});
    ASSERT_EQ(r.rows.size(), 1u) << c.type << ";" << c.number;
    const std::string text = *r.rows[0][0];
    EXPECT_EQ(placeholders(text), c.args) << text;
    EXPECT_EQ(std::stoi(*r.rows[0][1]), c.args);
    EXPECT_EQ(std::count(text.begin(), text.end(), '%'), c.args) << "only %s placeholders: " << text;

    // Through the environment object, as the form asks for it.
    EXPECT_EQ(kt::Invoke(Manager(), "GetMessage", {Variant(c.type), Variant(c.number)}).toString(), text);
}

// The codes and argument counts are listed as the report-condition programs raise them.
INSTANTIATE_TEST_SUITE_P(
    Codes, DemoMessages,
    ::testing::Values(MessageCase{"E", "000038", 0}, MessageCase{"E", "000036", 0}, MessageCase{"E", "000006", 0},
                      MessageCase{"W", "000014", 0}, MessageCase{"E", "000005", 1}, MessageCase{"E", "000037", 0},
                      MessageCase{"E", "000030", 1}, MessageCase{"I", "000011", 0}, MessageCase{"E", "000001", 1},
                      MessageCase{"W", "000004", 1}, MessageCase{"I", "000008", 0}, MessageCase{"I", "000003", 0},
                      MessageCase{"W", "000002", 3}, MessageCase{"W", "000003", 3}, MessageCase{"I", "000004", 1},
                      MessageCase{"E", "000013", 1}, MessageCase{"I", "000009", 0}, MessageCase{"I", "000010", 0},
                      MessageCase{"I", "000005", 0}, MessageCase{"R", "100235", 0}, MessageCase{"R", "100236", 0},
                      MessageCase{"R", "200235", 0}, MessageCase{"E", "100082", 2}, MessageCase{"E", "000015", 0},
                      MessageCase{"E", "000016", 0}));

// The type is matched without regard to case, and a leading minus on the number is ignored. "-1"
// is not expected to give the text of "000001". An unknown code yields text that names the number
// and has no '%'. A missing argument raises AutoError.
TEST(DemoMessagesLookup, LeadingMinusIsDroppedAndUnknownCodesAnswerReadably) {
    const Variant env = Manager();
    const std::string job = kt::Invoke(env, "GetMessage", {Variant("I"), Variant("000004")}).toString();
    EXPECT_EQ(kt::Invoke(env, "GetMessage", {Variant("i"), Variant("-000004")}).toString(), job);
    EXPECT_NE(kt::Invoke(env, "GetMessage", {Variant("E"), Variant("-1")}).toString(),
              kt::Invoke(env, "GetMessage", {Variant("E"), Variant("000001")}).toString());
    const std::string missing = kt::Invoke(env, "GetMessage", {Variant("E"), Variant("999999")}).toString();
    EXPECT_NE(missing.find("999999"), std::string::npos);
    EXPECT_EQ(missing.find("%"), std::string::npos);
    EXPECT_THROW(kt::Invoke(env, "GetMessage", {Variant("E")}), kt::AutoError);
}

// These are lower bounds the report needs to have something to show. Exact seed counts are left
// free.
TEST(DemoSeed, HoldsTheDataTheReportNeeds) {
    auto db = kt::mantle::Database::Open(DemoDb());
    auto count = [&](const char* sql) { return std::stoi(*db->query(sql).rows.at(0).at(0)); };
    EXPECT_GE(count("SELECT count(*) FROM COMPANY"), 2);
    EXPECT_GE(count("SELECT count(*) FROM WORK_ORDER"), 300);
    EXPECT_GE(count("SELECT count(*) FROM PROD_PLAN"), 200);
    EXPECT_GE(count("SELECT count(DISTINCT WORKCENTRE) FROM WORK_ORDER WHERE DBNAME = 'SDTest60'"), 8);
    EXPECT_GE(count("SELECT count(DISTINCT START_DATE) FROM WORK_ORDER WHERE DBNAME = 'SDTest60'"), 100);
    // Orders sit in the factory of their work centre, with valid dates.
    EXPECT_EQ(count("SELECT count(*) FROM WORK_ORDER w JOIN CMSMD d ON d.DBNAME = w.DBNAME AND d.MD001 = w.WORKCENTRE "
                    "WHERE d.MD003 <> w.FACTORY"),
              0);
    // PROD_PLAN has one date, so it is selected twice to fit the two-column UNION. Every date must
    // be an eight-character date.
    for (const auto& row : db->query("SELECT START_DATE, DUE_DATE FROM WORK_ORDER UNION ALL "
                                     "SELECT PLAN_DATE, PLAN_DATE FROM PROD_PLAN").rows) {
        ASSERT_TRUE(kt::mantle::IsDate8(*row[0])) << *row[0];
        ASSERT_TRUE(kt::mantle::IsDate8(*row[1])) << *row[1];
    }
    // Every company has the settings the form reads.
    EXPECT_EQ(count("SELECT count(*) FROM COMPANY c WHERE (SELECT count(*) FROM SYSINFO s WHERE s.COMPANY_ID = "
                    "c.COMPANY_ID AND s.NAME IN ('Sys001', 'Sys002', 'KTQ002', 'SYS026', 'SYS181')) <> 5"),
              0);
}

// The error must name the failing script. The old file must keep its contents, and no ".building"
// file may be left behind.
TEST(DemoBuild, AFailingScriptLeavesNoDatabaseAndKeepsTheOldOne) {
    const std::string dir = kttest::MakeTempDir("mantle-build");
    const std::string path = dir + "/demo.db";
    kttest::WriteFile(path, "old contents");
    try {
        kt::mantle::BuildDatabase(path, {{"01_ok.sql", "CREATE TABLE T (A TEXT);"},
                                         {"02_bad.sql", "INSERT INTO MISSING VALUES (1);"}});
        FAIL() << "the build should fail";
    } catch (const kt::mantle::DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("02_bad.sql"), std::string::npos) << e.what();
    }
    EXPECT_EQ(kttest::ReadFile(path), "old contents");
    EXPECT_FALSE(std::filesystem::exists(path + ".building"));
    EXPECT_THROW(kt::mantle::ReadScripts(dir), kt::mantle::DatabaseError); // no .sql files there
}

// Open rejects a database built from other scripts and a missing path, and it must not create the
// missing file. CreateManager's error must name the path.
TEST(DemoBuild, OnlyDemoDatabasesOpen) {
    const std::string dir = kttest::MakeTempDir("mantle-open");
    kt::mantle::BuildDatabase(dir + "/other.db", {{"x.sql", "CREATE TABLE T (A TEXT);"}});
    EXPECT_THROW(kt::mantle::Database::Open(dir + "/other.db"), kt::mantle::DatabaseError);
    EXPECT_THROW(kt::mantle::Database::Open(dir + "/missing.db"), kt::mantle::DatabaseError);
    EXPECT_FALSE(std::filesystem::exists(dir + "/missing.db")) << "opening must not create a file";
    try {
        kt::mantle::CreateManager(dir + "/missing.db");
        FAIL();
    } catch (const kt::AutoError& e) {
        EXPECT_NE(std::string(e.what()).find("missing.db"), std::string::npos);
    }
}
