// The recipients text of a job and the portal's request and reply.
#include "lib/Recipients.h"
#include "lib/XmlUtils.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";
const std::string kErp = "1.系统用户";
const std::string kPortal = "5.Portal用户";

kt::RecipientCells Row(std::string id, std::string name, std::string mob, std::string mail, std::string type,
                       std::string msg, std::string sms, std::string email) {
    return {id, name, mob, mail, type, msg, sms, email};
}

} // namespace

// Texts the dialog writes read back into the same cells and are written again byte for byte.
TEST(Recipients, RoundTripByteForByte) {
    struct Case {
        const char* what;
        std::string offered;
        std::string text;
    };
    const Case cases[] = {
        {"one ERP user with every attribute", kErp,
         kDecl + "<Root><R1 ID=\"LIWEI\" Name=\"李伟\" Mob=\"13900001001\" Mail=\"liwei@demo.example\" Type=\"1\" "
                 "Msg=\"YNY\"/></Root>"},
        {"without mobile and mail", kErp, kDecl + "<Root><R1 ID=\"DS\" Name=\"系统管理员\" Type=\"1\" Msg=\"YNN\"/></Root>"},
        {"portal users", kPortal,
         kDecl + "<Root><R1 ID=\"P01\" Name=\"Ann\" Type=\"5\" Msg=\"YYY\"/><R2 ID=\"P02\" Name=\"\" Mail=\"b@x\" "
                 "Type=\"5\" Msg=\"NNN\"/></Root>"},
        {"only the SMS channel", kErp, kDecl + "<Root><R1 ID=\"796\" Name=\"\" Msg=\"NYN\"/></Root>"},
        {"escaped characters and a line break", kErp,
         kDecl + "<Root><R1 ID=\"A&amp;B\" Name=\"&lt;x&gt; &quot;q&quot;&#10;2\" Msg=\"YNN\"/></Root>"},
        {"nobody", kErp, "N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kt::WriteRecipients(kt::ReadRecipients(c.text, c.offered)), c.text);
    }
}

TEST(Recipients, ReadingFillsTheCellsAsTheGridShowsThem) {
    const auto rows = kt::ReadRecipients(
        kDecl + "<Root><R1 ID=\"LIWEI\" Name=\"李伟\" Mob=\"139\" Type=\"1\" Msg=\"NYN\"/><R2 ID=\"X\"/></Root>", kErp);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], Row("LIWEI", "李伟", "139", "", kErp, "", "Y", ""));
    // No Msg: no channel is set; no Type: no type.
    EXPECT_EQ(rows[1], Row("X", "", "", "", "", "", "", ""));
}

TEST(Recipients, EdgeCasesOfReading) {
    // A type the dialog does not offer leaves the type cell empty; written again, it has none.
    const std::string portalText = kDecl + "<Root><R1 ID=\"P01\" Name=\"Ann\" Type=\"5\" Msg=\"YNN\"/></Root>";
    const auto rows = kt::ReadRecipients(portalText, kErp);
    EXPECT_EQ(rows[0][4], "");
    EXPECT_EQ(kt::WriteRecipients(rows), kDecl + "<Root><R1 ID=\"P01\" Name=\"Ann\" Msg=\"YNN\"/></Root>");

    // Not XML: one empty row, which writes "N".
    for (const char* text : {"N", "", "<Root", "plain words"}) {
        SCOPED_TRACE(text);
        const auto r = kt::ReadRecipients(text, kErp);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0], kt::RecipientCells{});
        EXPECT_EQ(kt::WriteRecipients(r), "N");
    }
    // An empty root: one empty row.
    EXPECT_EQ(kt::ReadRecipients(kDecl + "<Root/>", kErp).size(), 1u);
    // A missing R2 leaves its row empty.
    const auto gap = kt::ReadRecipients(kDecl + "<Root><R1 ID=\"A\"/><R3 ID=\"C\"/></Root>", kErp);
    ASSERT_EQ(gap.size(), 2u);
    EXPECT_EQ(gap[0][0], "A");
    EXPECT_EQ(gap[1][0], "");
}

// White space, comments and other elements between the recipients are no rows: counting them
// made empty rows and, worse, shifted nothing (R4 of a text with a comment was never read).
TEST(Recipients, OnlyRecipientElementsCountAsRows) {
    const std::string text = kDecl + "<Root>\n  <R1 ID=\"A\" Msg=\"YNN\"/>\n  <!-- B was here -->\n  <R2 ID=\"C\" "
                                     "Msg=\"YNN\"/>\n  <Note/>\n</Root>";
    const auto rows = kt::ReadRecipients(text, kErp);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "A");
    EXPECT_EQ(rows[1][0], "C");
}

TEST(Recipients, WritingSkipsRowsWithoutACodeAndNumbersTheRest) {
    const std::vector<kt::RecipientCells> rows = {Row("A", "Ann", "", "", kErp, "Y", "N", "N"), Row("", "x", "1", "", "", "Y", "", ""),
                                                  Row("C", "", "", "c@x", "", "", "Y", "")};
    const std::string text = kt::WriteRecipients(rows);
    EXPECT_EQ(text, kDecl + "<Root><R1 ID=\"A\" Name=\"Ann\" Type=\"1\" Msg=\"YNN\"/><R2 ID=\"C\" Name=\"\" "
                            "Mail=\"c@x\" Msg=\"NYN\"/></Root>");
    EXPECT_EQ(kt::ReadRecipients(text, kErp).size(), 2u);
    EXPECT_EQ(kt::WriteRecipients({Row("", "a", "b", "c", kErp, "Y", "Y", "Y")}), "N");
}

TEST(PortalRequest, ExactTextAndLocales) {
    EXPECT_EQ(kt::PortalUserRequest("796", "SDTest60", "zh_CN"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Request>   <Access>     <Authentication user=\"796\" "
              "password=\"\"/>     <Connection application=\"ORVIA\" source=\"\"/>     <Organization "
              "name=\"SDTest60\"/>     <Locale language=\"zh_CN\"/>   </Access>   <RequestContent/> </Request>");
    // A user or company with a quote cannot break out of its attribute.
    const auto doc = kt::LoadXMLText(kt::PortalUserRequest("a\"b", "c<d", "ch_US"));
    ASSERT_TRUE(doc.DocumentElement());
    EXPECT_EQ(kt::GetXMLAttr(kt::FindOrCreateNode(doc.DocumentElement(), "//Authentication", false), "user"), "a\"b");
    EXPECT_EQ(kt::GetXMLAttr(kt::FindOrCreateNode(doc.DocumentElement(), "//Organization", false), "name"), "c<d");
    EXPECT_EQ(kt::PortalLocale("936"), "zh_CN");
    EXPECT_EQ(kt::PortalLocale("950"), "zh_TW");
    EXPECT_EQ(kt::PortalLocale("437"), "ch_US");
    EXPECT_EQ(kt::PortalLocale("1252"), "ch_US");
}

TEST(PortalReply, UsersFailuresAndShapes) {
    const std::string users =
        "<Response><Status code=\"0\" Description=\"OK\"/><Record><Field name=\"Name\" value=\"张三\"/><Field "
        "name=\"Id\" value=\"Z3\"/></Record><Record><Field name=\"Id\" value=\"L4\"/><Field name=\"Name\" "
        "value=\"李四\"/></Record><Record><Field name=\"Id\" value=\"W5\"/></Record></Response>";
    auto r = kt::ReadPortalUserReply(users);
    ASSERT_EQ(r.outcome, kt::PortalUserReply::Users);
    ASSERT_EQ(r.users.size(), 3u);
    EXPECT_EQ(r.users[0], std::make_pair(std::string("Z3"), std::string("张三")));
    EXPECT_EQ(r.users[1], std::make_pair(std::string("L4"), std::string("李四")));
    EXPECT_EQ(r.users[2], std::make_pair(std::string("W5"), std::string()));

    r = kt::ReadPortalUserReply("<R><Status code=\"1\"/><Status Description=\"公司不存在\"/></R>");
    EXPECT_EQ(r.outcome, kt::PortalUserReply::Failed);
    EXPECT_EQ(r.description, "公司不存在");
    EXPECT_EQ(kt::PortalStatusErrorText(r.description), "Call portal webservice error! \n\r公司不存在");

    EXPECT_EQ(kt::ReadPortalUserReply("").outcome, kt::PortalUserReply::NoReply);
    // Without a status nothing says the call worked: no user list.
    r = kt::ReadPortalUserReply("<R><Record><Field name=\"Id\" value=\"X\"/></Record></R>");
    EXPECT_EQ(r.outcome, kt::PortalUserReply::Failed);
    EXPECT_TRUE(r.users.empty());
    EXPECT_EQ(kt::ReadPortalUserReply("<html>502 Bad Gateway").outcome, kt::PortalUserReply::Failed);
    EXPECT_EQ(kt::PortalCallErrorText("timeout", "<x"), "Call portal webservice error! timeout\n\rResult:<x");
}

// A service that answers in GB2312 bytes: read in the declared encoding, not as broken UTF-8.
TEST(PortalReply, Gb2312AnswerIsReadInItsEncoding) {
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<Response><Status code=\"0\"/>"
                             "<Record><Field name=\"Id\" value=\"Z3\"/><Field name=\"Name\" value=\"张三丰\"/></Record>"
                             "</Response>\r\n";
    const std::string gb = kt::EncodeCP(utf8, 936);
    ASSERT_FALSE(kt::IsValidUtf8(gb));
    const auto r = kt::ReadPortalUserReply(gb);
    ASSERT_EQ(r.outcome, kt::PortalUserReply::Users);
    ASSERT_EQ(r.users.size(), 1u);
    EXPECT_EQ(r.users[0].second, "张三丰");
}
