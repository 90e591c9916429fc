// Program code, help topic, rights record, run key, web address and default texts.
#include "lib/FormLogic.h"

#include <gtest/gtest.h>

using kt::Variant;

TEST(FormLogicModule, ProgramCodeAndLibraryRule) {
    struct Case {
        const char* path;
        bool library;
        const char* code;
    };
    // Library paths (.dll or .so in any case) lose a trailing "C" before the extension, and other
    // paths lose a trailing "CT"; the rest is upper-cased. "AB.dll" has no "C" to drop, so the
    // whole file name, extension included, is upper-cased. Both "/" and "\" separate directories.
    const Case cases[] = {
        {"ABCR07C.dll", true, "ABCR07"},
        {"AB.dll", true, "AB.DLL"},
        {"Wclr31C.so", true, "WCLR31"},
        {"/opt/erp/plugins/Wclr31C.so", true, "WCLR31"},
        {"C:\\ERP\\Wclr31C.Dll", true, "WCLR31"},
        {"ABCR07C.DLL", true, "ABCR07"},
        {"ABCDEFG99C.dll", true, "ABCDEFG99"},
        {"Wclr31CT.exe", false, "WCLR31"},
        {"/usr/bin/Wclr31CT", false, "WCLR31"},
        {"x", false, "X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(kt::IsLibraryModule(c.path), c.library);
        EXPECT_EQ(kt::ProgramCodeFromModule(c.path), c.code);
    }
    EXPECT_FALSE(kt::IsLibraryModule("Wclr31C.so.1")); // only the last extension counts
    // A directory name ending in ".dll" does not count; only the file name's extension does.
    EXPECT_FALSE(kt::IsLibraryModule("/opt/x.dll/Wclr31CT"));
}

TEST(FormLogicHelp, Topics) {
    struct Case {
        const char *code, *system, *topic;
    };
    // The first three letters are the system. The rest, upper-cased, picks a prefix plus two
    // trailing characters, padded with "0000". Example: ABCR07 gives 12 for R, then 07, then 0000.
    // ABCAR5 gives 62 for AR, then R5.
    const Case cases[] = {
        {"ABCR07", "ABC", "12070000"}, {"WCLR31", "WCL", "12310000"}, {"ABCB12", "ABC", "13120000"},
        {"ABCAR5", "ABC", "62R50000"}, {"ABCAB1", "ABC", "63B10000"}, {"ABCMR9", "ABC", "82R90000"},
        {"abcr07", "abc", "12070000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto h = kt::HelpTopicFor(c.code);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->system, c.system);
        EXPECT_EQ(h->topic, c.topic);
    }
    // Unknown letters, and codes too short for a prefix and two characters, give no topic.
    for (const char* none : {"ABCX07", "ABCAX7", "ABC", "ABCA", ""}) EXPECT_FALSE(kt::HelpTopicFor(none)) << none;
}

TEST(FormLogicRights, Record) {
    // Record indexed 0..5. Element 1 is a comma list, and elements 2 and 3 are copied as they are.
    // Element 4 and the array in element 5 make rightsLimits.
    Variant rec = Variant::Array(0, 5);
    // Y/N fields become booleans. In the fourth field the 7th and 8th letters give rightFlag7 (N
    // here) and rightFlag8 (Y).
    rec.at(1) = Variant("P1,Y,N,YYYYYYNY,f5,f6");
    rec.at(2) = Variant("e2");
    rec.at(3) = Variant("e3");
    rec.at(4) = Variant("L");
    rec.at(5) = Variant::ArrayOf({Variant(2), Variant("p"), Variant("q")});
    std::string error;
    auto r = kt::ParseUserRights(rec, &error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->field1, "P1");
    EXPECT_TRUE(r->field2);
    EXPECT_FALSE(r->field3);
    EXPECT_FALSE(r->rightFlag7);
    EXPECT_TRUE(r->rightFlag8);
    EXPECT_EQ(r->field5, "f5");
    EXPECT_EQ(r->field6, "f6");
    EXPECT_EQ(r->element2, "e2");
    EXPECT_EQ(r->element3, "e3");
    // rightsLimits is element 4, then the count and each item of element 5, each followed by the
    // separator byte.
    EXPECT_EQ(r->rightsLimits, "L\x03" "2\x03p\x03q\x03");

    rec.at(1) = Variant("P1,Y,Y,YYYYYYY");
    rec.at(5) = Variant::ArrayOf({Variant(0)});
    r = kt::ParseUserRights(rec);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->rightFlag7);
    EXPECT_FALSE(r->rightFlag8); // missing counts as "N"
    EXPECT_EQ(r->rightsLimits, "L\x03" "0\x03");

    rec.at(5) = Variant::ArrayOf({Variant(3), Variant("p")}); // count beyond the items
    // The count claims 3 items but only one follows, so the record is refused. An array lacking
    // the needed elements, or a plain string, is refused too.
    EXPECT_FALSE(kt::ParseUserRights(rec, &error));
    EXPECT_FALSE(kt::ParseUserRights(Variant::Array(0, 3)));
    EXPECT_FALSE(kt::ParseUserRights(Variant("x")));
}

TEST(FormLogicRun, RunKeyMainTableAndAddress) {
    // RunKey keeps the first eight characters and appends "0001"; shorter keys are kept whole.
    EXPECT_EQ(kt::RunKey("2024011500012"), "202401150001");
    EXPECT_EQ(kt::RunKey("J12"), "J120001");
    EXPECT_EQ(kt::RunKey(""), "0001");
    // MainTableName is the program code, the full key, then RunKey of the key: WCLR31 +
    // 2024011500012 + 20240115 + 0001.
    EXPECT_EQ(kt::MainTableName("WCLR31", "2024011500012", ""), "WCLR31202401150001220240115" "0001");
    EXPECT_EQ(kt::WebCulture("437"), "en");
    EXPECT_EQ(kt::WebCulture("936"), "zh-CHS");
    EXPECT_EQ(kt::WebCulture("950"), "zh-CHT");

    // Fields in order are the server base, user, company, database and code page (mapped by
    // WebCulture). Then come the report id, extension name, key and send key. MainTable is built
    // as in MainTableName.
    kt::WebReportRequest q{"http://rs", "796", "C1", "DB1", "936", "WCLR31", "", "J1234567890", "20240115083000"};
    EXPECT_EQ(kt::WebReportAddress(q),
              "http://rs/Server/ReportView.aspx?UserID=796&CompanyID=C1&DbName=DB1&Culture=zh-CHS&ReportID=WCLR31"
              "&ExtName=&MainTable=WCLR31J1234567890J12345670001&IsPageBreak='N'&SendKey=20240115083000");
}

TEST(FormLogicTexts, RecipientsAndCategories) {
    // The id is escaped for an XML attribute: &, " and < become entities.
    EXPECT_EQ(kt::DefaultRecipientsXml("796"),
              "<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"796\" Name=\"\" Type=\"5\" Msg=\"YNN\"/></Root>");
    EXPECT_EQ(kt::DefaultRecipientsXml("a&\"<"),
              "<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"a&amp;&quot;&lt;\" Name=\"\" Type=\"5\" "
              "Msg=\"YNN\"/></Root>");

    // SYS007 to SYS010, in any case, give captions one to four. 437 gives English captions, 936
    // and 950 Chinese ones, and SYS011 an empty caption.
    EXPECT_EQ(kt::CategoryDefaultCaption("SYS007", "936"), "商品分类方式一");
    EXPECT_EQ(kt::CategoryDefaultCaption("sys010", "950"), "商品分类方式四");
    EXPECT_EQ(kt::CategoryDefaultCaption("Sys009", "437"), "Inv.Cate.3");
    EXPECT_EQ(kt::CategoryDefaultCaption("SYS010", "437"), "Inv.Cate.4");
    EXPECT_EQ(kt::CategoryDefaultCaption("SYS011", "936"), "");
}

TEST(FormLogicRequired, ItemsAndMerge) {
    // Entries are split on commas and trimmed, and the empty one between ",," is skipped, leaving
    // five. Each entry is name;flag;part.
    auto items = kt::ParseRequiredList(" sp02;Y;1 , ed01;n, ed02 ,,sp03;Y;7,ed03;Y;x");
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].name, "sp02");
    EXPECT_EQ(items[0].part, 1);
    EXPECT_FALSE(kt::RequiredItemIsTested(items[0])); // a part number only colours
    // A lower-case "n" flag reads as not tested, and an entry with no flag is tested.
    EXPECT_FALSE(items[1].tested);
    EXPECT_FALSE(kt::RequiredItemIsTested(items[1]));
    EXPECT_TRUE(kt::RequiredItemIsTested(items[2]));
    EXPECT_EQ(items[3].colourPart(), 0); // outside 0..3
    EXPECT_EQ(items[0].colourPart(), 1);
    // Even the non-numeric part "x" leaves a value in part.
    EXPECT_TRUE(items[4].part.has_value());

    // Blank parts are skipped and the rest are joined with commas.
    EXPECT_EQ(kt::JoinRequiredParts({"a,b", "", " ", "c"}), "a,b,c");
    EXPECT_EQ(kt::JoinRequiredParts({}), "");

    auto notPeriodic = [](const std::string& n) { return n != "meDay" && n != "meStartDate" && n != "edDate"; };
    // Names the predicate rejects are dropped from the first list only. The later bare sp02 is
    // dropped as a repeat of sp02;Y;0. The second list is appended whole, so meStartDate stays.
    EXPECT_EQ(kt::MergeRequiredList("sp02;Y;0,meDay,sp02,edDate,ed01;N", "meWeek,meStartDate", notPeriodic),
              "sp02;Y;0,ed01;N,meWeek,meStartDate");
    EXPECT_EQ(kt::MergeRequiredList("", "", notPeriodic), "");
}
