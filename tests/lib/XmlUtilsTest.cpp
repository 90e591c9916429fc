// XML toolkit, header repair and the web-service bridge (against a loopback HTTP server).
#include "lib/XmlUtils.h"

#include "TestSupport.h"
#include "lib/LibStrs.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

// The process environment, passed unchanged to the child that posix_spawn starts.
extern char** environ;

namespace {

// The declaration NormalizeXMLHeader inserts when a text has none.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";
// The DOCTYPE NormalizeXMLHeader inserts; it declares the entity stdd as the escaped text of
// itself, so "&stdd;" parses and reads back literally.
const std::string kDoctype = "<!DOCTYPE SC[<!ENTITY stdd \"&amp;stdd;\">]>";

// ---- Header repair ----

TEST(NormalizeXMLHeader, BareElementGainsDeclarationAndDoctype) {
    EXPECT_EQ(kt::NormalizeXMLHeader("<Root/>"), kDecl + kDoctype + "<Root/>");
}

TEST(NormalizeXMLHeader, DeclarationWithoutEncodingGainsBoth) {
    // An existing declaration without an encoding gets the GB2312 encoding added inside it, then
    // the DOCTYPE after it.
    EXPECT_EQ(kt::NormalizeXMLHeader("<?xml version=\"1.0\"?><Root a=\"1\"/>"),
              "<?xml version=\"1.0\" encoding=\"GB2312\"?>" + kDoctype + "<Root a=\"1\"/>");
}

TEST(NormalizeXMLHeader, CompleteHeaderUnchanged) {
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE R[]><R/>";
    EXPECT_EQ(kt::NormalizeXMLHeader(text), text);
    // Declarations are recognised regardless of letter case.
    const std::string upper = "<?XML VERSION=\"1.0\" ENCODING=\"GB2312\"?>" + kDoctype + "<R/>";
    EXPECT_EQ(kt::NormalizeXMLHeader(upper), upper);
}

TEST(NormalizeXMLHeader, LeadingLineBreakStillCountsAsDeclaration) {
    // Leading line breaks stay in front, and the DOCTYPE goes straight after the declaration,
    // before the line break that followed it.
    EXPECT_EQ(kt::NormalizeXMLHeader("\r\n<?xml version=\"1.0\"?>\r\n<Root/>"),
              "\r\n<?xml version=\"1.0\" encoding=\"GB2312\"?>" + kDoctype + "\r\n<Root/>");
}

TEST(NormalizeXMLHeader, DoctypeWithoutDeclarationGainsOnlyDeclaration) {
    // An existing DOCTYPE suppresses only the DOCTYPE insertion.
    EXPECT_EQ(kt::NormalizeXMLHeader("<!DOCTYPE R[]><R/>"), kDecl + "<!DOCTYPE R[]><R/>");
}

TEST(NormalizeXMLHeader, OnlyTheFirstHundredCharactersCount) {
    // A DOCTYPE beyond the first 100 characters is not seen, so a second one is inserted.
    const std::string pad(120, ' ');
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + pad + "<!DOCTYPE R[]><R/>";
    EXPECT_EQ(kt::NormalizeXMLHeader(text),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + kDoctype + pad + "<!DOCTYPE R[]><R/>");
}

TEST(NormalizeXMLHeader, UnclosedDeclarationUnchanged) {
    // A declaration without its closing "?>" makes the function leave the whole text alone.
    EXPECT_EQ(kt::NormalizeXMLHeader("<?xml version=\"1.0\" <R/>"), "<?xml version=\"1.0\" <R/>");
}

// ---- Parsing ----

TEST(LoadXMLText, MalformedTextGivesNoDocumentElement) {
    // A parse failure is reported by a null document element rather than by an exception.
    EXPECT_FALSE(kt::LoadXMLText("<Root><a></Root>").DocumentElement());
    EXPECT_FALSE(kt::LoadXMLText("").DocumentElement());
    EXPECT_FALSE(kt::LoadXMLText("not xml at all").DocumentElement());
    EXPECT_FALSE(kt::CreateXMLDocument().DocumentElement());
}

TEST(LoadXMLText, StddEntityParses) {
    // The entity expands to the literal text "&stdd;", so attribute values and text keep it as
    // written.
    const auto doc = kt::LoadXMLText(kDecl + kDoctype + "<Root v=\"a&stdd;b\">x&stdd;y</Root>");
    const kt::XmlNode root = doc.DocumentElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(root.Name(), "Root");
    EXPECT_EQ(kt::GetXMLAttr(root, "v"), "a&stdd;b");
    EXPECT_EQ(root.Text(), "x&stdd;y");
}

TEST(LoadXMLText, UndeclaredEntityIsMalformed) {
    EXPECT_FALSE(kt::LoadXMLText("<Root>x&stdd;y</Root>").DocumentElement());
    // The normalizing loader adds the DOCTYPE before parsing, which declares the entity.
    EXPECT_TRUE(kt::LoadXMLTextNormalized("<Root>x&stdd;y</Root>").DocumentElement());
}

TEST(LoadXMLText, GB2312DeclarationDoesNotChangeHowUtf8IsRead) {
    // The normalizing loader adds a GB2312 declaration, yet the valid UTF-8 text still reads back
    // correctly.
    const auto doc = kt::LoadXMLTextNormalized("<Users><User Name=\"张三\">生产计划</User></Users>");
    const kt::XmlNode user = kt::FindOrCreateNode(doc.DocumentElement(), "User", false);
    ASSERT_TRUE(user);
    EXPECT_EQ(kt::GetXMLAttr(user, "Name"), "张三");
    EXPECT_EQ(user.Text(), "生产计划");
}

// ---- Nodes and attributes ----

TEST(FindOrCreateNode, CreatesExactlyOneElementThenFindsIt) {
    auto doc = kt::LoadXMLText("<Root><Other/></Root>");
    const kt::XmlNode root = doc.DocumentElement();
    ASSERT_TRUE(root);
    // With create set to false, a missing path returns a null node and adds nothing.
    EXPECT_FALSE(kt::FindOrCreateNode(root, "Child", false));
    EXPECT_EQ(root.ChildElementCount(), 1);
    const kt::XmlNode made = kt::FindOrCreateNode(root, "Child", true);
    ASSERT_TRUE(made);
    EXPECT_EQ(made.Name(), "Child");
    EXPECT_EQ(root.ChildElementCount(), 2);
    const kt::XmlNode again = kt::FindOrCreateNode(root, "Child", true);
    // A second call with create set finds the existing child instead of appending another.
    EXPECT_TRUE(again == made);
    EXPECT_EQ(root.ChildElementCount(), 2);
    EXPECT_NE(doc.ToText().find("<Root><Other/><Child/></Root>"), std::string::npos) << doc.ToText();
}

TEST(FindOrCreateNode, PathIsRelativeToTheNode) {
    const auto doc = kt::LoadXMLText("<R><A><B k=\"1\"/></A><B k=\"2\"/></R>");
    const kt::XmlNode a = kt::FindOrCreateNode(doc.DocumentElement(), "A", false);
    ASSERT_TRUE(a);
    EXPECT_EQ(kt::GetXMLAttr(kt::FindOrCreateNode(a, "B", false), "k"), "1");
    EXPECT_EQ(kt::GetXMLAttr(kt::FindOrCreateNode(doc.DocumentElement(), "B", false), "k"), "2");
    // The path is an XPath expression, so "//" searches the whole document even from a given node.
    EXPECT_EQ(kt::GetXMLAttr(kt::FindOrCreateNode(doc.DocumentElement(), "//B[@k='1']", false), "k"), "1");
    // A path that does not parse gives a null node.
    EXPECT_FALSE(kt::FindOrCreateNode(a, "[[bad", false));
}

TEST(FindOrCreateNode, BuildsARequestFromAnEmptyDocument) {
    auto doc = kt::CreateXMLDocument();
    // Creating under the document node makes the new element the document element.
    const kt::XmlNode root = kt::FindOrCreateNode(doc.Node(), "Request", true);
    ASSERT_TRUE(root);
    EXPECT_TRUE(doc.DocumentElement() == root);
    // The round trip shows that "&", "<" and non-ASCII text in attribute values are escaped on
    // output and restored on parse.
    kt::SetXMLAttr(kt::FindOrCreateNode(root, "User", true), "Name", "李四 & <x>");
    const auto back = kt::LoadXMLText(doc.ToText());
    EXPECT_EQ(kt::GetXMLAttr(kt::FindOrCreateNode(back.DocumentElement(), "User", false), "Name"), "李四 & <x>");
}

TEST(XMLAttr, MissingAttributeIsEmptyAndSetReplaces) {
    auto doc = kt::LoadXMLText("<R a=\"1\"/>");
    const kt::XmlNode r = doc.DocumentElement();
    EXPECT_EQ(kt::GetXMLAttr(r, "missing"), "");
    // A null node gives an empty value instead of failing.
    EXPECT_EQ(kt::GetXMLAttr(kt::XmlNode(), "a"), "");
    EXPECT_EQ(kt::GetXMLAttr(r, "a"), "1");
    kt::SetXMLAttr(r, "a", "2");
    kt::SetXMLAttr(r, "b", "新");
    EXPECT_EQ(kt::GetXMLAttr(r, "a"), "2");
    EXPECT_EQ(kt::GetXMLAttr(r, "b"), "新");
}

// ---- Web-service calls ----

TEST(WebAnswerFileName, TempDirPrefixAndLocalTimeStamp) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    // tm_mon counts from 0, so 2 is the third month and appears as "03" in the stamp.
    t.tm_mon = 2;
    t.tm_mday = 4;
    t.tm_hour = 17;
    t.tm_min = 5;
    t.tm_sec = 9;
    // A negative tm_isdst lets mktime decide daylight saving, so the stamp matches local time.
    t.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&t)) + std::chrono::milliseconds(42);
    // The stamp has 17 digits: four for the year, two each for month, day, hour, minute and
    // second, then three for the 42 milliseconds.
    EXPECT_EQ(kt::WebAnswerFileName(when), kt::GetLongTempDir() + "/~Orvia_20260304170509042.tmp");
    const std::regex shape("^.*/~Orvia_[0-9]{17}\\.tmp$");
    EXPECT_TRUE(std::regex_match(kt::WebAnswerFileName(), shape)) << kt::WebAnswerFileName();
}

TEST(AnswerLines, EveryLineEndsWithCrLf) {
    EXPECT_EQ(kt::AnswerLines(""), "");
    EXPECT_EQ(kt::AnswerLines("a"), "a\r\n");
    // Lone "\n", "\r\n" and lone "\r" all become "\r\n", and the last line gets one if it lacks
    // it.
    EXPECT_EQ(kt::AnswerLines("a\nb\r\nc\rd\n"), "a\r\nb\r\nc\r\nd\r\n");
    EXPECT_EQ(kt::AnswerLines("\n\n"), "\r\n\r\n");
}

// A one-shot HTTP server on 127.0.0.1: answers one request with `status` and `body`, records
// what arrived, and gives up by itself after a few seconds.
class LoopbackServer {
public:
    // Binding to port 0 lets the system pick a free port; if socket, bind or listen fails, port_
    // stays 0 and no thread starts, which the tests check before calling.
    LoopbackServer(int status, std::string body) : status_(status), body_(std::move(body)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 1) != 0)
            return;
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        // getsockname reads back the port the system chose.
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // The server thread is joined before the listening socket is closed, since serve() uses it.
    ~LoopbackServer() {
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/Portal/Service"; }
    // Valid after the call returned (the server has answered by then).
    std::string received() {
        // Joining waits for serve() to finish, so received_ is complete before it is read.
        if (thread_.joinable()) thread_.join();
        return received_;
    }

private:
    void serve() {
        pollfd p{fd_, POLLIN, 0};
        // The server waits up to 10 seconds for a connection and then gives up without answering.
        if (::poll(&p, 1, 10000) <= 0) return;
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        std::string in;
        char buf[4096];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        size_t need = std::string::npos;
        // Reading stops when the full request has arrived, the peer closes, or 10 seconds pass;
        // polling in 1-second steps lets the deadline be checked even when nothing arrives.
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, 1000) <= 0) continue;
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.append(buf, size_t(n));
            const size_t headEnd = in.find("\r\n\r\n");
            // The expected length is fixed once the header ends: with the header ending at offset
            // 100 and Content-Length 4, the request is complete at 100 + 4 + 4 = 108 bytes.
            // Without Content-Length it ends at the blank line.
            if (headEnd != std::string::npos && need == std::string::npos) {
                std::smatch m;
                const std::string head = in.substr(0, headEnd);
                if (std::regex_search(head, m, std::regex("Content-Length: *([0-9]+)", std::regex::icase)))
                    need = headEnd + 4 + std::stoul(m[1].str());
                else
                    need = headEnd + 4;
            }
            if (need != std::string::npos && in.size() >= need) break;
        }
        received_ = in;
        // The reply closes the connection, and MSG_NOSIGNAL keeps a client that has already gone
        // from raising SIGPIPE in the test process.
        const std::string reply = "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Type: text/xml\r\n" +
                                  "Content-Length: " + std::to_string(body_.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body_;
        ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::shutdown(c, SHUT_WR);
        ::close(c);
    }

    int status_;
    std::string body_;
    // -1 until the socket is created; port_ stays 0 whenever setup failed.
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::string received_;
};

// Answer files of this process's calls left in the temporary folder.
int AnswerFilesLeft() {
    // Counts entries whose name starts with the answer-file prefix; rfind at position 0 is a
    // prefix test.
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(kt::GetLongTempDir()))
        if (e.path().filename().string().rfind("~Orvia_", 0) == 0) ++n;
    return n;
}

class WebCall : public ::testing::Test {
protected:
    void SetUp() override {
        // A private temporary folder, so answer files of other programs do not count.
        tmp_ = kttest::MakeTempDir("ktweb");
        // hadTmp_ separates an unset TMPDIR from an empty one, so TearDown can restore either
        // state.
        const char* old = std::getenv("TMPDIR");
        hadTmp_ = old != nullptr;
        if (old) oldTmp_ = old;
        setenv("TMPDIR", tmp_.c_str(), 1);
        // Clearing the library override makes each test start from the default library lookup.
        unsetenv("KT_WEBCALL_LIBRARY");
    }
    void TearDown() override {
        if (hadTmp_) setenv("TMPDIR", oldTmp_.c_str(), 1);
        else unsetenv("TMPDIR");
        unsetenv("KT_WEBCALL_LIBRARY");
    }
    std::string tmp_, oldTmp_;
    bool hadTmp_ = false;
};

TEST_F(WebCall, LibraryIsFoundBesideTheProgram) {
    // With no override, the bridge library is looked up in the directory of the running program.
    EXPECT_EQ(kt::WebCallBridgeLibrary(), kttest::OutDir() + "/libWebCallBridge.so");
}

TEST_F(WebCall, RequestAndOperationArriveAndAnswerComesBackAsCrLfLines) {
    LoopbackServer server(200, "<?xml version=\"1.0\"?>\n<Users>\n<User Name=\"张三\"/>\n</Users>");
    ASSERT_GT(server.port(), 0);
    const std::string request = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Request User=\"李四\"/>";
    std::string response = "unchanged";
    // The response is an out parameter; presetting it shows whether the call wrote to it.
    kt::WebCallBridge(server.url(), "PORTAL.getAllUser", request, response);
    // The server's LF-separated answer arrives as CRLF lines with a final CRLF.
    EXPECT_EQ(response, "<?xml version=\"1.0\"?>\r\n<Users>\r\n<User Name=\"张三\"/>\r\n</Users>\r\n");
    const std::string got = server.received();
    EXPECT_EQ(got.rfind("POST /Portal/Service HTTP/1.1\r\n", 0), 0u) << got;
    // The operation name is sent twice: bare in X-Operation and quoted in SOAPAction.
    EXPECT_NE(got.find("\r\nX-Operation: PORTAL.getAllUser\r\n"), std::string::npos) << got;
    EXPECT_NE(got.find("\r\nSOAPAction: \"PORTAL.getAllUser\"\r\n"), std::string::npos) << got;
    // The body after the blank line is exactly the request text, without re-encoding.
    EXPECT_EQ(got.substr(got.find("\r\n\r\n") + 4), request);
    // The call removes its answer file, so none is left in the private temporary folder.
    EXPECT_EQ(AnswerFilesLeft(), 0);
}

TEST_F(WebCall, ClosedPortGivesEmptyResponse) {
    int port = 0;
    {
        // A port that was just free and is closed again: the connection is refused.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The socket is bound but never listened on, and is closed before the call.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        ::close(fd);
    }
    std::string response = "unchanged";
    kt::WebCallBridge("http://127.0.0.1:" + std::to_string(port) + "/x", "PORTAL.getAllUser", "<R/>", response);
    // A refused connection overwrites the response with an empty text.
    EXPECT_EQ(response, "");
    EXPECT_EQ(AnswerFilesLeft(), 0);
}

TEST_F(WebCall, HttpErrorGivesEmptyResponse) {
    LoopbackServer server(500, "<Fault/>");
    ASSERT_GT(server.port(), 0);
    std::string response = "unchanged";
    kt::WebCallBridge(server.url(), "PORTAL.getAllUser", "<R/>", response);
    // An HTTP error status also empties the response, even though the request reached the server.
    EXPECT_EQ(response, "");
    EXPECT_NE(server.received().find("<R/>"), std::string::npos);
    EXPECT_EQ(AnswerFilesLeft(), 0);
}

TEST_F(WebCall, MissingLibraryLeavesResponseUnset) {
    setenv("KT_WEBCALL_LIBRARY", (tmp_ + "/libNoSuchBridge.so").c_str(), 1);
    std::string response = "unchanged";
    kt::WebCallBridge("http://127.0.0.1:9/x", "PORTAL.getAllUser", "<R/>", response);
    // When the library cannot be loaded, the response is left untouched and, with the trace switch
    // off, no dialog is requested.
    EXPECT_EQ(response, "unchanged");
    EXPECT_EQ(kttest::Dialogs().count(), 0u);
}

TEST_F(WebCall, MissingEntryPointLeavesResponseUnset) {
    // This library loads but lacks the bridge's entry point, which also leaves the response
    // untouched.
    setenv("KT_WEBCALL_LIBRARY", (kttest::OutDir() + "/testweb_noentry.so").c_str(), 1);
    std::string response = "unchanged";
    kt::WebCallBridge("http://127.0.0.1:9/x", "PORTAL.getAllUser", "<R/>", response);
    EXPECT_EQ(response, "unchanged");
}

// Runs in this program normally (no trace switch) and again in the child that the next test
// starts with "t" as its last argument.
TEST_F(WebCall, TraceSwitchShowsInformationBoxFirst) {
    const bool child = std::getenv("KT_TEST_TRACE_CHILD") != nullptr;
    // The trace switch is on only in the child, which received "t" as its last argument.
    EXPECT_EQ(kt::TraceSwitchOn(), child);
    setenv("KT_WEBCALL_LIBRARY", (tmp_ + "/libNoSuchBridge.so").c_str(), 1);
    std::string response = "unchanged";
    kt::WebCallBridge("http://127.0.0.1:9/x", "PORTAL.getAllUser", "<R/>", response);
    EXPECT_EQ(response, "unchanged");
    // Dialogs() records the dialog requests, so the test can check them without showing anything.
    const auto requests = kttest::Dialogs().requests();
    if (!child) {
        EXPECT_TRUE(requests.empty());
        return;
    }
    // In the child, exactly one information box with an OK button is requested before the failing
    // library load.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text, "跟踪测试中断!可在此时设置Dll之Modules。点\"OK\"继续。");
    EXPECT_EQ(requests[0].type, kt::DialogType::Information);
    EXPECT_EQ(requests[0].buttons, unsigned(kt::mbOK));
}

TEST_F(WebCall, TraceSwitchFromLastCommandLineArgument) {
    // Without this guard, a child that ran this test would spawn children in turn.
    if (std::getenv("KT_TEST_TRACE_CHILD")) return; // the child runs only the test above
    const std::string out = tmp_ + "/child.txt";
    setenv("KT_TEST_TRACE_CHILD", "1", 1);
    // The child is the same test executable, started through its own /proc link.
    std::string exe = "/proc/self/exe";
    // The filter runs only the trace test, and "t" is the last argument that turns the trace
    // switch on.
    std::vector<std::string> args = {"test_lib", "--gtest_filter=WebCall.TraceSwitchShowsInformationBoxFirst", "t"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child's standard output goes to a file, and standard error is joined to it, so its whole
    // log can be shown on failure.
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The variable is set only around the spawn, because the child gets a copy of environ at spawn
    // time; clearing it keeps later tests in this process unaffected.
    unsetenv("KT_TEST_TRACE_CHILD");
    ASSERT_EQ(rc, 0);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    pid_t done = 0;
    // Polling with WNOHANG every 20 ms enforces the 120-second limit; a child still running then
    // is killed and reaped before the test fails.
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "child did not finish";
    }
    const std::string log = kttest::ReadFile(out);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    // Besides a zero exit, the log must report that exactly one test passed, so an empty filter
    // match cannot pass.
    EXPECT_NE(log.find("[  PASSED  ] 1 test"), std::string::npos) << log;
}

} // namespace

// ---- answers in other encodings, answer files -------------------------------------------------

TEST(XmlEncoding, ValidUtf8IsReadAsUtf8WhateverTheDeclarationSays) {
    // Bytes that are valid UTF-8 are read as UTF-8 even though the declaration names GB2312.
    const auto doc = kt::LoadXMLText("<?xml version=\"1.0\" encoding=\"GB2312\"?><R Name=\"张三\"/>");
    ASSERT_TRUE(doc.DocumentElement());
    EXPECT_EQ(kt::GetXMLAttr(doc.DocumentElement(), "Name"), "张三");
}

TEST(XmlEncoding, OtherBytesAreReadInTheDeclaredEncoding) {
    struct Case {
        const char* declared;
        int codePage;
        const char* text;
    };
    const Case cases[] = {{"GB2312", 936, "张三丰"}, {"gbk", 936, "测试用户"}, {"GB18030", 936, "李伟"},
                          {"Big5", 950, "測試用戶"}, {"ISO-8859-1", 0, "Müller"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declared);
        const std::string utf8 = std::string("<?xml version=\"1.0\" encoding=\"") + c.declared + "\"?>\r\n<R Name=\"" +
                                 c.text + "\"/>";
        std::string bytes;
        // Code page 0 marks the Latin-1 case, which is encoded by hand below.
        if (c.codePage) {
            bytes = kt::EncodeCP(utf8, c.codePage);
        } else {
            // Latin-1: one byte per character.
            for (size_t i = 0; i < utf8.size(); ++i) {
                const auto b = static_cast<unsigned char>(utf8[i]);
                // UTF-8 writes these characters as 0xC3 followed by a byte from 0x80 to 0xBF, and
                // 0x40 plus that byte wraps to the Latin-1 value; for "ü", 0xC3 0xBC gives 0x40 +
                // 0xBC = 0xFC.
                if (b == 0xC3) bytes.push_back(char(0x40 + static_cast<unsigned char>(utf8[++i])));
                else bytes.push_back(char(b));
            }
        }
        // The bytes must not be valid UTF-8, or the declared-encoding path would not be exercised.
        ASSERT_FALSE(kt::IsValidUtf8(bytes));
        // The encoding name comes back as written, letter case included.
        EXPECT_EQ(kt::DeclaredEncoding(bytes), c.declared);
        const auto doc = kt::LoadXMLText(bytes);
        ASSERT_TRUE(doc.DocumentElement());
        EXPECT_EQ(kt::GetXMLAttr(doc.DocumentElement(), "Name"), c.text);
    }
    // Bytes that are not UTF-8 and name no encoding cannot be read.
    EXPECT_FALSE(kt::LoadXMLText(kt::EncodeCP("<R Name=\"张三\"/>", 936)).DocumentElement());
    // Single quotes and spaces around "=" are accepted in the declaration.
    EXPECT_EQ(kt::DeclaredEncoding("<?xml version='1.0' encoding = 'Big5' ?><R/>"), "Big5");
    // An encoding attribute on an element is not a declaration, so nothing is found.
    EXPECT_EQ(kt::DeclaredEncoding("<R encoding=\"x\"/>"), "");
}

TEST_F(WebCall, AnswerFilesAreNewPrivateAndUnique) {
    // Answer files carry the 17-digit stamp plus a random six-character suffix, so two files made
    // within one millisecond still get different names.
    const std::string a = kt::CreateWebAnswerFile();
    const std::string b = kt::CreateWebAnswerFile();
    EXPECT_NE(a, b);
    const std::regex shape("^.*/~Orvia_[0-9]{17}_[A-Za-z0-9]{6}\\.tmp$");
    EXPECT_TRUE(std::regex_match(a, shape)) << a;
    EXPECT_EQ(a.rfind(tmp_ + "/", 0), 0u) << a;
    struct stat st {};
    // lstat checks the path itself, so a symbolic link would not pass as a regular file.
    ASSERT_EQ(::lstat(a.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The file is created with owner-only read and write permission, and it starts empty.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    std::remove(a.c_str());
    std::remove(b.c_str());
}

// A link planted under the predictable name of the time stamp is never written through: the
// answer goes to a file of its own.
TEST_F(WebCall, PlantedLinksAreNotFollowed) {
    const std::string victim = tmp_ + "/victim.txt";
    kttest::WriteFile(victim, "precious");
    const auto now = std::chrono::system_clock::now();
    // Links are planted under every stamped name for the next three seconds, covering the whole
    // call.
    for (int ms = 0; ms < 3000; ++ms) {
        const std::string name = kt::WebAnswerFileName(now + std::chrono::milliseconds(ms));
        ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0) << name;
    }
    LoopbackServer server(200, "<Answer/>");
    ASSERT_GT(server.port(), 0);
    std::string response;
    // The call still succeeds and gets the answer through a file with its own suffix.
    EXPECT_TRUE(kt::WebCallBridge(server.url(), "PORTAL.getAllUser", "<R/>", response));
    EXPECT_EQ(response, "<Answer/>\r\n");
    EXPECT_EQ(kttest::ReadFile(victim), "precious");
    // The planted links share the answer-file prefix, so they are removed before the count.
    for (const auto& e : std::filesystem::directory_iterator(tmp_))
        if (e.is_symlink()) std::filesystem::remove(e.path());
    EXPECT_EQ(AnswerFilesLeft(), 0);
}
