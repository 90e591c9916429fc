/*
 * Turns stored job records and job rows into plain text for operators. RenderValue prints any
 * variant and recognises the #4 range and #5 list forms, while FormatJobList lays JobRow values
 * out in aligned columns. FormatJobDetail unpacks a stored record, describes its settings,
 * options, period and date rules through describeRecord, then appends the status history. Unlike
 * CheckJobRecord, this reading is lenient: values of an unexpected shape are rendered as they are,
 * and reading errors end the description with a note.
 */
#include "JobListing.h"

#include "JobEnvelope.h"

#include "platform/VariantPack.h"

#include <algorithm>
#include <sstream>

namespace rds {

using kt::VarType;
using kt::Variant;

namespace {

// Indexed by setting number, so entry 0 is a blank placeholder and kNamedSettings is the highest
// named index.
const char* const kSettingNames[] = {
    "",                // settings count from 1
    "Program code",    "Setting count", "Option count", "Company",      "User",
    "Database",        "Built at",      "Server class", "Job kind",     "Run-time choice",
    "Planned run",     "Recipients",    "Output flags", "Extension name",
};
constexpr int kNamedSettings = 14;

const char* const kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// Indexed by the weekday occurrence 0..4 that the monthly cycle check allows.
const char* const kOccurrence[] = {"first", "second", "third", "fourth", "last"};

// Control bytes and DEL become '#' followed by their decimal code, so byte 3 shows as "#3", and
// double quotes are backslash-escaped; separators thus stay visible on one line.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F)
            out += "#" + std::to_string(c);
        else if (c == '"')
            out += "\\\"";
        else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

// True only for a one-character text equal to marker, as found at the head of the #4 and #5 forms.
bool isMarker(const Variant& v, char marker) {
    return v.isText() && v.toString().size() == 1 && v.toString()[0] == marker;
}

std::string textOr(const Variant& v) { return v.isText() ? TextOf(v) : RenderValue(v); }

// Eight-character texts get dashes after the year and the month; a text of any other length is
// shown quoted instead.
std::string date8(const std::string& s) {
    if (s.size() != 8) return quoted(s);
    return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2);
}

// For texts, leading spaces are skipped, but a trailing space makes the parse fail and returns
// def; other kinds go through toIntDef with def as the fallback.
long long whole(const Variant& v, long long def = -1) {
    long long n = def;
    if (v.isText()) {
        std::string t = TextOf(v);
        t.erase(0, t.find_first_not_of(' '));
        if (!ParseWholeNumber(t, n)) return def;
        return n;
    }
    return v.toIntDef(static_cast<int32_t>(def));
}

// Indexes out of range, negative ones included, show as the number in parentheses, so 9 shows as
// "(9)".
std::string pick(const char* const* names, size_t count, long long i) {
    return i >= 0 && static_cast<size_t>(i) < count ? names[i] : "(" + std::to_string(i) + ")";
}

// Adds a gloss after settings 9, 10 and 13 only. Setting 13 is read as bit flags, so 5 yields "
// (generate report, direct print)" and 0 yields nothing.
std::string settingComment(int index, const Variant& v) {
    switch (index) {
    case 9: {
        const std::string k = textOr(v);
        return k == "r" ? " (periodic)" : k == "R" ? " (one-off)" : "";
    }
    case 10:
        switch (whole(v)) {
        case 0: return " (queue)";
        case 1: return " (real time)";
        case 2: return " (at a given time)";
        default: return "";
        }
    case 13: {
        const long long f = whole(v, 0);
        std::vector<std::string> parts;
        if (f & 1) parts.push_back("generate report");
        if (f & 2) parts.push_back("web page");
        if (f & 4) parts.push_back("direct print");
        if (parts.empty()) return "";
        std::string s = " (";
        for (size_t i = 0; i < parts.size(); ++i) s += (i ? ", " : "") + parts[i];
        return s + ")";
    }
    default:
        return "";
    }
}

// Follows the four cycle kinds of the record; a cycle whose parts lack the expected elements is
// rendered raw.
std::string describeCycle(const Variant& c) {
    if (!c.isArray() || c.elementCount() < 2) return RenderValue(c);
    const Variant& d = c.at(c.lowBound() + 1);
    switch (whole(c.at(c.lowBound()))) {
    case 0: return "daily, every " + std::to_string(whole(d)) + " day(s)";
    case 1:
        if (d.isArray() && d.elementCount() >= 2)
            return "weekly, every " + std::to_string(whole(d.at(0))) + " week(s) on " + pick(kWeekdays, 7, whole(d.at(1)));
        break;
    case 2:
        // Style 0 with at least three elements is read as by day; otherwise four elements are read
        // as by weekday.
        if (d.isArray() && d.elementCount() >= 3 && whole(d.at(0)) == 0)
            return "monthly, day " + std::to_string(whole(d.at(2))) + " of every " + std::to_string(whole(d.at(1))) +
                   " month(s)";
        if (d.isArray() && d.elementCount() >= 4)
            return "monthly, the " + pick(kOccurrence, 5, whole(d.at(2))) + " " + pick(kWeekdays, 7, whole(d.at(3))) +
                   " of every " + std::to_string(whole(d.at(1))) + " month(s)";
        break;
    case 3: return "hourly, every " + RenderValue(d) + " hour(s)";
    default: break;
    }
    return RenderValue(c);
}

// The run count of end kind 1 is shown as stored, a missing third element drops the end part, and
// an unknown end kind renders the whole range raw.
std::string describeRange(const Variant& r) {
    if (!r.isArray() || r.elementCount() < 2) return RenderValue(r);
    std::string s = "from " + date8(textOr(r.at(0)));
    switch (whole(r.at(1))) {
    case 0: return s + ", no end date";
    case 1: return r.elementCount() >= 3 ? s + ", stop after " + textOr(r.at(2)) + " run(s)" : s;
    case 2: return r.elementCount() >= 3 ? s + " until " + date8(textOr(r.at(2))) : s;
    default: return RenderValue(r);
    }
}

// Splits on byte 3 as the envelope check does, always giving at least one field.
std::vector<std::string> split3(const std::string& s) {
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
        const size_t p = s.find('\x03', start);
        f.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) return f;
        start = p + 1;
    }
}

// Reads five fields from at: active, count, unit, mode and days; unknown unit or mode codes are
// shown as they are.
std::string half(const std::vector<std::string>& f, size_t at) {
    if (f.size() < at + 5) return "(incomplete)";
    const std::string unit = f[at + 2] == "0" ? "week(s)" : f[at + 2] == "1" ? "month(s)" : "unit " + f[at + 2];
    const std::string mode = f[at + 3] == "0" ? "plus/minus" : f[at + 3] == "1" ? "first day"
                             : f[at + 3] == "2" ? "last day" : "mode " + f[at + 3];
    return "active: " + f[at] + ", count: " + f[at + 1] + ", unit: " + unit + ", mode: " + mode + ", days: " + f[at + 4];
}

std::string describeRule(const std::string& text) {
    const std::vector<std::string> f = split3(text);
    std::ostringstream o;
    // Eight fields suffice here, one fewer than the check demands, so a rule without its option
    // index is still shown, with "(none)".
    if (f[0] == "1" && f.size() >= 8) {
        o << "single date, control " << f[1] << ", option " << (f.size() > 8 ? f[8] : "(none)") << "\n"
          << "       " << half(f, 2) << "\n";
    } else if (f[0] == "0" && f.size() >= 13) {
        o << "date range, control " << f[1] << ", option " << (f.size() > 13 ? f[13] : "(none)") << "\n"
          << "       begin " << half(f, 2) << "\n"
          << "       end   " << half(f, 7) << "\n";
    } else {
        o << "unreadable rule " << quoted(text) << "\n";
    }
    return o.str();
}

// Pads with spaces to width w and never truncates a longer text.
std::string pad(const std::string& s, size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }

} // namespace

std::string RenderValue(const Variant& in) {
    // References are followed first, so a by-reference argument renders like its value.
    const Variant v = in.deref();
    switch (v.type()) {
    case VarType::Empty: return "(empty)";
    case VarType::Null: return "(null)";
    case VarType::Bool: return v.toBool() ? "True" : "False";
    case VarType::Date: return DateTimeText(v.toDate());
    case VarType::WideString: return quoted(v.toString());
    case VarType::ByteString: return "bytes " + quoted(TextOf(v));
    case VarType::Object: return "(object)";
    case VarType::Array: break;
    default: return v.toString();
    }
    if (v.dimCount() == 1) {
        const std::vector<Variant> e = v.elements();
        // A three-element array headed by marker 4 is shown as a range. One headed by marker 5 is
        // shown as a list, whose array entries show their first element and then the rest as #1
        // items.
        if (e.size() == 3 && isMarker(e[0], '\x04')) return "#4 range " + RenderValue(e[1]) + " .. " + RenderValue(e[2]);
        if (!e.empty() && isMarker(e[0], '\x05')) {
            std::string s = "#5 list of " + std::to_string(e.size() - 1) + ":";
            for (size_t i = 1; i < e.size(); ++i) {
                s += i > 1 ? "; " : " ";
                if (e[i].isArray() && e[i].dimCount() == 1) {
                    const std::vector<Variant> sub = e[i].elements();
                    s += sub.empty() ? "(empty entry)" : RenderValue(sub[0]);
                    if (sub.size() > 1) {
                        s += " (";
                        for (size_t k = 1; k < sub.size(); ++k) s += (k > 1 ? ", " : "") + std::string("#1 ") + RenderValue(sub[k]);
                        s += ")";
                    }
                } else {
                    s += RenderValue(e[i]);
                }
            }
            return s;
        }
        // Other one-dimensional arrays show their bounds only when they do not start at 0.
        std::string s = "[";
        if (v.lowBound() != 0) s += std::to_string(v.lowBound()) + ".." + std::to_string(v.highBound()) + ": ";
        for (size_t i = 0; i < e.size(); ++i) s += (i ? ", " : "") + RenderValue(e[i]);
        return s + "]";
    }
    std::string s = "[" + std::to_string(v.lowBound(1)) + ".." + std::to_string(v.highBound(1)) + " x " +
                    std::to_string(v.lowBound(2)) + ".." + std::to_string(v.highBound(2)) + ":";
    // Rows of an array with an empty dimension hold nothing: the bounds say all there is.
    if (v.elementCount() == 0) return s + " no elements]";
    // Walked with the second dimension outer and the first inner, rows separated by "; ", and the
    // 64-bit counters keep a high bound of 2^31-1 from wrapping.
    for (int64_t j = v.lowBound(2); j <= v.highBound(2); ++j) {
        s += j > v.lowBound(2) ? "; " : " ";
        for (int64_t i = v.lowBound(1); i <= v.highBound(1); ++i)
            s += (i > v.lowBound(1) ? ", " : "") + RenderValue(v.at(static_cast<int32_t>(i), static_cast<int32_t>(j)));
    }
    return s + "]";
}

std::string FormatJobList(const std::vector<JobRow>& jobs) {
    const char* heads[] = {"JOB NO", "CREATED", "PROGRAM", "USER", "COMPANY", "KIND", "RUN", "PLANNED", "STATUS"};
    std::vector<std::vector<std::string>> rows;
    rows.push_back(std::vector<std::string>(std::begin(heads), std::end(heads)));
    for (const JobRow& j : jobs)
        rows.push_back({j.jobNo, j.createdAt, j.program, j.userId, j.company, j.jobKind, std::to_string(j.runChoice),
                        j.plannedAt, j.status});
    // Each width is the longest cell of its column, header included; every column but the last is
    // padded to that width plus two spaces.
    std::vector<size_t> width(rows[0].size(), 0);
    for (const auto& r : rows)
        for (size_t c = 0; c < r.size(); ++c) width[c] = std::max(width[c], r[c].size());
    std::string out;
    for (const auto& r : rows) {
        std::string line;
        for (size_t c = 0; c < r.size(); ++c) line += c + 1 < r.size() ? pad(r[c], width[c] + 2) : r[c];
        out += line + "\n";
    }
    // The count line is added even when the list is empty.
    out += std::to_string(jobs.size()) + " job(s)\n";
    return out;
}

namespace {
void describeRecord(std::ostringstream& o, const Variant& rec);
std::string historyText(const std::vector<StatusRow>& history);
} // namespace

// Status, origin and planned time come from the row, and the record blob is decoded with
// UnpackVariant.
std::string FormatJobDetail(const JobRow& job, const std::vector<StatusRow>& history) {
    std::ostringstream o;
    o << "Job " << job.jobNo << "\n"
      << "  Status:   " << job.status << "\n"
      << "  Stored:   " << job.createdAt << " by " << job.origin
      << (job.computer.empty() ? std::string() : " from " + job.computer) << "\n"
      << "  Planned:  " << job.plannedAt << "\n";
    Variant rec;
    try {
        rec = kt::UnpackVariant(job.record);
    } catch (const std::exception& e) {
        // A blob that cannot be unpacked ends the text here, without the status history.
        o << "  The stored record cannot be read: " << e.what() << "\n";
        return o.str();
    }
    // What the checks let through has bounds from 0; anything else stored is shown as it is.
    if (!rec.isArray() || rec.dimCount() != 1 || rec.lowBound() != 0) {
        o << "  Record: " << RenderValue(rec) << "\n";
        return o.str() + historyText(history);
    }
    try {
        // A throw while describing keeps whatever was already written and then adds the raw
        // record.
        describeRecord(o, rec);
    } catch (const std::exception& e) {
        o << "  The rest of the record cannot be shown: " << e.what() << "\n  Record: " << RenderValue(rec) << "\n";
    }
    return o.str() + historyText(history);
}

namespace {

// Sections appear only as far as the record's high bound allows: settings from element 0, options
// from elements 1 and 2, and period and rules only when element 4 exists.
void describeRecord(std::ostringstream& o, const Variant& rec) {
    const int32_t top = rec.highBound();
    if (top >= 0 && rec.at(0).isArray()) {
        const Variant& env = rec.at(0);
        o << "Environment settings (" << env.elementCount() << "):\n";
        // 64-bit indexes: a high bound of 2^31-1 must not wrap.
        for (int64_t k = env.lowBound(); k <= env.highBound(); ++k) {
            const int32_t i = static_cast<int32_t>(k);
            // Indexes above kNamedSettings or below 1 get a generic "Setting n" name.
            const std::string name = i >= 1 && i <= kNamedSettings ? kSettingNames[i] : "Setting " + std::to_string(i);
            o << "  " << pad(std::to_string(i), 3) << pad(name, 17) << RenderValue(env.at(i)) << settingComment(i, env.at(i))
              << "\n";
        }
    }
    if (top >= 2 && rec.at(1).isArray() && rec.at(2).isArray()) {
        const Variant& info = rec.at(1);
        const Variant& values = rec.at(2);
        o << "Options (" << info.elementCount() << "):\n";
        for (int64_t k = info.lowBound(); k <= info.highBound(); ++k) {
            const int32_t j = static_cast<int32_t>(k);
            const Variant& entry = info.at(j);
            // An entry that is not a pair is rendered whole as the caption, with an empty control
            // name.
            std::string caption = RenderValue(entry), control;
            if (entry.isArray() && entry.elementCount() == 2) {
                caption = textOr(entry.at(entry.lowBound()));
                control = textOr(entry.at(entry.lowBound() + 1));
            }
            // Options are matched to values by index; an index outside the values array shows
            // "(missing)".
            const std::string value =
                j >= values.lowBound() && j <= values.highBound() ? RenderValue(values.at(j)) : "(missing)";
            o << "  " << pad(std::to_string(j), 3) << caption << " [" << control << "] = " << value << "\n";
        }
    }
    if (top >= 4) {
        const Variant& p = rec.at(3);
        o << "Period:\n";
        if (p.isArray() && p.dimCount() == 1 && p.elementCount() == 4) {
            o << "  Run time: " << textOr(p.at(1)) << "\n"
              << "  Cycle:    " << describeCycle(p.at(2)) << "\n"
              << "  Range:    " << describeRange(p.at(3)) << "\n";
        } else {
            o << "  " << RenderValue(p) << "\n";
        }
        const Variant& rules = rec.at(4);
        if (rules.isArray() && rules.dimCount() == 1 && rules.elementCount() >= 1) {
            // The header shows the first element, the stored rule count, and the rules follow from
            // the next index on.
            o << "Date rules (" << textOr(rules.at(rules.lowBound())) << "):\n";
            for (int64_t i = int64_t(rules.lowBound()) + 1; i <= rules.highBound(); ++i)
                o << "  " << pad(std::to_string(i) + ".", 5) << describeRule(textOr(rules.at(static_cast<int32_t>(i))));
        } else {
            o << "Date rules: " << RenderValue(rules) << "\n";
        }
    }
}

// An empty history adds nothing; a status that has text is padded to 11 characters before the
// quoted text.
std::string historyText(const std::vector<StatusRow>& history) {
    std::ostringstream o;
    if (!history.empty()) {
        o << "Status history:\n";
        for (const StatusRow& s : history)
            o << "  " << s.statusAt << "  " << (s.statusText.empty() ? s.status : pad(s.status, 11) + quoted(s.statusText))
              << "\n";
    }
    return o.str();
}

} // namespace

} // namespace rds
