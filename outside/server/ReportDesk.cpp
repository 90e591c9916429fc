/*
 * Exposes jobs, condition schemes and user rights to late-bound callers. The constructor registers
 * each operation name with a lambda that checks the argument count and forwards to a private
 * handler. Every handler reads its arguments through deref and TextOf in the object's code page
 * and checks their shape. It then asks refusalFor whether the connection's caller may act for the
 * named user, and only after that reaches the JobStore, which store() opens on first use.
 * Submissions answer "ERROR" and keep the reason for ErrorDescript. InsertConTable, DeleteConTable
 * and ChangeConName answer an empty text on success or an error text, while LoadTable, GetPower
 * and UpdateStatus1 throw AutoError.
 */
#include "ReportDesk.h"

#include "JobEnvelope.h"
#include "JobStore.h"
#include "RunSchedule.h"
#include "ServerConfig.h"

#include "platform/CodePage.h"
#include "platform/VariantPack.h"

#include <vector>

namespace rds {

using kt::AutoError;
using kt::Variant;

namespace {

// Upper bound for a scheme name, counted by checkName in bytes of the object's code page rather
// than in characters, so a name of 20 single-byte characters passes and one of 21 is refused.
constexpr size_t kMaxSchemeNameBytes = 20;

// Rights of a user without a stored entry: every flag granted, no limits.
constexpr const char* kDefaultPower = ",Y,Y,YYYYYYYY,,";

// Strips spaces, tabs, CR and LF from both ends and gives an empty text when nothing else is left.
// Example: "  ab \n" has a = 2 and b = 3, so substr(2, 2) gives "ab".
std::string trimmed(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return std::string();
    const auto b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Identifies one stored scheme: the delete and rename calls pass user, program and name together
// to the store.
struct SchemeKey {
    std::string name, user, program;
};

// [name, user, program] of the scheme requests; an error text when the shape is wrong.
std::string readKey(const Variant& req, SchemeKey& key, int cp, const char* what) {
    // An empty result means the key was read. Elements past the third are ignored, and each of the
    // first three may be text or empty. The name is not validated here, so callers that need a
    // valid name call checkName themselves.
    const Variant r = req.deref();
    if (!r.isArray() || r.dimCount() != 1 || r.elementCount() < 3)
        return std::string(what) + " must be an array [name, user, program]";
    const std::vector<Variant> e = r.elements();
    for (int i = 0; i < 3; ++i)
        if (!e[i].isText() && !e[i].isEmpty())
            return std::string(what) + ": element " + std::to_string(i) + " must be a text";
    key.name = TextOf(e[0], cp);
    key.user = TextOf(e[1], cp);
    key.program = TextOf(e[2], cp);
    // A user or program that is blank after trimming refuses the key; an all-space name still
    // passes this step.
    if (trimmed(key.user).empty()) return std::string(what) + ": the user is empty";
    if (trimmed(key.program).empty()) return std::string(what) + ": the program code is empty";
    return std::string();
}

// Returns an empty text for a valid name. The blank test uses the trimmed name but the length test
// the untrimmed one, so trailing spaces count toward the limit.
std::string checkName(const std::string& name, int cp) {
    if (trimmed(name).empty()) return "the scheme name is empty";
    if (kt::ByteLengthCP(name, cp) > kMaxSchemeNameBytes)
        return "the scheme name \"" + name + "\" is longer than " + std::to_string(kMaxSchemeNameBytes) + " bytes";
    return std::string();
}

// Reports the argument number counted from 1: ChangeConName given one argument fails at index 1
// with "Missing argument 2 of ChangeConName". Optional arguments are read by the callers with
// their own size test instead.
const Variant& argAt(std::span<Variant> args, size_t i, const char* call) {
    if (i >= args.size()) throw AutoError(std::string("Missing argument ") + std::to_string(i + 1) + " of " + call);
    return args[i];
}

} // namespace

// Delegates to the path-taking constructor, so both register the same operations; the store itself
// is not opened here.
ReportDesk::ReportDesk() : ReportDesk(DefaultDatabasePath()) {}

// codePage_ is fixed here and is the code page every TextOf conversion of this object uses.
ReportDesk::ReportDesk(std::string databasePath) : dbPath_(std::move(databasePath)), codePage_(ByteTextCodePage()) {
    registerOperations();
}

ReportDesk::~ReportDesk() = default;

// Once set, hasCaller_ stays true for this object. From then on refusalFor compares callerUser_
// with each requested user by exact string equality, so a difference in case or spacing refuses.
void ReportDesk::SetCaller(std::string user, std::string company) {
    std::lock_guard<std::mutex> lock(mu_);
    callerUser_ = std::move(user);
    callerCompany_ = std::move(company);
    hasCaller_ = true;
}

void ReportDesk::SetLog(std::function<void(const std::string&)> log) {
    std::lock_guard<std::mutex> lock(mu_);
    log_ = std::move(log);
}

// An empty result grants access: either no caller is set or the user is the caller. Example:
// caller "ann" asking for "bob" gets "user ann may not act for user bob".
std::string ReportDesk::refusalFor(const std::string& user) const {
    if (!hasCaller_ || user == callerUser_) return std::string();
    return "user " + callerUser_ + " may not act for user " + user;
}

// Opens the store lazily under mu_, so concurrent first calls open it once and later calls reuse
// the same store.
JobStore& ReportDesk::store() {
    std::lock_guard<std::mutex> lock(mu_);
    if (!store_) store_ = JobStore::Open(dbPath_, true);
    return *store_;
}

// Kept for ErrorDescript, which reads it under the same mutex.
void ReportDesk::setError(std::string text) {
    std::lock_guard<std::mutex> lock(mu_);
    lastError_ = std::move(text);
}

// Each lambda captures this, so the registered operations are valid only while this object lives.
// A missing required argument throws from argAt before any handler runs.
void ReportDesk::registerOperations() {
    addMethod("InsertConTable", [this](std::span<Variant> a) { return insertConTable(argAt(a, 0, "InsertConTable")); });
    addMethod("LoadTable", [this](std::span<Variant> a) { return loadTable(argAt(a, 0, "LoadTable")); });
    addMethod("DeleteConTable", [this](std::span<Variant> a) { return deleteConTable(argAt(a, 0, "DeleteConTable")); });
    addMethod("ChangeConName", [this](std::span<Variant> a) {
        return changeConName(argAt(a, 0, "ChangeConName"), argAt(a, 1, "ChangeConName"));
    });
    addMethod("Request", [this](std::span<Variant> a) { return submit(argAt(a, 0, "Request"), "Request", std::string()); });
    addMethod("Request1", [this](std::span<Variant> a) {
        // The computer argument is optional; without it an empty Variant is passed to TextOf.
        const Variant computer = a.size() > 1 ? a[1].deref() : Variant();
        return submit(argAt(a, 0, "Request1"), "Request1", TextOf(computer, codePage_));
    });
    addMethod("ErrorDescript", [this](std::span<Variant>) {
        std::lock_guard<std::mutex> lock(mu_);
        return Variant(lastError_);
    });
    addMethod("GetPower", [this](std::span<Variant> a) { return getPower(argAt(a, 0, "GetPower")); });
    addMethod("GetJobRuns", [this](std::span<Variant> a) { return getJobRuns(argAt(a, 0, "GetJobRuns")); });
    addMethod("GetUserJobs", [this](std::span<Variant> a) { return getUserJobs(argAt(a, 0, "GetUserJobs")); });
    addMethod("GetNextRuns", [this](std::span<Variant> a) {
        // Without a second argument the run count is 5, which is also the default getNextRuns
        // applies to an empty count.
        return getNextRuns(argAt(a, 0, "GetNextRuns"), a.size() > 1 ? a[1] : Variant(5));
    });
    addMethod("GetJobList", [this](std::span<Variant> a) { return getJobList(argAt(a, 0, "GetJobList")); });
    // The time argument may be left out; the empty Variant then means now in updateStatus1.
    addMethod("UpdateStatus1", [this](std::span<Variant> a) {
        return updateStatus1(argAt(a, 0, "UpdateStatus1"), argAt(a, 1, "UpdateStatus1"),
                             a.size() > 2 ? a[2] : Variant());
    });
}

// --- jobs ------------------------------------------------------------------------------------

Variant ReportDesk::submit(const Variant& arg, const std::string& origin, const std::string& computer) {
    // Clears the previous reason first, so ErrorDescript after a successful submission does not
    // report an older failure.
    setError(std::string());
    try {
        const Variant record = arg.deref();
        // CheckJobRecord validates the record and yields the summary fields copied into the row; a
        // bad record throws and ends in the catch below.
        const JobSummary s = CheckJobRecord(record, codePage_);
        if (std::string no = refusalFor(s.userId); !no.empty())
            throw EnvelopeError("job record: environment setting 5 names user " + s.userId + ", but " + no);
        JobRow row;
        row.origin = origin;
        row.program = s.program;
        row.userId = s.userId;
        row.company = s.company;
        row.dbName = s.dbName;
        row.jobKind = s.jobKind;
        row.runChoice = s.runChoice;
        row.plannedAt = s.plannedAt;
        row.computer = computer;
        // Request1 gives registered; Request with run choice 2 gives scheduled; any other Request
        // gives queued.
        row.status = origin == "Request1" ? kStatusRegistered : (s.runChoice == 2 ? kStatusScheduled : kStatusQueued);
        // The whole record is stored packed, next to the summary columns copied above.
        row.record = kt::PackVariant(record);
        // Request1 jobs get no creation time and no planned next run here.
        if (origin != "Request1") {
            // The runner takes the job at its first planned run.
            row.createdAt = NowText();
            // When no first planned run is found, nextRunNo and nextRunAt keep their JobRow
            // defaults.
            if (const auto first = FirstPlannedRun(row)) {
                row.nextRunNo = first->number;
                row.nextRunAt = first->at;
            }
        }
        return Variant(store().InsertJob(row));
    } catch (const std::exception& e) {
        setError(e.what());
        // The log callback is copied under the mutex and called after the mutex is released, so
        // the callback never runs while mu_ is held.
        std::function<void(const std::string&)> log;
        {
            std::lock_guard<std::mutex> lock(mu_);
            log = log_;
        }
        if (log) log(origin + " refused: " + e.what());
        // Callers see only the text ERROR; the reason is read back through ErrorDescript.
        return Variant("ERROR");
    }
}

Variant ReportDesk::updateStatus1(const Variant& jobArg, const Variant& textArg, const Variant& atArg) {
    const Variant job = jobArg.deref(), text = textArg.deref(), at = atArg.deref();
    if (!job.isText()) throw AutoError("UpdateStatus1: the job number must be a text");
    std::string when;
    // An empty text is "now" as much as an empty value is.
    if (at.isEmptyOrNull() || (at.isText() && trimmed(TextOf(at, codePage_)).empty())) {
        when = NowText();
    } else {
        try {
            // A value toDate cannot convert is swallowed here and reported by the empty-text test
            // below, with the value's debug form in the message.
            when = DateTimeText(at.toDate());
        } catch (const std::exception&) {
        }
        if (when.empty()) throw AutoError("UpdateStatus1: " + at.debugString() + " is not a date and time");
    }
    const std::string jobNo = TextOf(job, codePage_);
    try {
        // Another user's job is answered as no job at all.
        if (hasCaller_) {
            // The ownership test runs only when a caller is set; otherwise AddStatus alone decides
            // whether the job is found.
            const auto row = store().FindJob(jobNo);
            if (!row || !refusalFor(row->userId).empty()) throw AutoError("UpdateStatus1: no job " + jobNo);
        }
        // A false result from AddStatus falls through to the "no job" error after the try block.
        if (store().AddStatus(jobNo, kStatusReported, TextOf(text, codePage_), when)) return Variant();
    } catch (const AutoError&) {
        throw;
    } catch (const std::exception& e) {
        throw AutoError(std::string("UpdateStatus1: ") + e.what());
    }
    throw AutoError("UpdateStatus1: no job " + jobNo);
}

// --- schemes ---------------------------------------------------------------------------------

Variant ReportDesk::insertConTable(const Variant& arg) {
    // Bounds must be exactly 0..6. Elements 0..5 are name, user, date, program, item list and
    // condition, and element 6 is the replace flag. Every refusal below is returned as text, never
    // thrown.
    const Variant rec = arg.deref();
    if (!rec.isArray() || rec.dimCount() != 1 || rec.lowBound() != 0 || rec.highBound() != 6)
        return Variant("the scheme record must be an array with bounds 0..6");
    for (int i = 0; i <= 5; ++i)
        if (!rec.at(i).isText() && !rec.at(i).isEmpty())
            return Variant("scheme record element " + std::to_string(i) + " must be a text");
    SchemeRow row;
    row.name = TextOf(rec.at(0), codePage_);
    row.userId = TextOf(rec.at(1), codePage_);
    row.createDate = TextOf(rec.at(2), codePage_);
    row.program = TextOf(rec.at(3), codePage_);
    row.items = TextOf(rec.at(4), codePage_);
    row.condition = TextOf(rec.at(5), codePage_);
    // The checks run in this order, so a record with both a bad name and no user reports the name.
    if (std::string e = checkName(row.name, codePage_); !e.empty()) return Variant(e);
    if (trimmed(row.userId).empty()) return Variant("the scheme record names no user");
    if (trimmed(row.program).empty()) return Variant("the scheme record names no program");
    // IsDate8 judges the date text; createDate is stored as given.
    if (!IsDate8(row.createDate)) return Variant("the scheme date \"" + row.createDate + "\" is no date YYYYMMDD");
    // Compares the byte sizes of the converted texts with kMaxSchemeTextBytes, 262144 bytes.
    if (row.items.size() > kMaxSchemeTextBytes || row.condition.size() > kMaxSchemeTextBytes)
        return Variant("the scheme is larger than " + std::to_string(kMaxSchemeTextBytes) + " bytes");
    // The ownership test comes after the shape checks, so a malformed record always reports its
    // shape fault first.
    if (std::string no = refusalFor(row.userId); !no.empty()) return Variant(no);
    bool replace = false;
    try {
        // A replace flag that toBool rejects is answered as a text error, not thrown.
        replace = rec.at(6).toBool();
    } catch (const std::exception&) {
        return Variant("scheme record element 6 (replace flag) must be a Boolean");
    }
    try {
        // A false result from SaveScheme is reported as the name already being in use.
        if (!store().SaveScheme(row, replace)) return Variant("a scheme named \"" + row.name + "\" already exists");
    } catch (const std::exception& e) {
        return Variant(std::string("the scheme could not be saved: ") + e.what());
    }
    return Variant(std::string());
}

// Unlike the other scheme calls, this one throws AutoError on a bad shape, a refusal or a store
// failure. Elements past the second are ignored.
Variant ReportDesk::loadTable(const Variant& arg) {
    const Variant req = arg.deref();
    if (!req.isArray() || req.dimCount() != 1 || req.elementCount() < 2)
        throw AutoError("LoadTable: the request must be an array [user, program]");
    const std::vector<Variant> e = req.elements();
    const std::string user = TextOf(e[0], codePage_), program = TextOf(e[1], codePage_);
    if (std::string no = refusalFor(user); !no.empty()) throw AutoError("LoadTable: " + no);
    std::vector<SchemeRow> rows;
    try {
        // The store receives kMaxSchemeReplyBytes, 32 MiB, as the limit for this reply.
        rows = store().LoadSchemes(user, program, kMaxSchemeReplyBytes);
    } catch (const std::exception& ex) {
        throw AutoError(std::string("LoadTable: ") + ex.what());
    }
    // Bounds 0..n hold n + 1 rows: row 0 is the column names and rows 1..n are the schemes. For
    // example, 3 schemes give bounds 0..3, and none gives the header alone.
    Variant out = Variant::Array(0, static_cast<int32_t>(rows.size()));
    // The column names follow the order of the ArrayOf below: name, items, condition, date, user,
    // program.
    out.at(0) = Variant::ArrayOf({"NCONDITION", "SCONDITION", "VCONDITION", "CREATE_DATE", "USER_ID", "PROGRAM_CODE"});
    for (size_t i = 0; i < rows.size(); ++i) {
        const SchemeRow& r = rows[i];
        out.at(static_cast<int32_t>(i + 1)) =
            Variant::ArrayOf({r.name, r.items, r.condition, r.createDate, r.userId, r.program});
    }
    return out;
}

// A blank name is not rejected here and goes to DeleteScheme, whose false result is answered as no
// such scheme.
Variant ReportDesk::deleteConTable(const Variant& arg) {
    SchemeKey k;
    if (std::string e = readKey(arg, k, codePage_, "the delete request"); !e.empty()) return Variant(e);
    if (std::string no = refusalFor(k.user); !no.empty()) return Variant(no);
    try {
        if (!store().DeleteScheme(k.user, k.program, k.name)) return Variant("no scheme named \"" + k.name + "\"");
    } catch (const std::exception& ex) {
        return Variant(std::string("the scheme could not be deleted: ") + ex.what());
    }
    return Variant(std::string());
}

// Both keys must name the same user and program. Only the new name passes checkName, so a stored
// name that no longer meets the rules can still be renamed away.
Variant ReportDesk::changeConName(const Variant& oldArg, const Variant& newArg) {
    SchemeKey o, n;
    if (std::string e = readKey(oldArg, o, codePage_, "the old name request"); !e.empty()) return Variant(e);
    if (std::string e = readKey(newArg, n, codePage_, "the new name request"); !e.empty()) return Variant(e);
    if (o.user != n.user || o.program != n.program)
        return Variant("a scheme keeps its user and program when it is renamed");
    if (std::string no = refusalFor(o.user); !no.empty()) return Variant(no);
    if (std::string e = checkName(n.name, codePage_); !e.empty()) return Variant(e);
    try {
        // Each Rename result maps to its own reply text; any other value leaves the switch and
        // gets the generic message after the try.
        switch (store().RenameScheme(o.user, o.program, o.name, n.name)) {
        case JobStore::Rename::Done: return Variant(std::string());
        case JobStore::Rename::NotFound: return Variant("no scheme named \"" + o.name + "\"");
        case JobStore::Rename::NameTaken: return Variant("a scheme named \"" + n.name + "\" already exists");
        }
    } catch (const std::exception& ex) {
        return Variant(std::string("the scheme could not be renamed: ") + ex.what());
    }
    return Variant("the scheme could not be renamed");
}

// --- rights ----------------------------------------------------------------------------------

Variant ReportDesk::getPower(const Variant& arg) {
    // Database, user and program come from the first three elements; a fourth is ignored.
    const Variant req = arg.deref();
    if (!req.isArray() || req.dimCount() != 1 || req.elementCount() < 3)
        throw AutoError("GetPower: the request must be an array [database, user, program, \"\"]");
    const std::vector<Variant> e = req.elements();
    const std::string db = TextOf(e[0], codePage_), user = TextOf(e[1], codePage_), program = TextOf(e[2], codePage_);
    if (std::string no = refusalFor(user); !no.empty()) throw AutoError("GetPower: " + no);
    std::optional<RightsRow> r;
    try {
        r = store().FindRights(db, user, program);
    } catch (const std::exception& ex) {
        throw AutoError(std::string("GetPower: ") + ex.what());
    }
    // Bounds 0..5 hold six elements. Element 0 is Y when a stored entry was found and N otherwise,
    // and 1 is its power text or kDefaultPower. Elements 2 and 3 are the info texts, 4 the limits
    // and 5 the limit list.
    Variant out = Variant::Array(0, 5);
    out.at(0) = Variant(r ? "Y" : "N");
    out.at(1) = Variant(r ? r->power : std::string(kDefaultPower));
    out.at(2) = Variant(r ? r->info2 : std::string());
    out.at(3) = Variant(r ? r->info3 : std::string());
    out.at(4) = Variant(r ? r->limits : std::string());
    const size_t k = r ? r->limitList.size() : 0;
    // The limit list carries its count at index 0: two limits give bounds 0..2 holding [2, first,
    // second], and no entry gives the one-element list [0].
    Variant list = Variant::Array(0, static_cast<int32_t>(k));
    list.at(0) = Variant(static_cast<int>(k));
    for (size_t i = 0; i < k; ++i) list.at(static_cast<int32_t>(i + 1)) = Variant(r->limitList[i]);
    out.at(5) = list;
    return out;
}

} // namespace rds

// Returns nullptr when construction throws; the default constructor takes the configured database
// path.
extern "C" kt::AutoObject* CreateReportDesk() {
    try {
        return new rds::ReportDesk();
    } catch (...) {
        return nullptr;
    }
}
