// What a client can cost the daemon, and who it serves: tickets, idle and per-address limits,
// the hello time, answered refusals, bounded log and fault texts, owner-only files, TLS.
#include "ServerTestSupport.h"

#include "JobStore.h"
#include "TestSupport.h"

#include "platform/Automation.h"
#include "platform/RemoteObject.h"
#include "platform/Ticket.h"
#include "platform/VariantPack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using kt::Variant;
using rdstest::Raises;

namespace {

// The desk's class name is the default class for connect and is also written into hand-built HELLO
// and WELCOME frames.
constexpr const char* kDesk = "ReportDeskS.dmReportDesk";
// Passed as the timeout of every ConnectRemoteObject call in this file.
constexpr int kTimeout = 20000;

// Each test gets a new temporary folder with a registry store for the echo class. No daemon is
// running until startDaemon, so a test can also run the binary itself through runToExit.
class DaemonHardening : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kttest::MakeTempDir("rdshard");
        rdstest::InstallServerRegistry(dir_, rdstest::EchoClassLines());
    }
    void startDaemon(std::vector<std::string> args = {}) {
        // The test's own options come first and "--serve RdsTest.Echo" is always appended, so
        // every daemon started here also serves the echo class.
        args.insert(args.end(), {"--serve", "RdsTest.Echo"});
        daemon_ = std::make_unique<rdstest::DaemonProcess>(dir_, args);
        std::string why;
        ASSERT_TRUE(daemon_->start(&why)) << why;
    }
    Variant connect(const std::string& ticket, const char* progId = kDesk, kt::RemoteOptions opt = {}) {
        // The ticket is set on the by-value copy, so the caller's TLS fields are kept and only the
        // ticket changes.
        opt.ticket = ticket;
        return kt::ConnectRemoteObject("127.0.0.1", daemon_->port(), progId, kTimeout, opt);
    }
    std::string hello(const std::string& ticket) {
        // A HELLO frame built by hand for raw sockets that bypass the proxy. It carries the tag,
        // 1, the desk class and the ticket.
        return rdstest::Frame(kt::PackVariant(Variant::ArrayOf({"HELLO", 1, kDesk, ticket})));
    }
    std::string log() { return kttest::ReadFile(daemon_->logFile()); }
    // Runs the daemon binary to its exit; the status.
    int runToExit(const std::string& args) {
        int status = 0;
        // Uses an ephemeral port and a key file in the test folder. Stderr is discarded, so a test
        // learns why the daemon stopped only from the --log file in args.
        rdstest::RunCommand(std::string(RDS_DAEMON) + " --port 0 --ticket-key-file " + daemon_key() + " " + args +
                                " 2>/dev/null",
                            &status);
        return status;
    }
    std::string daemon_key() {
        const std::string key = dir_ + "/exit.key";
        std::string why;
        // Creates exit.key when it is missing and returns its path; the why text is not looked at.
        kt::ticket::EnsureKey(key, why);
        return key;
    }
    std::string dir_;
    std::unique_ptr<rdstest::DaemonProcess> daemon_;
};

TEST_F(DaemonHardening, OnlyAValidTicketGetsAConnection) {
    startDaemon();
    std::string why;
    const std::string otherKey = dir_ + "/other.key";
    kt::ticket::EnsureKey(otherKey, why);
    // Signed with a key the daemon never saw and valid for ten more minutes, so only the signature
    // check can refuse it.
    const std::string forged =
        kt::ticket::Issue(kt::ticket::ReadKey(otherKey, why), "796", "SDTest60", kt::ticket::NowUnix() + 600);
    const std::string good = daemon_->ticket();
    std::string tampered = good;
    tampered[4] = tampered[4] == 'A' ? 'B' : 'A'; // another user, the old signature

    EXPECT_TRUE(Raises([&] { connect(""); }, "Access refused: no ticket"));
    EXPECT_TRUE(Raises([&] { connect(daemon_->ticket("796", "SDTest60", -5)); }, "expired"));
    EXPECT_TRUE(Raises([&] { connect(forged); }, "not signed with this installation's key"));
    EXPECT_TRUE(Raises([&] { connect(tampered); }, "Access refused"));
    EXPECT_TRUE(Raises([&] { connect("KT1.garbage"); }, "malformed"));
    // A 70000-character ticket is reported as malformed, the same as a badly shaped one.
    EXPECT_TRUE(Raises([&] { connect(std::string(70000, 'K')); }, "malformed"));
    EXPECT_TRUE(Raises([&] { connect("", "RdsTest.Echo"); }, "Access refused")) << "every class, not only the desk";

    // A ticket for 797 submits 797's jobs, not 796's; the refusal is logged.
    Variant desk = connect(daemon_->ticket("797"));
    // The default job record names user 796 in environment setting 5, and the ticket is for 797,
    // so Request answers ERROR. Setting that field to 797 lets the same call return a job number.
    EXPECT_EQ(kt::Invoke(desk, "Request", {rdstest::OneOffJob()}).toString(), "ERROR");
    Variant own = rdstest::OneOffJob();
    own.at(0).at(5) = "797";
    EXPECT_EQ(kt::Invoke(desk, "Request", {own}).toString().size(), 14u);
    const std::string text = log();
    EXPECT_NE(text.find("Request refused: job record: environment setting 5 names user 796"), std::string::npos) << text;
    EXPECT_NE(text.find("refused from 127.0.0.1"), std::string::npos) << text;
    EXPECT_NE(text.find("for user 797 of SDTest60"), std::string::npos) << text;
}

// An idle connection is closed (fault 7) and frees its place; the proxy notices before its next
// call and connects again, so nothing is sent twice and the form goes on.
TEST_F(DaemonHardening, IdleConnectionsAreClosedAndTheProxyConnectsAgain) {
    startDaemon({"--idle-timeout", "300"});
    Variant desk = connect(daemon_->ticket());
    const std::string first = kt::Invoke(desk, "Request", {rdstest::OneOffJob()}).toString();
    ASSERT_EQ(first.size(), 14u);

    // A second connection, over a raw socket, stays silent past the 300 ms idle time. Its first
    // reply is WELCOME, its next reply is the idle fault, and then the peer closes.
    const int raw = rdstest::RawConnect(daemon_->port());
    rdstest::RawSend(raw, hello(daemon_->ticket()));
    ASSERT_EQ(rdstest::decodeReply(raw).at(0).toString(), "WELCOME");
    EXPECT_EQ(rdstest::faultCode(rdstest::decodeReply(raw)), kt::wire::FaultIdle);
    EXPECT_TRUE(rdstest::RawClosedByPeer(raw));
    ::close(raw);

    // By now the proxy's connection was closed for idleness too.
    const std::string second = kt::Invoke(desk, "Request", {rdstest::OneOffJob()}).toString();
    EXPECT_EQ(second.size(), 14u);
    // Job numbers compare as text. The second must sort after the first and the store must hold
    // exactly two jobs, so the reconnect sent the second Request once.
    EXPECT_GT(second, first);
    EXPECT_EQ(rds::JobStore::Open(daemon_->database())->ListJobs().size(), 2u);
    EXPECT_NE(log().find("idle for 300 ms"), std::string::npos);
}

// One address may hold only so many connections, and every refusal is answered, also in a flood
// that gets no threads of its own.
TEST_F(DaemonHardening, ConnectionLimitsRefuseWithAnAnswer) {
    startDaemon({"--max-per-address", "2", "--max-connections", "3"});
    Variant a = connect(daemon_->ticket());
    Variant b = connect(daemon_->ticket());
    EXPECT_TRUE(Raises([&] { connect(daemon_->ticket()); }, "busy"));
    EXPECT_EQ(kt::Invoke(a, "ErrorDescript").toString(), "");

    std::vector<int> flood;
    // While a and b hold the address's two places, 40 raw sockets connect without a HELLO. Each
    // must read a FaultBusy reply, not a silent close.
    for (int i = 0; i < 40; ++i) flood.push_back(rdstest::RawConnect(daemon_->port()));
    int answered = 0;
    for (int fd : flood) {
        if (rdstest::faultCode(rdstest::decodeReply(fd)) == kt::wire::FaultBusy) ++answered;
        ::close(fd);
    }
    EXPECT_EQ(answered, 40);
    EXPECT_NE(log().find("2 connections open from 127.0.0.1"), std::string::npos);
    // Releasing b frees a place, and a must still answer normally.
    b = Variant();
    EXPECT_EQ(kt::Invoke(a, "ErrorDescript").toString(), "");
}

// Malformed frames before HELLO do not buy time: the hello time counts from connect.
TEST_F(DaemonHardening, HelloTimeCountsFromConnect) {
    startDaemon({"--hello-timeout", "1000"});
    const int fd = rdstest::RawConnect(daemon_->port());
    bool closed = false;
    // Sends a malformed frame every 100 ms, up to 100 times, which is about ten seconds. With a
    // 1000 ms hello time the daemon must close first, seen either as a failed send or as a reply
    // reading "(connection closed)".
    for (int i = 0; i < 100 && !closed; ++i) {
        if (!rdstest::RawSend(fd, rdstest::Frame("\xc1"))) {
            closed = true;
            break;
        }
        const Variant r = rdstest::decodeReply(fd);
        closed = r.isText() && r.toString() == "(connection closed)";
        if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(closed) << "ten seconds of malformed frames kept an unauthenticated connection open";
    ::close(fd);
    EXPECT_NE(log().find("no greeting in time"), std::string::npos);
}

// What a client sent is quoted short in faults and the log, and the log rotates at its limit.
TEST_F(DaemonHardening, EchoedTextIsCutAndTheLogIsBounded) {
    startDaemon({"--log-max-bytes", "20000"});
    Variant echo = connect(daemon_->ticket(), "RdsTest.Echo");
    // Calls a 1 MiB method name 60 times. Each fault must stay under 1000 bytes and quote only the
    // name's start followed by "... (". The log written along the way must rotate into .1, and
    // both files must stay within 20000 bytes.
    const std::string longName(1 << 20, 'N');
    for (int i = 0; i < 60; ++i) {
        try {
            kt::Invoke(echo, longName);
            ADD_FAILURE() << "an unknown name was called";
        } catch (const kt::AutoError& e) {
            EXPECT_LT(std::string(e.what()).size(), 1000u);
            EXPECT_NE(std::string(e.what()).find("NNN... ("), std::string::npos) << e.what();
        }
    }
    // A missing file counts as size 0, so a log that never rotated fails the .1 check instead of
    // throwing.
    const auto size = [](const std::string& p) { return std::filesystem::exists(p) ? std::filesystem::file_size(p) : 0; };
    EXPECT_LE(size(daemon_->logFile()), 20000u);
    EXPECT_GT(size(daemon_->logFile() + ".1"), 0u) << "the log was not rotated";
    EXPECT_LE(size(daemon_->logFile() + ".1"), 20000u);
}

TEST_F(DaemonHardening, DatabaseAndLogAreReadableByTheirOwnerOnly) {
    startDaemon();
    Variant desk = connect(daemon_->ticket());
    ASSERT_EQ(kt::Invoke(desk, "Request", {rdstest::OneOffJob()}).toString().size(), 14u);
    // After one Request the database, its -wal file and the log must exist, and mode & 077 must be
    // 0, meaning no group or other permission bits.
    for (const std::string& f : {daemon_->database(), daemon_->database() + "-wal", daemon_->logFile()}) {
        struct stat st{};
        ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_mode & 077, 0u) << f << " mode " << std::oct << (st.st_mode & 0777);
    }
}

TEST_F(DaemonHardening, RefusesToStartWhereItCannotServeSafely) {
    // The daemon is constructed but never started. Every check below runs the binary to its exit
    // and expects status 1.
    daemon_ = std::make_unique<rdstest::DaemonProcess>(dir_);
    // Other machines could reach it: only with TLS.
    EXPECT_EQ(runToExit("--listen 0.0.0.0 --database " + dir_ + "/a.db --log " + dir_ + "/a.log"), 1);
    EXPECT_NE(kttest::ReadFile(dir_ + "/a.log").find("that needs TLS"), std::string::npos);
    EXPECT_EQ(runToExit("--tls-certificate " + dir_ + "/none.pem --database " + dir_ + "/b.db --log " + dir_ + "/b.log"), 1);
    EXPECT_NE(kttest::ReadFile(dir_ + "/b.log").find("needs both a certificate"), std::string::npos);

    // A database that cannot be written: refused at start, not with ERROR at every call.
    const std::string db = dir_ + "/ro.db";
    // Opening the store and releasing it at once creates the database file before it is locked.
    rds::JobStore::Open(db).reset();
    const bool root = ::geteuid() == 0;
    // Root writes through file modes; the immutable attribute holds for root too.
    const std::string lock = root ? "chattr +i " + db : "chmod 444 " + db;
    int st = 0;
    rdstest::RunCommand(lock, &st);
    ASSERT_EQ(st, 0) << lock;
    EXPECT_EQ(runToExit("--database " + db + " --log " + dir_ + "/c.log"), 1);
    // The lock is undone before the log is checked, so a failing expectation below leaves no
    // locked file behind.
    rdstest::RunCommand(root ? "chattr -i " + db : "chmod 644 " + db, &st);
    const std::string text = kttest::ReadFile(dir_ + "/c.log");
    EXPECT_NE(text.find("not started"), std::string::npos) << text;
    // Either spelling of the read-only message is accepted.
    EXPECT_TRUE(text.find("read-only") != std::string::npos || text.find("readonly") != std::string::npos) << text;
}

TEST(WireAddresses, LoopbackIsToldFromOtherAddresses) {
    // Any 127.x.x.x address, ::1 and localhost count as loopback. An IPv4-mapped address, the
    // wildcard, empty text and a name that does not resolve do not.
    for (const char* a : {"127.0.0.1", "127.8.9.10", "::1", "localhost"}) EXPECT_TRUE(kt::wire::IsLoopbackAddress(a)) << a;
    for (const char* a : {"10.1.2.3", "192.0.2.1", "::ffff:192.0.2.1", "0.0.0.0", "", "no-such-host.invalid"})
        EXPECT_FALSE(kt::wire::IsLoopbackAddress(a)) << a;
}

// A CA and a server certificate made for the test with openssl; the daemon offers TLS and the
// client checks the certificate against that CA only.
TEST_F(DaemonHardening, TlsChecksTheServersCertificate) {
    const std::string d = dir_ + "/tls";
    std::filesystem::create_directories(d);
    // Makes a test CA and a server certificate it signs, for CN localhost with subjectAltName
    // DNS:localhost and IP:127.0.0.1. It also makes an unrelated self-signed other.pem. All are
    // valid for two days and all openssl output is discarded.
    const std::string script =
        "cd " + d + " && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=TestCA >/dev/null 2>&1 && "
        "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=localhost >/dev/null 2>&1 && "
        "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > ext.cnf && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile ext.cnf >/dev/null 2>&1 && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 -subj /CN=Other >/dev/null 2>&1";
    int st = 0;
    rdstest::RunCommand(script, &st);
    ASSERT_EQ(st, 0) << "openssl could not make the test certificates";
    startDaemon({"--tls-certificate", d + "/server.pem", "--tls-key", d + "/server.key"});

    kt::RemoteOptions tls;
    tls.forceTls = true;
    tls.caFile = d + "/ca.pem";
    Variant desk = connect(daemon_->ticket(), kDesk, tls);
    EXPECT_EQ(kt::Invoke(desk, "Request", {rdstest::OneOffJob()}).toString().size(), 14u);
    // A 200000-character text sent with InsertConTable is read back whole through LoadTable, at
    // element [1][2] of the reply, over the TLS link.
    Variant scheme = Variant::ArrayOf({"TLS", "796", "20240305", "WCLR31", "ed01.text;", std::string(200000, 'c'), false});
    EXPECT_EQ(kt::Invoke(desk, "InsertConTable", {scheme}).toString(), "");
    EXPECT_EQ(kt::Invoke(desk, "LoadTable", {Variant::ArrayOf({"796", "WCLR31"})}).at(1).at(2).toString().size(), 200000u);
    EXPECT_NE(log().find("(TLS)"), std::string::npos);

    kt::RemoteOptions wrongCa = tls;
    wrongCa.caFile = d + "/other.pem";
    // Both an unknown CA and a server name the certificate does not cover fail with the same
    // message.
    EXPECT_TRUE(Raises([&] { connect(daemon_->ticket(), kDesk, wrongCa); }, "No secure connection"));
    kt::RemoteOptions wrongName = tls;
    wrongName.serverName = "elsewhere.example";
    EXPECT_TRUE(Raises([&] { connect(daemon_->ticket(), kDesk, wrongName); }, "No secure connection"));
    // Loopback clients may still speak plain text.
    Variant plain = connect(daemon_->ticket());
    EXPECT_EQ(kt::Invoke(plain, "ErrorDescript").toString(), "");
}

// A server's WELCOME and replies are input too: whatever they hold, the client raises AutoError.
TEST(RemoteClient, HostileServerAnswersRaiseAutoErrorOnly) {
    // A hand-made server on loopback: binding to port 0 lets the kernel pick a port, and
    // getsockname reads it back.
    const int ls = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(ls, 8), 0);
    socklen_t len = sizeof a;
    getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);
    // The length 10 is given explicitly because the bytes contain zeros, which would otherwise end
    // the string early.
    const std::string hugeArray = std::string("\x95\x02\x00\xff\x00\xce\x7f\xff\xff\xff", 10);
    // Three WELCOMEs whose fourth element is NaN, 1e300 and -1, none of them a usable value.
    const std::vector<std::string> welcomes = {
        kt::PackVariant(Variant::ArrayOf({"WELCOME", 1, kDesk, std::nan("")})),
        kt::PackVariant(Variant::ArrayOf({"WELCOME", 1, kDesk, 1e300})),
        kt::PackVariant(Variant::ArrayOf({"WELCOME", 1, kDesk, -1})),
    };
    // For each WELCOME the server accepts one client, reads its HELLO, sends that WELCOME, and
    // answers the first call with hugeArray before closing.
    std::thread server([&] {
        for (size_t i = 0; i < welcomes.size(); ++i) {
            const int c = ::accept(ls, nullptr, nullptr);
            std::string frame;
            rdstest::RawReadFrame(c, frame);
            rdstest::RawSend(c, rdstest::Frame(welcomes[i]));
            if (rdstest::RawReadFrame(c, frame)) rdstest::RawSend(c, rdstest::Frame(hugeArray));
            ::close(c);
        }
    });
    for (size_t i = 0; i < welcomes.size(); ++i) {
        Variant remote;
        try {
            // Only AutoError may escape the connect, yet the assertion below needs the connect to
            // succeed with each of the three WELCOMEs.
            remote = kt::ConnectRemoteObject("127.0.0.1", port, kDesk, kTimeout);
        } catch (const kt::AutoError&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << "connect raised something else: " << e.what();
        }
        ASSERT_TRUE(remote.isObject()) << "a WELCOME with an unusable limit is no reason to fail";
        // The call's reply is hugeArray, and reading it must raise AutoError with "Unreadable
        // reply".
        EXPECT_TRUE(Raises([&] { kt::Invoke(remote, "ErrorDescript"); }, "Unreadable reply"));
    }
    server.join();
    ::close(ls);
}

} // namespace
