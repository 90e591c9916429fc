/*
 * Shows a user's report jobs and their runs, read from the application server through the
 * kt::Invoke calls GetUserJobs and GetJobRuns. It can open a finished run's report from the result
 * store named in the run's outputs. refresh reloads the jobs and reselects the previous job
 * number, which makes showRuns load that job's runs. openReport accepts only runs whose stored
 * status is "done" and passes their output text to OpenRunReport. Rows arrive as arrays read by
 * field index, a missing field reads as empty, and server errors are shown in an error dialog.
 */
#include "JobsWindow.h"

#include "ReportDesign.h"
#include "ReportViewer.h"
#include "ResultStore.h"

#include "platform/Automation.h"
#include "platform/DialogService.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sstream>

namespace host {

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }
QString q(const std::string& s) { return QString::fromStdString(s); }

// Status texts as the user reads them; the stored word stays in the tool tip.
QString statusText(const std::string& s) {
    if (s == "queued") return u("排队中");
    if (s == "scheduled") return u("已排程");
    if (s == "running") return u("运行中");
    if (s == "retry") return u("等待重试");
    if (s == "done") return u("完成");
    if (s == "failed") return u("失败");
    if (s == "registered") return u("已登记");
    if (s == "reported") return u("已回报");
    // Any status word not listed above is shown as it comes.
    return q(s);
}

std::string field(const kt::Variant& row, int i) {
    // An index outside the row's bounds gives an empty string, so rows shorter than expected still
    // fill the columns.
    return i >= row.lowBound() && i <= row.highBound() ? row.at(i).toString() : std::string();
}

// The output lines without RESULT and ROWS: the files a user can open.
QString fileOutputs(const std::string& outputs) {
    // Outputs are "KIND=value" lines; "PDF=/out/a.pdf", "ROWS=12" and "CSV=/out/a.csv" give
    // "/out/a.pdf; /out/a.csv". Lines without '=' and all other kinds are skipped.
    std::istringstream in(outputs);
    std::string line;
    QStringList files;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string kind = line.substr(0, eq);
        if (kind == "PDF" || kind == "HTML" || kind == "CSV") files << q(line.substr(eq + 1));
    }
    return files.join(u("; "));
}

} // namespace

bool OpenRunReport(const std::string& outputs, QWidget* parent, std::string& error) {
    std::istringstream in(outputs);
    std::string line, store, table;
    // A RESULT line has the form "RESULT=<store>#<table>" and is split at its last '#':
    // "RESULT=/data/r.db#T42" gives store "/data/r.db" and table "T42". A later RESULT line
    // replaces an earlier one.
    while (std::getline(in, line))
        if (line.rfind("RESULT=", 0) == 0) {
            const auto hash = line.rfind('#');
            // hash > 7 requires a non-empty store before the '#'; a line with no '#' or an empty
            // store leaves store unchanged.
            if (hash != std::string::npos && hash > 7) {
                store = line.substr(7, hash - 7);
                table = line.substr(hash + 1);
            }
        }
    if (store.empty()) {
        error = "此运行没有可开启的报表结果。";
        return false;
    }
    try {
        const auto result = ktr::OpenSqliteResultStore(store)->load(table);
        // An empty result means the table is no longer in the store.
        if (!result) {
            error = "报表结果 " + table + " 已不存在。";
            return false;
        }
        ktr::ShowReportViewer(*result, ktr::ReportDesign::Default(), false, parent);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

JobsWindow::JobsWindow(kt::Variant server, std::string user, QWidget* parent)
    : QDialog(parent), server_(std::move(server)), user_(std::move(user)) {
    setObjectName(u("frmMyJobs"));
    setWindowTitle(u("我的作业 - ") + q(user_));
    resize(860, 520);
    summary_ = new QLabel(this);
    summary_->setObjectName(u("lblJobs"));
    jobs_ = new QTreeWidget(this);
    jobs_->setObjectName(u("lstJobs"));
    jobs_->setRootIsDecorated(false);
    jobs_->setHeaderLabels({u("作业编号"), u("程序"), u("状态"), u("最近运行"), u("运行结果"), u("运行时间"),
                            u("下次运行"), u("输出")});
    runs_ = new QTreeWidget(this);
    runs_->setObjectName(u("lstRuns"));
    runs_->setRootIsDecorated(false);
    runs_->setHeaderLabels({u("运行"), u("运行编号"), u("预定时间"), u("开始"), u("结束"), u("状态"), u("次数"),
                            u("输出或原因")});
    refresh_ = new QPushButton(u("刷新(&R)"), this);
    refresh_->setObjectName(u("btnRefresh"));
    open_ = new QPushButton(u("开启报表(&V)"), this);
    open_->setObjectName(u("btnOpenReport"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(summary_, 1);
    buttons->addWidget(refresh_);
    buttons->addWidget(open_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(jobs_, 3);
    layout->addWidget(new QLabel(u("运行记录:"), this));
    layout->addWidget(runs_, 2);
    layout->addLayout(buttons);
    connect(refresh_, &QPushButton::clicked, this, [this] { refresh(); });
    connect(open_, &QPushButton::clicked, this, &JobsWindow::openReport);
    connect(jobs_, &QTreeWidget::currentItemChanged, this, [this] { showRuns(); });
    connect(runs_, &QTreeWidget::itemActivated, this, [this] { openReport(); });
    refresh();
}

void JobsWindow::fail(const std::string& text) {
    kt::DialogRequest r;
    r.caption = windowTitle().toStdString();
    r.text = text;
    r.type = kt::DialogType::Error;
    r.owner = this;
    kt::Dialogs().ShowMessage(r);
}

bool JobsWindow::refresh() {
    // The chosen job number is remembered so that the selection survives the reload.
    const QString chosen = jobs_->currentItem() ? jobs_->currentItem()->text(0) : QString();
    kt::Variant table;
    try {
        // A failed call returns before clear, so the list on screen keeps its old rows.
        table = kt::Invoke(server_, "GetUserJobs", {kt::Variant(user_)});
    } catch (const std::exception& e) {
        fail(std::string("无法读取作业: ") + e.what());
        return false;
    }
    jobs_->clear();
    // Rows run from 1 to highBound; a result that is not an array leaves the list empty. Field 4
    // is the status, 6 the last run's result, 9 the outputs and 10 the text shown as that result's
    // tool tip.
    for (int i = 1; table.isArray() && i <= table.highBound(); ++i) {
        const kt::Variant row = table.at(i);
        const std::string lastAt = field(row, 7), next = field(row, 8);
        auto* item = new QTreeWidgetItem(
            jobs_, {q(field(row, 0)), q(field(row, 1)), statusText(field(row, 4)), q(field(row, 5)),
                    statusText(field(row, 6)), q(lastAt), next == "now" ? u("立即") : q(next), fileOutputs(field(row, 9))});
        item->setToolTip(2, q(field(row, 4)));
        // The full output text, RESULT line included, is kept in the item's data.
        item->setData(0, Qt::UserRole, q(field(row, 9)));
        if (!field(row, 10).empty()) item->setToolTip(4, q(field(row, 10)));
    }
    // Every column but the last one, the file list, is sized to its contents.
    for (int c = 0; c < jobs_->columnCount() - 1; ++c) jobs_->resizeColumnToContents(c);
    summary_->setText(u("共 %1 个作业").arg(jobs_->topLevelItemCount()));
    // Making a job current fires currentItemChanged, which reloads its runs through showRuns; with
    // no jobs the run list is cleared here.
    const auto found = jobs_->findItems(chosen, Qt::MatchExactly, 0);
    if (!found.isEmpty())
        jobs_->setCurrentItem(found.first());
    else if (jobs_->topLevelItemCount() > 0)
        jobs_->setCurrentItem(jobs_->topLevelItem(0));
    else
        runs_->clear();
    return true;
}

void JobsWindow::showRuns() {
    runs_->clear();
    QTreeWidgetItem* job = jobs_->currentItem();
    if (!job) return;
    kt::Variant table;
    try {
        table = kt::Invoke(server_, "GetJobRuns", {kt::Variant(job->text(0).toStdString())});
    } catch (const std::exception& e) {
        fail(std::string("无法读取运行记录: ") + e.what());
        return;
    }
    // Walks from highBound down to 1, so the runs are listed in reverse of the server's order:
    // rows 1, 2, 3 appear as 3, 2, 1.
    for (int i = table.isArray() ? table.highBound() : 0; i >= 1; --i) {
        const kt::Variant row = table.at(i);
        const std::string status = field(row, 5), outputs = field(row, 7), error = field(row, 8);
        auto* item = new QTreeWidgetItem(runs_, {q(field(row, 0)), q(field(row, 1)), q(field(row, 2)), q(field(row, 3)),
                                                 q(field(row, 4)), statusText(status), q(field(row, 6)),
                                                 status == "done" ? fileOutputs(outputs) : q(error)});
        // The raw outputs and the stored status word are kept for openReport, which checks the
        // stored word, not the translated one.
        item->setData(0, Qt::UserRole, q(outputs));
        item->setData(1, Qt::UserRole, q(status));
    }
    for (int c = 0; c < runs_->columnCount() - 1; ++c) runs_->resizeColumnToContents(c);
    if (runs_->topLevelItemCount() > 0) runs_->setCurrentItem(runs_->topLevelItem(0));
}

void JobsWindow::openReport() {
    QTreeWidgetItem* run = runs_->currentItem();
    if (!run) {
        fail("请先选择一次运行。");
        return;
    }
    // The check uses the stored status word, so only "done" runs reach OpenRunReport.
    if (run->data(1, Qt::UserRole).toString() != u("done")) {
        fail("这次运行没有完成，没有报表可开启。");
        return;
    }
    std::string error;
    if (!OpenRunReport(run->data(0, Qt::UserRole).toString().toStdString(), this, error)) fail(error);
}

} // namespace host
