// Telling the recipients: inbox messages in the ERP data, mail through a loopback SMTP server of
// this test (message, PDF attachment, link to the report's web page), SMS through a command with
// its outbox; failed deliveries retried and recorded.
#include "RunnerTestSupport.h"

#include "TestSupport.h"

#include "JobRunner.h"
#include "Notifier.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <set>
#include <filesystem>
#include <mutex>
#include <thread>

using kt::Variant;

namespace {

// A small SMTP server on 127.0.0.1: takes every message (or refuses recipients), keeps what came.
class SmtpServer {
public:
    // One received message: from keeps the whole MAIL command line and each entry of to a whole
    // RCPT line, exactly as the client sent them. data is the message text with dot-stuffing
    // undone and every line ending in CRLF.
    struct Mail {
        std::string from;
        std::vector<std::string> to;
        std::string data;
    };
    explicit SmtpServer(bool refuseRecipients = false) : refuse_(refuseRecipients) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // stop_ lets an idle serve() leave within one 100 ms poll. A session in progress still runs
    // until QUIT, until the peer closes, or until readLine gives up. The listening socket is
    // closed only after the join, so the thread never polls a closed descriptor.
    ~SmtpServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    // Returns a copy taken under mu_, so the test can read while the server thread may still be
    // appending.
    std::vector<Mail> mails() {
        std::lock_guard<std::mutex> lock(mu_);
        return mails_;
    }

private:
    // Handles one connection at a time. accept is called only after poll reports a pending
    // connection, so an idle loop sees stop_ at least every 100 ms. Each session runs to its end
    // before the next client is accepted.
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            session(c);
            ::close(c);
        }
    }
    // Returns the next CRLF-terminated line without its CRLF. Bytes after it stay in buffer for
    // the next call, so several commands sent in one packet are not lost. Returns false when the
    // peer closes (recv gives 0), on a receive error, or after 200 empty 100 ms polls, which is
    // about 20 s of silence.
    bool readLine(int c, std::string& buffer, std::string& line) {
        for (int waited = 0; waited < 200;) {
            // The buffer is checked before polling, so a line that has already arrived is returned
            // without waiting.
            const size_t eol = buffer.find("\r\n");
            if (eol != std::string::npos) {
                line = buffer.substr(0, eol);
                buffer.erase(0, eol + 2);
                return true;
            }
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                ++waited;
                continue;
            }
            char buf[4096];
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) return false;
            buffer.append(buf, static_cast<size_t>(n));
        }
        return false;
    }
    // MSG_NOSIGNAL keeps a write to a client that has already hung up from raising SIGPIPE in the
    // test process. The result of send is ignored.
    void say(int c, const std::string& text) { ::send(c, text.data(), text.size(), MSG_NOSIGNAL); }
    // Answers a minimal SMTP dialogue by the first four characters of each line. Because mail is
    // reset at each MAIL, one connection can hand over several messages, and each is stored when
    // its DATA ends.
    void session(int c) {
        say(c, "220 test.local ESMTP\r\n");
        std::string buffer, line;
        Mail mail;
        while (readLine(c, buffer, line)) {
            // substr copes with lines shorter than four characters. Those match no verb and get
            // the plain 250 at the end.
            const std::string verb = line.substr(0, 4);
            if (verb == "EHLO" || verb == "HELO") {
                say(c, "250 test.local\r\n");
            } else if (verb == "MAIL") {
                mail = Mail{};
                mail.from = line;
                say(c, "250 OK\r\n");
            } else if (verb == "RCPT") {
                // Rejecting every RCPT is what makes each mail attempt fail in
                // FailedDeliveriesAreRetriedAndRecorded.
                if (refuse_) {
                    say(c, "550 no such mailbox\r\n");
                } else {
                    mail.to.push_back(line);
                    say(c, "250 OK\r\n");
                }
            } else if (verb == "DATA") {
                say(c, "354 go on\r\n");
                // Lines are collected up to a lone "." and a leading ".." loses one dot, so "..x"
                // is stored as ".x". If the connection ends first, the text read so far is still
                // stored.
                std::string data;
                while (readLine(c, buffer, line) && line != ".") data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
                {
                    // mails_ is also read by mails() on the test thread, so it is only touched
                    // under mu_.
                    std::lock_guard<std::mutex> lock(mu_);
                    mail.data = data;
                    mails_.push_back(mail);
                }
                say(c, "250 queued\r\n");
            } else if (verb == "QUIT") {
                say(c, "221 bye\r\n");
                return;
            } else {
                // Any other command, RSET or NOOP for instance, just gets 250.
                say(c, "250 OK\r\n");
            }
        }
    }

    bool refuse_;
    int fd_ = -1;
    int port_ = 0;
    // Atomic because the destructor writes it on the test thread while serve() reads it on the
    // server thread.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mu_;
    std::vector<Mail> mails_;
};

// The MIME parts of a message: [headers, decoded body] each.
std::vector<std::pair<std::string, std::string>> mimeParts(const std::string& data) {
    // Uses only the first "boundary=" in the message and drops an opening quote. The boundary ends
    // at a quote, CR, LF or ';', so boundary="abc" gives the delimiter "--abc". Each part is split
    // at its first blank line into headers and body, and the body is decoded from base64 when the
    // headers mention base64.
    std::vector<std::pair<std::string, std::string>> parts;
    const size_t b = data.find("boundary=");
    if (b == std::string::npos) return parts;
    // 9 is the length of "boundary=".
    size_t start = b + 9;
    if (data[start] == '"') ++start;
    const std::string boundary = "--" + data.substr(start, data.find_first_of("\"\r\n;", start) - start);
    size_t pos = data.find(boundary, start);
    while (pos != std::string::npos) {
        const size_t begin = pos + boundary.size();
        // A delimiter followed directly by "--" is the closing one, so the loop ends there.
        if (data.compare(begin, 2, "--") == 0) break;
        const size_t next = data.find(boundary, begin);
        // begin + 2 skips the CRLF that ends the delimiter line.
        const std::string part = data.substr(begin + 2, next - begin - 2);
        const size_t split = part.find("\r\n\r\n");
        std::string headers = part.substr(0, split), body = part.substr(split + 4);
        if (headers.find("base64") != std::string::npos) body = QByteArray::fromBase64(QByteArray::fromStdString(body)).toStdString();
        parts.emplace_back(headers, body);
        pos = next;
    }
    return parts;
}

// Requiring a CRLF before the name anchors the match at the start of a line. Searching for "Date"
// therefore does not hit "X-Date". The offset of 4 skips that CRLF and ": ". Only the first line
// of the value is returned; folded continuation lines are not joined.
std::string header(const std::string& data, const std::string& name) {
    const size_t at = data.find("\r\n" + name + ": ");
    if (at == std::string::npos) return std::string();
    const size_t from = at + name.size() + 4;
    return data.substr(from, data.find("\r\n", from) - from);
}

// Decodes only a subject that is one whole =?UTF-8?B?...?= encoded word, dropping the closing "?="
// (the last 2 characters). Any other subject is returned as it is.
std::string decodeSubject(const std::string& s) {
    const std::string prefix = "=?UTF-8?B?";
    if (s.rfind(prefix, 0) != 0) return s;
    return QByteArray::fromBase64(QByteArray::fromStdString(s.substr(prefix.size(), s.size() - prefix.size() - 2)))
        .toStdString();
}

class NoticeTest : public runtest::Installation {
protected:
    std::vector<rds::NoticeRow> notices(const std::string& job) { return store_->ListNotices(job); }
    // True only when exactly count notices exist and none is still pending. Waiting on it
    // therefore also covers notices that have not been created yet.
    bool allSettled(const std::string& job, size_t count) {
        const auto n = notices(job);
        if (n.size() != count) return false;
        for (const auto& x : n)
            if (x.status == "pending") return false;
        return true;
    }
    // The script appends one line per call, "first argument|second argument", to sms.log and exits
    // with exitCode. The tests read the log to see which mobile number and text were handed over.
    // owner_all replaces the file's permissions with read, write and execute for the owner.
    std::string smsScript(int exitCode) {
        const std::string path = dir_ + "/sms.sh";
        kttest::WriteFile(path, "#!/bin/sh\nprintf '%s|%s\\n' \"$1\" \"$2\" >> " + dir_ + "/sms.log\nexit " +
                                    std::to_string(exitCode) + "\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
};

} // namespace

// Going by the recipients built here and in RecipientsAndWebAddress, the three flag letters ask
// for inbox message, SMS and mail. 796 therefore makes 3 notices, the second recipient 1 and the
// third none, 4 in all.
TEST_F(NoticeTest, RecipientsAreToldByEveryWayTheirFlagsAsk) {
    SmtpServer smtp;
    Variant rec = runtest::RunJob("ok");
    // 796: message, SMS and mail to the addresses in the text; LIWEI: mail only, address from the
    // user table; DS: nothing asked.
    rec.at(0).at(12) = runtest::Recipients({{"796", "测试用户", "13800000796", "r796@example.test", "YYY"},
                                            {"LIWEI", "李伟", "", "", "NNY"},
                                            {"DS", "", "", "", "NNN"}});
    const std::string job = submit(rec);
    auto cfg = fastConfig();
    cfg.smtpUrl = "smtp://127.0.0.1:" + std::to_string(smtp.port());
    cfg.smtpFrom = "reportdesk@example.test";
    cfg.smsCommand = smsScript(0);
    rds::JobRunner runner(store_, cfg);
    runner.Start();
    // The runner works on its own threads, so the test waits until all 4 notices have left
    // pending.
    ASSERT_TRUE(waitFor([&] { return allSettled(job, 4); }));
    runner.Stop();
    // The notice's channel, recipient and last error are printed for any notice not sent.
    for (const auto& n : notices(job)) EXPECT_EQ(n.status, "sent") << n.channel << " " << n.recipient << ": " << n.lastError;

    const auto run = store_->ListRuns(job).at(0);
    // The main table name is the program, then the job number, then the run key, the same joining
    // ReportViewAddress shows.
    const std::string mainTable = "RUNTEST" + job + run.runKey;
    // The SendKey value varies from run to run, so only this prefix of the link is compared, with
    // rfind(..., 0) == 0.
    const std::string linkStart = "http://127.0.0.1:8080/Server/ReportView.aspx?UserID=796&CompanyID=SDTest60&DbName="
                                  "SDTest60&Culture=zh-CHS&ReportID=RUNTEST&ExtName=&MainTable=" +
                                  mainTable + "&IsPageBreak='N'&SendKey=";

    // The inbox of the ERP data.
    EXPECT_EQ(erpCount("SELECT COUNT(*) FROM KTQINBOX WHERE JOB_NO='" + job + "'"), 1);
    // There is one inbox row because only 796 has the message flag. It starts unread, with
    // READ_FLAG 'N'.
    EXPECT_EQ(erpValue("SELECT USER_ID || '|' || RUN_KEY || '|' || RUN_STATUS || '|' || READ_FLAG FROM KTQINBOX"),
              "796|" + run.runKey + "|done|N");
    EXPECT_EQ(erpValue("SELECT SUBJECT FROM KTQINBOX"), "报表作业 " + job + "（RUNTEST）已运行完成");
    EXPECT_EQ(erpValue("SELECT LINK FROM KTQINBOX").rfind(linkStart, 0), 0u) << erpValue("SELECT LINK FROM KTQINBOX");

    // Two mails: to the address of the text and to the user table's address.
    const auto mails = smtp.mails();
    // One mail per address; 796's text address and the second recipient's table address are not
    // merged into one message.
    ASSERT_EQ(mails.size(), 2u);
    std::set<std::string> to;
    for (const auto& m : mails) {
        // Each message had exactly one RCPT accepted.
        ASSERT_EQ(m.to.size(), 1u);
        to.insert(m.to[0]);
        EXPECT_EQ(m.from, "MAIL FROM:<reportdesk@example.test>");
        // An RFC 5322 date with English names, whatever the process's locale.
        const std::string date = header(m.data, "Date");
        // 31 characters is the length of the form "Ddd, DD Mmm YYYY HH:MM:SS +ZZZZ", so anything
        // shorter cannot be a full date of that form.
        ASSERT_GE(date.size(), 31u) << date;
        // A weekday name in another locale's language would not be found in this string of English
        // abbreviations.
        EXPECT_NE(std::string("SunMonTueWedThuFriSat").find(date.substr(0, 3)), std::string::npos) << date;
        EXPECT_EQ(date.substr(3, 2), ", ") << date;
        EXPECT_EQ(decodeSubject(header(m.data, "Subject")), "报表作业 " + job + "（RUNTEST）已运行完成");
        const auto parts = mimeParts(m.data);
        // The first part is the text and the second the PDF; the whole message is printed if the
        // count differs.
        ASSERT_EQ(parts.size(), 2u) << m.data;
        EXPECT_NE(parts[0].first.find("text/plain; charset=UTF-8"), std::string::npos);
        EXPECT_NE(parts[0].second.find("网页报表：" + linkStart), std::string::npos) << parts[0].second;
        EXPECT_NE(parts[0].second.find("运行编号：" + run.runKey), std::string::npos);
        EXPECT_NE(parts[1].first.find("application/pdf"), std::string::npos);
        EXPECT_NE(parts[1].first.find(job + "-" + run.runKey + ".pdf"), std::string::npos) << parts[1].first;
        // The decoded attachment must equal, byte for byte, the PDF the run wrote to runDir_.
        EXPECT_EQ(parts[1].second, kttest::ReadFile(runDir_ + "/" + job + "-" + run.runKey + ".pdf"));
    }
    EXPECT_EQ(to, (std::set<std::string>{"RCPT TO:<r796@example.test>", "RCPT TO:<liwei@demo.example>"}));

    // The SMS went to the command and into the outbox.
    EXPECT_EQ(kttest::ReadFile(dir_ + "/sms.log"), "13800000796|报表作业 " + job + "（RUNTEST）已运行完成\n");
    // The outbox records the command's exit status as "exit N".
    EXPECT_EQ(storeCount("SELECT COUNT(*) FROM sms_outbox WHERE mobile='13800000796' AND result='exit 0'"), 1);
}

TEST_F(NoticeTest, AFailedRunIsReportedWithItsReason) {
    Variant rec = runtest::RunJob("fail");
    // Message only, so delivery needs no SMTP server or SMS command.
    rec.at(0).at(12) = runtest::Recipients({{"796", "", "", "", "YNN"}});
    const std::string job = submit(rec);
    auto cfg = fastConfig();
    // With no retries the failing run is final after its first attempt, so its notice is due
    // straight away.
    cfg.retries = 0;
    rds::JobRunner runner(store_, cfg);
    // RunDueNow and DeliverDueNotices do the work in the calling thread, so no waiting is needed.
    EXPECT_EQ(runner.RunDueNow(), 1);
    EXPECT_EQ(runner.DeliverDueNotices(), 1);
    EXPECT_EQ(erpValue("SELECT SUBJECT FROM KTQINBOX"), "报表作业 " + job + "（RUNTEST）运行失败");
    EXPECT_NE(erpValue("SELECT BODY FROM KTQINBOX").find("原因：工作中心资料不存在"), std::string::npos);
    // The link is empty for a failed run.
    EXPECT_EQ(erpValue("SELECT LINK FROM KTQINBOX"), "");
    // Delivered once: asking again delivers nothing more.
    EXPECT_EQ(runner.DeliverDueNotices(), 0);
    EXPECT_EQ(erpCount("SELECT COUNT(*) FROM KTQINBOX"), 1);
}

TEST_F(NoticeTest, FailedDeliveriesAreRetriedAndRecorded) {
    SmtpServer refusing(true);
    Variant rec = runtest::RunJob("ok");
    // 796 asks for SMS and mail, and the second recipient for SMS only, which gives the 3 notices
    // counted below.
    rec.at(0).at(12) = runtest::Recipients({{"796", "", "13800000796", "r796@example.test", "NYY"},
                                            {"CHENJIE", "", "", "", "NYN"}}); // no mobile anywhere
    const std::string job = submit(rec);
    auto cfg = fastConfig();
    cfg.smtpUrl = "smtp://127.0.0.1:" + std::to_string(refusing.port());
    cfg.smtpFrom = "reportdesk@example.test";
    cfg.smsCommand = smsScript(3);
    // One retry means two attempts per notice, both made within a single DeliverDueNotices call.
    cfg.noticeRetries = 1;
    rds::JobRunner runner(store_, cfg);
    EXPECT_EQ(runner.RunDueNow(), 1);
    EXPECT_EQ(runner.DeliverDueNotices(), 6); // three notices, each tried twice
    const auto n = notices(job);
    ASSERT_EQ(n.size(), 3u);
    for (const auto& x : n) {
        SCOPED_TRACE(x.channel + " " + x.recipient);
        EXPECT_EQ(x.status, "failed");
        EXPECT_EQ(x.attempts, 2);
    }
    std::map<std::string, std::string> errors;
    for (const auto& x : n) errors[x.channel + " " + x.recipient] = x.lastError;
    EXPECT_NE(errors["mail 796"].find("mail to r796@example.test not sent"), std::string::npos) << errors["mail 796"];
    EXPECT_NE(errors["sms 796"].find("exit 3"), std::string::npos) << errors["sms 796"];
    // The recipient with no mobile fails with this text alone, without the command being run.
    EXPECT_EQ(errors["sms CHENJIE"], "recipient CHENJIE has no mobile number");
    // 2 rows: only 796's SMS reached the command, once per attempt.
    EXPECT_EQ(storeCount("SELECT COUNT(*) FROM sms_outbox WHERE result='exit 3'"), 2);
    EXPECT_EQ(runner.DeliverDueNotices(), 0) << "given up after its retries";
}

TEST(Notices, RecipientsAndWebAddress) {
    // Notices come out per recipient in flag order: message, then SMS, then mail. The mail to X
    // has an empty address, as channel + recipient + address shows, since none was given in the
    // text.
    const auto n = rds::NoticesFor(runtest::Recipients({{"796", "测试", "138", "a@b", "YYN"}, {"X", "", "", "", "NNY"}}));
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(n[0].channel, "message");
    EXPECT_EQ(n[1].channel + n[1].address, "sms138");
    EXPECT_EQ(n[2].channel + n[2].recipient + n[2].address, "mailX");
    // A lone "N", an empty text and cut-off XML all give no notices rather than an error.
    EXPECT_TRUE(rds::NoticesFor("N").empty());
    EXPECT_TRUE(rds::NoticesFor("").empty());
    EXPECT_TRUE(rds::NoticesFor("<Root><R1").empty());
    rds::JobRow job;
    job.jobNo = "20240305000017";
    job.program = "WCLR31";
    job.userId = "796";
    job.company = "SDTest60";
    job.dbName = "SDTest60";
    rds::RunRow run;
    run.runKey = "202403050003";
    // The trailing slash of the base address is not doubled before "Server/". MainTable joins the
    // program, job number and run key, and the last argument becomes SendKey.
    EXPECT_EQ(rds::ReportViewAddress("http://127.0.0.1:8080/", job, run, "20240305101010"),
              "http://127.0.0.1:8080/Server/ReportView.aspx?UserID=796&CompanyID=SDTest60&DbName=SDTest60&Culture=zh-CHS"
              "&ReportID=WCLR31&ExtName=&MainTable=WCLR3120240305000017202403050003&IsPageBreak='N'&SendKey=20240305101010");
}
