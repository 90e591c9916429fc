#pragma once
// The portal web service of the demo installation.
//
// Protocol (what the web-service bridge sends): an HTTP/1.1 POST of the request XML to the path
// of the configured address, the operation in the header "X-Operation" (or "SOAPAction", quotes
// removed). The answer is 200 with an XML document:
//   <Response><Status code="0" Description="OK"/><Record><Field name="Id" value=".."/>
//   <Field name="Name" value=".."/></Record>...</Response>
// A code other than "0" says why nothing is listed (1 unknown company, 2 unreadable request,
// 3 unknown operation). Another path answers 404, another method 405, a request over 1 MiB 413.
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <string>

namespace portal {

struct Answer {
    int httpStatus = 200;
    std::string body; // bytes in the encoding the declaration names
};

// The answer to `operation` with the request text `request`, read from the demo database at
// `database`. `encoding` "UTF-8" or "GB2312" (the bytes and the declaration).
Answer Respond(const std::string& database, const std::string& operation, const std::string& request,
               const std::string& encoding);

// Host, port and path of an address "http://host:port/path" (port 80 when none). False when it
// is not such an address.
bool SplitAddress(const std::string& url, std::string& host, int& port, std::string& path);

// The value of KTQINTMA's MA003 for MA001 = `name` in the database ("" when none).
std::string IntegrationSetting(const std::string& database, const std::string& name);

class PortalServer : public QObject {
    Q_OBJECT
public:
    PortalServer(std::string database, std::string path, std::string encoding, QObject* parent = nullptr);
    // Listens on the loopback host given ("127.0.0.1", "localhost" or "::1"); false (with the
    // reason in Error()) for another host or a port in use.
    bool Listen(const std::string& host, int port);
    int Port() const;
    QString Error() const { return error_; }

private:
    void serve(class QTcpSocket* socket);
    QTcpServer server_;
    std::string database_, path_, encoding_;
    QString error_;
};

} // namespace portal
