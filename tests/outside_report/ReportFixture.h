#pragma once
// The demo ERP database built once for the program, the environment every test starts from
// (registry store, result store and report folder in a temporary folder), an independent
// computation of the figures, and helpers for the poppler tools.
#include "LoadReport.h"
#include "ReportDesign.h"
#include "ReportModel.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rtest {

const std::string& DemoDb();
// The program's temporary folder (registry store, results, reports).
const std::string& Home();

// Sets (or with nullptr unsets) an environment variable for the object's lifetime; a registry
// variable change is re-read.
class EnvVar {
public:
    EnvVar(const char* name, const char* value);
    EnvVar(const char* name, const std::string& value) : EnvVar(name, value.c_str()) {}
    ~EnvVar();

private:
    std::string name_, old_;
    bool had_ = false;
};

// A registry store with `extra` appended to the standard sections, for the object's lifetime.
class RegistryFile {
public:
    explicit RegistryFile(const std::string& extra);

private:
    std::string path_;
    EnvVar var_;
};

// The standard registry text: demo database, install folder.
std::string StandardRegistry();

struct Figure {
    std::string centre, date8;
    double workOrders = 0, plans = 0, capacity = 0;
};

// The figures computed day by day straight from the tables (a calendar joined with every order
// that covers the day), independent of the library's event walk. `centreWhere` filters CMSMD
// (e.g. "MD001 IN ('A','B')"); factory "" = all.
std::vector<Figure> IndependentFigures(const std::string& dbName, const std::string& factory,
                                       const std::string& centreWhere, const std::string& from8,
                                       const std::string& to8, bool workOrders, bool plans);
// A scalar of an SQL text on the demo database.
std::string DemoScalar(const std::string& sql);

// ComputeLoad on the demo database, rows kept in memory.
ktr::ReportResult Compute(const ktr::LoadRequest& request, ktr::LoadOutcome* outcome = nullptr);
// A result of factory 01, January 2024, with the header a run of user 796 of SDTest60 gives.
ktr::ReportResult January();

// The output of a poppler tool (pdftotext -layout, pdffonts, pdfinfo) on a file; the test fails
// when the tool is missing.
std::string Poppler(const std::string& tool, const std::string& pdf);

std::string Slurp(const std::string& path);
int CountOf(const std::string& text, const std::string& part);

} // namespace rtest
