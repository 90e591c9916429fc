#pragma once
// Telling a job's recipients that a run ended: a message in the ERP's inbox table (KTQINBOX), a
// mail through SMTP (libcurl) with the report as PDF and a link to its web page, an SMS handed
// to a configured command and kept in the outbox. Each delivery is one attempt; the runner
// retries failed ones and records what happened.
#include "RunnerConfig.h"
#include "RunnerExport.h"

#include <string>
#include <vector>

namespace rds {

struct JobRow;
struct RunRow;
struct NoticeRow;
class RunStore;

// Whom setting 12 of a job names, one notice per recipient and channel its Msg flags ask for
// (message, SMS, mail). Mobile and mail come from the recipients text; empty ones are looked up
// in the user table when the notice is delivered. An unreadable text or "N" names nobody.
RUNNER_API std::vector<NoticeRow> NoticesFor(const std::string& recipientsText);

// What a notice says (subject line and body), in the report's language (Chinese).
struct NoticeText {
    std::string subject;
    std::string body;
    std::string link; // the report's web page; "" when the run produced none or no site is set up
    std::string pdf;  // the report file to attach; "" when none
};
RUNNER_API NoticeText ComposeNotice(const JobRow& job, const RunRow& run, const std::string& siteAddress,
                                    const std::string& sendKey);

// The web report address of a run: site + "/Server/ReportView.aspx?" + the keys the condition form
// uses, with MainTable = program + job number + run key + extension name.
RUNNER_API std::string ReportViewAddress(const std::string& site, const JobRow& job, const RunRow& run,
                                         const std::string& sendKey);

// One delivery attempt; false with `error` set when it failed.
RUNNER_API bool DeliverNotice(const RunnerConfig& cfg, RunStore& store, const NoticeRow& notice, const JobRow& job,
                              const RunRow& run, std::string& error);

// Sends one mail (RFC 5322 message with a UTF-8 text part and an optional PDF attachment).
RUNNER_API bool SendMail(const RunnerConfig& cfg, const std::string& to, const std::string& subject,
                         const std::string& body, const std::string& attachment, std::string& error);

} // namespace rds
