#pragma once
// A small report result (work centres WC-A and WC-B over five days of January 2024), storing it
// as the report module does, and the web report program serving a store, for tests that need a
// result where its readers look, and headless Chromium to look at a page.
#include "ReportModel.h"

#include <QProcess>

#include <string>

namespace ktr {
class ResultStore;
}

namespace kttest {

// Program WCLR31 of company SDTest60, run key and main-table name from the job number.
ktr::ReportResult SmallResult(const std::string& jobNo, const std::string& user);
void SaveResult(ktr::ResultStore& store, const ktr::ReportResult& result);

// ktreportweb (from the build) on a free port of 127.0.0.1 serving the result store `store` ("":
// the configured one); stopped when the object goes.
class WebSiteProcess {
public:
    explicit WebSiteProcess(const std::string& store = std::string());
    ~WebSiteProcess();
    // "http://127.0.0.1:PORT"; "" when it does not listen (the reason is a test failure).
    const std::string& base() const { return base_; }

private:
    QProcess process_;
    std::string base_;
};

struct Browsed {
    bool ran = false; // Chromium started and ended within its time
    std::string dom;  // --dump-dom
    std::string log;  // what it wrote to standard error
};

// Loads `url` in Debian's Chromium, headless (at most 60 s), and returns the page's DOM; with
// `screenshot` it saves a picture of the page (1100 x 1400) there instead. The test fails when
// Chromium is missing (scripts/install-deps.sh installs it).
Browsed Chromium(const std::string& url, const std::string& screenshot = "");

} // namespace kttest
