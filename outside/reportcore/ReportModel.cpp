/*
 * Implements the arithmetic and formatting behind a load report result. It covers rounding, and
 * the load percentage and overload tests shared by single rows and totals. It also renders date
 * text in the header's chosen date type, provides a vector-backed row source and names the
 * result's stored table. Overload and the no-load test compare values rounded to two decimals, the
 * precision FormatFixed prints for hours, so what is shown and what is flagged agree.
 */
#include "ReportModel.h"

#include "lib/LibStrs.h"

#include <cmath>
#include <cstdio>

namespace ktr {

namespace {
double roundTo(double value, int decimals) {
    const double p = std::pow(10.0, decimals);
    // A small nudge so that 2.675 (stored as 2.67499...) rounds as it reads.
    const double r = std::round(value * p + (value >= 0 ? 1e-7 : -1e-7)) / p;
    // Turns a rounded -0 into +0: -0.001 at two decimals rounds to -0.0, which compares equal to 0
    // and becomes 0.0.
    return r == 0 ? 0.0 : r;
}

std::optional<double> percentOf(double load, double capacity) {
    // Zero or negative capacity gives no percentage instead of a division by zero or a negative
    // rate.
    if (capacity <= 0) return std::nullopt;
    return load / capacity * 100.0;
}

// Compared after rounding: load 8.004 against capacity 8.0 becomes 8.00 against 8.00, which is not
// overloaded.
bool exceeds(double load, double capacity) { return roundTo(load, 2) > roundTo(capacity, 2); }
} // namespace

// Only 950 and 437 are matched; every other code page falls back to simplified.
Language LanguageForCodePage(int codePage) {
    if (codePage == 950) return Language::Traditional;
    if (codePage == 437) return Language::English;
    return Language::Simplified;
}

std::optional<double> LoadRow::loadPercent() const { return percentOf(loadHours(), capacityHours); }
bool LoadRow::overloaded() const { return exceeds(loadHours(), capacityHours); }

void LoadTotals::add(const LoadRow& row) {
    workOrderHours += row.workOrderHours;
    planHours += row.planHours;
    capacityHours += row.capacityHours;
    // Each row is one work-centre day, so days counts the rows added.
    ++days;
    if (row.overloaded()) ++overloadedDays;
}

void LoadTotals::add(const LoadTotals& other) {
    workOrderHours += other.workOrderHours;
    planHours += other.planHours;
    capacityHours += other.capacityHours;
    days += other.days;
    overloadedDays += other.overloadedDays;
}

std::optional<double> LoadTotals::loadPercent() const { return percentOf(loadHours(), capacityHours); }
bool LoadTotals::overloaded() const { return exceeds(loadHours(), capacityHours); }

std::string ReportHeader::formatDate(const std::string& date8) const {
    const double d = kt::Date8ToDateTime(date8);
    // A zero day value gives empty text; a date type that formats to nothing falls back to type 1.
    if (d == 0) return {};
    const std::string text = kt::FormatDateByKind(dateType, dateSeparator, d);
    return text.empty() ? kt::FormatDateByKind(1, dateSeparator, d) : text;
}

RowSource::~RowSource() = default;

void VectorRows::read(int64_t first, const std::function<bool(const LoadRow&)>& fn) const {
    // A negative first reads from the start.
    for (size_t i = first < 0 ? 0 : static_cast<size_t>(first); i < rows_.size(); ++i)
        if (!fn(rows_[i])) return;
}

// A total load under 0.005 rounds to 0.00 and counts as no load, which adds the note line to the
// table.
bool ReportResult::hasLoad() const { return roundTo(total.loadHours(), 2) != 0; }

int ReportResult::workCentreIndex(const std::string& code) const {
    for (size_t i = 0; i < workCentres.size(); ++i)
        if (workCentres[i].code == code) return static_cast<int>(i);
    return -1;
}

std::string FormatFixed(double value, int decimals) {
    char buf[64];
    // Rounds with roundTo first, so the printed digits follow its nudged half-away rule rather
    // than printf's rounding of the raw binary value.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, roundTo(value, decimals));
    return buf;
}

// A job number shorter than eight characters is taken whole.
std::string RunKeyFor(const std::string& jobNo) { return jobNo.substr(0, 8) + "0001"; }

std::string MainTableName(const std::string& program, const std::string& jobNo, const std::string& runKey,
                          const std::string& extName) {
    return program + jobNo + runKey + extName;
}

} // namespace ktr
