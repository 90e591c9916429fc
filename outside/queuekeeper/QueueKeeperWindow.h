#pragma once
// The job-queue manager's window: the user's jobs (from the application server) beside the report
// viewer of the chosen job, and the designer that picks and orders the columns, the title, the
// page orientation, the grouping by day, week or month and the chart. A saved design is kept per
// user and program in the result store; the report module renders the user's later runs of that
// program with it.
#include "JobListClient.h"
#include "ReportDesign.h"
#include "ReportModel.h"
#include "ResultStore.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

namespace ktr {
class ReportViewer;
}

namespace qk {

class QueueKeeperWindow : public QWidget {
    Q_OBJECT
public:
    // Raises ktr::ReportError when the result store cannot be opened.
    explicit QueueKeeperWindow(std::string user, QWidget* parent = nullptr);
    ~QueueKeeperWindow() override;

    const std::string& user() const { return user_; }
    // Shows the stored result `mainTable` with the user's design of its program; the designer
    // shows when `designer`. False (with the reason in the note) when there is no such result.
    bool showResult(const std::string& mainTable, bool designer);
    // Reads the user's jobs from the application server again.
    void refreshJobs();
    const ktr::ReportDesign& design() const { return design_; }
    std::string shownTable() const { return result_ ? result_->header.mainTable : std::string(); }
    ktr::ReportViewer* viewer() const { return viewer_; }

private:
    void build();
    void applyTexts();
    void showJob(int row);
    void fillDesigner(const ktr::ReportDesign& d);
    // The designer's choice; nullopt (after saying why) when no column is chosen.
    std::optional<ktr::ReportDesign> designerChoice();
    void preview();
    void saveDesign();
    void moveColumn(int step);
    void rebuildViewer();
    void note(const QString& text);
    QString say(int key) const;

    std::string user_;
    std::unique_ptr<ktr::ResultStore> store_;
    std::optional<ktr::ReportResult> result_;
    ktr::ReportDesign design_ = ktr::ReportDesign::Default();
    ktr::Language lang_ = ktr::Language::Simplified;
    JobList jobs_;

    QTableWidget* tblJobs_ = nullptr;
    QToolButton* btnRefresh_ = nullptr;
    QToolButton* btnDesign_ = nullptr;
    QLabel* lblNote_ = nullptr;
    QWidget* viewerHost_ = nullptr;
    QVBoxLayout* viewerLayout_ = nullptr;
    ktr::ReportViewer* viewer_ = nullptr;
    QGroupBox* grpDesign_ = nullptr;
    QListWidget* lstColumns_ = nullptr;
    QLabel* lblColumns_ = nullptr;
    QLabel* lblTitle_ = nullptr;
    QLabel* lblOrientation_ = nullptr;
    QLabel* lblGrouping_ = nullptr;
    QPushButton* btnUp_ = nullptr;
    QPushButton* btnDown_ = nullptr;
    QLineEdit* edTitle_ = nullptr;
    QComboBox* cboOrientation_ = nullptr;
    QComboBox* cboGrouping_ = nullptr;
    QCheckBox* chkChart_ = nullptr;
    QPushButton* btnPreview_ = nullptr;
    QPushButton* btnSave_ = nullptr;
    QPushButton* btnDefault_ = nullptr;
};

} // namespace qk
