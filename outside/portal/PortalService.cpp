/*
 * Portal web service: a small HTTP/1.1 handler on QTcpServer that buffers each connection's bytes
 * until the headers and declared body are complete, checks method and path, then passes the body
 * and operation header to Respond. Respond parses the request XML, reads the company and its
 * active users from a read-only SQLite database opened per request, and builds the status document
 * in UTF-8 or GB2312. SplitAddress and IntegrationSetting are used at startup to choose the
 * listening address.
 */
#include "PortalService.h"

#include "lib/XmlUtils.h"
#include "platform/CodePage.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace portal {

namespace {

// 1 MiB limit, applied both to a header block still lacking its terminator and to Content-Length.
constexpr qint64 kMaxRequest = 1 << 20;

std::string attr(const std::string& s) { return kt::XmlAttrText(s); }

// Owns one read-only SQLite connection for its lifetime.
struct Db {
    sqlite3* db = nullptr;
    explicit Db(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            const std::string why = db ? sqlite3_errmsg(db) : "out of memory";
            // sqlite3_open_v2 can return a handle even on failure, so it is closed before
            // throwing.
            sqlite3_close(db);
            db = nullptr;
            throw std::runtime_error("cannot open " + path + ": " + why);
        }
        // Waits up to 5000 ms on a locked database before a step fails.
        sqlite3_busy_timeout(db, 5000);
    }
    ~Db() { sqlite3_close(db); }
    // Rows of a query with text parameters.
    std::vector<std::vector<std::string>> query(const char* sql, const std::vector<std::string>& params) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        // Finalizes the statement on every exit, including the throws below.
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
        for (size_t i = 0; i < params.size(); ++i)
            sqlite3_bind_text(st, int(i + 1), params[i].c_str(), int(params[i].size()), SQLITE_TRANSIENT);
        std::vector<std::vector<std::string>> rows;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const auto* t = sqlite3_column_text(st, c);
                // A NULL column becomes "", so every row has all its columns.
                row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
            }
            rows.push_back(std::move(row));
        }
        // Any step result other than SQLITE_DONE, such as a busy timeout, becomes an exception.
        if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
        return rows;
    }
};

std::string document(const std::string& encoding, const std::string& code, const std::string& description,
                     const std::string& records) {
    const bool gb = encoding == "GB2312";
    const std::string text = std::string("<?xml version=\"1.0\" encoding=\"") + (gb ? "GB2312" : "UTF-8") +
                             "\"?>\n<Response>\n<Status code=\"" + attr(code) + "\" Description=\"" +
                             attr(description) + "\"/>\n" + records + "</Response>\n";
    // The document is built as UTF-8 and converted to code page 936 only for GB2312, matching the
    // declaration written above.
    return gb ? kt::EncodeCP(text, 936) : text;
}

// Texts of the answer in the language the request asks for.
std::string say(const std::string& locale, const char* english, const char* chinese) {
    // Only the exact value "ch_US" picks English. Anything else, including the empty locale of a
    // request with no Locale element, picks Chinese.
    return locale == "ch_US" ? english : chinese;
}

} // namespace

Answer Respond(const std::string& database, const std::string& operation, const std::string& request,
               const std::string& encoding) {
    const kt::XmlDocument doc = kt::LoadXMLText(request);
    const kt::XmlNode root = doc.DocumentElement();
    const std::string locale =
        root ? kt::GetXMLAttr(kt::FindOrCreateNode(root, "//Access/Locale", false), "language") : std::string();
    if (operation != "PORTAL.getAllUser")
        return {200, document(encoding, "3", say(locale, "Unknown operation: ", "未知的操作: ") + operation, "")};
    const kt::XmlNode org = root ? kt::FindOrCreateNode(root, "//Access/Organization[@name]", false) : kt::XmlNode();
    // A missing Organization element or an empty name gives code 2.
    if (!org || kt::GetXMLAttr(org, "name").empty())
        return {200, document(encoding, "2", say(locale, "The request names no organization.", "请求中没有公司"), "")};
    const std::string company = kt::GetXMLAttr(org, "name");
    try {
        // The database is opened per request. Open or query failures become HTTP 500 with code 9
        // and the error text.
        Db db(database);
        if (db.query("SELECT 1 FROM COMPANY WHERE COMPANY_ID = ?", {company}).empty())
            return {200, document(encoding, "1", say(locale, "Unknown company: ", "公司不存在: ") + company, "")};
        std::string records;
        // Lists only active users (MA007 = 'Y') of the company, ordered by MA001.
        for (const auto& row : db.query("SELECT MA001, MA002 FROM KTQMA WHERE MA006 = ? AND MA007 = 'Y' ORDER BY MA001",
                                        {company}))
            records += "<Record><Field name=\"Id\" value=\"" + attr(row[0]) + "\"/><Field name=\"Name\" value=\"" +
                       attr(row[1]) + "\"/></Record>\n";
        return {200, document(encoding, "0", "OK", records)};
    } catch (const std::exception& e) {
        return {500, document(encoding, "9", e.what(), "")};
    }
}

bool SplitAddress(const std::string& url, std::string& host, int& port, std::string& path) {
    const std::string scheme = "http://";
    if (url.compare(0, scheme.size(), scheme) != 0) return false;
    const std::string rest = url.substr(scheme.size());
    const size_t slash = rest.find('/');
    const std::string hostPort = rest.substr(0, slash);
    path = slash == std::string::npos ? "/" : rest.substr(slash);
    port = 80;
    if (!hostPort.empty() && hostPort[0] == '[') {
        const size_t close = hostPort.find(']');
        if (close == std::string::npos) return false;
        host = hostPort.substr(1, close - 1);
        if (close + 1 < hostPort.size()) {
            if (hostPort[close + 1] != ':') return false;
            port = std::atoi(hostPort.c_str() + close + 2);
        }
    } else {
        // rfind takes the last colon. Without one, substr(0, npos) keeps the whole text as the
        // host and the port stays 80. An empty or non-digit port is refused.
        const size_t colon = hostPort.rfind(':');
        host = hostPort.substr(0, colon);
        if (colon != std::string::npos) {
            const std::string p = hostPort.substr(colon + 1);
            if (p.empty() || p.find_first_not_of("0123456789") != std::string::npos) return false;
            port = std::atoi(p.c_str());
        }
    }
    return !host.empty() && port >= 0 && port <= 65535;
}

std::string IntegrationSetting(const std::string& database, const std::string& name) {
    Db db(database);
    const auto rows = db.query("SELECT MA003 FROM KTQINTMA WHERE MA001 = ?", {name});
    // Only the first matching row is used.
    return rows.empty() ? std::string() : rows[0][0];
}

PortalServer::PortalServer(std::string database, std::string path, std::string encoding, QObject* parent)
    : QObject(parent), database_(std::move(database)), path_(std::move(path)), encoding_(std::move(encoding)) {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = server_.nextPendingConnection()) serve(s);
    });
}

bool PortalServer::Listen(const std::string& host, int port) {
    QHostAddress address;
    // Only these loopback names are accepted; any other host is refused before binding.
    if (host == "127.0.0.1" || host == "localhost") address = QHostAddress::LocalHost;
    else if (host == "::1") address = QHostAddress::LocalHostIPv6;
    else {
        error_ = QStringLiteral("the portal service listens on loopback only, not on ") + QString::fromStdString(host);
        return false;
    }
    // Port 0 lets the system choose, and Port() then reports it.
    if (!server_.listen(address, quint16(port))) {
        error_ = server_.errorString();
        return false;
    }
    return true;
}

int PortalServer::Port() const { return server_.serverPort(); }

void PortalServer::serve(QTcpSocket* socket) {
    // Parenting the socket to the server makes it deleted with the server at the latest.
    socket->setParent(this);
    // The buffer is shared with the readyRead handler, so bytes accumulate across its calls.
    auto buffer = std::make_shared<QByteArray>();
    QPointer<QTcpSocket> guard(socket);
    // A client that never finishes its request is dropped.
    QTimer::singleShot(10000, socket, [guard] {
        if (guard) guard->abort();
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        // Every reply closes the connection after writing, as its Connection header says.
        const auto reply = [socket](int status, const char* reason, const std::string& body) {
            QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                             "\r\nContent-Type: text/xml\r\nContent-Length: " + QByteArray::number(qint64(body.size())) +
                             "\r\nConnection: close\r\n\r\n";
            out.append(body.data(), qsizetype(body.size()));
            socket->write(out);
            socket->disconnectFromHost();
        };
        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
        if (headEnd < 0) {
            // Without the blank line that ends the headers, it waits for more data unless the
            // buffer already exceeds the limit.
            if (buffer->size() > kMaxRequest) reply(413, "Payload Too Large", "");
            return;
        }
        const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        qint64 length = 0;
        QByteArray operation;
        // Header names are compared in lowercase. X-Operation wins over SOAPAction in either
        // order, since SOAPAction is used only while no operation is set.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon < 0) continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") length = value.toLongLong();
            else if (name == "x-operation") operation = value;
            else if (name == "soapaction" && operation.isEmpty()) operation = QByteArray(value).replace('"', "");
        }
        // The declared length is checked before waiting for the body, so an oversized body is
        // never buffered to completion.
        if (length < 0 || length > kMaxRequest) return reply(413, "Payload Too Large", "");
        // The body starts after the four terminator bytes. With headEnd 100 and length 50, 154
        // bytes are needed.
        if (buffer->size() < headEnd + 4 + length) return; // the body is still coming
        if (first.size() < 2 || first[0] != "POST") return reply(405, "Method Not Allowed", "");
        QByteArray target = first[1];
        // A query string is dropped before the target is compared with the configured path.
        if (const qsizetype q = target.indexOf('?'); q >= 0) target.truncate(q);
        if (target.toStdString() != path_) return reply(404, "Not Found", "");
        const std::string body = buffer->mid(headEnd + 4, length).toStdString();
        const Answer a = Respond(database_, operation.toStdString(), body, encoding_);
        // The status text follows Respond's code: 200 gives OK, and anything else gives Internal
        // Server Error.
        reply(a.httpStatus, a.httpStatus == 200 ? "OK" : "Internal Server Error", a.body);
    });
}

} // namespace portal
