// The environment object and its counter and validator, called late-bound as the form calls them.
#include "MantleFixture.h"

#include "platform/SysUtil.h"

#include <filesystem>

using namespace mantletest;
using kt::Variant;

namespace {
Variant sub(const char* name) { return kt::GetProp(Manager(), name); }

// Calls GetCounter in its "SimpleSQL" mode. The by-reference array holds the SQL text and the
// column list, and the two-element company array's second entry is the database that the query's
// :DbName binds to. With the default db, both entries are "SDTest60".
Variant simpleSql(const Variant& counter, const std::string& sql, const std::string& column,
                  const std::string& db = "SDTest60") {
    // Passed through Variant::Ref, so it is kept as a named local that lives through the Invoke
    // call.
    Variant params = Variant::ArrayOf({Variant(sql), Variant(column)});
    // The first entry stays "SDTest60" and only the second follows db. The DEMO02 call below
    // counts 2 CMSMB rows for DBNAME = :DbName, which shows that the second entry drives the
    // binding.
    Variant where = Variant::ArrayOf({Variant("SDTest60"), Variant(db)});
    std::vector<Variant> args{Variant("SimpleSQL"), Variant::Ref(params), where};
    return kt::Invoke(counter, "GetCounter", args);
}

// Turns a refused query into its error text so a test can search it for a keyword. A query that
// runs without throwing yields "(accepted)", which contains none of the fragments the tests search
// for, so an accepted query fails those checks.
std::string sqlError(const Variant& counter, const std::string& sql) {
    try {
        // The column list is empty because the callers only care whether the SQL is refused. An
        // empty list is accepted and returns every selected column, as the DEMO02 call in the next
        // test shows.
        simpleSql(counter, sql, "");
    } catch (const kt::AutoError& e) {
        return e.what();
    }
    return "(accepted)";
}
} // namespace

// Checks the environment's class name and numeric properties, and that each Com_ property yields
// an object of its own class.
TEST(MantleManager, ReportsEditionProductAndSubObjects) {
    const Variant env = Manager();
    EXPECT_EQ(env.toObject()->className(), "MantleWorkCenter.Manager");
    EXPECT_EQ(kt::GetProp(env, "VersionType").toInt(), 1);
    EXPECT_EQ(kt::GetProp(env, "productid").toInt(), 1); // names are case-insensitive
    EXPECT_EQ(kt::GetProp(env, "Com_Counter").toObject()->className(), "MantleWorkCenter.Counter");
    EXPECT_EQ(kt::GetProp(env, "Com_Validator").toObject()->className(), "MantleWorkCenter.Validator");
    EXPECT_EQ(kt::GetProp(env, "Com_F2Window").toObject()->className(), "MantleWorkCenter.F2Window");
    // The same sub-object each time, so settings written on it stay.
    EXPECT_EQ(kt::GetProp(env, "Com_Validator").toObject(), kt::GetProp(env, "Com_Validator").toObject());
}

// GetSysInfo fills a two-dimensional array. Dimension 1 runs 0..1, with names at index 0 and
// values at index 1, and dimension 2 indexes the settings from 0.
TEST(MantleManager, SysInfoIsNameValuePairsOfTheCompany) {
    const Variant counter = sub("Com_Counter");
    Variant company("SDTest60");
    std::vector<Variant> args{Variant::Ref(company)};
    const Variant info = kt::Invoke(counter, "GetSysInfo", args);
    ASSERT_EQ(info.dimCount(), 2);
    EXPECT_EQ(info.lowBound(1), 0);
    EXPECT_EQ(info.highBound(1), 1);
    EXPECT_EQ(info.lowBound(2), 0);
    std::map<std::string, std::string> settings;
    // A duplicate name would keep only its last value. Keys are compared exactly, so each setting
    // is looked up in the case the data stores it, for example "Sys001" beside "SYS026".
    for (int i = info.lowBound(2); i <= info.highBound(2); ++i) settings[info.at(0, i).toString()] = info.at(1, i).toString();
    EXPECT_EQ(settings["Sys001"], "1");
    EXPECT_EQ(settings["Sys002"], "/");
    EXPECT_EQ(settings["KTQ002"], "示范电子股份有限公司");
    EXPECT_EQ(settings["SYS026"], "2");
    EXPECT_EQ(settings["SYS181"], "Y");
    // The company goes in by reference, and this check shows that GetSysInfo leaves it as given.
    EXPECT_EQ(company.toString(), "SDTest60");

    // DEMO03 reports Sys001 as "5" where SDTest60 reports "1", so settings are read per company.
    Variant other("DEMO03");
    std::vector<Variant> args3{Variant::Ref(other)};
    const Variant info3 = kt::Invoke(counter, "GetSysInfo", args3);
    bool roc = false;
    for (int i = 0; i <= info3.highBound(2); ++i) roc |= info3.at(0, i).toString() == "Sys001" && info3.at(1, i).toString() == "5";
    EXPECT_TRUE(roc);

    // An unknown company is not an error. The result is still two-dimensional, but dimension 2 is
    // empty: highBound(2) is -1 against lowBound 0.
    Variant unknown("NOSUCH");
    std::vector<Variant> args2{Variant::Ref(unknown)};
    const Variant none = kt::Invoke(counter, "GetSysInfo", args2);
    ASSERT_EQ(none.dimCount(), 2);
    EXPECT_EQ(none.highBound(2), -1);
}

TEST(MantleSimpleSql, ReturnsRowsOfTheNamedColumn) {
    const Variant counter = sub("Com_Counter");
    // The result is an array of rows, each row an array of the named columns; here that is one row
    // with one column.
    const Variant portal = simpleSql(counter, "SELECT MA003 FROM KTQINTMA WHERE MA001='StartupPortal' ", "MA003");
    ASSERT_TRUE(portal.isArray());
    ASSERT_EQ(portal.elementCount(), 1);
    EXPECT_EQ(portal[0][0].toString(), "N");
    EXPECT_TRUE(simpleSql(counter, "SELECT MA003 FROM KTQINTMA WHERE MA001='Portal WS' ", "MA003")[0][0]
                    .toString()
                    .starts_with("http://"));

    // The column list chooses and orders the result columns. Row 0 comes back as MA003 then MA001,
    // not in SELECT order, and lower-case "ma003" still matches. With ORDER BY MA001, 'Portal WS'
    // sorts before 'StartupPortal', so it is row 0.
    const Variant two = simpleSql(counter, "SELECT MA001, MA002, MA003 FROM KTQINTMA ORDER BY MA001", "ma003, MA001");
    ASSERT_EQ(two.elementCount(), 2);
    EXPECT_EQ(Texts(two[0]), (std::vector<std::string>{"http://127.0.0.1:8090/Portal/Service.asmx", "Portal WS"}));

    // The call's database is bound to :DbName; NULL stays Null.
    const Variant own = simpleSql(counter, "SELECT count(*), NULL FROM CMSMB WHERE DBNAME = :DbName", "", "DEMO02");
    EXPECT_EQ(own[0][0].toInt(), 2);
    EXPECT_TRUE(own[0][1].isNull());

    // No matching row gives an empty Variant rather than an empty array.
    EXPECT_TRUE(simpleSql(counter, "SELECT MA003 FROM KTQINTMA WHERE MA001='none'", "MA003").isEmpty());
    // Naming a column that the SELECT does not produce throws; it does not return Null.
    EXPECT_THROW(simpleSql(counter, "SELECT MA003 FROM KTQINTMA", "MA009"), kt::AutoError);
}

TEST(MantleSimpleSql, RefusesEverythingButOneSelect) {
    const Variant counter = sub("Com_Counter");
    // A fresh folder gives the ATTACH case a path whose file must still be absent after all the
    // refusals.
    const std::string dir = kttest::MakeTempDir("mantle-attach");
    // Each pair is a statement and a fragment expected in its error message. The fragment shows
    // which rule refused it: the statement kind, more than one statement, a write behind WITH, a
    // function call, or no statement at all.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"INSERT INTO KTQINTMA (MA001) VALUES ('x')", "SELECT"},
        {"UPDATE KTQINTMA SET MA003 = 'Y'", "SELECT"},
        {"DELETE FROM MESSAGE", "SELECT"},
        {"ATTACH DATABASE '" + dir + "/x.db' AS x", "SELECT"},
        {"PRAGMA writable_schema = 1", "SELECT"},
        {"CREATE TABLE X (A)", "SELECT"},
        {"DROP TABLE MESSAGE", "SELECT"},
        {"SELECT 1; DELETE FROM MESSAGE", "one statement"},
        {"WITH x AS (SELECT 1) DELETE FROM MESSAGE", "delete"},
        {"WITH x AS (SELECT 1) UPDATE KTQINTMA SET MA003 = 'Y'", "update"},
        {"SELECT load_extension('libx')", "function"},
        {"", "empty"},
        {"  -- only a comment", "empty"},
    };
    for (const auto& [sql, why] : refused) {
        const std::string err = sqlError(counter, sql);
        // On failure this prints the SQL and the full message.
        EXPECT_NE(err.find(why), std::string::npos) << sql << " -> " << err;
    }
    // Nothing changed, nothing was attached.
    EXPECT_FALSE(std::filesystem::exists(dir + "/x.db"));
    // The row still reads "N", so the refused UPDATE did not apply.
    EXPECT_EQ(simpleSql(counter, "SELECT MA003 FROM KTQINTMA WHERE MA001='StartupPortal'", "")[0][0].toString(), "N");
    // MESSAGE still has its rows, so the DELETE did not run. This query also shows that a trailing
    // semicolon followed by spaces still counts as a single SELECT.
    EXPECT_GE(simpleSql(counter, "SELECT count(*) FROM MESSAGE;  ", "")[0][0].toInt(), 25);
}

TEST(MantleSimpleSql, RunawayQueriesAreStopped) {
    const Variant counter = sub("Com_Counter");
    // The same endless recursion is stopped in both shapes. Counting it fails with a message
    // containing "too long", and returning its rows fails with one containing "rows".
    EXPECT_NE(sqlError(counter, "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c) SELECT count(*) FROM c")
                  .find("too long"),
              std::string::npos);
    EXPECT_NE(sqlError(counter, "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c) SELECT i FROM c")
                  .find("rows"),
              std::string::npos);
}

TEST(MantleCounter, NumbersCountUpPerCompany) {
    // A fresh database makes the counters start from their seeded values, whatever other tests
    // have drawn.
    const Variant env = kt::mantle::CreateManager(FreshDemoDb());
    const Variant counter = kt::GetProp(env, "Com_Counter");
    // params stays Empty, because the counter name alone selects the kind; both company entries
    // are the same company.
    auto next = [&](const char* name, const char* company) {
        Variant params;
        std::vector<Variant> args{Variant(name), Variant::Ref(params), Variant::ArrayOf({Variant(company), Variant(company)})};
        return kt::Invoke(counter, "GetCounter", args).toString();
    };
    // Successive calls advance the same sequence (MO001001, then MO001002), and the name matches
    // in any case. DEMO02 keeps its own sequence, starting at MO000201.
    EXPECT_EQ(next("workorder", "SDTest60"), "MO001001");
    EXPECT_EQ(next("WORKORDER", "SDTest60"), "MO001002");
    EXPECT_EQ(next("WORKORDER", "DEMO02"), "MO000201");
    // An unknown counter name throws.
    EXPECT_THROW(next("NOSUCH", "SDTest60"), kt::AutoError);
}

// --- validator -------------------------------------------------------------------------------

struct CheckCase {
    // table and key pick the lookup and db the company database; params are the key values, field
    // is the index into the found record, and value is its expected text.
    const char* table;
    const char* key;
    const char* db;
    std::vector<const char*> params;
    bool found;
    int field;
    const char* value;
};

class MantleCheckValue : public ::testing::TestWithParam<CheckCase> {};

TEST_P(MantleCheckValue, FindsTheRecord) {
    const CheckCase c = GetParam();
    std::vector<Variant> p;
    for (const char* x : c.params) p.emplace_back(x);
    // Starts non-empty, so a failed lookup is seen to reset the result to Empty.
    Variant result("untouched");
    // Returns whether a record was found and writes that record into result.
    const bool ok = Validate(sub("Com_Validator"), "CheckValue", c.table, c.key, c.db, Variant::ArrayOf(p), result);
    ASSERT_EQ(ok, c.found) << c.table << " " << c.key;
    if (!c.found) {
        EXPECT_TRUE(result.isEmpty());
        return;
    }
    ASSERT_TRUE(result.isArray());
    EXPECT_EQ(result[c.field].toString(), c.value);
}

// The cases cover key values in either case ("wclr31"), a lower-case table name that is still
// recognised, and different key numbers on one table reading different columns. They also cover
// records kept per database, which are missing under another company, multi-part keys, and KTQMA
// looked up with an empty database.
INSTANTIATE_TEST_SUITE_P(
    Tables, MantleCheckValue,
    ::testing::Values(
        CheckCase{"ADMMB", "01", "SDTest60", {"WCLR31"}, true, 0, "工作中心负荷表"},
        CheckCase{"ADMMB", "01", "SDTest60", {"WCLR31"}, true, 4, "Y"},
        CheckCase{"ADMMB", "01", "SDTest60", {"wclr31"}, true, 7, "Work Centre Load Report"},
        CheckCase{"admmb", "01", "", {"NOSUCH"}, false, 0, ""},
        CheckCase{"ADMMB", "11", "SDTest60", {"WCLR31"}, true, 3, "N"},
        CheckCase{"ADMMB", "11", "SDTest60", {"WCLR32"}, true, 3, "Y"},
        CheckCase{"CMSMB", "01", "SDTest60", {"01"}, true, 1, "上海总厂"},
        CheckCase{"CMSMB", "01", "DEMO02", {"01"}, false, 0, ""},
        CheckCase{"CMSMB", "01", "SDTest60", {""}, false, 0, ""},
        CheckCase{"CMSMD", "02", "SDTest60", {"01", "WC-DIP"}, true, 1, "DIP 插件线"},
        CheckCase{"CMSMD", "02", "SDTest60", {"02", "WC-DIP"}, false, 0, ""},
        CheckCase{"CMSMD", "04", "SDTest60", {"SZ-CNC"}, true, 4, "20"},
        CheckCase{"CMSMS", "01", "SDTest60", {"1", "002"}, true, 3, "违者依公司规定处理"},
        CheckCase{"CMSMS", "01", "SDTest60", {"2", "001"}, true, 1, "制表："},
        CheckCase{"CMSMS", "01", "SDTest60", {"3", "001"}, false, 0, ""},
        CheckCase{"CMSMT", "01", "SDTest60", {"WCLR31"}, true, 0, "001"},
        CheckCase{"CMSMT", "01", "SDTest60", {"WCLR31"}, true, 1, "N"},
        CheckCase{"CMSMT", "01", "SDTest60", {"WCLR31"}, true, 2, "一般页脚"},
        CheckCase{"CMSMT", "01", "SDTest60", {"WCLR31"}, true, 7, "Y"},
        CheckCase{"CMSMT", "01", "SDTest60", {"WCLR31"}, true, 11, "核准："},
        CheckCase{"CMSMT", "01", "DEMO03", {"WCLR31"}, false, 0, ""},
        CheckCase{"CMSMA", "02", "SDTest60", {""}, true, 0, "http://127.0.0.1:8080"},
        CheckCase{"CMSMA", "02", "DEMO02", {""}, false, 0, ""},
        CheckCase{"KTQMA", "04", "", {"LIWEI"}, true, 2, "13900001001"},
        CheckCase{"KTQMA", "04", "", {"OLDUSER"}, false, 0, ""}));

TEST(MantleValidator, QueryDataGivesRowsAndNeedsNoParameters) {
    const Variant validator = sub("Com_Validator");
    Variant rows;
    // With only the first key part given, all five CMSMD/02 rows come back, each a row array.
    ASSERT_TRUE(Validate(validator, "QueryData", "CMSMD", "02", "SDTest60", Variant::ArrayOf({Variant("01")}), rows));
    ASSERT_EQ(rows.elementCount(), 5);
    EXPECT_EQ(rows[0][0].toString(), "WC-ASSY");
    EXPECT_EQ(rows[4][2].toString(), "01");

    // An Empty parameter Variant is accepted here and returns all three CMSMB rows.
    ASSERT_TRUE(Validate(validator, "QueryData", "CMSMB", "01", "SDTest60", Variant(), rows));
    EXPECT_EQ(rows.elementCount(), 3);
    // An empty-string parameter returns both CMSMT rows with 13 columns each.
    ASSERT_TRUE(Validate(validator, "QueryData", "CMSMT", "01", "SDTest60", Variant::ArrayOf({Variant("")}), rows));
    EXPECT_EQ(rows.elementCount(), 2);
    EXPECT_EQ(rows[0].elementCount(), 13);

    // No match returns false and clears rows to Empty.
    EXPECT_FALSE(Validate(validator, "QueryData", "CMSMD", "02", "SDTest60", Variant::ArrayOf({Variant("ZZ")}), rows));
    EXPECT_TRUE(rows.isEmpty());
}

TEST(MantleValidator, RefusesUnknownTablesAndMissingParameters) {
    const Variant validator = sub("Com_Validator");
    Variant result;
    // Each of these throws rather than returning false: an unknown table, an unknown key number
    // (99) on a known table, one parameter where CMSMD/02 needs two, a nested array as a
    // parameter, and a call that passes only table and key.
    EXPECT_THROW(Validate(validator, "CheckValue", "NOSUCH", "01", "SDTest60", Variant("x"), result), kt::AutoError);
    EXPECT_THROW(Validate(validator, "CheckValue", "CMSMB", "99", "SDTest60", Variant("x"), result), kt::AutoError);
    EXPECT_THROW(Validate(validator, "CheckValue", "CMSMD", "02", "SDTest60", Variant::ArrayOf({Variant("01")}), result),
                 kt::AutoError);
    EXPECT_THROW(Validate(validator, "CheckValue", "CMSMB", "01", "SDTest60",
                          Variant::ArrayOf({Variant::ArrayOf({Variant("01")})}), result),
                 kt::AutoError);
    EXPECT_THROW(kt::Invoke(validator, "CheckValue", {Variant("CMSMB"), Variant("01")}), kt::AutoError);
    // A single value stands for a one-element parameter array.
    EXPECT_TRUE(Validate(validator, "CheckValue", "CMSMB", "01", "SDTest60", Variant("02"), result));
}

TEST(MantleValidator, KeepsWrittenSettingsAndRecordsCalls) {
    // A Manager of its own keeps the written settings and the call log apart from every other
    // test.
    const Variant validator = kt::GetProp(kt::mantle::CreateManager(DemoDb()), "Com_Validator");
    // Both settings read back exactly as written, including the control bytes in the string.
    kt::SetProp(validator, "ProductID", Variant(5));
    kt::SetProp(validator, "BaseLimited", Variant("ALL\x03" "2\x03"));
    EXPECT_EQ(kt::GetProp(validator, "ProductID").toInt(), 5);
    EXPECT_EQ(kt::GetProp(validator, "BaseLimited").toString(), "ALL\x03" "2\x03");
    Variant result;
    Validate(validator, "CheckValue", "ADMMB", "01", "SDTest60", Variant::ArrayOf({Variant("WCLR31")}), result);
    // Calls holds one entry per validator call. Items 0, 1, 3 and 4 carry the method name, the
    // table, the database and the parameter array.
    const Variant calls = kt::GetProp(validator, "Calls");
    ASSERT_EQ(calls.elementCount(), 1);
    EXPECT_EQ(calls[0][0].toString(), "CheckValue");
    EXPECT_EQ(calls[0][1].toString(), "ADMMB");
    EXPECT_EQ(calls[0][3].toString(), "SDTest60");
    EXPECT_EQ(Texts(calls[0][4]), std::vector<std::string>{"WCLR31"});
}

// --- help, file list, creation by class name --------------------------------------------------

TEST(MantleManager, CallHelpShowsAndRecordsTheTopic) {
    const Variant env = kt::mantle::CreateManager(DemoDb());
    // CallHelp takes one array argument. The array is stored in HelpTopics, and a dialog is shown
    // whose text contains its second element.
    kt::Invoke(env, "CallHelp", {Variant::ArrayOf({Variant("WCL"), Variant("1231000")})});
    const Variant topics = kt::GetProp(env, "HelpTopics");
    ASSERT_EQ(topics.elementCount(), 1);
    EXPECT_EQ(Texts(topics[0]), (std::vector<std::string>{"WCL", "1231000"}));
    ASSERT_EQ(kttest::Dialogs().count(), 1u);
    EXPECT_NE(kttest::Dialogs().texts()[0].find("1231000"), std::string::npos);
    // A plain string in place of the array throws.
    EXPECT_THROW(kt::Invoke(env, "CallHelp", {Variant("WCL")}), kt::AutoError);
}

TEST(MantleManager, FileListDescribesTheMasterCopy) {
    const std::string master = kttest::MakeTempDir("mantle-master");
    kttest::WriteFile(master + "/WCLR31S.so", "module");
    // MasterPath lists folders separated by ';'. The missing first folder does not stop the
    // search, and the module is found in the second. "wclr31s.dll" is matched to WCLR31S.so
    // without regard to case or suffix.
    RegistryFile reg("[HKEY_LOCAL_MACHINE\\Software\\KTQ\\MantleWorkCenter]\nMasterPath=/nonexistent;" + master + "\n");
    const Variant env = Manager();
    const std::string info = kt::Invoke(env, "GetFileList", {Variant::ArrayOf({Variant("wclr31s.dll")})}).toString();
    EXPECT_NE(info.find("<Path>" + master + "/WCLR31S.so</Path>"), std::string::npos) << info;
    const size_t m = info.find("<Modify>");
    ASSERT_NE(m, std::string::npos);
    // "<Modify>" is 8 characters, so a 14-digit stamp puts "</Modify>" at m + 8 + 14 = m + 22.
    EXPECT_EQ(info.substr(m + 22, 9), "</Modify>") << "a 14-digit stamp";
    EXPECT_EQ(kt::Invoke(env, "GetFileList", {Variant::ArrayOf({Variant("nosuch.dll")})}).toString(), "");
    // A name that reaches outside the folder with ".." throws, while an unknown name just gives an
    // empty string.
    EXPECT_THROW(kt::Invoke(env, "GetFileList", {Variant::ArrayOf({Variant("../WCLR31S.so")})}), kt::AutoError);

    // Without a configured master folder there is no master copy, even of a library beside this one.
    RegistryFile none("[HKEY_LOCAL_MACHINE\\Software\\KTQ\\MantleWorkCenter]\nDatabase=x\n");
    EXPECT_EQ(kt::Invoke(env, "GetFileList", {Variant::ArrayOf({Variant("libmantleworkcenter.so")})}).toString(), "");
}

TEST(MantleManager, IsCreatedByClassNameFromTheRegistryStore) {
    const std::string lib = kttest::OutDir() + "/libMantleWorkCenter.so";
    // The registry entry names this built library and its factory, and CreateOleObject loads it by
    // class name.
    ASSERT_TRUE(kt::FileExists(lib)) << lib;
    const std::string other = FreshDemoDb();
    RegistryFile reg("[HKEY_CLASSES_ROOT\\MantleWorkCenter.Manager]\nLibrary=" + lib +
                     "\nFactory=CreateMantleManager\n[HKEY_LOCAL_MACHINE\\Software\\KTQ\\MantleWorkCenter]\nDatabase=" +
                     DemoDb() + "\n");
    {
        // With KT_DEMO_DB unset, the Database entry in the registry decides the path. Messages
        // then match the fixture's manager.
        EnvVar noEnv("KT_DEMO_DB", nullptr);
        const Variant env = kt::CreateOleObject("MantleWorkCenter.Manager");
        EXPECT_EQ(kt::GetProp(env, "DatabasePath").toString(), DemoDb());
        EXPECT_EQ(kt::Invoke(env, "GetMessage", {Variant("E"), Variant("000038")}).toString(),
                  kt::Invoke(Manager(), "GetMessage", {Variant("E"), Variant("000038")}).toString());
    }
    {
        EnvVar env("KT_DEMO_DB", other.c_str()); // the environment variable wins
        EXPECT_EQ(kt::GetProp(kt::CreateOleObject("MantleWorkCenter.Manager"), "DatabasePath").toString(), other);
    }
    {
        // A database file that does not exist makes creation throw, and the message names the
        // path.
        EnvVar env("KT_DEMO_DB", "/nonexistent/demo.db");
        try {
            kt::CreateOleObject("MantleWorkCenter.Manager");
            FAIL() << "a missing database must fail the creation";
        } catch (const kt::AutoError& e) {
            EXPECT_NE(std::string(e.what()).find("/nonexistent/demo.db"), std::string::npos) << e.what();
        }
    }
}
