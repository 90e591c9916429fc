// The runner's costs:
//   Runs/...           jobs queued, then run by the runner: claim, child process, module, outcome
//   StoreClaim         the same jobs claimed and finished through the store's calls, no child
//   RawClaimCommit     the same claim and commit done with raw SQLite statements (the limit)
//   StartDelay/...     1,000 jobs planned for the same second: planned -> module started, median
//                      and 99th percentile; beside it the raw claim loop's delay on the same store
#include "JobRunner.h"
#include "JobStore.h"
#include "ReportDesk.h"
#include "RunStore.h"

#include "platform/Automation.h"
#include "platform/Registry.h"
#include "platform/VariantPack.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

using kt::Variant;

namespace {

// Directory of the running executable, read from /proc/self/exe. readlink does not terminate the
// string, so its returned length is used, and a failure gives an empty path.
std::string outDir() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return std::filesystem::path(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0)).parent_path().string();
}

std::string dir() {
    // Set up once per process, on the first call. It makes a fresh temporary folder, a server ini
    // pointing the module path at benchmodules beside the executable, and a registry file naming
    // that server folder, made active through KT_REGISTRY_FILE and Reload. BENCH_RUN_LOG tells the
    // bench module where to append its start lines.
    static std::string d = [] {
        std::string t = (std::filesystem::temp_directory_path() / "rdsrunbench-XXXXXX").string();
        if (!mkdtemp(t.data())) std::abort();
        std::filesystem::create_directories(t + "/server");
        std::ofstream(t + "/server/HelmswayS.ini") << "[WorkDLLPath]\nModules=" << outDir() << "/benchmodules/\n";
        std::ofstream(t + "/registry.ini") << "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway]\nServerPath=" << t
                                           << "/server\n";
        setenv("KT_REGISTRY_FILE", (t + "/registry.ini").c_str(), 1);
        setenv("BENCH_RUN_LOG", (t + "/starts.log").c_str(), 1);
        kt::registry::Reload();
        return t;
    }();
    return d;
}

// Wall-clock Unix milliseconds, computed with the same clock and formula the bench module writes,
// so raw and runner start times compare directly.
int64_t nowMs() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

// Converts a Unix time, read in local time, to a day count plus the fraction of the day, where
// 25569 is 1970-01-01. The calendar steps count from 1 March so leap days fall at the end of a
// year. For 1970-01-01: yy = 1969, doy = 306, days = 25569, and noon adds 0.5.
double automationDate(time_t t) {
    std::tm tm;
    localtime_r(&t, &tm);
    const int64_t y = tm.tm_year + 1900, m = tm.tm_mon + 1, d = tm.tm_mday;
    const int64_t yy = y - (m <= 2), era = yy / 400, yoe = yy - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468 + 25569;
    return static_cast<double>(days) + (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0;
}

// A job record for program BENCHNOP. The planned time goes in settings 7 and 11 and the run choice
// in setting 10; the arrays are 1-based, hence i + 1.
Variant job(int runChoice, double planned) {
    Variant env = Variant::Array(1, 14);
    const Variant settings[] = {"BENCHNOP", 14, 9, "SDTest60", "796", "SDTest60", Variant::FromDate(planned),
                                "BENCHNOPS.Class1", "R", runChoice, Variant::FromDate(planned), "", 3, ""};
    for (int i = 0; i < 14; ++i) env.at(i + 1) = settings[i];
    Variant info = Variant::Array(1, 9), values = Variant::Array(1, 9);
    for (int j = 1; j <= 9; ++j) {
        info.at(j) = Variant::ArrayOf({"c", "ed0" + std::to_string(j)});
        values.at(j) = "x";
    }
    return Variant::ArrayOf({env, info, values});
}

// A store of its own with `n` jobs waiting.
std::string freshStore(const char* name, int n, int runChoice = 0, double planned = 0) {
    // The counter gives every store a new file name within the process, so no benchmark ever sees
    // another's jobs.
    static int counter = 0;
    const std::string path = dir() + "/" + name + std::to_string(++counter) + ".db";
    Variant desk(new rds::ReportDesk(path));
    // With planned left at 0, each job takes the current time when it is requested, so every job
    // is due at once.
    for (int i = 0; i < n; ++i) kt::Invoke(desk, "Request", {job(runChoice, planned != 0 ? planned : automationDate(time(nullptr)))});
    return path;
}

rds::RunnerConfig config(int slots) {
    rds::RunnerConfig c;
    c.slots = slots;
    // A 5 ms poll keeps waiting short, and zero retries limit every job to a single attempt.
    c.pollMilliseconds = 5;
    c.retries = 0;
    return c;
}

constexpr int kJobs = 50;

void Runs(benchmark::State& state) {
    const int slots = static_cast<int>(state.range(0));
    int64_t done = 0;
    for (auto _ : state) {
        // Creating and filling the store is kept out of the time, so only the runner's work is
        // measured.
        state.PauseTiming();
        auto store = rds::JobStore::Open(freshStore("runs", kJobs));
        rds::JobRunner runner(store, config(slots));
        state.ResumeTiming();
        if (slots == 1) {
            // With one slot, the due jobs run in this thread and the call returns how many ran.
            // With more slots, the runner's own threads do the work while this thread polls the
            // store every 2 ms until every job reads "done", then stops the runner.
            done += runner.RunDueNow();
        } else {
            runner.Start();
            auto allDone = [&] {
                for (const auto& j : store->ListJobs())
                    if (j.status != "done") return false;
                return true;
            };
            while (!allDone()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            runner.Stop();
            done += kJobs;
        }
    }
    // kIsRate divides the job total by the measured time, giving jobs run per second.
    state.counters["runs/s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
}

void StoreClaim(benchmark::State& state) {
    int64_t done = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = rds::JobStore::Open(freshStore("claim", kJobs));
        state.ResumeTiming();
        rds::ClaimOptions o;
        o.runner = "bench:0:0";
        o.leaseSeconds = 60;
        for (;;) {
            // The time is taken again for every claim, as a runner would take it, so jobs
            // requested a moment before the loop still count as due.
            o.nowUnix = time(nullptr);
            o.nowText = rds::NowText();
            // ClaimRun returns nothing once no job is due, which ends the loop. Each claim is
            // finished at once as Done, so no child process or module ever runs.
            const auto c = store->ClaimRun(o);
            if (!c) break;
            rds::RunOutcome out;
            out.kind = rds::RunOutcome::Done;
            out.outputs = "CSV=/dev/null";
            store->FinishRun(c->run.id, o.runner, out);
            ++done;
        }
    }
    state.counters["runs/s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
}

// The least a claim and its outcome cost on this store: the same rows written with raw SQLite, the
// same durability, two transactions per job.
int rawClaimLoop(const std::string& path, std::vector<int64_t>* startMs = nullptr) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // Under these settings every COMMIT below is a durable write.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    sqlite3_stmt *pick, *ins, *upd, *fin;
    // pick finds the earliest due Request job that is queued or scheduled. ins records its first
    // run as running, upd marks the job running with no next run, and fin ends the run as done.
    sqlite3_prepare_v2(db,
                       "SELECT job_no FROM jobs WHERE next_run_at IS NOT NULL AND next_run_at <= ?1 AND origin='Request'"
                       " AND status IN ('queued','scheduled') ORDER BY next_run_at, job_no LIMIT 1",
                       -1, &pick, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO runs(job_no, run_no, run_key, planned_at, started_at, status, attempts, lease_until,"
                       " runner) VALUES(?1, 1, substr(?1, 1, 8) || '0001', ?2, ?2, 'running', 1, 0, 'raw')",
                       -1, &ins, nullptr);
    sqlite3_prepare_v2(db, "UPDATE jobs SET next_run_at=NULL, next_run_no=2, status='running' WHERE job_no=?1", -1, &upd,
                       nullptr);
    sqlite3_prepare_v2(db, "UPDATE runs SET status='done', ended_at=?2, outputs='CSV=/dev/null' WHERE id=?1", -1, &fin,
                       nullptr);
    int n = 0;
    for (;;) {
        const std::string now = rds::NowText();
        // BEGIN IMMEDIATE takes the write lock before the read, so no other writer can come
        // between the pick and the claim that follows.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_text(pick, 1, now.c_str(), -1, SQLITE_TRANSIENT);
        // When no due job is left, the open transaction is committed and the loop ends.
        if (sqlite3_step(pick) != SQLITE_ROW) {
            sqlite3_reset(pick);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            break;
        }
        // The job number is copied before the reset, since column text is only valid until the
        // statement is reset.
        const std::string no = reinterpret_cast<const char*>(sqlite3_column_text(pick, 0));
        sqlite3_reset(pick);
        sqlite3_bind_text(ins, 1, no.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 2, now.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(ins);
        sqlite3_reset(ins);
        // The new run's rowid, which the second transaction needs to finish this run.
        const int64_t id = sqlite3_last_insert_rowid(db);
        sqlite3_bind_text(upd, 1, no.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(upd);
        sqlite3_reset(upd);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // A start is taken right after the claim commits, the point at which a runner would start
        // the module.
        if (startMs) startMs->push_back(nowMs());
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_int64(fin, 1, id);
        sqlite3_bind_text(fin, 2, now.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(fin);
        sqlite3_reset(fin);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        ++n;
    }
    for (auto* s : {pick, ins, upd, fin}) sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
}

void RawClaimCommit(benchmark::State& state) {
    int64_t done = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = freshStore("raw", kJobs);
        rds::JobStore::Open(path)->CheckWritable(); // the schema in place, as for the others
        state.ResumeTiming();
        done += rawClaimLoop(path);
    }
    state.counters["runs/s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
}

// Takes the delays by value and sorts them. The median is at index size / 2 and p99 at size * 99 /
// 100, capped at the last index; for 1,000 delays these are 500 and 990. With no delays the
// counters stay unset.
void percentiles(benchmark::State& state, std::vector<int64_t> delays) {
    std::sort(delays.begin(), delays.end());
    if (delays.empty()) return;
    state.counters["median_ms"] = static_cast<double>(delays[delays.size() / 2]);
    state.counters["p99_ms"] = static_cast<double>(delays[std::min(delays.size() - 1, delays.size() * 99 / 100)]);
    state.counters["runs"] = static_cast<double>(delays.size());
}

constexpr int kDue = 1000;

// All planned for the same whole second, a few seconds ahead; the runner waits for it.
void StartDelay(benchmark::State& state) {
    const int slots = static_cast<int>(state.range(0));
    std::vector<int64_t> delays;
    for (auto _ : state) {
        // A whole second about 3 s ahead gives time to fill the store and start the runner before
        // the jobs fall due, and delays are measured from that second.
        const time_t planned = time(nullptr) + 3;
        auto store = rds::JobStore::Open(freshStore("delay", kDue, 2, automationDate(planned)));
        // The log is removed before the runner starts, so only this run's start lines are counted.
        std::filesystem::remove(dir() + "/starts.log");
        rds::JobRunner runner(store, config(slots));
        runner.Start();
        // Rereads the module's log every 20 ms until all 1,000 start lines are there.
        for (;;) {
            std::ifstream f(dir() + "/starts.log");
            size_t lines = 0;
            std::string l;
            while (std::getline(f, l)) ++lines;
            if (lines >= static_cast<size_t>(kDue)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        runner.Stop();
        std::ifstream f(dir() + "/starts.log");
        std::string key;
        int64_t ms = 0;
        while (f >> key >> ms) delays.push_back(ms - static_cast<int64_t>(planned) * 1000);
    }
    percentiles(state, delays);
}

void RawStartDelay(benchmark::State& state) {
    std::vector<int64_t> delays;
    for (auto _ : state) {
        const time_t planned = time(nullptr) + 3;
        const std::string path = freshStore("rawdelay", kDue, 2, automationDate(planned));
        while (time(nullptr) < planned) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::vector<int64_t> starts;
        rawClaimLoop(path, &starts);
        for (int64_t s : starts) delays.push_back(s - static_cast<int64_t>(planned) * 1000);
    }
    percentiles(state, delays);
}

} // namespace

// Real time is used because the work runs in other threads and child processes, which the CPU time
// of this thread would not include.
BENCHMARK(Runs)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(StoreClaim)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(RawClaimCommit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// A single iteration, since one already yields 1,000 delays.
BENCHMARK(StartDelay)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(RawStartDelay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
    // The runner's notices use Qt SQL; none are sent here, but the runner expects its application.
    QCoreApplication app(argc, argv);
    // Sets the registry and log environment before any benchmark or runner reads it.
    dir();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
