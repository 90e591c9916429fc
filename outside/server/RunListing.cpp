/*
 * Formats a job's runs and its planned next runs as plain-text tables from rows already read from
 * the store. FormatRuns prints a job line, a header when there are runs, and one fixed-width row
 * per run with its outputs and error indented beneath. It ends with the next-run line from the
 * summary. FormatNextRuns lists each planned run with the date conditions it would use.
 */
#include "RunListing.h"

#include "JobStore.h"
#include "RunSchedule.h"

#include <cstdio>
#include <sstream>

namespace rds {

namespace {

// Pads the text to the column width, and adds one space when the text already fills it, so columns
// never touch. Example: pad("RUN KEY", 15) appends eight spaces, while a 16-byte key gets one.
std::string pad(const std::string& s, size_t width) { return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' '); }

std::string orDash(const std::string& s) { return s.empty() ? "-" : s; }

} // namespace

std::string FormatRuns(const JobRow& job, const std::vector<RunRow>& runs, const JobRunSummary& summary) {
    std::ostringstream out;
    out << "job " << job.jobNo << " (" << job.program << ", " << (job.jobKind == "r" ? "periodic" : "one-off")
        << ", status " << job.status << "): " << runs.size() << " run(s)\n";
    if (!runs.empty())
        out << pad("RUN", 6) << pad("RUN KEY", 15) << pad("PLANNED", 20) << pad("STARTED", 20) << pad("ENDED", 20)
            << pad("STATUS", 8) << "TRIES\n";
    for (const RunRow& r : runs) {
        out << pad(std::to_string(r.runNo), 6) << pad(r.runKey, 15) << pad(orDash(r.plannedAt), 20)
            << pad(orDash(r.startedAt), 20) << pad(orDash(r.endedAt), 20) << pad(r.status, 8) << r.attempts << "\n";
        std::istringstream outputs(r.outputs);
        std::string line;
        while (std::getline(outputs, line))
            if (!line.empty()) out << "      " << line << "\n";
        // A done run's error text is shown as a note; for any other status it is shown as the
        // reason.
        if (!r.error.empty()) out << "      " << (r.status == "done" ? "note: " : "reason: ") << r.error << "\n";
        if (r.status == kRunRetry) out << "      next attempt at " << r.retryAt << "\n";
    }
    // A present but empty next time means the run is queued to start now.
    if (summary.next)
        out << "next run: " << (summary.next->empty() ? std::string("now (queued)") : *summary.next) << " (run "
            << summary.nextNo << ", " << RunKey(job.jobNo, summary.nextNo) << ")\n";
    else
        out << "next run: none\n";
    return out.str();
}

std::string FormatNextRuns(const JobRow& job, const std::vector<kt::RunWithDates>& runs) {
    std::ostringstream out;
    out << "job " << job.jobNo << " (" << job.program << "): the next " << runs.size() << " planned run(s)\n";
    for (const auto& r : runs) {
        out << "run " << r.run.number << "  " << kt::SecondsText(r.run.at) << "  " << RunKey(job.jobNo, r.run.number)
            << "\n";
        for (const auto& c : r.conditions) {
            // A condition without a caption shows its control alone.
            out << "    " << (c.caption.empty() ? c.control : c.caption + " (" + c.control + ")") << ": ";
            if (c.range)
                out << orDash(c.begin8) << " ~ " << orDash(c.end8) << "\n";
            else
                out << orDash(c.begin8) << "\n";
        }
    }
    return out.str();
}

} // namespace rds
