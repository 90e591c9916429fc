// The server store on PostgreSQL (a private cluster the test starts): the same operations as on
// SQLite, schema versions, and three daemons on one database with eight clients submitting at
// once while one daemon is killed.
#include "ServerTestSupport.h"

#include "JobStore.h"
#include "ReportDesk.h"
#include "TestPg.h"
#include "TestSupport.h"

#include "platform/Automation.h"
#include "platform/RemoteObject.h"
#include "platform/VariantPack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

using kt::Variant;

namespace {

class SharedStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cluster_ = new kttest::PgCluster;
        if (!cluster_->start(&startError_)) startError_ = "no PostgreSQL cluster: " + startError_;
    }
    static void TearDownTestSuite() {
        delete cluster_;
        cluster_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(startError_.empty()) << startError_;
        static int n = 0;
        const std::string name = "rds" + std::to_string(++n);
        std::string why;
        uri_ = cluster_->createDatabase(name, &why);
        ASSERT_FALSE(uri_.empty()) << why;
        name_ = name;
        dir_ = kttest::MakeTempDir("rdspg");
        rdstest::InstallServerRegistry(dir_);
    }
    std::string sql(const std::string& q) { return cluster_->query(name_, q); }
    int count(const std::string& q) { return std::atoi(sql(q).c_str()); }

    static kttest::PgCluster* cluster_;
    static std::string startError_;
    std::string uri_, name_, dir_;
};

kttest::PgCluster* SharedStoreTest::cluster_ = nullptr;
std::string SharedStoreTest::startError_;

Variant scheme(const std::string& name, const std::string& program, bool replace, const std::string& cond = "c") {
    return Variant::ArrayOf({name, "796", "20240305", program, "ed01.text;", cond, replace});
}

rds::JobRow plainJob(const std::string& user) {
    rds::JobRow r;
    r.origin = "Request";
    r.program = "WCLR31";
    r.userId = user;
    r.company = r.dbName = "SDTest60";
    r.jobKind = "R";
    r.plannedAt = "2024-03-05 10:00:00";
    r.status = "registered";
    r.record = std::string("\x00\x01rec", 5);
    return r;
}

// Concurrent jobs go in batches; a job the database refuses fails alone, and a counter row lost
// by hand is mended: the day's numbers stay 1..N without a gap or a repeat.
TEST_F(SharedStoreTest, BatchesKeepNumbersGaplessThroughRefusalsAndALostCounter) {
    auto store = rds::JobStore::Open(uri_);
    constexpr int kThreads = 8, kEach = 20;
    std::atomic<int> refused{0};
    std::mutex mu;
    std::set<std::string> numbers;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int j = 0; j < kEach; ++j) {
                // Every fifth job of a thread carries a user name that is not UTF-8.
                rds::JobRow row = plainJob(j % 5 == 4 ? std::string("u\xff") : "u" + std::to_string(t));
                try {
                    const std::string no = store->InsertJob(row);
                    std::lock_guard<std::mutex> lock(mu);
                    EXPECT_TRUE(numbers.insert(no).second) << no << " twice";
                } catch (const std::exception&) {
                    ++refused;
                }
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(refused.load(), kThreads * kEach / 5);
    ASSERT_EQ(numbers.size(), static_cast<size_t>(kThreads * kEach - refused.load()));
    int seq = 0;
    for (const std::string& no : numbers) EXPECT_EQ(std::stoi(no.substr(8)), ++seq) << no;
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), seq);
    EXPECT_EQ(count("SELECT COUNT(*) FROM job_status"), seq);

    sql("DELETE FROM job_counter");
    rds::JobRow row = plainJob("796");
    const std::string next = store->InsertJob(row);
    EXPECT_EQ(std::stoi(next.substr(8)), seq + 1);
    EXPECT_EQ(next.substr(0, 8), numbers.begin()->substr(0, 8));
    EXPECT_EQ(row.createdAt.size(), 19u);
    ASSERT_TRUE(store->FindJob(next));
    EXPECT_EQ(store->FindJob(next)->record, row.record);
}

// The server object's operations on a PostgreSQL store answer as on SQLite.
TEST_F(SharedStoreTest, TheServerObjectWorksOnPostgres) {
    Variant desk(new rds::ReportDesk(uri_));
    const std::string a = kt::Invoke(desk, "Request", {rdstest::OneOffJob()}).toString();
    ASSERT_EQ(a.size(), 14u) << kt::Invoke(desk, "ErrorDescript").toString();
    const std::string b = kt::Invoke(desk, "Request1", {rdstest::PeriodicJob(), "WS-7"}).toString();
    ASSERT_EQ(b.size(), 14u) << kt::Invoke(desk, "ErrorDescript").toString();
    EXPECT_EQ(std::stoll(b), std::stoll(a) + 1);

    auto store = rds::JobStore::Open(uri_);
    const auto job = store->FindJob(b);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->computer, "WS-7");
    EXPECT_EQ(job->jobKind, "r");
    EXPECT_EQ(job->status, "registered");
    // The record comes back byte for byte (bytea), and as the job record it was.
    EXPECT_EQ(job->record.size(), static_cast<size_t>(count("SELECT octet_length(record) FROM jobs WHERE job_no='" + b + "'")));
    EXPECT_EQ(kt::PackVariant(kt::UnpackVariant(job->record)), job->record);

    Variant ref(a);
    EXPECT_TRUE(kt::Invoke(desk, "UpdateStatus1", {Variant::Ref(ref), "printed", "2024-03-05 10:15:00"}).isEmpty());
    const auto history = store->StatusHistory(a);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[1].statusText, "printed");
    const Variant list = kt::Invoke(desk, "GetJobList", {Variant::ArrayOf({"796", "wclr31"})});
    ASSERT_EQ(list.highBound(), 2);
    EXPECT_EQ(list.at(1).at(0).toString(), b);
    EXPECT_EQ(list.at(2).at(4).toString(), "2024-03-05 10:15:00");

    // Schemes: the program compares without regard to case, names exactly, sorted by bytes.
    EXPECT_EQ(kt::Invoke(desk, "InsertConTable", {scheme("月报", "WCLR31", false)}).toString(), "");
    EXPECT_EQ(kt::Invoke(desk, "InsertConTable", {scheme("Alpha", "wclr31", false)}).toString(), "");
    EXPECT_EQ(kt::Invoke(desk, "InsertConTable", {scheme("Alpha", "WCLR31", false)}).toString(),
              "a scheme named \"Alpha\" already exists");
    EXPECT_EQ(kt::Invoke(desk, "InsertConTable", {scheme("Alpha", "WCLR31", true, "new")}).toString(), "");
    Variant rows = kt::Invoke(desk, "LoadTable", {Variant::ArrayOf({"796", "WCLR31"})});
    ASSERT_EQ(rows.highBound(), 2);
    EXPECT_EQ(rows.at(1).at(0).toString(), "Alpha");
    EXPECT_EQ(rows.at(1).at(2).toString(), "new");
    EXPECT_EQ(rows.at(2).at(0).toString(), "月报");
    EXPECT_EQ(kt::Invoke(desk, "ChangeConName", {Variant::ArrayOf({"Alpha", "796", "WCLR31"}),
                                                 Variant::ArrayOf({"月报", "796", "WCLR31"})})
                  .toString(),
              "a scheme named \"月报\" already exists");
    EXPECT_EQ(kt::Invoke(desk, "ChangeConName", {Variant::ArrayOf({"Alpha", "796", "WCLR31"}),
                                                 Variant::ArrayOf({"Beta", "796", "WCLR31"})})
                  .toString(),
              "");
    EXPECT_EQ(kt::Invoke(desk, "DeleteConTable", {Variant::ArrayOf({"Alpha", "796", "WCLR31"})}).toString(),
              "no scheme named \"Alpha\"");
    EXPECT_EQ(kt::Invoke(desk, "DeleteConTable", {Variant::ArrayOf({"Beta", "796", "wclr31"})}).toString(), "");

    // Rights: stored ones are found whatever the case of database and program.
    const Variant none = kt::Invoke(desk, "GetPower", {Variant::ArrayOf({"SDTest60", "796", "WCLR31", ""})});
    EXPECT_EQ(none.at(0).toString(), "N");
    store->PutRights({"SDTest60", "796", "WCLR31", ",N,Y,YYYYYYNN,,", "i2", "i3", "L", {"a", "b"}});
    store->PutRights({"sdtest60", "796", "wclr31", ",Y,N,YYYYYYYY,,", "", "", "", {}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_rights"), 1);
    const Variant power = kt::Invoke(desk, "GetPower", {Variant::ArrayOf({"SDTEST60", "796", "Wclr31", ""})});
    EXPECT_EQ(power.at(0).toString(), "Y");
    EXPECT_EQ(power.at(1).toString(), ",Y,N,YYYYYYYY,,");
    EXPECT_EQ(power.at(5).at(0).toInt(), 0);
}

// Schema versions: a store is laid out on first open, not when only reading is asked for, and a
// newer schema than the server knows is refused.
TEST_F(SharedStoreTest, SchemaVersionsAreKept) {
    EXPECT_THROW(rds::JobStore::Open(uri_, false), rds::StoreError);
    EXPECT_EQ(sql("SELECT to_regclass('jobs')"), "");
    rds::JobStore::Open(uri_)->CheckWritable();
    EXPECT_EQ(sql("SELECT value FROM rds_meta WHERE name='schema_version'"), "1");
    EXPECT_NO_THROW(rds::JobStore::Open(uri_, false));
    sql("UPDATE rds_meta SET value='99' WHERE name='schema_version'");
    try {
        rds::JobStore::Open(uri_);
        ADD_FAILURE() << "a newer schema was opened";
    } catch (const rds::StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("newer schema (99)"), std::string::npos) << e.what();
    }
    // Wrong places fail with the reason, the password never shown.
    try {
        rds::JobStore::Open("postgresql://postgres:geheim@127.0.0.1:1/none");
        ADD_FAILURE() << "opened a store on port 1";
    } catch (const rds::StoreError& e) {
        EXPECT_EQ(std::string(e.what()).find("geheim"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("cannot open database"), std::string::npos) << e.what();
    }
    EXPECT_EQ(rds::ShownTarget("postgresql://rds:geheim@db1/x"), "postgresql://rds:***@db1/x");
    EXPECT_EQ(rds::ShownTarget("host=db1 password=geheim dbname=x"), "host=db1 password=*** dbname=x");
    EXPECT_EQ(rds::ShownTarget("/srv/rds/password=1.db"), "/srv/rds/password=1.db");
}

// Three daemons on one database, eight clients submitting 300 jobs each, spread over the daemons;
// one daemon is killed half-way and its clients go on with the others. Every acknowledged job is
// stored exactly once, and the job numbers of the day run 1..N without a gap or a repeat.
TEST_F(SharedStoreTest, ThreeDaemonsEightClientsOneKilled) {
    constexpr int kDaemons = 3, kClients = 8, kJobs = 300;
    std::vector<std::unique_ptr<rdstest::DaemonProcess>> daemons;
    std::string key;
    for (int d = 0; d < kDaemons; ++d) {
        const std::string dir = dir_ + "/d" + std::to_string(d);
        std::filesystem::create_directories(dir);
        daemons.push_back(std::make_unique<rdstest::DaemonProcess>(dir, std::vector<std::string>{"--database", uri_}));
        // One installation: every daemon accepts the tickets of the others.
        if (d == 0)
            key = kttest::ReadFile(daemons[0]->keyFile());
        else
            kttest::WriteFile(daemons[d]->keyFile(), key);
    }
    for (auto& d : daemons) {
        std::string why;
        ASSERT_TRUE(d->start(&why)) << why;
    }
    const std::string ticket = daemons[0]->ticket();
    std::vector<int> ports;
    for (auto& d : daemons) ports.push_back(d->port());

    struct Acked {
        std::string jobNo;
        std::string marker;
    };
    std::mutex mu;
    std::vector<Acked> acked;
    std::atomic<int> ackCount{0}, failovers{0};
    std::vector<std::string> clientErrors;
    auto client = [&](int c) {
        int d = c % kDaemons;
        Variant desk;
        int misses = 0;
        for (int j = 0; j < kJobs;) {
            const std::string marker = "c" + std::to_string(c) + "-" + std::to_string(j);
            try {
                if (!desk.isObject()) {
                    kt::RemoteOptions opt;
                    opt.ticket = ticket;
                    desk = kt::ConnectRemoteObject("127.0.0.1", ports[d], "ReportDeskS.dmReportDesk", 30000, opt);
                }
                Variant rec = rdstest::OneOffJob();
                rec.at(2).at(1) = marker;
                const std::string no = kt::Invoke(desk, "Request", {rec}).toString();
                if (no.size() != 14) {
                    std::lock_guard<std::mutex> lock(mu);
                    clientErrors.push_back(marker + ": " + no + " " + kt::Invoke(desk, "ErrorDescript").toString());
                    return;
                }
                {
                    std::lock_guard<std::mutex> lock(mu);
                    acked.push_back({no, marker});
                }
                ++ackCount;
                ++j;
            } catch (const std::exception&) {
                // The daemon went away: this job is not acknowledged; the next goes to another.
                desk = Variant();
                d = (d + 1) % kDaemons;
                ++failovers;
                ++j;
                if (++misses > 20) {
                    std::lock_guard<std::mutex> lock(mu);
                    clientErrors.push_back("client " + std::to_string(c) + " reaches no daemon");
                    return;
                }
            }
        }
    };
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) threads.emplace_back(client, c);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (ackCount < kClients * kJobs / 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    daemons[1]->signal(SIGKILL);
    EXPECT_EQ(daemons[1]->wait(), 128 + SIGKILL);
    for (auto& t : threads) t.join();
    EXPECT_TRUE(clientErrors.empty()) << clientErrors.front();
    EXPECT_GT(failovers.load(), 0) << "the kill came after every job";
    EXPECT_LT(ackCount.load(), kClients * kJobs) << "no job was cut off";

    auto store = rds::JobStore::Open(uri_, false);
    std::map<std::string, std::string> stored; // job number -> marker (option 1)
    std::map<std::string, int> markers;
    for (const rds::JobRow& row : store->ListJobs(true)) {
        const Variant rec = kt::UnpackVariant(row.record);
        const std::string m = rec.at(2).at(1).toString();
        stored[row.jobNo] = m;
        ++markers[m];
    }
    for (const Acked& a : acked) {
        ASSERT_TRUE(stored.count(a.jobNo)) << a.jobNo << " acknowledged but not stored";
        EXPECT_EQ(stored[a.jobNo], a.marker);
        EXPECT_EQ(markers[a.marker], 1) << a.marker;
    }
    for (const auto& [m, n] : markers) EXPECT_EQ(n, 1) << m << " stored " << n << " times";
    // Per day: 1..N, each once (the set of numbers is the map's keys).
    std::map<std::string, std::vector<int>> byDay;
    for (const auto& [no, m] : stored) byDay[no.substr(0, 8)].push_back(std::stoi(no.substr(8)));
    for (const auto& [day, seqs] : byDay) {
        for (size_t i = 0; i < seqs.size(); ++i) ASSERT_EQ(seqs[i], static_cast<int>(i + 1)) << day;
        EXPECT_EQ(count("SELECT last_seq FROM job_counter WHERE day='" + day + "'"), static_cast<int>(seqs.size()));
    }
    EXPECT_GE(stored.size(), acked.size());
    EXPECT_EQ(count("SELECT COUNT(*) FROM job_status"), static_cast<int>(stored.size()));
    for (int d : {0, 2}) {
        daemons[d]->signal(SIGTERM);
        EXPECT_EQ(daemons[d]->wait(), 0);
    }
}

} // namespace
