/*
 * Serves one HTML page over a small HTTP/1.x server built on QTcpServer. serve buffers each
 * connection until the blank line that ends the request head and splits the request line. It
 * passes method and target to Answer, writes one response with Connection: close and ignores any
 * further input. Answer checks the path and method, and ParseQuery turns the query into a
 * ViewRequest. The stored result must then match that request's owner, or the client gets 404. It
 * renders with the user's saved design or the default one. Error pages use the language named by
 * the query's Culture key.
 */
#include "ReportSite.h"

#include "ReportRender.h"
#include "ReportTexts.h"
#include "ReportUtil.h"
#include "ResultStore.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <map>

namespace site {

namespace {

// The request head must end within 16 KiB, or the client gets 431. The client also has 10 s from
// the accept to finish its request.
constexpr qsizetype kMaxHead = 16 * 1024;
constexpr int kRequestMs = 10000;

// Lowers ASCII letters byte by byte. Going through unsigned char keeps the UTF-8 bytes of user
// names out of tolower's undefined negative range.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Returns -1 for a character that is not a hex digit, which percentDecode treats as malformed.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX decoded; a "%" not followed by two hex digits makes the text malformed. "+" stays a plus:
// the form writes its values as they are.
bool percentDecode(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        // Needs two characters after the "%". For example "%41" gives "A", while "%4" at the end,
        // or "%G1", fails.
        if (i + 2 >= in.size()) return false;
        const int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += char(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// An empty string passes, so ExtName may be empty. MainTable's emptiness is checked on its own.
bool nameChars(const std::string& s) {
    return std::all_of(s.begin(), s.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

// Indexes into kSay, so the order of its entries must follow this enum.
enum Say { kBadRequest, kNotFound, kNoReport, kNotAllowed, kNoPage };

// Each entry holds Simplified, Traditional and English texts in that order. Answer fills the %U
// and %T of kNoReport.
const ktr::TriText kSay[] = {
    {"请求有误", "請求有誤", "Bad request"},
    {"没有这份报表", "沒有這份報表", "No such report"},
    {"用户 %U 没有名为 %T 的报表。", "使用者 %U 沒有名為 %T 的報表。", "User %U has no report named %T."},
    {"只接受 GET 请求。", "只接受 GET 請求。", "Only GET requests are answered."},
    {"此网站只有 /Server/ReportView.aspx。", "此網站只有 /Server/ReportView.aspx。",
     "This site has only /Server/ReportView.aspx."},
};

std::string say(ktr::Language lang, Say key) { return ktr::InLanguage(lang, kSay[key]); }

// The search resumes after the inserted value, so a value that itself contains the mark is not
// expanded again.
std::string replaced(std::string text, const std::string& mark, const std::string& value) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
        text.replace(at, mark.size(), value);
    return text;
}

// Every text placed into the page goes through XmlEscape, including parser messages that echo
// query text.
Response page(int status, ktr::Language lang, const std::string& heading, const std::string& reason) {
    const char* code = lang == ktr::Language::English ? "en" : lang == ktr::Language::Traditional ? "zh-TW" : "zh-CN";
    return {status, std::string("<!DOCTYPE html>\n<html lang=\"") + code +
                        "\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + ktr::XmlEscape(heading) +
                        "</title>\n<style>body { font-family: 'WenQuanYi Zen Hei', sans-serif; margin: 32px; }</style>\n"
                        "</head>\n<body>\n<h1>" + std::to_string(status) + " " + ktr::XmlEscape(heading) +
                        "</h1>\n<p class=\"reason\">" + ktr::XmlEscape(reason) + "</p>\n</body>\n</html>\n"};
}

// Matching ignores case, so "zh-CHS" and "ZH-chs" both give Simplified. On no match it returns
// false and leaves `lang` as it was.
bool cultureLanguage(const std::string& culture, ktr::Language& lang) {
    const std::string c = lower(culture);
    if (c == "en") lang = ktr::Language::English;
    else if (c == "zh-chs") lang = ktr::Language::Simplified;
    else if (c == "zh-cht") lang = ktr::Language::Traditional;
    else return false;
    return true;
}

// Any status not listed, such as 500, gets "Internal Server Error".
const char* reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 431: return "Request Header Fields Too Large";
    default: return "Internal Server Error";
    }
}

} // namespace

// Splits on "&" and percent-decodes key and value. Keys are lowered, so "UserID" and "userid"
// count as the same key and together give the "given twice" error. Empty parts are skipped, so
// "a=1&&b=2" parses. Keys that are not read below are accepted and ignored.
std::optional<ViewRequest> ParseQuery(const std::string& query, std::string& error) {
    std::map<std::string, std::string> values;
    size_t start = 0;
    // The "<=" also reads the part after the last "&". An empty query gives one empty part and
    // ends the loop.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(start, end - start);
        start = end + 1;
        if (pair.empty()) continue;
        const size_t eq = pair.find('=');
        if (eq == std::string::npos) {
            error = "the query part \"" + pair + "\" has no \"=\"";
            return std::nullopt;
        }
        std::string key, value;
        if (!percentDecode(pair.substr(0, eq), key) || !percentDecode(pair.substr(eq + 1), value)) {
            error = "the query part \"" + pair + "\" is not percent-encoded properly";
            return std::nullopt;
        }
        key = lower(key);
        if (values.count(key)) {
            error = "the key " + key + " is given twice";
            return std::nullopt;
        }
        values[key] = value;
    }
    // A missing key reads as an empty string, which the checks below treat as not given.
    const auto get = [&values](const char* key) {
        const auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    };
    ViewRequest r;
    r.userId = get("userid");
    r.companyId = get("companyid");
    r.dbName = get("dbname");
    r.reportId = get("reportid");
    r.extName = get("extname");
    r.mainTable = get("maintable");
    r.sendKey = get("sendkey");
    if (r.userId.empty()) {
        error = "UserID is missing";
        return std::nullopt;
    }
    if (r.mainTable.empty() || !nameChars(r.mainTable)) {
        error = r.mainTable.empty() ? "MainTable is missing" : "MainTable \"" + r.mainTable + "\" is no report name";
        return std::nullopt;
    }
    if (!nameChars(r.extName)) {
        error = "ExtName \"" + r.extName + "\" is no extension name";
        return std::nullopt;
    }
    // Culture is only replaced when given, so the ViewRequest defaults stay otherwise.
    if (values.count("culture")) {
        r.culture = get("culture");
        if (!cultureLanguage(r.culture, r.language)) {
            error = "Culture \"" + r.culture + "\" is none of en, zh-CHS, zh-CHT";
            return std::nullopt;
        }
    }
    if (values.count("ispagebreak")) {
        std::string flag = get("ispagebreak");
        // The form writes the value in single quotes.
        if (flag.size() == 3 && flag.front() == '\'' && flag.back() == '\'') flag = flag.substr(1, 1);
        flag = lower(flag);
        if (flag != "y" && flag != "n") {
            error = "IsPageBreak \"" + get("ispagebreak") + "\" is neither Y nor N";
            return std::nullopt;
        }
        r.pageBreak = flag == "y";
    }
    // An empty SendKey is allowed. A given one must be exactly 14 ASCII digits and is only checked
    // for form.
    if (!r.sendKey.empty() &&
        (r.sendKey.size() != 14 || !std::all_of(r.sendKey.begin(), r.sendKey.end(), [](unsigned char c) { return std::isdigit(c); }))) {
        error = "SendKey \"" + r.sendKey + "\" is no time YYYYMMDDHHMMSS";
        return std::nullopt;
    }
    return r;
}

// Checks in this order: path, then method, then query, then store lookup, then the owner match,
// then design loading and rendering. So a wrong path gives 404 even for a POST.
Response Answer(ktr::ResultStore& store, const std::string& method, const std::string& target) {
    const size_t q = target.find('?');
    const std::string path = target.substr(0, q);
    const std::string query = q == std::string::npos ? std::string() : target.substr(q + 1);
    // Error pages speak the language the query asks for, also when another key is malformed.
    ktr::Language lang = ktr::Language::Simplified;
    // A separate pass finds Culture even in a query that ParseQuery will reject. With several
    // Culture parts, the last valid one wins.
    for (size_t start = 0; start < query.size();) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(start, end - start);
        start = end + 1;
        std::string key, value;
        const size_t eq = pair.find('=');
        if (eq != std::string::npos && percentDecode(pair.substr(0, eq), key) && lower(key) == "culture" &&
            percentDecode(pair.substr(eq + 1), value))
            cultureLanguage(value, lang);
    }
    // Paths of IIS sites are not case-sensitive.
    if (lower(path) != lower(kReportPath)) return page(404, lang, say(lang, kNotFound), say(lang, kNoPage));
    // HEAD runs the full answer; serve only leaves out the body.
    if (method != "GET" && method != "HEAD") return page(405, lang, say(lang, kBadRequest), say(lang, kNotAllowed));
    std::string error;
    const std::optional<ViewRequest> r = ParseQuery(query, error);
    if (!r) return page(400, lang, say(lang, kBadRequest), error);
    // Built once because a missing result and another user's result give the same page.
    const Response missing = page(
        404, lang, say(lang, kNotFound), replaced(replaced(say(lang, kNoReport), "%U", r->userId), "%T", r->mainTable));
    const std::optional<ktr::ReportResult> result = store.load(r->mainTable);
    if (!result) return missing;
    const ktr::ReportHeader& h = result->header;
    // An empty requested value matches any stored value, and the comparison ignores case. userId
    // and extName are compared exactly below, so an empty ExtName only matches an empty stored
    // one.
    const auto differs = [](const std::string& asked, const std::string& stored) {
        return !asked.empty() && lower(asked) != lower(stored);
    };
    // Only the owner sees a result; another user's answer is the same as for none at all.
    if (r->userId != h.userId || differs(r->companyId, h.companyId) || differs(r->dbName, h.dbName) ||
        differs(r->reportId, h.program) || r->extName != h.extName)
        return missing;
    // Stays the default when no design is stored or it cannot be read.
    ktr::ReportDesign design = ktr::ReportDesign::Default();
    try {
        if (auto d = store.loadDesign(h.userId, h.program)) design = *d;
    } catch (const ktr::ReportError&) {
        // The report module makes the report with the default then; so does the page.
    }
    ktr::HtmlOptions options;
    options.language = r->language;
    options.pageBreaks = r->pageBreak;
    return {200, ktr::HtmlPage(*result, design, options)};
}

// One newConnection signal can stand for several pending sockets, so the loop takes them all.
ReportSite::ReportSite(std::unique_ptr<ktr::ResultStore> store, QObject* parent)
    : QObject(parent), store_(std::move(store)) {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = server_.nextPendingConnection()) serve(s);
    });
}

ReportSite::~ReportSite() = default;

// Only "localhost" (IPv4 loopback) or a literal address is accepted; host names fail setAddress.
// Port 0 lets the system choose, and Port() then reports the choice.
bool ReportSite::Listen(const QString& address, int port) {
    QHostAddress host;
    if (address.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        host = QHostAddress::LocalHost;
    else if (!host.setAddress(address)) {
        error_ = QStringLiteral("not an address to listen on: ") + address;
        return false;
    }
    if (port < 0 || port > 65535 || !server_.listen(host, quint16(port))) {
        error_ = port < 0 || port > 65535 ? QStringLiteral("no port %1").arg(port) : server_.errorString();
        return false;
    }
    return true;
}

// The socket is parented to the site, so it goes at the latest with the site. The buffer is shared
// by every readyRead call of this connection.
void ReportSite::serve(QTcpSocket* socket) {
    socket->setParent(this);
    auto buffer = std::make_shared<QByteArray>();
    QPointer<QTcpSocket> guard(socket);
    // A client that never finishes its request is dropped.
    QTimer::singleShot(kRequestMs, socket, [guard] {
        if (guard) guard->abort();
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        // After the one answer, further bytes are drained and dropped, so a second request on the
        // same connection gets no answer.
        if (socket->property("answered").toBool()) {
            socket->readAll();
            return;
        }
        buffer->append(socket->readAll());
        // Content-Length always gives the full body size, also for HEAD, where the body is left
        // out.
        const auto send = [socket](const Response& a, bool withBody) {
            QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reasonPhrase(a.status) +
                             "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                             QByteArray::number(qint64(a.body.size())) +
                             "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
            if (withBody) out.append(a.body.data(), qsizetype(a.body.size()));
            socket->setProperty("answered", true);
            socket->write(out);
            socket->disconnectFromHost();
        };
        // Only the head is read; any request body is ignored.
        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (buffer->size() > kMaxHead) send(page(431, ktr::Language::English, "Request too large", ""), true);
            return;
        }
        // "GET /Server/ReportView.aspx?UserID=a HTTP/1.1" splits into 3 parts. A target with a raw
        // space gives more parts and a 400.
        const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
        if (first.size() != 3 || !first[2].startsWith("HTTP/1."))
            return send(page(400, ktr::Language::English, "Bad request", "not an HTTP/1.x request line"), true);
        const std::string method = first[0].toStdString();
        Response a;
        try {
            a = Answer(*store_, method, first[1].toStdString());
        } catch (const std::exception& e) {
            a = page(500, ktr::Language::English, "The report cannot be read", e.what());
        }
        send(a, method != "HEAD");
    });
}

} // namespace site
