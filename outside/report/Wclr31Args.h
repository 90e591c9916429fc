#pragma once
// What Execute receives, read into plain data: the argument array (12 elements, or 7 for job
// kind "B") and the option values of the Wclr31 job record. Texts may arrive as wide strings or
// as byte strings in the data code page. Everything malformed raises ktr::ReportError with a
// text that says what is wrong.
#include "LoadReport.h"
#include "platform/Variant.h"

#include <optional>
#include <string>
#include <vector>

namespace wclr31 {

struct RunArgs {
    std::string jobNo, extName, companyId, userId, dbName, jobKind, runKey, productCode;
    kt::Variant values; // element 5 (12) / 3 (7): option values 1..N, or a whole job record
    int count = 1;
    bool runFlag = false; // show the result when the session is interactive
    int codePage = 936;   // data code page of byte strings
};

// Raises ktr::ReportError for a wrong shape or an element of the wrong kind.
RunArgs ParseRunArgs(const kt::Variant& args);

// Output flags of setting 13: 1 report file (PDF and CSV), 2 web page (HTML), 4 direct print.
enum OutputFlag { OutReport = 1, OutHtml = 2, OutPrint = 4 };

struct WclrOptions {
    std::string factory;
    ktr::WorkCentreSelection centres;
    std::string from8, to8;
    bool workOrders = true, plans = true;
    ktr::TextBlock signOff, footer;
    int dateType = 0; // 0: not given, the company's
    std::string dateTypeText;
    std::string printDate8; // "" = today
    // Captions of options 1..5 from the job record's OptionInfo; empty when only values came.
    std::vector<std::string> captions;
    // Setting 13 of a whole job record; nullopt when only the option values came.
    std::optional<int> outputs;
};

// Decodes element 5 (or 3): option values 1..N (N >= 9), or the job record [settings, captions,
// values(, period, rules)] whose settings give the outputs and whose captions name the
// conditions. Byte strings are read in `codePage`.
WclrOptions DecodeOptions(const kt::Variant& values, int codePage);

// The conditions as the user entered them, as caption/value texts in the report's language.
std::vector<ktr::Condition> ConditionTexts(const WclrOptions& o, const ktr::ReportHeader& header);

} // namespace wclr31
