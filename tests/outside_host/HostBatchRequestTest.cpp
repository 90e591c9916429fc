// The batch request file and the run request built from it.
#include "BatchRequest.h"
#include "HostOptions.h"

#include <gtest/gtest.h>

using kt::Variant;

// Each entry is a label, a control name and a value. A text value stays text, true stays Bool and
// 2 stays Int32. When database and timeout are absent, they default to an empty text and 120
// seconds.
TEST(HostBatchRequest, EntriesBecomeTheValuesTheFormTakes) {
    const host::BatchRequest r = host::ParseBatchRequest(R"({
        "program": "WCLR31", "user": "796", "company": "SDTest60", "mode": 1,
        "answers": ["key:01"],
        "entries": [
            ["选择工厂", "ed01", "01"],
            ["选择工作中心", "sp02", {"range": ["WC-A", "WC-Z"]}],
            ["选择日期", "sp03", {"list": [["20240101"], ["WC-DIP", "DIP 插件线", "01"]]}],
            ["工单", "chk04", true],
            ["日期类型", "cboDateType", 2]
        ]})");
    EXPECT_EQ(r.program, "WCLR31");
    EXPECT_EQ(r.database, "");
    EXPECT_EQ(r.timeoutSeconds, 120);
    ASSERT_EQ(r.answers.elementCount(), 1);
    ASSERT_EQ(r.entries.elementCount(), 5);
    EXPECT_EQ(r.entries[0][1].toString(), "ed01");
    EXPECT_EQ(r.entries[0][2].toString(), "01");
    // A range becomes a three-element array: the single-character marker shown, then the lower and
    // upper bound.
    EXPECT_EQ(r.entries[1][2].debugString(), Variant::ArrayOf({Variant("\x04"), Variant("WC-A"), Variant("WC-Z")}).debugString());
    const Variant list = r.entries[2][2];
    // A list becomes a marker followed by one array per row. Each row keeps its own length, 1 for
    // the first row here, and its text unchanged.
    ASSERT_EQ(list.elementCount(), 3);
    EXPECT_EQ(list[0].toString(), "\x05");
    EXPECT_EQ(list[1].elementCount(), 1);
    EXPECT_EQ(list[2][1].toString(), "DIP 插件线");
    EXPECT_EQ(r.entries[3][2].type(), kt::VarType::Bool);
    EXPECT_TRUE(r.entries[3][2].toBool());
    EXPECT_EQ(r.entries[4][2].type(), kt::VarType::Int32);
    EXPECT_EQ(r.entries[4][2].toInt(), 2);

    // R = [mode, [true, [entries]]]
    const Variant R = host::BuildRunRequest(r);
    // The run request holds the mode first, then an array of true and an array whose only element
    // is the five entries, each still a three-element row.
    ASSERT_EQ(R.elementCount(), 2);
    EXPECT_EQ(R[0].toInt(), 1);
    EXPECT_TRUE(R[1][0].toBool());
    ASSERT_EQ(R[1][1].elementCount(), 1);
    EXPECT_EQ(R[1][1][0].elementCount(), 5);
    EXPECT_EQ(R[1][1][0][0][1].toString(), "ed01");
}

TEST(HostBatchRequest, BadRequestsNameTheirFault) {
    // Each pair is a request and a fragment that its std::invalid_argument message must contain.
    // Errors in entries name the index, such as entries[0], or the rule that was broken, such as
    // integer, range or list[0].
    const std::pair<const char*, const char*> cases[] = {
        {"not json", "not JSON"},
        {"[1]", "JSON object"},
        {R"({"user": "796", "company": "C", "entries": []})", "\"program\""},
        {R"({"program": 5, "user": "796", "company": "C", "entries": []})", "\"program\" must be a text"},
        {R"({"program": "P", "user": "796", "company": "C"})", "\"entries\""},
        {R"({"program": "P", "user": "796", "company": "C", "mode": 9, "entries": []})", "\"mode\""},
        {R"({"program": "P", "user": "796", "company": "C", "timeout": 0, "entries": []})", "\"timeout\""},
        {R"({"program": "P", "user": "796", "company": "C", "entries": [["a", "b"]]})", "entries[0]"},
        {R"({"program": "P", "user": "796", "company": "C", "entries": [["a", "", "x"]]})", "entries[0]"},
        {R"({"program": "P", "user": "796", "company": "C", "entries": [["a", "b", 1.5]]})", "integer"},
        {R"({"program": "P", "user": "796", "company": "C", "entries": [["a", "b", null]]})", "a value must be"},
        {R"({"program": "P", "user": "796", "company": "C", "entries": [["a", "b", {"range": ["x"]}]]})", "range"},
        {R"({"program": "P", "user": "796", "company": "C", "entries": [["a", "b", {"list": [[]]}]]})", "list[0]"},
        {R"({"program": "P", "user": "796", "company": "C", "entries": [["a", "b", {"other": 1}]]})", "\"range\" or \"list\""},
        {R"({"program": "P", "user": "796", "company": "C", "answers": "x", "entries": []})", "\"answers\""},
    };
    // If parsing succeeds, the case fails explicitly, because an accepted request never reaches
    // the catch.
    for (const auto& [json, fragment] : cases) {
        try {
            host::ParseBatchRequest(json);
            ADD_FAILURE() << "accepted: " << json;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << json << " -> " << e.what();
        }
    }
}

TEST(HostOptions, ParsesTheCommandLine) {
    // Options accept both "--name value" and "--name=value". --rebuild-db is a flag that takes no
    // value.
    const host::HostOptions o = host::ParseOptions(
        {"--data-dir", "/d", "--server=srv:1", "--batch", "r.json", "--open", "WCLR31", "--rebuild-db"});
    EXPECT_EQ(o.dataDir, "/d");
    EXPECT_EQ(o.server, "srv:1");
    EXPECT_EQ(o.batchFile, "r.json");
    EXPECT_EQ(o.openCode, "WCLR31");
    EXPECT_TRUE(o.rebuildDatabase);
    // A missing value, an unknown option, and a value given to the flag each throw
    // std::invalid_argument.
    EXPECT_THROW(host::ParseOptions({"--data-dir"}), std::invalid_argument);
    EXPECT_THROW(host::ParseOptions({"--bogus"}), std::invalid_argument);
    EXPECT_THROW(host::ParseOptions({"--rebuild-db=1"}), std::invalid_argument);
}
