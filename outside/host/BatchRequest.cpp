/*
 * Turns the batch request's JSON into a BatchRequest, and a BatchRequest into the run request
 * handed to the form. ParseBatchRequest checks each member through the text, integer and texts
 * helpers and converts each entry's value with EntryValue. The first rule that is broken raises
 * std::invalid_argument through bad, with a message prefixed "batch request: " that names the
 * member or its path, such as "entries[2].list[0]". A BatchRequest is returned only after every
 * member has passed. BuildRunRequest then only nests data that was already checked.
 */
#include "BatchRequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace host {

namespace {
// [[noreturn]] lets callers end a branch with it, as EntryValue does in its default case without a
// return.
[[noreturn]] void bad(const std::string& what) { throw std::invalid_argument("batch request: " + what); }

// A missing key and a JSON null are treated alike: an error when the key is required, otherwise an
// empty string. An empty text passes here, so the caller checks for emptiness.
std::string text(const QJsonObject& o, const char* key, bool required) {
    const QJsonValue v = o.value(QString::fromUtf8(key));
    if (v.isUndefined() || v.isNull()) {
        if (required) bad(std::string("\"") + key + "\" is missing");
        return {};
    }
    if (!v.isString()) bad(std::string("\"") + key + "\" must be a text");
    return v.toString().toStdString();
}

int integer(const QJsonObject& o, const char* key, int def, int low, int high) {
    const QJsonValue v = o.value(QString::fromUtf8(key));
    if (v.isUndefined() || v.isNull()) return def;
    const double d = v.toDouble(std::nan(""));
    if (!v.isDouble() || std::floor(d) != d || d < low || d > high)
        bad(std::string("\"") + key + "\" must be an integer from " + std::to_string(low) + " to " + std::to_string(high));
    return int(d);
}

// Builds a Variant array of texts; the first element that is not a text raises with its index,
// e.g. "answers[2] must be a text".
kt::Variant texts(const QJsonArray& a, const std::string& where) {
    std::vector<kt::Variant> out;
    for (int i = 0; i < a.size(); ++i) {
        if (!a[i].isString()) bad(where + "[" + std::to_string(i) + "] must be a text");
        out.emplace_back(a[i].toString().toStdString());
    }
    return kt::Variant::ArrayOf(out);
}
} // namespace

kt::Variant EntryValue(const QJsonValue& value, const std::string& where) {
    switch (value.type()) {
    case QJsonValue::String:
        return kt::Variant(value.toString().toStdString());
    case QJsonValue::Bool:
        return kt::Variant(value.toBool());
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Only whole numbers with a magnitude of at most 2147483647 (INT_MAX) pass, so int(d) is
        // exact: 3.0 becomes 3, while 2.5 or 3e10 raise.
        if (std::floor(d) != d || std::fabs(d) > 2147483647.0) bad(where + ": a number must be an integer (an item index)");
        return kt::Variant(int(d));
    }
    case QJsonValue::Object: {
        const QJsonObject o = value.toObject();
        // Exactly one key is allowed, so {"range": ..., "list": ...} fails here, and a single
        // unknown key falls through both tests to the error after them.
        if (o.size() != 1) bad(where + ": an object value holds exactly one of \"range\" or \"list\"");
        if (o.contains(QStringLiteral("range"))) {
            const QJsonValue r = o.value(QStringLiteral("range"));
            if (!r.isArray() || r.toArray().size() != 2 || !r.toArray()[0].isString() || !r.toArray()[1].isString())
                bad(where + ": \"range\" must be [begin text, end text]");
            // A range becomes three elements: a marker text, then the begin and end texts in the
            // request's order.
            return kt::Variant::ArrayOf({kt::Variant("\x04"), kt::Variant(r.toArray()[0].toString().toStdString()),
                                         kt::Variant(r.toArray()[1].toString().toStdString())});
        }
        if (o.contains(QStringLiteral("list"))) {
            const QJsonValue l = o.value(QStringLiteral("list"));
            if (!l.isArray()) bad(where + ": \"list\" must be an array of [caption, sub-item...]");
            // A list becomes a marker text followed by one text array per item; each item needs at
            // least its caption, e.g. [["A", "x"]] gives [marker, ["A", "x"]].
            std::vector<kt::Variant> out{kt::Variant("\x05")};
            const QJsonArray items = l.toArray();
            for (int i = 0; i < items.size(); ++i) {
                const std::string at = where + ".list[" + std::to_string(i) + "]";
                if (!items[i].isArray() || items[i].toArray().isEmpty()) bad(at + " must be [caption, sub-item...]");
                out.push_back(texts(items[i].toArray(), at));
            }
            return kt::Variant::ArrayOf(out);
        }
        bad(where + ": an object value holds \"range\" or \"list\"");
    }
    default:
        bad(where + ": a value must be a text, true/false, an integer, {\"range\": ...} or {\"list\": ...}");
    }
}

BatchRequest ParseBatchRequest(const QByteArray& json) {
    // The checks run in member order, so an error names the first bad member; a syntax error
    // reports Qt's message and its byte offset.
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError)
        bad("not JSON (" + err.errorString().toStdString() + " at offset " + std::to_string(err.offset) + ")");
    if (!doc.isObject()) bad("the request must be a JSON object");
    const QJsonObject o = doc.object();
    BatchRequest r;
    r.program = text(o, "program", true);
    r.user = text(o, "user", true);
    r.company = text(o, "company", true);
    r.database = text(o, "database", false);
    // mode defaults to 1 and must lie within 0..4; timeout defaults to 120 seconds and must lie
    // within 1..86400.
    r.mode = integer(o, "mode", 1, 0, 4);
    r.timeoutSeconds = integer(o, "timeout", 120, 1, 86400);
    if (r.program.empty() || r.user.empty() || r.company.empty()) bad("\"program\", \"user\" and \"company\" must not be empty");

    // answers is optional: when it is absent or null, r.answers stays a default Variant, which
    // RunBatch tests with isEmpty.
    const QJsonValue answers = o.value(QStringLiteral("answers"));
    if (!answers.isUndefined() && !answers.isNull()) {
        if (!answers.isArray()) bad("\"answers\" must be an array of texts");
        r.answers = texts(answers.toArray(), "answers");
    }

    const QJsonValue entries = o.value(QStringLiteral("entries"));
    // entries is required but may be an empty array. Each entry needs a text caption, which may be
    // empty, and a non-empty component name.
    if (!entries.isArray()) bad("\"entries\" must be an array of [caption, component name, value]");
    std::vector<kt::Variant> list;
    const QJsonArray a = entries.toArray();
    for (int i = 0; i < a.size(); ++i) {
        const std::string where = "entries[" + std::to_string(i) + "]";
        const QJsonArray e = a[i].toArray();
        if (!a[i].isArray() || e.size() != 3 || !e[0].isString() || !e[1].isString() || e[1].toString().isEmpty())
            bad(where + " must be [caption, component name, value]");
        list.push_back(kt::Variant::ArrayOf({kt::Variant(e[0].toString().toStdString()),
                                             kt::Variant(e[1].toString().toStdString()), EntryValue(e[2], where)}));
    }
    r.entries = kt::Variant::ArrayOf(list);
    return r;
}

// For mode 1 and entries E the result is [1, [true, [E]]]; E is wrapped once more so that element
// 0 of Data is the list.
kt::Variant BuildRunRequest(const BatchRequest& request) {
    const kt::Variant data = kt::Variant::ArrayOf({request.entries});
    return kt::Variant::ArrayOf({kt::Variant(request.mode), kt::Variant::ArrayOf({kt::Variant(true), data})});
}

} // namespace host
