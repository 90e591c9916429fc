#pragma once
// One run of the Wclr31 report: read the company's data, store the result under its main-table
// name, write the files the outputs ask for, show the viewer when asked and possible.
#include "Wclr31Args.h"

#include <string>

namespace wclr31 {

inline constexpr const char* kProgram = "WCLR31";

struct RunOutcome {
    std::string mainTable;
    std::string storePath;
    std::string pdf, html, csv; // written files ("" when not asked for)
    bool printed = false;
    bool previewed = false;
    int64_t rows = 0;
    // "KIND=path" lines, then "ROWS=n" (the controller's run result).
    std::string resultText() const;
};

// Raises ktr::ReportError (or another std::exception) with a text the user can act on.
RunOutcome RunReport(const RunArgs& args);

} // namespace wclr31
