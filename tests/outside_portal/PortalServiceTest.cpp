// The portal web service: its answers, the program on loopback called through the real
// web-service bridge, and the demo host starting and stopping it.
#include "TestSupport.h"

#include "DemoDatabase.h"
#include "PortalService.h"
#include "PortalStarter.h"
#include "lib/Recipients.h"
#include "lib/XmlUtils.h"
#include "platform/CodePage.h"

#include <QProcess>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <sstream>

using namespace Qt::StringLiterals;

namespace {

// A demo database; `extra` SQL runs after the seed.
std::string DemoDb(const std::string& extra = {}) {
    // Each call builds a new database in a new folder, so no test sees another's writes.
    const std::string path = kttest::MakeTempDir("portal-db") + "/demo.db";
    auto scripts = kt::mantle::ReadScripts(kttest::DataDir() + "/demo");
    if (!extra.empty()) scripts.emplace_back("99_test.sql", extra);
    kt::mantle::BuildDatabase(path, scripts);
    return path;
}

// Port 0 lets the system choose a free loopback port. The server closes when s leaves scope, so
// the port is only probably still free when used.
int FreePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

std::string Request(const std::string& company, const std::string& locale = "zh_CN") {
    return kt::PortalUserRequest("796", company, locale);
}

class Program {
public:
    explicit Program(const QStringList& args) {
        process.start(QString::fromStdString(kttest::OutDir() + "/ktportald"), args);
        // If the program never starts, line stays empty and url() returns "".
        if (!process.waitForStarted(10000)) return;
        while (process.state() == QProcess::Running && !process.canReadLine()) process.waitForReadyRead(10000);
        line = QString::fromUtf8(process.readLine()).trimmed().toStdString();
    }
    // Asks the process to end, kills it if it is still running after 5 s, then waits once more for
    // it to be reaped.
    ~Program() {
        process.terminate();
        if (!process.waitForFinished(5000)) process.kill();
        process.waitForFinished(5000);
    }
    // "listening on " is 13 characters, so substr(13) is the address; any other first line gives
    // "".
    std::string url() const { return line.rfind("listening on ", 0) == 0 ? line.substr(13) : std::string(); }
    QProcess process;
    std::string line;
};

} // namespace

TEST(PortalAnswers, UsersOfTheCompanyAndTheFailures) {
    const std::string db = DemoDb();
    // Respond is called directly, without a server, and returns the body and the HTTP status.
    auto r = kt::ReadPortalUserReply(portal::Respond(db, "PORTAL.getAllUser", Request("SDTest60"), "UTF-8").body);
    ASSERT_EQ(r.outcome, kt::PortalUserReply::Users);
    std::vector<std::string> ids;
    for (const auto& u : r.users) ids.push_back(u.first + "/" + u.second);
    // Active users of the company only (OLDUSER has left; WANGFANG belongs to DEMO02).
    EXPECT_EQ(ids, (std::vector<std::string>{"796/测试用户", "DS/系统管理员", "LIWEI/李伟", "ZHANGMIN/张敏"}));

    struct Case {
        const char* what;
        std::string operation, request, code, description;
    };
    // Every failure still answers 200, with a Status code of 1 for an unknown company, 2 for a
    // request without a company (non-XML included) and 3 for an unknown operation. The "ch_US"
    // locale switches the description to English.
    const Case cases[] = {
        {"unknown company", "PORTAL.getAllUser", Request("NOSUCH"), "1", "公司不存在: NOSUCH"},
        {"unknown company, English", "PORTAL.getAllUser", Request("NOSUCH", "ch_US"), "1", "Unknown company: NOSUCH"},
        {"no organization", "PORTAL.getAllUser", "<Request><Access/></Request>", "2", "请求中没有公司"},
        {"not XML", "PORTAL.getAllUser", "hello", "2", "请求中没有公司"},
        {"unknown operation", "PORTAL.deleteAll", Request("SDTest60"), "3", "未知的操作: PORTAL.deleteAll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const portal::Answer a = portal::Respond(db, c.operation, c.request, "UTF-8");
        EXPECT_EQ(a.httpStatus, 200);
        const auto doc = kt::LoadXMLText(a.body);
        const kt::XmlNode status = kt::FindOrCreateNode(doc.Node(), "//Status", false);
        EXPECT_EQ(kt::GetXMLAttr(status, "code"), c.code);
        EXPECT_EQ(kt::GetXMLAttr(status, "Description"), c.description);
        r = kt::ReadPortalUserReply(a.body);
        EXPECT_EQ(r.outcome, kt::PortalUserReply::Failed);
        EXPECT_EQ(r.description, c.description);
    }
    // A database that cannot be read is the service's fault: 500 with the reason.
    EXPECT_EQ(portal::Respond("/nonexistent/demo.db", "PORTAL.getAllUser", Request("SDTest60"), "UTF-8").httpStatus, 500);
}

TEST(PortalAnswers, Gb2312AnswerCarriesItsDeclaration) {
    const std::string body = portal::Respond(DemoDb(), "PORTAL.getAllUser", Request("SDTest60"), "GB2312").body;
    // rfind at position 0 tests that the body begins with the GB2312 declaration.
    EXPECT_EQ(body.rfind("<?xml version=\"1.0\" encoding=\"GB2312\"?>", 0), 0u);
    // The body is in code page 936, so it is not valid UTF-8, and the name encoded with EncodeCP
    // appears in it.
    EXPECT_FALSE(kt::IsValidUtf8(body));
    EXPECT_NE(body.find(kt::EncodeCP("系统管理员", 936)), std::string::npos);
}

TEST(PortalAnswers, Addresses) {
    std::string host, path;
    int port = 0;
    ASSERT_TRUE(portal::SplitAddress("http://127.0.0.1:8090/Portal/Service.asmx", host, port, path));
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(port, 8090);
    EXPECT_EQ(path, "/Portal/Service.asmx");
    // Brackets are dropped from an IPv6 host, and a missing port means 80. An https address and a
    // non-numeric port are refused.
    ASSERT_TRUE(portal::SplitAddress("http://[::1]/x", host, port, path));
    EXPECT_EQ(host, "::1");
    EXPECT_EQ(port, 80);
    EXPECT_FALSE(portal::SplitAddress("https://127.0.0.1/x", host, port, path));
    EXPECT_FALSE(portal::SplitAddress("http://127.0.0.1:x/", host, port, path));
    EXPECT_EQ(portal::IntegrationSetting(DemoDb(), "Portal WS"), "http://127.0.0.1:8090/Portal/Service.asmx");
}

// The program on loopback, called as the dialog calls it: through the bridge library.
TEST(PortalProgram, AnswersThroughTheBridge) {
    // With port 0 the program picks its own port and reports it on its first line.
    Program p({u"--database"_s, QString::fromStdString(DemoDb()), u"--port"_s, u"0"_s});
    const std::string url = p.url();
    // On failure this prints the first line and the program's error output.
    ASSERT_FALSE(url.empty()) << p.line << p.process.readAllStandardError().toStdString();
    EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u);
    EXPECT_NE(url.find("/Portal/Service.asmx"), std::string::npos); // the path of KTQINTMA
    std::string reply;
    ASSERT_TRUE(kt::WebCallBridge(url, "PORTAL.getAllUser", Request("SDTest60"), reply));
    auto r = kt::ReadPortalUserReply(reply);
    ASSERT_EQ(r.outcome, kt::PortalUserReply::Users);
    EXPECT_EQ(r.users.size(), 4u);
    reply.clear();
    kt::WebCallBridge(url, "PORTAL.getAllUser", Request("DEMO02"), reply);
    r = kt::ReadPortalUserReply(reply);
    ASSERT_EQ(r.users.size(), 1u);
    EXPECT_EQ(r.users[0].second, "王芳");
    reply.clear();
    kt::WebCallBridge(url, "PORTAL.getAllUser", Request("NOSUCH"), reply);
    EXPECT_EQ(kt::ReadPortalUserReply(reply).description, "公司不存在: NOSUCH");
    // Another path is not the service: nothing comes back.
    reply = "unchanged";
    kt::WebCallBridge(url.substr(0, url.find("/Portal")) + "/other", "PORTAL.getAllUser", Request("SDTest60"), reply);
    // The reply that was set to "unchanged" is cleared to "" rather than left as it was.
    EXPECT_EQ(reply, "");
}

TEST(PortalProgram, ListensOnLoopbackOnly) {
    const std::string db = DemoDb();
    // A non-loopback address makes the program exit with code 1 and name "loopback" on stderr. An
    // unknown encoding gives exit code 2.
    Program p({u"--database"_s, QString::fromStdString(db), u"--address"_s, u"http://192.0.2.1:8090/Portal"_s});
    p.process.waitForFinished(10000);
    ASSERT_EQ(p.process.state(), QProcess::NotRunning);
    EXPECT_EQ(p.process.exitCode(), 1);
    EXPECT_NE(p.process.readAllStandardError().indexOf("loopback"), -1);
    Program bad({u"--database"_s, QString::fromStdString(db), u"--encoding"_s, u"EBCDIC"_s});
    bad.process.waitForFinished(10000);
    ASSERT_EQ(bad.process.state(), QProcess::NotRunning);
    EXPECT_EQ(bad.process.exitCode(), 2);
}

// The demo host runs the service while portal mode is on, and stops it.
TEST(HostPortal, StartedInPortalModeStoppedAtTheEnd) {
    std::ostringstream log;
    const std::string program = kttest::OutDir() + "/ktportald";
    {
        host::PortalProcess off;
        // The seeded settings leave portal mode off, so nothing starts and StartIfEnabled returns
        // false.
        EXPECT_FALSE(off.StartIfEnabled(program, DemoDb(), log));
        EXPECT_FALSE(off.Running());
    }
    // The free port goes into the Portal WS address, which StartIfEnabled reads back from the
    // database.
    const int port = FreePort();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/Portal/Service.asmx";
    // Turns portal mode on and points the service address at the chosen port.
    const std::string db = DemoDb("UPDATE KTQINTMA SET MA003 = 'Y' WHERE MA001 = 'StartupPortal';"
                                  "UPDATE KTQINTMA SET MA003 = '" + url + "' WHERE MA001 = 'Portal WS';");
    EXPECT_TRUE(host::ReadPortalSettings(db).on());
    host::PortalProcess portal;
    ASSERT_TRUE(portal.StartIfEnabled(program, db, log)) << log.str();
    EXPECT_TRUE(portal.Running());
    EXPECT_EQ(portal.Address(), url);
    std::string reply;
    kt::WebCallBridge(url, "PORTAL.getAllUser", Request("SDTest60"), reply);
    EXPECT_EQ(kt::ReadPortalUserReply(reply).users.size(), 4u);
    // A second one finds the port taken and says so.
    host::PortalProcess second;
    // The first instance still holds the port, so this start fails and the log says "did not
    // start".
    EXPECT_FALSE(second.StartIfEnabled(program, db, log));
    EXPECT_NE(log.str().find("did not start"), std::string::npos) << log.str();
    // Once stopped, the bridge gets no answer and the reply is cleared to "".
    portal.Stop();
    EXPECT_FALSE(portal.Running());
    reply = "unchanged";
    kt::WebCallBridge(url, "PORTAL.getAllUser", Request("SDTest60"), reply);
    EXPECT_EQ(reply, "");
}
