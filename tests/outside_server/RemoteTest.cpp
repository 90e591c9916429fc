/*
 * Runs the ReportDesk remote protocol end to end against a real daemon process, which also serves
 * the test class RdsTest.Echo. Typed clients go through ConnectRemoteObject with the daemon's
 * ticket. Raw sockets send hand-built frames to reach server paths that a well-behaved client
 * never triggers. Each test installs its own registry and starts its own daemon through
 * startDaemon, and some tests stop it with a signal and check the exit status and log. The last
 * test submits jobs from several threads, kills the daemon partway through, restarts it, and
 * checks the stored jobs against what the clients were told.
 */
#include "ServerTestSupport.h"

#include "JobStore.h"
#include "TestSupport.h"

#include "platform/Automation.h"
#include "platform/RemoteObject.h"
#include "platform/VariantPack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <csignal>
#include <map>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using kt::Variant;

namespace {

constexpr const char* kDesk = "ReportDeskS.dmReportDesk";
constexpr int kTimeout = 20000; // generous: sanitizer builds are slow, and nothing here should wait for it

using rdstest::Raises;

// The registry lines for the Echo class are installed before any daemon starts, so the daemon can
// serve that class.
class RemoteTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = kttest::MakeTempDir("rdsnet");
        rdstest::InstallServerRegistry(dir_, rdstest::EchoClassLines());
    }
    // The test's own flags come first, and "--serve RdsTest.Echo" is always added after them.
    void startDaemon(std::vector<std::string> args = {}) {
        args.insert(args.end(), {"--serve", "RdsTest.Echo"});
        daemon_ = std::make_unique<rdstest::DaemonProcess>(dir_, args);
        std::string why;
        ASSERT_TRUE(daemon_->start(&why)) << why;
    }
    // Uses the daemon's default ticket. timeoutMs also bounds how long each call waits for a
    // reply.
    Variant connect(const char* progId = kDesk, int timeoutMs = kTimeout) {
        kt::RemoteOptions opt;
        opt.ticket = daemon_->ticket();
        return kt::ConnectRemoteObject("127.0.0.1", daemon_->port(), progId, timeoutMs, opt);
    }
    std::string dir_;
    std::unique_ptr<rdstest::DaemonProcess> daemon_;
};

TEST_F(RemoteTest, EveryOperationWorksOverTheNetwork) {
    startDaemon();
    Variant desk = connect();
    ASSERT_TRUE(desk.isObject());
    EXPECT_EQ(desk.toObject()->className(), kDesk);

    const Variant job = rdstest::PeriodicJob();
    const std::string no = kt::Invoke(desk, "Request", {job}).toString();
    ASSERT_EQ(no.size(), 14u) << kt::Invoke(desk, "ErrorDescript").toString();
    // With a setting count of 3, the job is refused: Request1 answers "ERROR" and ErrorDescript
    // names the setting count.
    Variant bad = rdstest::OneOffJob();
    bad.at(0).at(2) = 3;
    EXPECT_EQ(kt::Invoke(desk, "Request1", {bad, "WS"}).toString(), "ERROR");
    EXPECT_NE(kt::Invoke(desk, "ErrorDescript").toString().find("setting count"), std::string::npos);

    // InsertConTable takes a scheme row by reference and returns an empty string when it succeeds.
    // LoadTable then finds that row by user and program.
    Variant scheme = Variant::ArrayOf({"月报", "796", "20240305", "WCLR31", "ed01.text;", "20240301\r\n", false});
    EXPECT_EQ(kt::Invoke(desk, "InsertConTable", {Variant::Ref(scheme)}).toString(), "");
    const Variant rows = kt::Invoke(desk, "LoadTable", {Variant::ArrayOf({"796", "WCLR31"})});
    ASSERT_EQ(rows.highBound(), 1);
    EXPECT_EQ(rows.at(1).at(0).toString(), "月报");
    EXPECT_EQ(kt::Invoke(desk, "GetPower", {Variant::ArrayOf({"SDTest60", "796", "WCLR31", ""})}).at(0).toString(), "N");
    // UpdateStatus1 accepts the job number by reference and returns an empty value.
    Variant ref = Variant(no);
    EXPECT_TRUE(kt::Invoke(desk, "UpdateStatus1", {Variant::Ref(ref), "done", Variant()}).isEmpty());
    EXPECT_TRUE(Raises([&] { kt::Invoke(desk, "UpdateStatus1", {"ERROR", "x", Variant()}); }, "no job ERROR"));
    EXPECT_TRUE(Raises([&] { kt::Invoke(desk, "NoSuchCall"); }, "Unknown name NoSuchCall"));
    // The two calls above raised exceptions, yet ErrorDescript still holds the message from the
    // failed Request1. This shows the same server object serves every call on the connection.
    EXPECT_NE(kt::Invoke(desk, "ErrorDescript").toString().find("setting count"), std::string::npos)
        << "the connection keeps its server object across failed calls";

    // The stored record is the submitted one, kind for kind.
    const auto row = rds::JobStore::Open(daemon_->database())->FindJob(no);
    ASSERT_TRUE(row);
    // The stored record must match the packed form of the job as submitted, byte for byte.
    EXPECT_EQ(row->record, kt::PackVariant(job));
    EXPECT_EQ(row->status, "reported");
}

// Uses Echo: Swap exchanges the two by-reference arguments, so a becomes the array and b becomes
// "left".
TEST_F(RemoteTest, ByReferenceArgumentsAndPropertiesComeBack) {
    startDaemon();
    Variant echo = connect("RdsTest.Echo");
    Variant a = Variant("left"), b = Variant::ArrayOf({1, 2.5});
    EXPECT_EQ(kt::Invoke(echo, "Swap", {Variant::Ref(a), Variant::Ref(b), 7}).toInt(), 3);
    ASSERT_TRUE(a.isArray());
    EXPECT_EQ(a.at(1).toDouble(), 2.5);
    EXPECT_EQ(b.toString(), "left");
    // By value, nothing comes back.
    Variant c = Variant("c"), d = Variant("d");
    // c and d are passed by value, so they are unchanged after the call.
    kt::Invoke(echo, "Swap", {c, d});
    EXPECT_EQ(c.toString(), "c");
    kt::SetProp(echo, "Name", "渠道");
    EXPECT_EQ(kt::GetProp(echo, "Name").toString(), "渠道");
    // A date value keeps its Date type after a round trip, rather than coming back as a plain
    // number.
    const Variant date = Variant::FromDate(45356.5);
    EXPECT_EQ(kt::Invoke(echo, "Echo", {date}).type(), kt::VarType::Date);
}

// Binding to port 0 on loopback lets the system pick a free port, and getsockname reads which one.
// Closing the socket leaves nothing listening there. Names under .invalid never resolve.
TEST_F(RemoteTest, FailuresAreReportedNotHungOn) {
    // Nothing listens on a port that was just released.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(probe);
    EXPECT_TRUE(Raises([&] { kt::ConnectRemoteObject("127.0.0.1", ntohs(a.sin_port), kDesk, 2000); }, "Cannot connect"));
    EXPECT_TRUE(Raises([&] { kt::ConnectRemoteObject("no-such-host.invalid", 7211, kDesk, 2000); }, "Cannot connect"));

    // With --max-frame 65536, the 70000-character argument below is refused by the client before
    // it is sent.
    startDaemon({"--max-frame", "65536"});
    EXPECT_TRUE(Raises([&] { connect("Some.Other"); }, "not served"));

    Variant echo = connect("RdsTest.Echo");
    // Refused before sending: the connection stays usable.
    EXPECT_TRUE(Raises([&] { kt::Invoke(echo, "Echo", {std::string(70000, 'x')}); }, "more than"));
    // A local object cannot be marshalled, so the call fails before anything is sent. The next
    // Echo call shows the connection is still usable.
    kt::AutoPtr<kt::AutoObjectBase> local(new kt::AutoObjectBase());
    EXPECT_TRUE(Raises([&] { kt::Invoke(echo, "Echo", {Variant(local.get())}); }, "cannot be sent"));
    EXPECT_EQ(kt::Invoke(echo, "Echo", {"still here"}).toString(), "still here");

    // A reply that does not come in time closes the proxy; later calls say so at once.
    Variant slow = connect("RdsTest.Echo", 300);
    EXPECT_TRUE(Raises([&] { kt::Invoke(slow, "Sleep", {3000}); }, "No reply"));
    EXPECT_TRUE(Raises([&] { kt::Invoke(slow, "Echo", {1}); }, "is closed"));

    // The server going away is a lost connection, on this call and the next.
    daemon_->signal(SIGKILL);
    daemon_->wait();
    EXPECT_TRUE(Raises([&] { kt::Invoke(echo, "Echo", {1}); }, "lost"));
    EXPECT_TRUE(Raises([&] { kt::Invoke(echo, "Echo", {1}); }, "is closed"));
}

using rdstest::decodeReply;
using rdstest::faultCode;

// hello() reads this global when it is called, so each test sets it from its own daemon's ticket
// before building a HELLO.
std::string gTicket; // of the daemon the raw-frame tests talk to
std::string hello() { return kt::PackVariant(Variant::ArrayOf({"HELLO", 1, kDesk, gTicket})); }

// A worker thread keeps submitting jobs on a good connection the whole time. The bad clients must
// neither break it nor stop it from being served.
TEST_F(RemoteTest, BadFramesGetFaultsAndOthersAreStillServed) {
    startDaemon({"--max-frame", "65536", "--frame-timeout", "500", "--hello-timeout", "2000"});
    gTicket = daemon_->ticket();
    Variant good = connect();
    std::atomic<bool> stop{false};
    std::atomic<int> served{0};
    std::string goodFailure;
    std::thread worker([&] {
        try {
            while (!stop) {
                if (kt::Invoke(good, "Request", {rdstest::OneOffJob()}).toString().size() == 14) ++served;
            }
        } catch (const std::exception& e) {
            goodFailure = e.what();
        }
    });

    // A client that connects and says nothing, and one that stops in the middle of a frame.
    const int silent = rdstest::RawConnect(daemon_->port());
    const int stalled = rdstest::RawConnect(daemon_->port());
    ASSERT_TRUE(rdstest::RawSend(stalled, rdstest::Frame(hello()).substr(0, 6)));

    struct Case {
        const char* what;
        std::string bytes;
        int code;        // expected fault code
        bool stillOpen;  // the same connection answers a HELLO afterwards
    };
    // Faults raised on a single frame keep the connection open for a HELLO afterwards. Faults for
    // a frame that is too large or breaks the protocol make the server close it. "just above the
    // limit" is 65537 bytes, one more than --max-frame.
    const Case cases[] = {
        {"garbage payload", rdstest::Frame("\xc1\xc1\xc1"), kt::wire::FaultMalformed, true},
        {"empty frame", rdstest::Frame(""), kt::wire::FaultMalformed, true},
        // Bounds 0..-1 x -2^31..2^31-1: once an overflow in the bound arithmetic.
        {"bounds spanning 2^32", rdstest::Frame(std::string("\x95\x02\x00\xff\xd2\x80\x00\x00\x00\xce\x7f\xff\xff\xff", 14)),
         kt::wire::FaultMalformed, true},
        {"truncated encoding", rdstest::Frame(hello().substr(0, 5)), kt::wire::FaultMalformed, true},
        {"oversized frame", std::string("\x7f\xff\xff\xff", 4), kt::wire::FaultTooLarge, false},
        {"just above the limit", rdstest::Frame(std::string(65537, 'x')), kt::wire::FaultTooLarge, false},
        {"call before hello", rdstest::Frame(kt::PackVariant(Variant::ArrayOf({"CALL", "Request", 0, Variant::Array(0, -1), Variant::Array(0, -1)}))), kt::wire::FaultProtocol, false},
        {"wrong version", rdstest::Frame(kt::PackVariant(Variant::ArrayOf({"HELLO", 99, kDesk}))), kt::wire::FaultProtocol, false},
    };
    // Each case uses a new connection, so what one case leaves behind cannot affect the next.
    for (const Case& c : cases) {
        const int fd = rdstest::RawConnect(daemon_->port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(rdstest::RawSend(fd, c.bytes)) << c.what;
        EXPECT_EQ(faultCode(decodeReply(fd)), c.code) << c.what;
        if (c.stillOpen) {
            rdstest::RawSend(fd, rdstest::Frame(hello()));
            const Variant w = decodeReply(fd);
            EXPECT_EQ(w.isArray() ? w.at(0).toString() : std::string(), "WELCOME") << c.what;
        } else {
            EXPECT_TRUE(rdstest::RawClosedByPeer(fd)) << c.what << ": the server should close";
        }
        ::close(fd);
    }

    // After the handshake: malformed calls and unknown operations get faults, the connection goes on.
    const int fd = rdstest::RawConnect(daemon_->port());
    rdstest::RawSend(fd, rdstest::Frame(hello()));
    ASSERT_EQ(decodeReply(fd).at(0).toString(), "WELCOME");
    // An array with bounds 0..-1, i.e. one with no elements.
    const Variant none = Variant::Array(0, -1);
    // These messages are malformed: a frame that is not a full message, CALL messages that are too
    // short or carry other values in their later positions, and an unknown message kind. Each gets
    // FaultMalformed on the same connection.
    const std::string afterHello[] = {
        rdstest::Frame("\x92\x01"),
        rdstest::Frame(kt::PackVariant(Variant::ArrayOf({"CALL", "Request"}))),
        rdstest::Frame(kt::PackVariant(Variant::ArrayOf({"CALL", "Request", 7, none, none}))),
        rdstest::Frame(kt::PackVariant(Variant::ArrayOf({"CALL", "Request", 0, none, Variant::ArrayOf({0})}))),
        rdstest::Frame(kt::PackVariant(Variant::ArrayOf({"BOGUS", 1, 2}))),
    };
    for (const std::string& bytes : afterHello) {
        rdstest::RawSend(fd, bytes);
        EXPECT_EQ(faultCode(decodeReply(fd)), kt::wire::FaultMalformed);
    }
    // An unknown operation is a FaultCall, not a malformed message, and element 1 of the reply
    // carries its error text.
    rdstest::RawSend(fd, rdstest::Frame(kt::PackVariant(Variant::ArrayOf({"CALL", "Nope", 0, none, none}))));
    const Variant unknown = decodeReply(fd);
    EXPECT_EQ(faultCode(unknown), kt::wire::FaultCall);
    EXPECT_NE(unknown.at(1).toString().find("Unknown name Nope"), std::string::npos);
    // After all these faults, a valid call on the same connection still gets a RESULT.
    rdstest::RawSend(fd, rdstest::Frame(kt::PackVariant(Variant::ArrayOf({"CALL", "ErrorDescript", 0, none, none}))));
    EXPECT_EQ(decodeReply(fd).at(0).toString(), "RESULT");
    ::close(fd);

    // The stalled frame was given up, the silent client was dropped after its greeting time.
    EXPECT_TRUE(rdstest::RawClosedByPeer(stalled));
    EXPECT_TRUE(rdstest::RawClosedByPeer(silent));
    ::close(stalled);
    ::close(silent);

    // Waits for at least three more requests to be served after the bad traffic, or for the worker
    // to fail. Then the worker is stopped and joined.
    const int before = served.load();
    while (served.load() < before + 3 && goodFailure.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    worker.join();
    EXPECT_EQ(goodFailure, "");
    EXPECT_TRUE(daemon_->running());
    const std::string log = kttest::ReadFile(daemon_->logFile());
    // The daemon logs the size of an oversized frame it refused.
    EXPECT_NE(log.find("frame of 2147483647 bytes refused"), std::string::npos) << log;
}

// The config file sets MaxFrame to 4096, so a 5000-character argument is refused. With
// MaxConnections set to 2, a third connection is "busy". Assigning an empty Variant to second
// releases one of the two.
TEST_F(RemoteTest, ConfigurationFileAndCleanStopOnSigterm) {
    const std::string cfg = dir_ + "/reportdeskd.ini";
    kttest::WriteFile(cfg, "[reportdeskd]\nMaxFrame=4096\nMaxConnections=2\n");
    startDaemon({"--config", cfg});
    Variant desk = connect();
    EXPECT_TRUE(Raises([&] { kt::Invoke(desk, "Request", {std::string(5000, 'x')}); }, "more than"));
    Variant second = connect();
    EXPECT_TRUE(Raises([&] { connect(); }, "busy"));
    second = Variant();

    const std::string no = kt::Invoke(desk, "Request", {rdstest::OneOffJob()}).toString();
    ASSERT_EQ(no.size(), 14u);
    // SIGTERM stops the daemon cleanly: it exits with 0, logs "stopped", the open connection is
    // lost, and the acknowledged job is still stored.
    daemon_->signal(SIGTERM);
    EXPECT_EQ(daemon_->wait(), 0);
    const std::string log = kttest::ReadFile(daemon_->logFile());
    EXPECT_NE(log.find("max frame 4096 bytes, max 2 connections"), std::string::npos) << log;
    EXPECT_NE(log.find("[info] stopped"), std::string::npos) << log;
    EXPECT_TRUE(Raises([&] { kt::Invoke(desk, "ErrorDescript"); }, "lost"));
    EXPECT_TRUE(rds::JobStore::Open(daemon_->database())->FindJob(no));

    // A port above 65535 or a missing config file exits with 2. A database path that cannot be
    // created exits with 1, and "not started" is written to the given log.
    int status = 0;
    rdstest::RunCommand(std::string(RDS_DAEMON) + " --port 70000 2>/dev/null", &status);
    EXPECT_EQ(status, 2);
    rdstest::RunCommand(std::string(RDS_DAEMON) + " --config " + dir_ + "/missing.ini 2>/dev/null", &status);
    EXPECT_EQ(status, 2);
    rdstest::RunCommand(std::string(RDS_DAEMON) + " --port 0 --database /proc/none/x.db --log " + dir_ + "/x.log 2>/dev/null",
                        &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(kttest::ReadFile(dir_ + "/x.log").find("not started"), std::string::npos);
}

// What one client thread saw. inFlight is the tag of the call that threw, whose job may or may not
// have been stored.
struct ClientRun {
    std::vector<std::pair<std::string, std::string>> acked; // tag, job number
    std::string inFlight;                                     // tag of the call that failed
    std::string failure;
};

// `clients` connections submitting `perClient` tagged jobs each; stops a client at its first error.
std::vector<ClientRun> submitConcurrently(int port, const std::string& ticket, int round, int clients, int perClient,
                                          std::atomic<int>& acked) {
    // runs is sized before any thread starts, so each thread writes only its own element without
    // locking. Only the acked counter is shared.
    std::vector<ClientRun> runs(static_cast<size_t>(clients));
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            ClientRun& run = runs[static_cast<size_t>(c)];
            Variant desk;
            try {
                kt::RemoteOptions opt;
                opt.ticket = ticket;
                desk = kt::ConnectRemoteObject("127.0.0.1", port, kDesk, kTimeout, opt);
            } catch (const std::exception& e) {
                run.failure = e.what();
                return;
            }
            for (int i = 0; i < perClient; ++i) {
                // Tags are unique per round, client and index: round 2, client 3, job 7 gives
                // "r2-c3-7". The tag goes into element 12 of the record so the stored job can be
                // matched later.
                const std::string tag = "r" + std::to_string(round) + "-c" + std::to_string(c) + "-" + std::to_string(i);
                Variant job = rdstest::OneOffJob();
                job.at(0).at(12) = tag;
                try {
                    const std::string no = kt::Invoke(desk, "Request", {job}).toString();
                    // A non-14-character answer (for example "ERROR") is a reply from the server,
                    // so the client stops without marking a call as in flight.
                    if (no.size() != 14) {
                        run.failure = "answer " + no;
                        return;
                    }
                    run.acked.emplace_back(tag, no);
                    ++acked;
                } catch (const kt::AutoError& e) {
                    run.inFlight = tag;
                    run.failure = e.what();
                    return;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    return runs;
}

// The first round is 8 clients × 500 jobs = 4000 submissions, and all of them must succeed before
// the kill round starts.
TEST_F(RemoteTest, AcknowledgedJobsSurviveAKilledDaemonExactlyOnce) {
    constexpr int kClients = 8, kJobs = 500;
    startDaemon();
    std::atomic<int> acked{0};
    const auto first = submitConcurrently(daemon_->port(), daemon_->ticket(), 1, kClients, kJobs, acked);
    for (const auto& r : first) {
        EXPECT_EQ(r.failure, "");
        EXPECT_EQ(r.acked.size(), size_t(kJobs));
    }

    // Second run: the daemon dies abruptly while every client has calls in flight.
    std::atomic<int> acked2{0};
    std::atomic<bool> runDone{false};
    // Kills the daemon once 8 × 500 / 4 = 1000 jobs of the second round are acknowledged. runDone
    // stops the wait if the round ends first.
    std::thread killer([&] {
        while (acked2.load() < kClients * kJobs / 4 && !runDone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!runDone) daemon_->signal(SIGKILL);
    });
    const auto second = submitConcurrently(daemon_->port(), daemon_->ticket(), 2, kClients, kJobs, acked2);
    runDone = true;
    killer.join();
    // The daemon process is expected to report the kill as 128 + SIGKILL.
    EXPECT_EQ(daemon_->wait(), 128 + SIGKILL);
    // If all 4000 jobs were acknowledged, the kill came too late to test anything.
    ASSERT_LT(acked2.load(), kClients * kJobs) << "the daemon was not killed during the run";

    std::string why;
    // Restarts the daemon on the same database.
    ASSERT_TRUE(daemon_->start(&why)) << why;

    std::map<std::string, std::string> expected; // acknowledged tag -> job number
    std::set<std::string> inFlight;
    for (const auto* runs : {&first, &second})
        for (const auto& r : *runs) {
            for (const auto& [tag, no] : r.acked) expected[tag] = no;
            if (!r.inFlight.empty()) inFlight.insert(r.inFlight);
        }
    // Tags are unique, so the expected count is 4000 plus the second round's acknowledgements.
    ASSERT_EQ(expected.size(), size_t(kClients * kJobs + acked2.load()));

    std::map<std::string, std::vector<std::string>> stored; // tag -> job numbers
    std::string lastNo;
    // Groups the stored job numbers by the tag inside each record. Job numbers are all 14
    // characters, so comparing them as strings orders them as numbers.
    for (const auto& row : rds::JobStore::Open(daemon_->database(), false)->ListJobs(true)) {
        const Variant rec = kt::UnpackVariant(row.record);
        stored[rec.at(0).at(12).toString()].push_back(row.jobNo);
        lastNo = std::max(lastNo, row.jobNo);
    }
    size_t lost = 0, duplicated = 0, wrongNumber = 0;
    // Each acknowledged tag must be stored exactly once, under the number the client was given.
    for (const auto& [tag, no] : expected) {
        const auto it = stored.find(tag);
        if (it == stored.end()) ++lost;
        else if (it->second.size() != 1) ++duplicated;
        else if (it->second[0] != no) ++wrongNumber;
    }
    EXPECT_EQ(lost, 0u);
    EXPECT_EQ(duplicated, 0u);
    EXPECT_EQ(wrongNumber, 0u);
    // Any stored tag that was never acknowledged must be one of the calls in flight at the kill,
    // and it must be stored only once.
    for (const auto& [tag, nos] : stored) {
        if (expected.count(tag)) continue;
        EXPECT_TRUE(inFlight.count(tag)) << tag << " is stored but was never sent";
        EXPECT_EQ(nos.size(), 1u) << tag;
    }

    // The restarted daemon serves and carries the sequence on.
    Variant desk = connect();
    const std::string next = kt::Invoke(desk, "Request", {rdstest::OneOffJob()}).toString();
    EXPECT_GT(next, lastNo);
}

} // namespace
