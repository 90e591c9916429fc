/*
 * Drives scheduled report runs: slot threads claim due runs from the RunStore under a lease and
 * hand each to a child program through a request file. The child's result and reply file are
 * turned into a Done, Retry or Failed outcome, which is stored with FinishRun. A separate notice
 * thread claims and delivers due notices with its own back-off. Start and Stop own the threads;
 * Stop wakes sleepers through the condition variable and kills running children through a stop
 * pipe that RunChild polls. RunDueNow and DeliverDueNotices do the same work on the calling
 * thread.
 */
#include "JobRunner.h"

#include "ChildRun.h"
#include "JobEnvelope.h"
#include "JobStore.h"
#include "Notifier.h"
#include "RunStore.h"
#include "ServerConfig.h"

#include "lib/DateRules.h"
#include "lib/RunPlan.h"
#include "platform/VariantPack.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace rds {

namespace {

int64_t unixNow() { return static_cast<int64_t>(::time(nullptr)); }

std::string hostName() {
    char buf[256] = {0};
    // On failure "localhost" is used; the buffer keeps one zero byte spare so a name that fills it
    // stays terminated.
    if (::gethostname(buf, sizeof buf - 1) != 0) return "localhost";
    return buf;
}

std::string tempDir() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

// A private file for the child's request; its reply goes beside it.
std::string writeTemp(const std::string& data, std::string& error) {
    // mkstemp replaces the six X's in place and creates the file readable only by its owner.
    std::string path = tempDir() + "/rds-run-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        error = "cannot write a request file in " + tempDir();
        return std::string();
    }
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        // A write interrupted by a signal is retried; any other failure removes the partial file
        // and returns an empty path with the error set.
        if (n <= 0 && errno != EINTR) {
            ::close(fd);
            ::unlink(path.c_str());
            error = "cannot write the request file " + path;
            return std::string();
        }
        if (n > 0) done += static_cast<size_t>(n);
    }
    ::close(fd);
    return path;
}

std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// True when a PDF, HTML or CSV entry begins the text or one of its lines and the text goes on past
// the entry's fourth character, so a bare "PDF=" at the very end does not count.
bool hasOutput(const std::string& outputs) {
    for (const char* kind : {"PDF=", "HTML=", "CSV="}) {
        const size_t at = outputs.find(kind);
        if (at != std::string::npos && (at == 0 || outputs[at - 1] == '\n') && outputs.size() > at + 4) return true;
    }
    return false;
}

// Fewer than 10 characters give an empty string, which ApplyDateRules then receives.
std::string dateOf(const std::string& at) {
    // "YYYY-MM-DD hh:mm:ss" -> "YYYYMMDD"
    if (at.size() < 10) return std::string();
    return at.substr(0, 4) + at.substr(5, 2) + at.substr(8, 2);
}

RunOutcome failed(RunOutcome::Kind kind, std::string error) {
    RunOutcome o;
    o.kind = kind;
    o.error = std::move(error);
    return o;
}

} // namespace

JobRunner::JobRunner(std::shared_ptr<RunStore> store, RunnerConfig config, Log log)
    : store_(std::move(store)), cfg_(std::move(config)), log_(std::move(log)) {
    if (cfg_.runJobProgram.empty()) cfg_.runJobProgram = DefaultRunJobProgram();
    // Without the pipe both ends are -1, so RunChild polls only the child's output and Stop has no
    // descriptor to write.
    if (::pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0) stopPipe_[0] = stopPipe_[1] = -1;
}

JobRunner::~JobRunner() {
    Stop();
    for (int fd : stopPipe_)
        if (fd >= 0) ::close(fd);
}

void JobRunner::note(const char* level, const std::string& text) {
    if (log_) log_(level, text);
}

std::string JobRunner::runnerId(int slot) const {
    // Host, process id and slot identify the lease holder; the notice thread uses slot -1 and
    // RunDueNow slot 0.
    return hostName() + ":" + std::to_string(::getpid()) + ":" + std::to_string(slot);
}

void JobRunner::sleepFor(int ms) {
    std::unique_lock<std::mutex> lock(mu_);
    // Returns early as soon as stop_ is set; the predicate is checked under mu_, which Stop also
    // takes, so a stop set just before the wait is not missed.
    cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
}

void JobRunner::Start() {
    if (!threads_.empty()) return;
    stop_ = false;
    // One thread per slot plus one notice thread; calling Start again while threads exist does
    // nothing.
    for (int i = 0; i < cfg_.slots; ++i) threads_.emplace_back([this, i] { slotLoop(i); });
    threads_.emplace_back([this] { noticeLoop(); });
    note("info", "runner started: " + std::to_string(cfg_.slots) + " slot(s), time limit " +
                     std::to_string(cfg_.timeLimitSeconds) + " s, " + std::to_string(cfg_.retries) + " retries, lease " +
                     std::to_string(cfg_.leaseSeconds) + " s, program " + cfg_.runJobProgram);
}

void JobRunner::Stop() {
    if (threads_.empty()) return;
    {
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    // The byte is never read back, so the pipe stays readable and every RunChild polling it sees
    // the stop; the pipe is non-blocking, so this write never waits.
    if (stopPipe_[1] >= 0) {
        const char c = 's';
        const ssize_t r = ::write(stopPipe_[1], &c, 1);
        (void)r;
    }
    for (auto& t : threads_) t.join();
    threads_.clear();
    note("info", "runner stopped");
}

ClaimOptions JobRunner::claimOptions(const std::string& runner) const {
    ClaimOptions o;
    o.runner = runner;
    o.nowUnix = unixNow();
    o.nowText = NowText();
    o.leaseSeconds = cfg_.leaseSeconds;
    // retries counts extra attempts, so retries 2 allows 3 attempts.
    o.maxAttempts = cfg_.retries + 1;
    return o;
}

void JobRunner::slotLoop(int slot) {
    const std::string runner = runnerId(slot);
    while (!stop_) {
        std::optional<ClaimedRun> claimed;
        try {
            // A failing claim is logged and treated like an empty queue, so the slot waits a poll
            // interval before trying again.
            claimed = store_->ClaimRun(claimOptions(runner));
        } catch (const std::exception& e) {
            note("error", std::string("claiming a run failed: ") + e.what());
        }
        if (!claimed) {
            sleepFor(cfg_.pollMilliseconds);
            continue;
        }
        execute(*claimed, runner);
    }
}

int JobRunner::RunDueNow() {
    const std::string runner = runnerId(0);
    int n = 0;
    for (;;) {
        // Unlike the slot loop, claim errors here propagate to the caller.
        const auto claimed = store_->ClaimRun(claimOptions(runner));
        if (!claimed) break;
        execute(*claimed, runner);
        ++n;
    }
    return n;
}

void JobRunner::execute(const ClaimedRun& claimed, const std::string& runner) {
    const RunRow& run = claimed.run;
    const int maxAttempts = cfg_.retries + 1;
    bool stopped = false;
    RunOutcome out;
    // A run taken over from earlier holders counts their attempts too; past the limit it fails
    // without starting the child again.
    if (claimed.takenOver && run.attempts > maxAttempts)
        out = failed(RunOutcome::Failed, "the runner stopped during each of " + std::to_string(run.attempts - 1) +
                                             " attempts of this run");
    else
        out = attempt(claimed, runner, stopped);
    if (stopped) {
        // Not the run's fault: it runs again, without counting as a failure.
        out = failed(RunOutcome::Retry, "the runner stopped during the run");
        out.retryAt = NowText();
    } else if (out.kind == RunOutcome::Retry) {
        if (run.attempts >= maxAttempts) {
            out.kind = RunOutcome::Failed;
            out.error += " (" + std::to_string(run.attempts) + " attempts)";
        } else {
            // Back-off doubles per attempt with the shift capped at 20: a 60 s delay gives 60,
            // 120, 240 s after attempts 1, 2, 3.
            const int64_t delay = int64_t{cfg_.retryDelaySeconds} << std::min(run.attempts - 1, 20);
            out.retryAt = kt::SecondsText(kt::NowSeconds() + delay);
        }
    }
    // Recipients are read only for final outcomes, from element 12 of the record's first element;
    // a failure to read them is only logged and the outcome is still stored.
    if (out.kind != RunOutcome::Retry) {
        try {
            const auto job = store_->FindJob(run.jobNo);
            if (job) {
                const kt::Variant record = kt::UnpackVariant(job->record);
                const kt::Variant env = record.at(0);
                if (env.isArray() && env.highBound() >= 12) out.notices = NoticesFor(TextOf(env.at(12), ByteTextCodePage()));
            }
        } catch (const std::exception& e) {
            note("warn", "job " + run.jobNo + ": the recipients cannot be read: " + e.what());
        }
    }
    try {
        // False means another runner holds the run's lease now, so this outcome is not reported as
        // the run's.
        if (!store_->FinishRun(run.id, runner, out)) {
            note("warn", "run " + run.runKey + " of job " + run.jobNo + " was taken by another runner; its result is dropped");
            return;
        }
    } catch (const std::exception& e) {
        note("error", "run " + run.runKey + " of job " + run.jobNo + ": the outcome cannot be stored: " + e.what());
        return;
    }
    const char* what = out.kind == RunOutcome::Done ? "done" : out.kind == RunOutcome::Retry ? "will be retried" : "failed";
    note(out.kind == RunOutcome::Done ? "info" : "warn", "run " + run.runKey + " of job " + run.jobNo + " " + what +
                                                             (out.error.empty() ? std::string() : ": " + out.error));
}

RunOutcome JobRunner::attempt(const ClaimedRun& claimed, const std::string& runner, bool& stopped) {
    const RunRow& run = claimed.run;
    std::optional<JobRow> job;
    kt::Variant record;
    try {
        job = store_->FindJob(run.jobNo);
        if (!job) return failed(RunOutcome::Failed, "the job no longer exists");
        record = kt::UnpackVariant(job->record);
    } catch (const std::exception& e) {
        return failed(RunOutcome::Retry, std::string("the job cannot be read: ") + e.what());
    }
    const int cp = ByteTextCodePage();
    std::string ext;
    try {
        const kt::Variant env = record.at(0);
        // The extension name comes from element 14 when present and otherwise stays empty.
        if (env.highBound() >= 14) ext = TextOf(env.at(14), cp);
        // Each run reports its own period: the date rules are applied to the run's date.
        if (job->jobKind == "r") {
            // Only jobs of kind "r" have element 2 replaced, by the rule result computed from
            // elements 2 and 4 and the planned date; other kinds pass the record as stored.
            const kt::DateRulesResult moved = kt::ApplyDateRules(record.at(2), record.at(4), dateOf(run.plannedAt));
            if (!moved.ok) return failed(RunOutcome::Failed, "the date rules cannot be applied: " + moved.error);
            record.at(2) = moved.values;
        }
    } catch (const std::exception& e) {
        return failed(RunOutcome::Failed, std::string("the job record cannot be read: ") + e.what());
    }
    // The child reads this ten-element array from the request file: program, job number, run key,
    // extension, company, user, database, the record, the code page as text and the letter R.
    const kt::Variant request = kt::Variant::ArrayOf(
        {kt::Variant(job->program), kt::Variant(job->jobNo), kt::Variant(run.runKey), kt::Variant(ext),
         kt::Variant(job->company), kt::Variant(job->userId), kt::Variant(job->dbName), record,
         kt::Variant(std::to_string(cp)), kt::Variant(std::string("R"))});
    std::string error;
    const std::string requestFile = writeTemp(kt::PackVariant(request), error);
    if (requestFile.empty()) return failed(RunOutcome::Retry, error);
    const std::string replyFile = requestFile + ".reply";
    // The lease is renewed three times per lease period, never more often than every 200 ms: a 30
    // s lease gives a tick of 10000 ms.
    const int tickMs = std::max(200, cfg_.leaseSeconds * 1000 / 3);
    bool leaseLost = false;
    const ChildResult child = RunChild(
        cfg_.runJobProgram, {requestFile, replyFile},
        {"KT_BATCH=1", "KT_NONINTERACTIVE=1", "KT_REPORT_PREVIEW=never", "QT_QPA_PLATFORM=offscreen"},
        cfg_.timeLimitSeconds * 1000, tickMs,
        [&] {
            // Returning false makes RunChild kill the child and mark it stopped; leaseLost tells
            // that case apart from a stop of the runner.
            if (store_->RenewLease(run.id, runner, unixNow() + cfg_.leaseSeconds)) return true;
            leaseLost = true;
            return false;
        },
        stopPipe_[0]);
    // The reply is read before both files are removed; a missing reply reads as empty, which
    // counts as a failure below.
    const std::string replyBytes = readAll(replyFile);
    ::unlink(requestFile.c_str());
    ::unlink(replyFile.c_str());
    if (!child.started) return failed(RunOutcome::Retry, "the run program cannot start: " + child.error);
    // Only a stop caused by Stop sets stopped; a lost lease, like a time limit, is an ordinary
    // retry that counts toward the attempts.
    if (child.stopped && !leaseLost) {
        stopped = true;
        return failed(RunOutcome::Retry, "stopped");
    }
    if (leaseLost) return failed(RunOutcome::Retry, "the run lost its lease");
    if (child.timedOut)
        return failed(RunOutcome::Retry, "the report took longer than " + std::to_string(cfg_.timeLimitSeconds) +
                                             " s and was stopped");
    // The child's last output, with trailing line ends removed, cut to its last 500 characters
    // behind "..." and wrapped in parentheses for the error text; empty output adds nothing.
    auto tail = [&] {
        std::string t = child.output;
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
        if (t.size() > 500) t = "..." + t.substr(t.size() - 500);
        return t.empty() ? std::string() : " (" + t + ")";
    };
    if (child.signal != 0)
        return failed(RunOutcome::Retry, "the report module crashed (signal " + std::to_string(child.signal) + ")" + tail());
    if (child.exitCode != 0 || replyBytes.empty())
        return failed(RunOutcome::Retry, "the run program ended with status " + std::to_string(child.exitCode) + tail());
    try {
        // The reply is an array: element 0 the success flag, element 1 the outputs text of
        // kind=value lines, element 2 an optional array of error texts joined with "; ".
        const kt::Variant reply = kt::UnpackVariant(replyBytes);
        const auto e = reply.elements();
        std::string errors;
        for (const kt::Variant& t : e.at(2).isArray() ? e.at(2).elements() : std::vector<kt::Variant>())
            errors += (errors.empty() ? "" : "; ") + t.toString();
        RunOutcome o;
        o.outputs = e.at(1).toString();
        if (!e.at(0).toBool()) return failed(RunOutcome::Retry, errors.empty() ? "the report module failed" : errors);
        // Success without any PDF, HTML or CSV entry still counts as a failure.
        if (!hasOutput(o.outputs)) return failed(RunOutcome::Retry, "the report module wrote no output");
        o.kind = RunOutcome::Done;
        return o;
    } catch (const std::exception& ex) {
        return failed(RunOutcome::Retry, std::string("the run program's reply cannot be read: ") + ex.what());
    }
}

void JobRunner::noticeLoop() {
    const std::string runner = runnerId(-1);
    while (!stop_) {
        bool any = false;
        try {
            any = deliverOne(runner);
        } catch (const std::exception& e) {
            note("error", std::string("delivering a notice failed: ") + e.what());
        }
        if (!any) sleepFor(cfg_.pollMilliseconds);
    }
}

int JobRunner::DeliverDueNotices() {
    const std::string runner = runnerId(-1);
    int n = 0;
    while (deliverOne(runner)) ++n;
    return n;
}

bool JobRunner::deliverOne(const std::string& runner) {
    // The notice is held for twice the mail timeout, at least 60 s, so a slow mail send keeps its
    // claim.
    const auto notice = store_->ClaimNotice(runner, unixNow(), std::max(60, cfg_.smtpTimeoutSeconds * 2));
    if (!notice) return false;
    std::string error;
    bool sent = false;
    const auto run = store_->FindRun(notice->runId);
    const auto job = store_->FindJob(notice->jobNo);
    // A notice whose run or job is gone fails with a message, but it is still finished and retried
    // like any other.
    if (!run || !job)
        error = "the run of the notice no longer exists";
    else
        sent = DeliverNotice(cfg_, *store_, *notice, *job, *run, error);
    int64_t retryAt = 0;
    // attempts counts this try: with noticeRetries 3, tries 1 to 3 are scheduled again after
    // delay, 2×delay and 4×delay, and try 4 gives up with retryAt 0.
    if (!sent && notice->attempts <= cfg_.noticeRetries)
        retryAt = unixNow() + (int64_t{cfg_.noticeDelaySeconds} << std::min(notice->attempts - 1, 20));
    store_->FinishNotice(notice->id, sent, error, retryAt);
    if (sent)
        note("info", notice->channel + " notice of job " + notice->jobNo + " to " + notice->recipient + " delivered");
    else
        note("warn", notice->channel + " notice of job " + notice->jobNo + " to " + notice->recipient + " not delivered (" +
                         error + ")" + (retryAt ? "; tried again later" : "; given up"));
    // True whenever a notice was claimed, sent or not, so the callers go on without sleeping.
    return true;
}

} // namespace rds
