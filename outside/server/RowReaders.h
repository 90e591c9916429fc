#pragma once
// Job, run and notice rows read the same way from either store: `Cells` gives text(col),
// integer(col), isNull(col) and blob(col) of the current row, columns in the order of the store's
// column lists (with the record, "record" follows the job's columns).
#include "JobStore.h"

namespace rds {

template <class Cells>
JobRow ReadJob(const Cells& c, bool withRecord) {
    JobRow r;
    r.jobNo = c.text(0);
    r.origin = c.text(1);
    r.program = c.text(2);
    r.userId = c.text(3);
    r.company = c.text(4);
    r.dbName = c.text(5);
    r.jobKind = c.text(6);
    r.runChoice = static_cast<int>(c.integer(7));
    r.plannedAt = c.text(8);
    r.createdAt = c.text(9);
    r.status = c.text(10);
    r.computer = c.text(11);
    r.nextRunNo = static_cast<int>(c.integer(12));
    if (!c.isNull(13)) r.nextRunAt = c.text(13);
    r.missedRuns = c.text(14);
    if (withRecord) r.record = c.blob(15);
    return r;
}

template <class Cells>
RunRow ReadRun(const Cells& c) {
    RunRow r;
    r.id = c.integer(0);
    r.jobNo = c.text(1);
    r.runNo = static_cast<int>(c.integer(2));
    r.runKey = c.text(3);
    r.plannedAt = c.text(4);
    r.startedAt = c.text(5);
    r.endedAt = c.text(6);
    r.status = c.text(7);
    r.attempts = static_cast<int>(c.integer(8));
    r.retryAt = c.text(9);
    r.leaseUntil = c.integer(10);
    r.runner = c.text(11);
    r.outputs = c.text(12);
    r.error = c.text(13);
    return r;
}

template <class Cells>
NoticeRow ReadNotice(const Cells& c) {
    NoticeRow n;
    n.id = c.integer(0);
    n.runId = c.integer(1);
    n.jobNo = c.text(2);
    n.recipient = c.text(3);
    n.name = c.text(4);
    n.channel = c.text(5);
    n.address = c.text(6);
    n.status = c.text(7);
    n.attempts = static_cast<int>(c.integer(8));
    n.nextAt = c.integer(9);
    n.lastError = c.text(10);
    n.sentAt = c.text(11);
    return n;
}

} // namespace rds
