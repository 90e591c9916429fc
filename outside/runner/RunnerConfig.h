#pragma once
// How the runner runs jobs and tells their recipients (docs/SERVER.md, "The runner").
//
// Read from the registry store, key [HKEY_LOCAL_MACHINE\Software\KTQ\ReportDeskS], values below;
// the daemon's options and configuration file override them.
#include "RunnerExport.h"

#include <string>

namespace rds {

struct RunnerConfig {
    int slots = 2;               // RunSlots: runs at the same time
    int timeLimitSeconds = 600;  // RunTimeLimit: a run taking longer is stopped and fails
    int retries = 2;             // RunRetries: further attempts of a failed run
    int retryDelaySeconds = 60;  // RunRetryDelay: before the first retry; doubled for each further
    int leaseSeconds = 60;       // RunLease: a claimed run whose runner stops renewing is free again
    int pollMilliseconds = 1000; // RunPoll: how often an idle runner looks for due runs
    std::string runJobProgram;   // RunJobProgram: default reportdesk-runjob beside the runner library
    std::string smtpUrl;         // SmtpUrl: smtp://host:port (smtps:// for TLS)
    std::string smtpFrom;        // SmtpFrom: the sender address
    std::string smtpUser, smtpPassword; // SmtpUser, SmtpPassword: when the server wants a login
    int smtpTimeoutSeconds = 60; // SmtpTimeout
    std::string smsCommand;      // SmsCommand: program run as COMMAND MOBILE TEXT; exit 0 = handed over
    int noticeRetries = 5;       // NoticeRetries: further attempts of a failed delivery
    int noticeDelaySeconds = 60; // NoticeRetryDelay: before the first; doubled for each further
};

// The configuration of the registry store (defaults where a value is missing or no number).
RUNNER_API RunnerConfig RunnerConfigFromRegistry();

// Where reportdesk-runjob is: beside the library holding this code.
RUNNER_API std::string DefaultRunJobProgram();

// A daemon or runner started without KT_REGISTRY_FILE on a machine without /etc/ktq/registry.ini
// uses the registry store the demo host writes ($XDG_DATA_HOME/wclr31c/registry.ini), so that
// the server finds the report modules and the company databases the host set up. Returns the
// store in use.
RUNNER_API std::string UseDemoRegistryWhenUnset();

} // namespace rds
