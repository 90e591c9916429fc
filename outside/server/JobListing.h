#pragma once
// Readable renderings of stored jobs for the job list command.
#include "JobStore.h"
#include "ServerExport.h"

#include "platform/Variant.h"

#include <string>
#include <vector>

namespace rds {

// One line per job under a header line.
RDS_API std::string FormatJobList(const std::vector<JobRow>& jobs);
// The stored columns, the environment settings with their meaning, the options, the period
// record and the date rules of one job, then its status history.
RDS_API std::string FormatJobDetail(const JobRow& job, const std::vector<StatusRow>& history);
// One value: texts quoted with the control characters shown as #1, #3, #4, #5 ..., the range and
// list encodings of condition values spelled out, other arrays as [..].
RDS_API std::string RenderValue(const kt::Variant& v);

} // namespace rds
