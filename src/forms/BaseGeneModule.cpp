// TfrmBaseGene: running the report's server module inside this process (immediate runs).
#include "forms/BaseGene.h"

#include "lang/CodeConverter.h"
#include "lib/ServerModule.h"
#include "platform/Automation.h"

#include <QCoreApplication>
#include <QPointer>

#include <cstdlib>
#include <string>

using namespace Qt::StringLiterals;

namespace {

bool nonInteractiveProcess() {
    const char* v = std::getenv("KT_NONINTERACTIVE");
    return v && *v && std::string(v) != "0";
}

} // namespace

bool TfrmBaseGene::RunServerModule(const QString& jobId, const QString& programCode, const QString& runId,
                                   int count, const kt::Variant& values, const QString& dbName,
                                   const QString& jobKind, const QString&, const QString& userId,
                                   const QString& companyId, const QString& extra) {
    // `processEvents` lets pending events run, and one of them may delete this form; the
    // `QPointer` then reads null and the run stops with false before anything is looked up.
    QPointer<TfrmBaseGene> self(this);
    QCoreApplication::processEvents();
    if (!self) return false;

    const std::string code = programCode.toStdString();
    // A person may answer the updater's Abort/Retry question only in an interactive run of an
    // interactive process; otherwise a failed update fails at once.
    const bool interactive = InteractiveRun && !nonInteractiveProcess();
    const kt::Variant env = Environment;
    // `FindServerModule` receives this lookup: it sends one lower-case file name as a one-element
    // array to the environment's `GetFileList`. With no `Environment` object it answers with an
    // empty string.
    auto fileInfo = [&env](const std::string& lowerName) {
        if (env.isEmpty()) return std::string();
        return kt::Invoke(env, "GetFileList", {kt::Variant::ArrayOf({kt::Variant(lowerName)})}).toString();
    };
    const std::string module = kt::FindServerModule(kt::ServerModuleFolders(), code, fileInfo, interactive);
    // No module found means nothing is called and the run counts as failed.
    if (module.empty()) return false;

    kt::ServerModuleArgs a;
    a.jobId = jobId.toStdString();
    a.extra = extra.toStdString();
    a.companyId = companyId.toStdString();
    a.userId = userId.toStdString();
    a.dbName = dbName.toStdString();
    a.values = values;
    a.count = count;
    a.jobKind = jobKind.toStdString();
    a.runId = runId.toStdString();
    a.productCode = ProductCode;
    a.runFlag = RunFlag;
    a.dataCodePage = KtConverter()->DBCodePage().toStdString();
    const kt::ServerModuleOutcome outcome = kt::CallServerModule(module, kt::BuildServerModuleArgs(a), code);
    // The module's error texts are recorded only while the form still exists, as checked through
    // `self`.
    if (self)
        for (const std::string& text : outcome.errors) RecordError(QString::fromStdString(text));
    // The result is taken before the final `processEvents`, so events run after the call cannot
    // change what is returned.
    const bool ok = outcome.ok;
    QCoreApplication::processEvents();
    return ok;
}
