#pragma once
// Checks of the job record a report form submits, and the parts the server keeps in columns.
#include "ServerExport.h"

#include "platform/Variant.h"

#include <stdexcept>
#include <string>

namespace rds {

class EnvelopeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct JobSummary {
    std::string program;
    std::string company;
    std::string userId;
    std::string dbName;
    std::string builtAt;   // setting 7, "YYYY-MM-DD hh:mm:ss" (empty when absent)
    std::string jobKind;   // setting 9
    bool periodic = false; // job kind "r"
    int runChoice = 0;     // setting 10 (0 when the record has fewer settings)
    std::string plannedAt; // setting 11, "YYYY-MM-DD hh:mm:ss" (empty when absent)
    int settingCount = 0;  // E
    int optionCount = 0;   // N
};

// Validates the whole envelope (shapes, counts, period record and date rules of a periodic job)
// and returns its summary. Raises EnvelopeError naming the first fault.
RDS_API JobSummary CheckJobRecord(const kt::Variant& record, int byteCodePage = 936);

// A text argument as Unicode: wide strings as they are, byte strings decoded in `codePage`,
// numbers and dates in their automation text form.
RDS_API std::string TextOf(const kt::Variant& v, int codePage = 936);

// Strict decimal integer ("-12", "7"); false for anything else.
RDS_API bool ParseWholeNumber(const std::string& s, long long& out);

} // namespace rds
