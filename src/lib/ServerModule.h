#pragma once
// Running a report's server module ("<CODE>S.so", export GetSvrController): finding it in the
// server folders with the file updater, building its argument array, loading it, calling slot 3
// then slot 2, and unloading it. No widgets: the condition form (immediate runs) and the
// server's runner share this one implementation.
#include "platform/Variant.h"

#include <functional>
#include <string>
#include <vector>

namespace kt {

// dir + "<code>S.so", spelled as the folder spells it (the name matched without regard to case;
// the exact spelling wins, then the first in byte order). dir ends in "/" or is empty.
std::string ServerModuleIn(const std::string& dir, const std::string& programCode);

// The file information of the master copy of a module, asked by its file name in lower case
// (the host environment's GetFileList); "" when there is none.
using ModuleFileInfo = std::function<std::string(const std::string& lowerFileName)>;

// The module of `programCode` in the server folders `dirs` (in order): the first folder whose
// module exists and is usable after the updater; when none is, the first folder containing
// "S_PKG" (else the first folder) is asked once more, whether or not its module exists yet.
// "" when no module is usable. `interactive`: a person may answer the updater's Abort/Retry.
std::string FindServerModule(const std::vector<std::string>& dirs, const std::string& programCode,
                             const ModuleFileInfo& fileInfo, bool interactive);

// The server folders of this installation's server configuration (HelmswayS.ini WorkDLLPath).
std::vector<std::string> ServerModuleFolders();

struct ServerModuleArgs {
    std::string jobId, extra, companyId, userId, dbName, jobKind, runId, dataCodePage = "936";
    Variant values;
    int count = 1;
    int productCode = 0;
    bool runFlag = false;
};
// The argument array of Execute: 12 elements, or 7 for job kind "B" (any case).
Variant BuildServerModuleArgs(const ServerModuleArgs& a);

struct ServerModuleOutcome {
    bool loaded = false;     // the library loaded
    bool hasEntry = false;   // it exports GetSvrController
    bool ok = false;         // Execute and GetRunResult both returned
    std::string runResult;   // GetRunResult's text (UTF-8)
    std::vector<std::string> errors; // what the module raised, UTF-8
    std::string loadError;   // why the library did not load
};

// Loads `modulePath`, obtains the controller, calls Execute(args) and then GetRunResult (also
// when Execute raised), and frees the library. Exception texts are taken while the module is
// still loaded (the exception object may live in its code); an exception without a text is
// reported as "<programCode>S: the report module failed without a reason".
ServerModuleOutcome CallServerModule(const std::string& modulePath, const Variant& args,
                                     const std::string& programCode);

} // namespace kt
