/*
 * Turns a finished run into notices and delivers them. NoticesFor makes one row per recipient and
 * channel from the recipients text. DeliverNotice opens the job's ERP database and composes
 * subject and body with ComposeNotice, then stores an inbox message, runs the SMS command or sends
 * mail through libcurl. Missing addresses are looked up in the ERP user table, and failures come
 * back as false with an error text for the caller to retry or give up on.
 */
#include "Notifier.h"

#include "ChildRun.h"
#include "JobStore.h"
#include "RunStore.h"

#include "ReportConfig.h"
#include "lib/Recipients.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <curl/curl.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <sstream>
#include <unistd.h>

namespace rds {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Value of the first line beginning with kind and '='; a trailing carriage return is dropped, and
// no such line gives an empty string.
std::string outputOf(const std::string& outputs, const std::string& kind) {
    std::istringstream in(outputs);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(kind + "=", 0) == 0) return line.substr(kind.size() + 1);
    }
    return std::string();
}

// The one ERP database connection of a delivery (opened for writing; SQLite waits 15 s for a lock).
struct Erp {
    explicit Erp(const std::string& dbName) : db(ktr::ErpConnectionFor(dbName), true) {}
    ktr::ErpDatabase db;
};

// The configured site address, trimmed, or empty when the database has no such row, in which case
// notices carry no link.
std::string siteAddressOf(QSqlDatabase db, const std::string& dbName) {
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT MA002 FROM CMSMA WHERE DBNAME=? AND MA001='WebReportSiteUrl'"));
    query.addBindValue(q(dbName));
    if (query.exec() && query.next()) return query.value(0).toString().trimmed().toStdString();
    return std::string();
}

// Mobile and mail of an ERP user, when the recipients text left them out.
void contactsOf(QSqlDatabase db, const std::string& user, std::string& mobile, std::string& mail) {
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT MA003, MA004 FROM KTQMA WHERE MA001=?"));
    query.addBindValue(q(user));
    // Without a row both outputs keep their prior values.
    if (query.exec() && query.next()) {
        mobile = query.value(0).toString().trimmed().toStdString();
        mail = query.value(1).toString().trimmed().toStdString();
    }
}

std::string localNow(const char* format) {
    const time_t t = ::time(nullptr);
    std::tm tm;
    localtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

std::string sendKeyNow() { return localNow("%Y%m%d%H%M%S"); }

// The whole subject becomes one Base64 encoded word in UTF-8, so non-ASCII text survives mail
// headers.
std::string rfc2047(const std::string& text) {
    return "=?UTF-8?B?" + QByteArray::fromStdString(text).toBase64().toStdString() + "?=";
}

// RFC 5322 date, with its English names whatever locale the process (a host) runs in.
std::string mailDate() {
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t t = ::time(nullptr);
    std::tm tm;
    localtime_r(&t, &tm);
    char zone[16];
    std::strftime(zone, sizeof zone, "%z", &tm);
    char buf[64];
    // tm_wday and tm_mon index the fixed name tables, so the header does not follow the process
    // locale as strftime's names would.
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %s", days[tm.tm_wday], tm.tm_mday, months[tm.tm_mon],
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, zone);
    return buf;
}

bool deliverMessage(QSqlDatabase db, const NoticeRow& n, const JobRow& job, const RunRow& run, const NoticeText& t,
                    std::string& error) {
    // Keyed by job, run and recipient: a delivery repeated after a crash adds no second message.
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "INSERT INTO KTQINBOX (DBNAME, USER_ID, SENT_AT, SUBJECT, BODY, JOB_NO, RUN_KEY, RUN_STATUS, LINK, NOTICE_KEY)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (NOTICE_KEY) DO NOTHING"));
    // Ten values in column order; the last, job/run/recipient, is the NOTICE_KEY the conflict
    // clause checks.
    for (const std::string& v : {job.dbName, n.recipient, NowText(), t.subject, t.body, job.jobNo, run.runKey, run.status,
                                 t.link, job.jobNo + "/" + run.runKey + "/" + n.recipient})
        query.addBindValue(q(v));
    // A skipped duplicate is not an error, so a repeated delivery reports success.
    if (!query.exec()) {
        error = "the inbox message could not be stored: " + query.lastError().text().toStdString();
        return false;
    }
    return true;
}

bool deliverSms(const RunnerConfig& cfg, RunStore& store, const NoticeRow& n, const std::string& mobile,
                const NoticeText& t, std::string& error) {
    if (cfg.smsCommand.empty()) {
        error = "no SMS command configured (SmsCommand)";
        return false;
    }
    if (mobile.empty()) {
        error = "recipient " + n.recipient + " has no mobile number";
        return false;
    }
    const std::string text = t.subject;
    // The mobile number and the subject are the command's two arguments, with a 30 s limit and no
    // tick callback.
    const ChildResult r = RunChild(cfg.smsCommand, {mobile, text}, {}, 30000, 1000, nullptr);
    std::string result;
    if (!r.started)
        result = "not started: " + r.error;
    else if (r.timedOut)
        result = "stopped after 30 s";
    else if (r.signal)
        result = "ended by signal " + std::to_string(r.signal);
    else
        result = "exit " + std::to_string(r.exitCode);
    // Every attempt is written to the outbox with its result, successful or not.
    store.AddOutboxSms(n.id, mobile, text, result);
    if (r.started && !r.timedOut && r.signal == 0 && r.exitCode == 0) return true;
    error = "the SMS command " + cfg.smsCommand + ": " + result;
    // Only the first 300 bytes of the command's output go into the error.
    if (!r.output.empty()) error += " (" + r.output.substr(0, 300) + ")";
    return false;
}

} // namespace

std::vector<NoticeRow> NoticesFor(const std::string& text) {
    std::vector<NoticeRow> out;
    for (const kt::RecipientCells& c : kt::ReadRecipients(text, std::string())) {
        // Rows with an empty first cell are skipped. Cells 5, 6 and 7 set to Y choose message, SMS
        // and mail; SMS takes cell 2 as address, mail takes cell 3, and message takes none. A
        // recipient with cells 5 and 7 set gives two rows.
        if (c[0].empty()) continue;
        auto add = [&](const char* channel, const std::string& address) {
            NoticeRow n;
            n.recipient = c[0];
            n.name = c[1];
            n.channel = channel;
            n.address = address;
            out.push_back(n);
        };
        if (c[5] == "Y") add("message", std::string());
        if (c[6] == "Y") add("sms", c[2]);
        if (c[7] == "Y") add("mail", c[3]);
    }
    return out;
}

std::string ReportViewAddress(const std::string& site, const JobRow& job, const RunRow& run, const std::string& sendKey) {
    std::string base = site;
    while (!base.empty() && base.back() == '/') base.pop_back();
    // Program, job number and run key joined without a separator name the stored result.
    const std::string mainTable = job.program + job.jobNo + run.runKey;
    return base + "/Server/ReportView.aspx?UserID=" + job.userId + "&CompanyID=" + job.company + "&DbName=" +
           job.dbName + "&Culture=zh-CHS&ReportID=" + job.program + "&ExtName=&MainTable=" + mainTable +
           "&IsPageBreak='N'&SendKey=" + sendKey;
}

NoticeText ComposeNotice(const JobRow& job, const RunRow& run, const std::string& site, const std::string& sendKey) {
    NoticeText t;
    // Any status other than kRunDone is reported as a failure, with run.error as its reason.
    const bool done = run.status == kRunDone;
    t.subject = "报表作业 " + job.jobNo + "（" + job.program + "）" + (done ? "已运行完成" : "运行失败");
    std::string b;
    b += "作业编号：" + job.jobNo + "\n";
    b += "报表程序：" + job.program + "\n";
    b += "运行编号：" + run.runKey + "\n";
    b += "预定时间：" + run.plannedAt + "\n";
    b += "开始时间：" + run.startedAt + "\n";
    b += "结束时间：" + run.endedAt + "\n";
    b += std::string("状态：") + (done ? "完成" : "失败") + "\n";
    if (done) {
        t.pdf = outputOf(run.outputs, "PDF");
        // The link needs a site address, and the PDF path comes from the run's outputs; either is
        // left out of the body when empty.
        if (!site.empty()) t.link = ReportViewAddress(site, job, run, sendKey);
        if (!t.link.empty()) b += "网页报表：" + t.link + "\n";
        if (!t.pdf.empty()) b += "报表文件：" + t.pdf + "\n";
    } else {
        b += "原因：" + run.error + "\n";
    }
    t.body = b;
    return t;
}

bool SendMail(const RunnerConfig& cfg, const std::string& to, const std::string& subject, const std::string& body,
              const std::string& attachment, std::string& error) {
    if (cfg.smtpUrl.empty()) {
        error = "no mail server configured (SmtpUrl)";
        return false;
    }
    if (cfg.smtpFrom.empty()) {
        error = "no sender address configured (SmtpFrom)";
        return false;
    }
    if (to.empty()) {
        error = "no mail address";
        return false;
    }
    // A named attachment that is not a regular file fails before any connection is made.
    if (!attachment.empty() && !std::filesystem::is_regular_file(attachment)) {
        error = "the report file " + attachment + " does not exist";
        return false;
    }
    CURL* c = curl_easy_init();
    if (!c) {
        error = "libcurl cannot start";
        return false;
    }
    char msgId[96];
    // Time, process id and a random number make the Message-ID distinct per message.
    std::snprintf(msgId, sizeof msgId, "Message-ID: <%lld.%d.%u@reportdesk>", static_cast<long long>(::time(nullptr)),
                  static_cast<int>(::getpid()), static_cast<unsigned>(std::random_device{}()));
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("Date: " + mailDate()).c_str());
    headers = curl_slist_append(headers, ("From: <" + cfg.smtpFrom + ">").c_str());
    headers = curl_slist_append(headers, ("To: <" + to + ">").c_str());
    headers = curl_slist_append(headers, ("Subject: " + rfc2047(subject)).c_str());
    headers = curl_slist_append(headers, msgId);
    curl_slist* rcpt = curl_slist_append(nullptr, ("<" + to + ">").c_str());
    curl_mime* mime = curl_mime_init(c);
    curl_mimepart* text = curl_mime_addpart(mime);
    curl_mime_data(text, body.c_str(), body.size());
    curl_mime_type(text, "text/plain; charset=UTF-8");
    curl_mime_encoder(text, "base64");
    if (!attachment.empty()) {
        curl_mimepart* file = curl_mime_addpart(mime);
        curl_mime_filedata(file, attachment.c_str());
        curl_mime_type(file, "application/pdf");
        curl_mime_encoder(file, "base64");
    }
    const std::string from = "<" + cfg.smtpFrom + ">";
    curl_easy_setopt(c, CURLOPT_URL, cfg.smtpUrl.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(cfg.smtpTimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Only SMTP and SMTPS are allowed for the configured URL, and NOSIGNAL keeps libcurl from
    // using signals in the runner's threads.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Credentials are sent only when a user is set.
    if (!cfg.smtpUser.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, cfg.smtpUser.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, cfg.smtpPassword.c_str());
    }
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    const CURLcode rc = curl_easy_perform(c);
    // The text in curl's error buffer is preferred, and the generic text for the code is used when
    // the buffer is empty; the handles are freed on both paths.
    if (rc != CURLE_OK) error = std::string("mail to ") + to + " not sent: " + (errbuf[0] ? errbuf : curl_easy_strerror(rc));
    curl_mime_free(mime);
    curl_slist_free_all(headers);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(c);
    return rc == CURLE_OK;
}

bool DeliverNotice(const RunnerConfig& cfg, RunStore& store, const NoticeRow& n, const JobRow& job, const RunRow& run,
                   std::string& error) {
    try {
        // Every channel opens the ERP database and composes the text, including the site address
        // lookup, before the channel is checked.
        Erp erp(job.dbName);
        QSqlDatabase db = erp.db.database();
        const NoticeText t = ComposeNotice(job, run, siteAddressOf(db, job.dbName), sendKeyNow());
        if (n.channel == "message") return deliverMessage(db, n, job, run, t, error);
        std::string mobile, mail;
        // ERP contacts are looked up only when the notice carries no address, so a given address
        // wins over them.
        if (n.address.empty()) contactsOf(db, n.recipient, mobile, mail);
        if (n.channel == "sms") return deliverSms(cfg, store, n, n.address.empty() ? mobile : n.address, t, error);
        if (n.channel == "mail") {
            const std::string to = n.address.empty() ? mail : n.address;
            if (to.empty()) {
                error = "recipient " + n.recipient + " has no mail address";
                return false;
            }
            return SendMail(cfg, to, t.subject, t.body, t.pdf, error);
        }
        error = "unknown channel " + n.channel;
        return false;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

} // namespace rds
