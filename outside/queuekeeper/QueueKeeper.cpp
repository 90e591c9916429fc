// The job-queue manager "QueueKeeperC.Class1".
//
// OpenReport([[job number, run key, user, product code], user, designer]) opens the stored result
// of that run of the job in the manager's window (the designer shown when `designer` is true)
// and answers 0. Without a screen (no widgets application, a batch run, an offscreen platform;
// KT_REPORT_PREVIEW decides as for the report module's preview) it writes the report's PDF, HTML
// and CSV files with the user's design into the report folder instead and answers 0. Other
// answers: 1 no result of that run belongs to the user, 2 the argument is not of that shape,
// 3 the result store or the files could not be used. LastError says why; LastFiles lists the
// files written (one per line).
#include "QueueKeeperWindow.h"

#include "ReportConfig.h"
#include "ReportRender.h"
#include "ReportSession.h"
#include "platform/Automation.h"
#include "platform/KtExport.h"

#include <QApplication>
#include <QPointer>

#include <filesystem>

namespace qk {

namespace {

using kt::Variant;

enum Answer { kOpened = 0, kNoReport = 1, kBadArgument = 2, kFailed = 3 };

QPointer<QueueKeeperWindow>& OpenWindow() {
    static QPointer<QueueKeeperWindow> window;
    return window;
}

std::string TextAt(const Variant& array, int i) {
    if (!array.isArray() || array.lowBound() + i > array.highBound()) return std::string();
    const Variant v = array.at(array.lowBound() + i).deref();
    return v.isText() ? v.toString() : std::string();
}

class QueueKeeper : public kt::AutoObjectBase {
public:
    QueueKeeper() {
        addMethod("OpenReport", [this](std::span<Variant> a) { return Variant(openReport(arg(a, 0, "OpenReport"))); });
        addProperty("LastError", [this] { return Variant(lastError_); });
        addProperty("LastFiles", [this] { return Variant(lastFiles_); });
    }
    std::string className() const override { return "QueueKeeperC.Class1"; }

private:
    int fail(int answer, std::string why) {
        lastError_ = std::move(why);
        return answer;
    }

    int openReport(const Variant& argument) {
        lastError_.clear();
        lastFiles_.clear();
        const Variant a = argument.deref();
        if (!a.isArray() || a.dimCount() != 1 || a.elementCount() < 2)
            return fail(kBadArgument, "OpenReport takes [[job number, run key, user, product code], user, designer]");
        const Variant job = a.at(a.lowBound()).deref();
        const std::string jobNo = TextAt(job, 0), runKey = TextAt(job, 1);
        std::string user = TextAt(a, 1);
        if (user.empty()) user = TextAt(job, 2);
        bool designer = false;
        if (a.elementCount() > 2) {
            try {
                designer = a.at(a.lowBound() + 2).deref().toBool();
            } catch (const std::exception&) {
                return fail(kBadArgument, "OpenReport: element 2 (designer) must be a Boolean");
            }
        }
        if (jobNo.empty() || runKey.empty() || user.empty())
            return fail(kBadArgument, "OpenReport: the job number, the run key and the user must be texts");
        try {
            const auto store = ktr::OpenResultStore();
            std::string mainTable;
            bool others = false;
            for (const ktr::ResultSummary& s : store->listRun(jobNo, runKey)) {
                if (s.userId != user) {
                    others = true;
                    continue;
                }
                mainTable = s.mainTable;
                break;
            }
            if (mainTable.empty())
                return fail(kNoReport, others ? "the report of job " + jobNo + " is not user " + user + "'s"
                                              : "there is no report of job " + jobNo + " run " + runKey + " in " +
                                                    store->location());
            if (ktr::InteractiveSession()) return show(user, mainTable, designer);
            return write(*store, mainTable);
        } catch (const std::exception& e) {
            return fail(kFailed, e.what());
        }
    }

    // One window per user: opening another report brings it forward with that report.
    int show(const std::string& user, const std::string& mainTable, bool designer) {
        QPointer<QueueKeeperWindow>& window = OpenWindow();
        static const bool closesWithApplication = [] {
            // A window still open when the application ends goes with it.
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { delete OpenWindow().data(); });
            return true;
        }();
        (void)closesWithApplication;
        if (!window || window->user() != user) window = new QueueKeeperWindow(user);
        else window->refreshJobs();
        if (!window->showResult(mainTable, designer)) return fail(kNoReport, "the report " + mainTable + " is gone");
        window->show();
        window->raise();
        window->activateWindow();
        return kOpened;
    }

    int write(ktr::ResultStore& store, const std::string& mainTable) {
        ktr::GuiForRun gui("QueueKeeperC");
        const std::optional<ktr::ReportResult> result = store.load(mainTable);
        if (!result) return fail(kNoReport, "the report " + mainTable + " is gone");
        // As in the module's run: a design that cannot be read leaves the default.
        ktr::ReportDesign design = ktr::ReportDesign::Default();
        try {
            if (auto d = store.loadDesign(result->header.userId, result->header.program)) design = *d;
        } catch (const ktr::ReportError&) {
        }
        const std::string dir = ktr::ReportDir();
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) return fail(kFailed, "cannot create the report folder " + dir + ": " + ec.message());
        const std::string base = dir + "/" + mainTable;
        ktr::WritePdf(ktr::ReportPages(*result, design), base + ".pdf");
        ktr::WriteHtml(*result, design, base + ".html");
        ktr::WriteCsv(*result, design, base + ".csv");
        lastFiles_ = base + ".pdf\n" + base + ".html\n" + base + ".csv";
        return kOpened;
    }

    std::string lastError_, lastFiles_;
};

} // namespace

} // namespace qk

extern "C" KT_EXPORT kt::AutoObject* CreateQueueKeeper() {
    try {
        return new qk::QueueKeeper();
    } catch (...) {
        return nullptr;
    }
}
