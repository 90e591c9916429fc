#pragma once
// The work-centre load computation over a company's ERP data (tables CMSMB, CMSMD, WORK_ORDER,
// PROD_PLAN keyed by DBNAME; docs/REPORTS.md gives the definition and its reasons).
//
// For each selected work centre and each calendar day of the date range:
//   work-order hours: every WORK_ORDER not closed (STATUS "Y") spreads its remaining hours,
//     LOAD_HOURS x max(0, PLAN_QTY - DONE_QTY) / PLAN_QTY, evenly over the days START_DATE ..
//     DUE_DATE inclusive (nothing when PLAN_QTY <= 0);
//   plan hours: the LOAD_HOURS of every PROD_PLAN on its PLAN_DATE;
//   capacity: MD005 x MD006 of the work centre.
// SQL aggregates the orders and plans per work centre and date (three ordered queries); the
// days are filled in by walking them, so memory stays bounded whatever the range.
#include "ReportModel.h"

#include <functional>
#include <string>
#include <vector>

namespace ktr {

class ErpDatabase;

struct WorkCentreSelection {
    enum class Kind { All, Range, List };
    Kind kind = Kind::All;
    std::string begin, end;         // Range: either may be empty (open)
    std::vector<std::string> codes; // List
};

struct LoadRequest {
    std::string dbName;
    std::string factory; // "" = every factory
    WorkCentreSelection centres;
    std::string from8, to8; // "" = open: the first / last date that has load
    bool workOrders = true;
    bool plans = true;
};

struct LoadOutcome {
    std::vector<WorkCentreTotal> workCentres;
    LoadTotals total;
    std::string firstDate8, lastDate8; // the days covered; "" when there are no rows
    std::string factoryName;
    int64_t rows = 0;
};

// The longest range a run may cover.
inline constexpr int kMaxRangeDays = 366 * 100;

// Checks the request against the data (database, factory, work centres; raises ReportError with
// a text the user can act on) and calls `sink` for every row, in work-centre then date order.
KTR_API LoadOutcome ComputeLoad(ErpDatabase& erp, const LoadRequest& request,
                                const std::function<void(const LoadRow&)>& sink);

// What the header needs from the company's data.
struct CompanyInfo {
    std::string companyName;       // SYSINFO KTQ002, else COMPANY.COMPANY_NAME
    std::string dateSeparator = "/"; // SYSINFO Sys002
    int dateType = 1;              // SYSINFO Sys001
    std::string programTitle;      // ADMMB MB002 (MB008 in English)
};
// Raises ReportError for an unknown company, or one whose database is not `dbName`.
KTR_API CompanyInfo ReadCompany(ErpDatabase& erp, const std::string& companyId, const std::string& dbName,
                                const std::string& program, Language language);

} // namespace ktr
