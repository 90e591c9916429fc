#pragma once
// The web report site: one page, /Server/ReportView.aspx, that shows a stored report result as
// HTML (the result store of ReportConfig.h).
//
// Query keys (compared without regard to case; values as the report form writes them, without
// any escaping, or percent-encoded as a browser sends them):
//   UserID      the user asking; must be the result's owner
//   CompanyID   the company (when given, the result's)
//   DbName      the company database (when given, the result's)
//   Culture     en, zh-CHS or zh-CHT: the language of the page's fixed texts (default zh-CHS)
//   ReportID    the program (when given, the result's)
//   ExtName     the extension name of the report's tables (may be empty)
//   MainTable   the name the result is stored under (letters, digits, "_" and "-")
//   IsPageBreak Y or N, also quoted as 'N': each work centre on a printed page of its own
//   SendKey     when the link was made, YYYYMMDDHHMMSS
// Answers: 200 the report; 400 a malformed query (the reason on the page); 404 no such result
// for this user, company, database and program (the same page whether the result is missing or
// someone else's); 405 a method other than GET or HEAD; 404 another path. Every page is HTML in
// UTF-8 in the language asked for.
#include "ReportModel.h"

#include <QObject>
#include <QString>
#include <QTcpServer>

#include <memory>
#include <optional>
#include <string>

class QTcpSocket;

namespace ktr {
class ResultStore;
}

namespace site {

inline constexpr const char* kReportPath = "/Server/ReportView.aspx";

struct ViewRequest {
    std::string userId, companyId, dbName, reportId, extName, mainTable, sendKey;
    std::string culture = "zh-CHS";
    ktr::Language language = ktr::Language::Simplified;
    bool pageBreak = false;
};

// The query (the text after "?"); nullopt with the reason in `error` when it is malformed.
std::optional<ViewRequest> ParseQuery(const std::string& query, std::string& error);

struct Response {
    int status = 200;
    std::string body; // HTML, UTF-8
};

// The answer to a request line's method and target ("/Server/ReportView.aspx?UserID=...").
Response Answer(ktr::ResultStore& store, const std::string& method, const std::string& target);

class ReportSite : public QObject {
    Q_OBJECT
public:
    // Serves the results of `store` (the site keeps it).
    explicit ReportSite(std::unique_ptr<ktr::ResultStore> store, QObject* parent = nullptr);
    ~ReportSite() override;
    // False (with the reason in Error()) when the address cannot be listened on.
    bool Listen(const QString& address, int port);
    int Port() const { return server_.serverPort(); }
    QString Error() const { return error_; }

private:
    void serve(QTcpSocket* socket);
    std::unique_ptr<ktr::ResultStore> store_;
    QTcpServer server_;
    QString error_;
};

} // namespace site
