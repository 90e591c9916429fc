/*
 * Builds a fixed report result, writes it into a result store, starts the web report server as a
 * child process, and drives headless Chromium for tests. A typical test calls SmallResult, then
 * SaveResult into the store that a WebSiteProcess serves, and then Chromium on a URL built from
 * base(). Setup problems are reported with ADD_FAILURE, and the function returns early with empty
 * fields instead of throwing, so the test goes on and fails on its own checks.
 */
#include "ReportSamples.h"

#include "ResultStore.h"
#include "TestSupport.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

namespace kttest {

ktr::ReportResult SmallResult(const std::string& jobNo, const std::string& user) {
    ktr::ReportResult r;
    ktr::ReportHeader& h = r.header;
    h.program = "WCLR31";
    h.jobNo = jobNo;
    h.runKey = ktr::RunKeyFor(jobNo);
    h.mainTable = ktr::MainTableName(h.program, jobNo, h.runKey, "");
    h.userId = user;
    h.companyId = h.dbName = "SDTest60";
    h.companyName = "示范电子股份有限公司";
    h.title = "工作中心负荷表";
    h.printDate8 = "20240305";
    h.createdAt = "2024-03-05 10:00:00";
    h.firstDate8 = "20240101";
    h.lastDate8 = "20240105";
    h.conditions = {{"选择工厂", "01"}, {"选择日期", "2024/01/01 ~ 2024/01/05"}};
    std::vector<ktr::LoadRow> rows;
    // WC-A's daily loads are 3, 6, 9, 12 and 15; WC-B's are 4 each day. Each row is added to its
    // centre's totals, and each centre's totals are then added to the grand total.
    for (const char* wc : {"WC-A", "WC-B"}) {
        ktr::WorkCentreTotal t{wc, std::string(wc) == "WC-A" ? "装配线" : "测试线", "01", 16, {}};
        for (int d = 1; d <= 5; ++d) {
            // The fifth day of WC-A is overloaded.
            const ktr::LoadRow row{wc, "2024010" + std::to_string(d), std::string(wc) == "WC-A" ? 3.0 * d : 4.0, 2, 16};
            rows.push_back(row);
            t.totals.add(row);
        }
        r.total.add(t.totals);
        r.workCentres.push_back(t);
    }
    r.rows = std::make_shared<ktr::VectorRows>(rows);
    return r;
}

void SaveResult(ktr::ResultStore& store, const ktr::ReportResult& r) {
    // Rows are written first, and commit receives the whole result after them.
    auto w = store.begin(r.header.mainTable);
    r.rows->read(0, [&](const ktr::LoadRow& row) {
        w->addRow(row);
        return true;
    });
    w->commit(r);
}

WebSiteProcess::WebSiteProcess(const std::string& store) {
    // Port 0 lets the system choose a free port; the server's first line of output says which one
    // it chose.
    QStringList args = {QStringLiteral("--port"), QStringLiteral("0")};
    if (!store.empty()) args << QStringLiteral("--store") << QString::fromStdString(store);
    process_.start(QString::fromStdString(OutDir() + "/ktreportweb"), args);
    if (!process_.waitForStarted(10000)) {
        ADD_FAILURE() << "ktreportweb did not start: " << process_.errorString().toStdString();
        return;
    }
    // Waits up to 10 s per read for a complete line and stops waiting when the process exits.
    while (process_.state() == QProcess::Running && !process_.canReadLine())
        if (!process_.waitForReadyRead(10000)) break;
    const std::string line = process_.readLine().trimmed().toStdString();
    const std::string prefix = "listening on ";
    // Anything other than "listening on " followed by the address leaves base_ empty and reports
    // the line together with standard error.
    if (line.rfind(prefix, 0) != 0) {
        ADD_FAILURE() << "ktreportweb: " << line << process_.readAllStandardError().toStdString();
        return;
    }
    base_ = line.substr(prefix.size());
}

WebSiteProcess::~WebSiteProcess() {
    // Sends a terminate request first and kills the process only if it has not exited after 5 s.
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

Browsed Chromium(const std::string& url, const std::string& screenshot) {
    Browsed b;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (program.isEmpty()) {
        ADD_FAILURE() << "chromium is not installed (scripts/install-deps.sh installs it)";
        return b;
    }
    // Each run gets a fresh profile directory, so no state carries over between runs.
    const std::string profile = kttest::MakeTempDir("chromium");
    QStringList args = {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                        QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
                        QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
                        QStringLiteral("--disable-sync"),
                        QStringLiteral("--user-data-dir=") + QString::fromStdString(profile)};
    // --dump-dom writes the DOM to standard output; with a screenshot path, a picture is saved to
    // that path instead.
    if (screenshot.empty())
        args << QStringLiteral("--dump-dom");
    else
        args << QStringLiteral("--window-size=1100,1400") << QStringLiteral("--hide-scrollbars")
             << QStringLiteral("--screenshot=") + QString::fromStdString(screenshot);
    args << QString::fromStdString(url);
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        ADD_FAILURE() << "chromium did not finish within 60 s: " << url;
        return b;
    }
    // ran is set only when Chromium exits normally with code 0.
    b.ran = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    b.dom = p.readAllStandardOutput().toStdString();
    b.log = p.readAllStandardError().toStdString();
    return b;
}

} // namespace kttest
