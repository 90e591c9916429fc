/*
 * Scriptable host object that serves lookup (F2) pick lists, a date picker and a phrase picker to
 * automation callers. Each request first takes the front of the shared answers_ queue when it is
 * non-empty and resolves that scripted answer against the rows. Otherwise it opens a Qt dialog
 * only when interactive_ is set and dialogs are possible, and otherwise it gives an empty reply.
 * Lookup rows come from the catalog entry's SQL run through the shared Database, with every field
 * turned into text. Each completed call appends an entry to history_, which keeps the 200 newest;
 * scripts can read and clear it through the registered members.
 */
#include "Catalog.h"
#include "HostObjects.h"
#include "LookupAnswers.h"
#include "LookupDialogs.h"

#include <QApplication>
#include <QDate>
#include <QWidget>

#include <cstdlib>
#include <stdexcept>

namespace kt::mantle {

namespace {
// True when KT_NONINTERACTIVE is set to any non-empty value other than "0". For example, "1" or
// "no" give true, while unset, "" and "0" give false.
bool nonInteractiveByEnvironment() {
    const char* v = std::getenv("KT_NONINTERACTIVE");
    return v && *v && std::string(v) != "0";
}

// Handle 0, or a handle naming no known widget, falls back to the application's active window,
// which may be null. A found widget yields its top-level window.
QWidget* ownerWindow(int64_t handle) {
    if (handle != 0)
        if (QWidget* w = QWidget::find(WId(handle))) return w->window();
    return QApplication::activeWindow();
}

// Null fields become empty strings, so every row keeps its column count and the dialog and the
// answer resolver see plain text only.
std::vector<TextRow> textRows(const QueryResult& r) {
    std::vector<TextRow> rows;
    rows.reserve(r.rows.size());
    for (const Row& row : r.rows) {
        TextRow t;
        for (const Field& f : row) t.push_back(f.value_or(""));
        rows.push_back(std::move(t));
    }
    return rows;
}

// Today's local date as eight digits in yyyyMMdd form, the same form that showInputDay parses back
// with QDate::fromString.
std::string today8() { return QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString(); }
} // namespace

LookupWindow::LookupWindow(std::shared_ptr<Database> db) : db_(std::move(db)) {
    // The environment only sets the starting mode and queue; both can be replaced later through
    // the Interactive and Answers properties.
    interactive_ = !nonInteractiveByEnvironment();
    if (const char* a = std::getenv("KT_F2_ANSWERS")) answers_ = AnswersFromText(a);

    addMethod("F2GetData", [this](std::span<Variant> args) { return f2GetData(arg(args, 0, "F2GetData").deref()); });
    addMethod("ShowInputDay", [this](std::span<Variant> args) {
        return showInputDay(arg(args, 0, "ShowInputDay").deref());
    });
    // Missing arguments are tolerated here: an absent user or database becomes an empty string,
    // and an absent window becomes 0, which ownerWindow maps to the active window.
    addMethod("GetPhrase", [this](std::span<Variant> args) {
        const std::string user = args.size() > 0 ? args[0].deref().toString() : std::string();
        const std::string dbName = args.size() > 1 ? args[1].deref().toString() : std::string();
        const int64_t window = args.size() > 2 ? args[2].deref().toInt64() : 0;
        return getPhrase(user, dbName, window);
    });
    // Answers: the queue of scripted answers. Writing replaces it (an array: one answer per
    // element; a text: answers separated by ";"; Empty: clears it).
    addProperty(
        "Answers", [this] { return Variant::ArrayOf(std::vector<Variant>(answers_.begin(), answers_.end())); },
        [this](const Variant& v) {
            // Clearing first makes every write a full replacement, even when the new value is an
            // empty array.
            answers_.clear();
            if (v.isArray())
                for (const Variant& e : v.elements()) answers_.push_back(e.deref());
            else if (!v.isEmptyOrNull())
                answers_ = AnswersFromText(v.toString());
        });
    addMethod("AddAnswer", [this](std::span<Variant> args) {
        // Appends at the back, so answers are consumed in the order they were added, after any
        // already queued.
        answers_.push_back(arg(args, 0, "AddAnswer").deref());
        return Variant();
    });
    addProperty("Interactive", [this] { return Variant(interactive_); },
                [this](const Variant& v) { interactive_ = v.toBool(); });
    // Read-only: no setter is given, so only ClearHistory and record change the list.
    addProperty("History", [this] { return Variant::ArrayOf(std::vector<Variant>(history_.begin(), history_.end())); });
    addMethod("ClearHistory", [this](std::span<Variant>) {
        history_.clear();
        return Variant();
    });
}

// The oldest entries are dropped once there are more than 200, so history_ never holds more than
// 200.
void LookupWindow::record(std::initializer_list<Variant> entry) {
    history_.push_back(Variant::ArrayOf(entry));
    while (history_.size() > 200) history_.pop_front();
}

// Picks rows for a lookup and sets how to "script", "cancelled: not interactive" or "dialog". A
// queued answer is removed even when resolving it throws, and the error is rethrown with the
// prefix F2GetData, also when getPhrase is the caller. The non-interactive path and a cancelled
// dialog both return an empty Variant.
Variant LookupWindow::choose(const std::string& title, const std::vector<std::string>& headers,
                             const std::vector<TextRow>& rows, bool multi, const std::string& filter, int64_t window,
                             std::string& how) {
    if (!answers_.empty()) {
        const Variant answer = answers_.front();
        answers_.pop_front();
        how = "script";
        try {
            return ResolveLookupAnswer(answer, rows, filter, multi);
        } catch (const std::exception& e) {
            throw AutoError(std::string("F2GetData: ") + e.what());
        }
    }
    if (!interactive_ || !DialogsPossible()) {
        how = "cancelled: not interactive";
        return Variant();
    }
    how = "dialog";
    // The filter text becomes the dialog's starting filter. RowsReply turns the chosen selection
    // into the single- or multi-choice reply form.
    const auto chosen = RunLookupDialog(ownerWindow(window), QString::fromStdString(title), headers, rows, multi,
                                        QString::fromStdString(filter));
    if (!chosen) return Variant();
    return RowsReply(rows, *chosen, multi);
}

// The request's order: see docs/LOOKUP.md.
Variant LookupWindow::f2GetData(const Variant& request) {
    // Only elements 0 to 3, 5 and 6 of the request are read below.
    if (!request.isArray() || request.dimCount() != 1)
        throw AutoError("F2GetData: the request must be an array of 18 values");
    const Variant which = Element(request, 0);
    if (!which.isArray() || which.elementCount() < 2)
        throw AutoError("F2GetData: element 0 must be the pair [lookup name, key]");
    const std::string name = Element(which, 0).toString();
    const std::string key = Element(which, 1).toString();
    const std::vector<Field> params = ParamsOf(Element(request, 1), "F2GetData");
    const bool multi = Element(request, 2).toBool();
    const std::string filter = Element(request, 3).toString();
    const std::string dbName = Element(request, 5).toString();
    const int64_t window = Element(request, 6).toInt64();

    const LookupEntry* e = FindLookup(name, key);
    if (!e) throw AutoError("F2GetData: no lookup " + name + " with key " + key);
    // The entry's declared parameter count must be met, and when it needs any, the first one must
    // be non-null. For example, an entry needing 1 parameter refuses [null].
    if (int(params.size()) < e->params || (e->params > 0 && !params[0]))
        throw AutoError("F2GetData: the lookup " + name + " " + key + " needs " + std::to_string(e->params) +
                        " parameter(s)");
    Binds binds;
    binds.positional = params;
    binds.named["db"] = dbName;
    std::vector<TextRow> rows;
    try {
        rows = textRows(db_->companyQuery(dbName, e->sql, binds));
    } catch (const DatabaseError& err) {
        throw AutoError("F2GetData " + name + " " + key + ": " + err.what());
    }
    // The alternative title is used only when the entry has one and the first parameter is exactly
    // "2". A null or absent first parameter gives the normal title.
    const std::string title =
        (!e->altTitle.empty() && !params.empty() && params[0] && *params[0] == "2") ? e->altTitle : e->title;
    std::string how;
    const Variant reply = choose(title, e->headers, rows, multi, filter, window, how);
    std::vector<Variant> p;
    // Null parameters are recorded as Null, so positions in the history entry match the bind
    // positions.
    for (const auto& f : params) p.push_back(f ? Variant(*f) : Variant::Null());
    // Recording happens after choose, so a call that throws leaves no history entry.
    record({Variant("F2GetData"), Variant(e->name), Variant(key), Variant::ArrayOf(p), Variant(multi), Variant(filter),
            Variant(dbName), Variant(how), reply});
    return reply;
}

Variant LookupWindow::showInputDay(const Variant& request) {
    const bool roc = Element(request, 0).toBool();
    const std::string given = Element(request, 1).toString();
    // A given value that is not an eight-digit date is replaced by today, so both the resolver and
    // the picker start from a valid day.
    const std::string proposed = IsDate8(given) ? given : today8();
    std::string how;
    std::string reply;
    // This is the same queue the lookups use, so scripted answers are consumed in call order
    // across lookups and dates.
    if (!answers_.empty()) {
        const Variant answer = answers_.front();
        answers_.pop_front();
        how = "script";
        try {
            reply = ResolveDateAnswer(answer, proposed);
        } catch (const std::exception& e) {
            throw AutoError(std::string("ShowInputDay: ") + e.what());
        }
    } else if (!interactive_ || !DialogsPossible()) {
        how = "cancelled: not interactive";
    } else {
        how = "dialog";
        const QDate start = QDate::fromString(QString::fromStdString(proposed), QStringLiteral("yyyyMMdd"));
        // A cancelled picker leaves reply empty. The roc flag is passed through unchanged to the
        // picker.
        if (const auto d = RunDatePicker(QApplication::activeWindow(), start, roc))
            reply = d->toString(QStringLiteral("yyyyMMdd")).toStdString();
    }
    // The returned value is an empty string when the picker was cancelled or the call was not
    // interactive.
    record({Variant("ShowInputDay"), Variant(roc), Variant(given), Variant(how), Variant(reply)});
    return Variant(reply);
}

// Uses the fixed catalog entry PHRASE 01 through db_->query rather than companyQuery, with the
// user as the first positional bind. The choice is single, with no filter.
Variant LookupWindow::getPhrase(const std::string& user, const std::string& dbName, int64_t window) {
    const LookupEntry* e = FindLookup("PHRASE", "01");
    Binds binds;
    binds.positional = {user};
    binds.named["db"] = dbName;
    const std::vector<TextRow> rows = textRows(db_->query(e->sql, binds));
    std::string how;
    const Variant reply = choose(e->title, e->headers, rows, false, {}, window, how);
    // An array reply yields the first column of its first element. Anything else, such as a
    // cancelled choice, gives an empty phrase.
    const std::string phrase = reply.isArray() ? Element(Element(reply, 0), 0).toString() : std::string();
    record({Variant("GetPhrase"), Variant(user), Variant(dbName), Variant(how), Variant(phrase)});
    return Variant(phrase);
}

} // namespace kt::mantle
