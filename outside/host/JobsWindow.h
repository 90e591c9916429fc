#pragma once
// "我的作业": the user's report jobs on the application server (status, last run, next run,
// outputs) and the runs of the chosen job; a finished run's report opens in the report viewer.
#include "platform/Variant.h"

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace host {

class JobsWindow : public QDialog {
    Q_OBJECT
public:
    // Object names: "frmMyJobs", "lstJobs", "lstRuns", "btnRefresh", "btnOpenReport", "lblJobs".
    // `server` is a "ReportDeskS.dmReportDesk" object (GetUserJobs, GetJobRuns).
    JobsWindow(kt::Variant server, std::string user, QWidget* parent = nullptr);

    // Reads the jobs again; the chosen job stays chosen. False (with the reason shown) on failure.
    bool refresh();

private:
    void showRuns();
    void openReport();
    void fail(const std::string& text);

    kt::Variant server_;
    std::string user_;
    QTreeWidget* jobs_;
    QTreeWidget* runs_;
    QPushButton* refresh_;
    QPushButton* open_;
    QLabel* summary_;
};

// The report of a run's outputs ("RESULT=<store file>#<main table>" among its lines) opened in the
// viewer window; false with `error` when the run has none or it cannot be read.
bool OpenRunReport(const std::string& outputs, QWidget* parent, std::string& error);

} // namespace host
