#pragma once
// The result of one run of the work-centre load report: what the header shows, the conditions as
// the user entered them, one row per work centre and calendar day, a subtotal per work centre and
// the grand total. Rows are read through a RowSource, so a result of several years can be
// rendered from the store without holding its rows in memory.
#include "ReportExport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ktr {

// A failure the user can act on; what() is UTF-8.
class KTR_API ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The language of the fixed texts of a report, from the data code page: 936 simplified Chinese,
// 950 traditional Chinese, 437 English (anything else: simplified).
enum class Language { Simplified = 0, Traditional = 1, English = 2 };
KTR_API Language LanguageForCodePage(int codePage);

// One work centre on one day. Hours as computed (not rounded); renderers round.
struct KTR_API LoadRow {
    std::string workCentre;
    std::string date8; // "YYYYMMDD"
    double workOrderHours = 0;
    double planHours = 0;
    double capacityHours = 0;

    double loadHours() const { return workOrderHours + planHours; }
    double spareHours() const { return capacityHours - loadHours(); }
    // load / capacity x 100; nullopt when there is no capacity.
    std::optional<double> loadPercent() const;
    // More load than capacity, compared at the two decimals the report shows.
    bool overloaded() const;
};

// Sums over rows (a work centre's subtotal, the grand total, a week or month of one centre).
struct KTR_API LoadTotals {
    double workOrderHours = 0;
    double planHours = 0;
    double capacityHours = 0;
    int64_t days = 0;
    int64_t overloadedDays = 0;

    void add(const LoadRow& row);
    void add(const LoadTotals& other);
    double loadHours() const { return workOrderHours + planHours; }
    double spareHours() const { return capacityHours - loadHours(); }
    std::optional<double> loadPercent() const;
    bool overloaded() const;
};

struct KTR_API WorkCentreTotal {
    std::string code;
    std::string name;
    std::string factory;
    double dailyCapacity = 0; // MD005 x MD006
    LoadTotals totals;
};

// A condition as the user entered it: the option's caption and its value as text.
struct Condition {
    std::string caption;
    std::string value;
};

// The footer or the sign-off block of the output options.
struct TextBlock {
    std::string id;                 // footer / sign-off number
    std::vector<std::string> lines; // non-empty lines, in order
    bool everyPage = false;         // printed on every page, else once at the end
    bool empty() const { return lines.empty(); }
};

struct KTR_API ReportHeader {
    std::string program;   // "WCLR31"
    std::string jobNo;     // empty for a direct query without registration
    std::string runKey;    // first eight characters of the job number + "0001"
    std::string extName;   // extension name of the report's tables
    std::string mainTable; // the name the result is stored under
    std::string companyId, companyName, dbName;
    std::string factory;     // "" = every factory
    std::string factoryName;
    std::string title;
    std::string printDate8;        // "YYYYMMDD"
    int dateType = 1;              // 1..5, the date type chosen in the output options
    std::string dateTypeText;      // as the option listed it
    std::string dateSeparator = "/"; // the company's separator (Sys002)
    std::vector<Condition> conditions;
    TextBlock footer, signOff;
    std::string userId;
    std::string createdAt; // "YYYY-MM-DD hh:mm:ss", local time
    int codePage = 936;    // data code page: the language of the fixed texts
    bool workOrders = true, plans = true; // the load sources counted
    std::string firstDate8, lastDate8;    // the days the rows cover ("" when there are none)

    Language language() const { return LanguageForCodePage(codePage); }
    // A "YYYYMMDD" in the chosen date type and the company separator ("" for "").
    std::string formatDate(const std::string& date8) const;
    std::string printDateText() const { return formatDate(printDate8); }
};

// Rows of a result in their order (work centre, then date).
class KTR_API RowSource {
public:
    virtual ~RowSource();
    virtual int64_t count() const = 0;
    // Calls `fn` for the rows from index `first` (0-based) on, in order, until it returns false.
    virtual void read(int64_t first, const std::function<bool(const LoadRow&)>& fn) const = 0;
};

class KTR_API VectorRows : public RowSource {
public:
    explicit VectorRows(std::vector<LoadRow> rows) : rows_(std::move(rows)) {}
    int64_t count() const override { return static_cast<int64_t>(rows_.size()); }
    void read(int64_t first, const std::function<bool(const LoadRow&)>& fn) const override;

private:
    std::vector<LoadRow> rows_;
};

struct KTR_API ReportResult {
    ReportHeader header;
    std::vector<WorkCentreTotal> workCentres; // the selected work centres, in row order
    LoadTotals total;
    std::shared_ptr<const RowSource> rows;

    int64_t rowCount() const { return rows ? rows->count() : 0; }
    bool hasLoad() const;
    // Index into workCentres, or -1.
    int workCentreIndex(const std::string& code) const;
};

// Numbers as the report shows them: fixed decimals, rounded half away from zero, never "-0.00".
KTR_API std::string FormatFixed(double value, int decimals);

// The run key of a job number: its first eight characters + "0001".
KTR_API std::string RunKeyFor(const std::string& jobNo);
// program + job number + run key + extension name, joined without separator.
KTR_API std::string MainTableName(const std::string& program, const std::string& jobNo, const std::string& runKey,
                                  const std::string& extName);

} // namespace ktr
