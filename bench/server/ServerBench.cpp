// Costs of one job submission over the network, taken apart:
//   Request/*        the full call: encode, frame, loopback TCP, decode, checks, SQLite commit, reply
//   EchoFrame        the same frame size echoed over the same kind of socket (transport alone)
//   SqliteInsert     an insert of the same record size with the same durability (storage alone)
//   PgRequest/*      the full call with the daemon's store on PostgreSQL (a private cluster the
//                    bench starts, fsync on)
//   PgRequestStepwise/*  PgRequest with the store's earlier write path (one statement per job in
//                    a transaction per batch; RDS_PG_BATCH=stepwise), for before/after in one run
//   PgRawInsert/*    the same rows (job and first status) inserted straight through libpq, one
//                    durable commit each, by as many connections as PgRequest has clients
#include "platform/Automation.h"
#include "platform/RemoteObject.h"
#include "platform/Ticket.h"
#include "platform/VariantPack.h"

#include "TestPg.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The process environment, copied into each daemon's environment before extra variables are
// appended.
extern char** environ;

using kt::Variant;

namespace {

// One unique temporary folder per process, made on first use, which holds the daemons' databases,
// port files and logs.
std::string tempDir() {
    static std::string dir = [] {
        std::string t = (std::filesystem::temp_directory_path() / "rdsbench-XXXXXX").string();
        if (!mkdtemp(t.data())) std::abort();
        return t;
    }();
    return dir;
}

// A job record of the work-centre load report (14 settings, 9 options).
Variant jobRecord() {
    // Settings are indexed from 1. The nine options pair a caption with a control name, and their
    // values mix text, nested arrays, booleans and a number.
    Variant env = Variant::Array(1, 14);
    const Variant settings[] = {"WCLR31", 14, 9, "SDTest60", "796", "SDTest60", Variant::FromDate(45356.25),
                                "WCLR31S.Class1", "R", 0, Variant::FromDate(45357.35), "", 3, ""};
    for (int i = 0; i < 14; ++i) env.at(i + 1) = settings[i];
    Variant info = Variant::Array(1, 9), values = Variant::Array(1, 9);
    const char* names[][2] = {{"日期", "ed01"},          {"工作中心", "sp02"}, {"生产日期", "sp03"},
                              {"工单", "chk04"},         {"生产计划", "chk05"}, {"签核", "grpSignIn"},
                              {"页脚", "grpNote"},       {"日期类型", "cboDateType"}, {"制表日期", "edPrintDate"}};
    for (int j = 0; j < 9; ++j) info.at(j + 1) = Variant::ArrayOf({names[j][0], names[j][1]});
    values.at(1) = "20240305";
    values.at(2) = Variant::ArrayOf({"\x05", Variant::ArrayOf({"WC01", "一车间"}), Variant::ArrayOf({"WC02"})});
    values.at(3) = Variant::ArrayOf({"\x04", "20240301", "20240331"});
    values.at(4) = true;
    values.at(5) = false;
    values.at(6) = Variant::ArrayOf({"N", ""});
    values.at(7) = Variant::ArrayOf({"N", ""});
    values.at(8) = 0;
    values.at(9) = "20240305";
    return Variant::ArrayOf({env, info, values});
}

// The encoded CALL of one Request, for sizing the other two measurements like the real one.
std::string requestFrame() {
    return kt::PackVariant(Variant::ArrayOf({"CALL", "Request", 0, Variant::ArrayOf({jobRecord()}), Variant::Array(0, -1)}));
}

// The PostgreSQL cluster of the bench and its database "bench".
class PgServer {
public:
    // The cluster starts on first use and stays up until the process exits, so the first benchmark
    // that needs PostgreSQL pays for the start-up.
    static PgServer& get() {
        static PgServer s;
        return s;
    }
    const std::string& uri() const { return uri_; }
    kttest::PgCluster& cluster() { return cluster_; }

private:
    PgServer() {
        std::string why;
        // Durable like a production server: the bench cluster keeps fsync on.
        if (!cluster_.start(&why, true) || (uri_ = cluster_.createDatabase("bench", &why)).empty()) {
            std::fprintf(stderr, "no PostgreSQL cluster: %s\n", why.c_str());
            std::abort();
        }
    }
    kttest::PgCluster cluster_;
    std::string uri_;
};

class Daemon {
public:
    // Each daemon is a separate process started on first use. get uses a SQLite file in the
    // temporary folder; pg and pgStepwise share the bench PostgreSQL database, and pgStepwise also
    // has RDS_PG_BATCH=stepwise in its environment.
    static Daemon& get() {
        static Daemon d(tempDir() + "/bench.db", "sqlite");
        return d;
    }
    static Daemon& pg() {
        static Daemon d(PgServer::get().uri(), "pg");
        return d;
    }
    static Daemon& pgStepwise() {
        static Daemon d(PgServer::get().uri(), "pg-stepwise", "RDS_PG_BATCH=stepwise");
        return d;
    }
    int port() const { return port_; }
    // At process exit each started daemon gets SIGTERM and is waited for.
    ~Daemon() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int st;
            waitpid(pid_, &st, 0);
        }
    }

private:
    // extraEnv is taken by value so its buffer can be passed as a writable char* and stays alive
    // through posix_spawn.
    Daemon(const std::string& database, const std::string& tag, std::string extraEnv = std::string()) {
        const std::string dir = tempDir();
        const std::string portFile = dir + "/port-" + tag;
        // Port 0 lets the daemon pick a free port and write it to the port file. The runner is
        // off, so only request handling is measured.
        std::vector<std::string> args = {RDS_DAEMON, "--port", "0", "--port-file", portFile, "--database",
                                         database, "--log", dir + "/reportdeskd-" + tag + ".log", "--runner", "off"};
        std::vector<char*> argv;
        // argv points into args, which outlives the spawn call, and both arrays end with nullptr
        // as posix_spawn requires.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> env;
        for (char** e = environ; *e; ++e) env.push_back(*e);
        if (!extraEnv.empty()) env.push_back(extraEnv.data());
        env.push_back(nullptr);
        if (posix_spawn(&pid_, RDS_DAEMON, nullptr, nullptr, argv.data(), env.data()) != 0) std::abort();
        // Waits up to 400 × 25 ms = 10 s for the port file to hold a number, and aborts if it
        // never does.
        for (int i = 0; i < 400 && port_ == 0; ++i) {
            std::ifstream f(portFile);
            int p = 0;
            if (f >> p) port_ = p;
            else std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        if (port_ == 0) std::abort();
    }
    pid_t pid_ = -1;
    int port_ = 0;
};

void requestOn(benchmark::State& state, Daemon& daemon) {
    const int port = daemon.port();
    // The daemon signs with the default key it created; the bench vouches for user 796 with it.
    std::string why;
    kt::RemoteOptions opt;
    // A ticket for user 796 and SDTest60, the same pair as in the record's settings, valid for an
    // hour and signed with the default key file.
    opt.ticket = kt::ticket::Issue(kt::ticket::ReadKey(kt::ticket::DefaultKeyFile(), why), "796", "SDTest60",
                                   kt::ticket::NowUnix() + 3600);
    // Each benchmark thread runs this function, so each thread opens its own connection, with a
    // timeout argument of 30000.
    Variant desk = kt::ConnectRemoteObject("127.0.0.1", port, "ReportDeskS.dmReportDesk", 30000, opt);
    const Variant job = jobRecord();
    for (auto _ : state) {
        const Variant no = kt::Invoke(desk, "Request", {job});
        // A returned job number of any length other than 14 counts as a failed request, and the
        // daemon's error text is reported.
        if (no.toString().size() != 14) state.SkipWithError(kt::Invoke(desk, "ErrorDescript").toString().c_str());
    }
    state.SetItemsProcessed(state.iterations());
    // Bytes are counted by the size of the encoded call, the same frame EchoFrame sends, so the
    // transport and the full call report comparable byte rates.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(requestFrame().size()));
}
void Request(benchmark::State& state) { requestOn(state, Daemon::get()); }
void PgRequest(benchmark::State& state) { requestOn(state, Daemon::pg()); }
void PgRequestStepwise(benchmark::State& state) { requestOn(state, Daemon::pgStepwise()); }

// One connection per thread: round trip at 1, throughput at 4 and 8.
BENCHMARK(PgRequest)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PgRequestStepwise)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMicrosecond);
// Only the SQLite-backed Request also runs at 4 threads.
BENCHMARK(Request)->Threads(1)->Threads(4)->Threads(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Echo server on loopback speaking the same framing.
class Echo {
public:
    static Echo& get() {
        static Echo e;
        return e;
    }
    int port() const { return port_; }

private:
    Echo() {
        // Binds to loopback on port 0 and reads back the port the system chose. A backlog of 16
        // covers the 8 client threads.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0) std::abort();
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // The accept loop runs on a detached thread for the rest of the process and gives each
        // connection its own detached thread. That thread echoes frames until a read does not
        // return Ok or a write fails.
        std::thread([fd = fd_] {
            for (;;) {
                const int c = ::accept(fd, nullptr, nullptr);
                if (c < 0) return;
                std::thread([c] {
                    kt::wire::PrepareSocket(c);
                    std::string frame;
                    while (kt::wire::ReadFrame(c, frame, kt::wire::kDefaultMaxFrame, -1, 30000) == kt::wire::ReadStatus::Ok)
                        if (!kt::wire::WriteFrame(c, frame, 30000)) break;
                    ::close(c);
                }).detach();
            }
        }).detach();
    }
    int fd_ = -1;
    int port_ = 0;
};

void EchoFrame(benchmark::State& state) {
    // Each benchmark thread connects on its own socket, and one iteration writes the whole frame
    // and reads it back.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(Echo::get().port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    kt::wire::PrepareSocket(fd);
    const std::string frame = requestFrame();
    std::string back;
    for (auto _ : state) {
        if (!kt::wire::WriteFrame(fd, frame, 30000) ||
            kt::wire::ReadFrame(fd, back, kt::wire::kDefaultMaxFrame, 30000, 30000) != kt::wire::ReadStatus::Ok) {
            state.SkipWithError("echo failed");
            break;
        }
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}
BENCHMARK(EchoFrame)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

void SqliteInsert(benchmark::State& state) {
    // A file per thread index, so concurrent threads would never share a database, even though
    // only one thread is registered.
    const std::string path = tempDir() + "/raw-" + std::to_string(state.thread_index()) + ".db";
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // The same WAL and full sync as the daemon's store. Each insert runs in autocommit, so every
    // iteration is one durable commit.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                     "CREATE TABLE IF NOT EXISTS t(id INTEGER PRIMARY KEY, no TEXT, record BLOB)",
                 nullptr, nullptr, nullptr);
    const std::string blob = kt::PackVariant(jobRecord());
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t(no, record) VALUES(?1, ?2)", -1, &st, nullptr);
    int64_t n = 0;
    for (auto _ : state) {
        // A new job number every iteration, the first being 202403051000000.
        const std::string no = "20240305" + std::to_string(1000000 + n++);
        sqlite3_bind_text(st, 1, no.c_str(), -1, SQLITE_TRANSIENT);
        // SQLITE_STATIC is used because blob is neither changed nor freed until after the
        // statement is finalized.
        sqlite3_bind_blob(st, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(blob.size()));
}
BENCHMARK(SqliteInsert)->UseRealTime()->Unit(benchmark::kMicrosecond);

// What the server's store writes per job on PostgreSQL (the job row and its first status row,
// one commit), straight through libpq with a prepared statement: the limit of PgRequest.
void PgRawInsert(benchmark::State& state) {
    // The tables are created once per process by whichever thread gets there first; the other
    // threads wait in call_once until they exist.
    static std::once_flag made;
    std::call_once(made, [] {
        PgServer::get().cluster().query("bench",
                                        "CREATE TABLE raw_jobs(job_no TEXT PRIMARY KEY, program TEXT NOT NULL,"
                                        " user_id TEXT NOT NULL, status TEXT NOT NULL, created_at TEXT NOT NULL,"
                                        " record BYTEA NOT NULL);"
                                        "CREATE TABLE raw_status(id BIGSERIAL PRIMARY KEY, job_no TEXT NOT NULL,"
                                        " status TEXT NOT NULL, status_at TEXT NOT NULL);"
                                        "CREATE INDEX raw_status_by_job ON raw_status(job_no, id)");
    });
    // Each thread opens its own connection and prepares "ins" on it, since a prepared statement
    // belongs to one connection.
    PGconn* c = PQconnectdb(PgServer::get().uri().c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        state.SkipWithError(PQerrorMessage(c));
        PQfinish(c);
        return;
    }
    // One statement inserts the job and, through the CTE's RETURNING, its first status row, so
    // both land in one implicit transaction with a single durable commit.
    PQclear(PQprepare(c, "ins",
                      "WITH j AS (INSERT INTO raw_jobs VALUES($1, 'WCLR31', '796', 'queued', '2024-03-05 10:00:00', $2)"
                      " RETURNING job_no) INSERT INTO raw_status(job_no, status, status_at)"
                      " SELECT job_no, 'queued', '2024-03-05 10:00:00' FROM j",
                      0, nullptr));
    const std::string blob = kt::PackVariant(jobRecord());
    // Shared by all threads and all runs, so every job_no is unique for the primary key.
    static std::atomic<int64_t> next{0};
    for (auto _ : state) {
        const std::string no = std::to_string(next++);
        const char* values[] = {no.c_str(), blob.data()};
        const int lengths[] = {static_cast<int>(no.size()), static_cast<int>(blob.size())};
        // The job number is sent as text and the packed record as binary, which is why the lengths
        // are passed explicitly.
        const int formats[] = {0, 1};
        PGresult* r = PQexecPrepared(c, "ins", 2, values, lengths, formats, 0);
        if (PQresultStatus(r) != PGRES_COMMAND_OK) state.SkipWithError(PQresultErrorMessage(r));
        PQclear(r);
    }
    PQfinish(c);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PgRawInsert)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

void PackJobRecord(benchmark::State& state) {
    const Variant job = jobRecord();
    // Encoding alone, with no network or storage, the floor under the cost of a Request.
    for (auto _ : state) benchmark::DoNotOptimize(kt::PackVariant(job));
}
BENCHMARK(PackJobRecord);

void UnpackJobRecord(benchmark::State& state) {
    const std::string packed = kt::PackVariant(jobRecord());
    // Decoding alone, the counterpart of the packing benchmark on the same bytes.
    for (auto _ : state) benchmark::DoNotOptimize(kt::UnpackVariant(packed));
}
BENCHMARK(UnpackJobRecord);

} // namespace
