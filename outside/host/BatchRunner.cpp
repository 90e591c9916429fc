/*
 * Runs one batch request without a person at the screen and reports the outcome as text. RunBatch
 * checks the company and user against the environment's catalogs, makes the lookup window answer
 * from the request, opens the program's plug-in in a PluginSession and applies the request's
 * conditions. It then runs a local event loop until the session closes or the request's timeout
 * passes. Finally it compares two snapshots of the report folder to list the files the run wrote.
 * Every failure up to and including opening the session prints ResultCode=-1 and returns
 * kBatchBadRequest.
 */
#include "BatchRunner.h"

#include "HostCatalog.h"
#include "HostDialogs.h"
#include "PluginSession.h"
#include "ReportConfig.h"
#include "platform/Automation.h"

#include <QEventLoop>
#include <QTimer>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <utility>

namespace host {

namespace {
// Restores the previous dialog service however the run ends.
struct DialogScope {
    // The destructor clears the dialog service on every return from RunBatch, because the
    // LoggingDialogService passed in lives on RunBatch's stack.
    explicit DialogScope(kt::DialogService* s) { kt::SetDialogService(s); }
    ~DialogScope() { kt::SetDialogService(nullptr); }
};

// Called once on every return path, so the result is always the last line written to out; early
// failures pass -1 and empty data.
void printResult(std::ostream& out, int code, const std::string& data) {
    out << "ResultCode=" << code << " ResultData=" << data << std::endl;
}

// The files of the report folder with what tells a rewritten file from the one before (the
// writers rename a new file into place): inode and modification time.
using FolderState = std::map<std::string, std::pair<ino_t, timespec>>;

FolderState reportFiles() {
    FolderState files;
    std::error_code ec;
    // The error_code form keeps a missing or unreadable folder from throwing, and such a folder
    // yields an empty state; files whose stat fails are left out.
    for (const auto& e : std::filesystem::directory_iterator(ktr::ReportDir(), ec)) {
        struct stat st {};
        if (e.is_regular_file(ec) && ::stat(e.path().c_str(), &st) == 0) files[e.path().string()] = {st.st_ino, st.st_mtim};
    }
    return files;
}

// A path counts as written when it is new, or when its inode or its modification time to the
// nanosecond changed. A file renamed into place gets a new inode even when its time is unchanged.
// Files that disappeared are not listed.
std::vector<std::string> written(const FolderState& before, const FolderState& after) {
    std::vector<std::string> out;
    for (const auto& [path, state] : after) {
        const auto it = before.find(path);
        if (it == before.end() || it->second.first != state.first ||
            it->second.second.tv_sec != state.second.tv_sec || it->second.second.tv_nsec != state.second.tv_nsec)
            out.push_back(path);
    }
    return out;
}
} // namespace

int RunBatch(const BatchRequest& request, const std::string& pluginDir, std::ostream& out, std::ostream& err) {
    LoggingDialogService dialogs(err);
    DialogScope scope(&dialogs);

    kt::Variant env;
    std::string database = request.database;
    // Only kt::AutoError is caught here; any such failure in this block is reported as a bad
    // request.
    try {
        env = CreateEnvironment();
        bool companyKnown = false;
        for (const Company& c : Companies(env))
            if (c.id == request.company) {
                companyKnown = true;
                // When the request names no database, the matching company's database is used.
                if (database.empty()) database = c.database;
            }
        if (!companyKnown) {
            err << "batch: no company " << request.company << " in the demo database" << std::endl;
            printResult(out, -1, "");
            return kBatchBadRequest;
        }
        bool userKnown = false;
        for (const User& u : Users(env)) userKnown |= u.id == request.user;
        if (!userKnown) {
            err << "batch: no active user " << request.user << " in the demo database" << std::endl;
            printResult(out, -1, "");
            return kBatchBadRequest;
        }
        // Lookups and date pickers answer from the request, never by waiting for a person.
        const kt::Variant lookup = kt::GetProp(env, "Com_F2Window");
        kt::SetProp(lookup, "Interactive", kt::Variant(false));
        if (!request.answers.isEmpty()) kt::SetProp(lookup, "Answers", request.answers);
    } catch (const kt::AutoError& e) {
        err << "batch: " << e.what() << std::endl;
        printResult(out, -1, "");
        return kBatchBadRequest;
    }

    const std::string plugin = FindPlugin(pluginDir, request.program);
    if (plugin.empty()) {
        err << "batch: no plug-in for " << request.program << " (" << request.program << "C.so) in " << pluginDir
            << std::endl;
        printResult(out, -1, "");
        return kBatchBadRequest;
    }

    PluginSession session;
    QEventLoop loop;
    QObject::connect(&session, &PluginSession::hostEvent, [&err](int code) {
        err << "event " << code << " (" << EventName(code) << ")" << std::endl;
    });
    // The connection is queued, so quit reaches the loop through its event queue rather than from
    // inside the session's signal.
    QObject::connect(&session, &PluginSession::closed, &loop, &QEventLoop::quit, Qt::QueuedConnection);

    int applied = -1;
    std::string error;
    const Identity who{request.user, request.company, database, 0, kt::Variant("wclr31-host --batch")};
    if (!session.open(plugin, env, who, error)) {
        err << "batch: " << error << std::endl;
        printResult(out, -1, "");
        return kBatchBadRequest;
    }
    // Taken after open but before show and applyConditions, so whatever the form writes from then
    // on shows up in the comparison.
    const FolderState reportsBefore = reportFiles();
    if (session.initResult() != 0) {
        err << "batch: Initialize returned " << session.initResult() << std::endl;
    } else {
        session.show();
        applied = session.applyConditions(BuildRunRequest(request));
        // A failed apply releases the form; the wait below is skipped whenever the session has
        // already finished.
        if (applied != 0) {
            err << "batch: ApplyConditions returned " << applied << std::endl;
            session.release();
        }
    }

    bool timedOut = false;
    if (!session.finished()) {
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            timedOut = true;
            loop.quit();
        });
        // Seconds are turned into milliseconds: the largest allowed timeout, 86400, gives
        // 86,400,000, well within int.
        timer.start(request.timeoutSeconds * 1000);
        loop.exec();
    }
    // If the session is still open after the wait, the form is released; the result code stays -1
    // unless the release finished the session.
    if (!session.finished()) {
        err << "batch: no outcome within " << request.timeoutSeconds << " s; releasing the form" << std::endl;
        session.release();
    }
    const int code = session.finished() ? session.resultCode() : -1;
    const std::vector<std::string> reports = written(reportsBefore, reportFiles());
    for (const std::string& path : reports) out << "Report: " << path << "\n";
    printResult(out, code, session.resultText().toStdString());
    // A timeout wins over any result, even when reports were written.
    if (timedOut) return kBatchTimeout;
    // A direct query submits no job: what it made is its outcome.
    const bool reported = request.mode >= 3 && applied == 0 && !reports.empty();
    // Example: in mode 3, with ApplyConditions returning 0, a code of 0 and one new report file,
    // the result is kBatchJobSubmitted; the same run writing no file gives kBatchNoJob.
    return code == 1 || reported ? kBatchJobSubmitted : kBatchNoJob;
}

} // namespace host
