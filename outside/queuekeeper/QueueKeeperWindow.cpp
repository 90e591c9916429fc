/*
 * Shows one user's jobs, read from the application server, beside a viewer of one stored report
 * result and a designer panel for that result's layout. refreshJobs fills jobs_ and the table.
 * Choosing a row runs showJob, which finds the user's result for that job in the store and passes
 * it to showResult. showResult loads the result, takes lang_ from its header, loads the user's
 * design for its program, and then refreshes the texts, the designer and the viewer. The
 * designer's widgets are read back by designerChoice into design_ for a preview or a save, so
 * result_, design_ and lang_ are the state every step shares.
 */
#include "QueueKeeperWindow.h"

#include "ReportTexts.h"
#include "ReportViewer.h"
#include "platform/DialogService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qk {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Creates a child widget and gives it an object name, so it can be found with findChild under that
// name.
template <class W> W* named(QWidget* parent, const char* name) {
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Indexes the rows of kSay. kKeyCount sizes that table, so a new key needs a new row at the same
// position, or every later text shifts by one.
enum Key {
    kTitle, kRefresh, kDesign, kJobNo, kProgram, kStatus, kPlanned, kLastRun, kNextRun, kColumns, kUp, kDown,
    kReportTitle, kOrientation, kPortrait, kLandscape, kGrouping, kByDay, kByWeek, kByMonth, kChart, kPreview,
    kSave, kDefault, kSaved, kNoReport, kNoJobs, kServerFailed, kNoColumn, kNoResult, kKeyCount
};

// Each row holds three texts, and InLanguage picks one by lang_. The rows with %1 are filled with
// QString::arg: kSaved takes the program, kNoReport the job number, kServerFailed the server's
// error and kNoResult the table name.
const ktr::TriText kSay[kKeyCount] = {
    {"队列管理员", "佇列管理員", "Job queue manager"},
    {"刷新", "重新整理", "Refresh"},
    {"设计报表", "設計報表", "Design"},
    {"作业编号", "作業編號", "Job"},
    {"程序", "程式", "Program"},
    {"状态", "狀態", "Status"},
    {"计划执行", "計劃執行", "Planned"},
    {"上次执行", "上次執行", "Last run"},
    {"下次执行", "下次執行", "Next run"},
    {"栏位（勾选显示，上下移动排序）", "欄位（勾選顯示，上下移動排序）", "Columns (tick to show, move to order)"},
    {"上移", "上移", "Up"},
    {"下移", "下移", "Down"},
    {"标题", "標題", "Title"},
    {"纸张方向", "紙張方向", "Orientation"},
    {"纵向", "縱向", "Portrait"},
    {"横向", "橫向", "Landscape"},
    {"汇总", "彙總", "Lines per"},
    {"按日", "按日", "Day"},
    {"按周", "按週", "Week"},
    {"按月", "按月", "Month"},
    {"显示图表", "顯示圖表", "Chart"},
    {"预览", "預覽", "Preview"},
    {"保存设计", "儲存設計", "Save design"},
    {"默认设计", "預設設計", "Default"},
    {"设计已保存：%1 以后的报表按此设计产生。", "設計已儲存：%1 以後的報表按此設計產生。",
     "Design saved: later %1 reports are made with it."},
    {"作业 %1 还没有报表。", "作業 %1 還沒有報表。", "Job %1 has no report yet."},
    {"没有作业。", "沒有作業。", "No jobs."},
    {"无法读取作业清单：%1", "無法讀取作業清單：%1", "The job list cannot be read: %1"},
    {"至少要勾选一个栏位。", "至少要勾選一個欄位。", "Tick at least one column."},
    {"没有报表 %1。", "沒有報表 %1。", "There is no report %1."},
};

} // namespace

// The store is opened in the initializer, so a store error leaves the constructor before any
// widget exists. build must run before applyTexts and refreshJobs, because both write into the
// widgets it creates. With WA_DeleteOnClose, closing the window deletes it, and a QPointer held on
// it reads null afterwards.
QueueKeeperWindow::QueueKeeperWindow(std::string user, QWidget* parent)
    : QWidget(parent), user_(std::move(user)), store_(ktr::OpenResultStore()) {
    setObjectName(QStringLiteral("frmQueueKeeper"));
    setAttribute(Qt::WA_DeleteOnClose);
    build();
    applyTexts();
    refreshJobs();
}

QueueKeeperWindow::~QueueKeeperWindow() = default;

// Until a result is shown, lang_ keeps its initial Simplified value, so the first texts come from
// the first column of kSay.
QString QueueKeeperWindow::say(int key) const { return qs(ktr::InLanguage(lang_, kSay[key])); }

void QueueKeeperWindow::build() {
    auto* top = new QHBoxLayout;
    btnRefresh_ = named<QToolButton>(this, "btnRefresh");
    btnDesign_ = named<QToolButton>(this, "btnDesign");
    btnDesign_->setCheckable(true);
    lblNote_ = named<QLabel>(this, "lblNote");
    top->addWidget(btnRefresh_);
    top->addWidget(btnDesign_);
    top->addWidget(lblNote_, 1);

    // The six columns take the six JobLine fields in the order refreshJobs writes them.
    tblJobs_ = new QTableWidget(0, 6, this);
    tblJobs_->setObjectName(QStringLiteral("tblJobs"));
    tblJobs_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblJobs_->setSelectionMode(QAbstractItemView::SingleSelection);
    tblJobs_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblJobs_->verticalHeader()->hide();
    tblJobs_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tblJobs_->setWordWrap(false);
    tblJobs_->setMinimumWidth(420);

    // The viewer lives in its own host and layout, so rebuildViewer can swap it without touching
    // the rest of the layout.
    viewerHost_ = named<QWidget>(this, "viewerHost");
    viewerLayout_ = new QVBoxLayout(viewerHost_);
    viewerLayout_->setContentsMargins(0, 0, 0, 0);

    grpDesign_ = named<QGroupBox>(this, "grpDesign");
    grpDesign_->setFixedWidth(250);
    lstColumns_ = named<QListWidget>(grpDesign_, "lstColumns");
    btnUp_ = named<QPushButton>(grpDesign_, "btnUp");
    btnDown_ = named<QPushButton>(grpDesign_, "btnDown");
    edTitle_ = named<QLineEdit>(grpDesign_, "edTitle");
    cboOrientation_ = named<QComboBox>(grpDesign_, "cboOrientation");
    cboGrouping_ = named<QComboBox>(grpDesign_, "cboGrouping");
    chkChart_ = named<QCheckBox>(grpDesign_, "chkChart");
    btnPreview_ = named<QPushButton>(grpDesign_, "btnPreview");
    btnSave_ = named<QPushButton>(grpDesign_, "btnSaveDesign");
    btnDefault_ = named<QPushButton>(grpDesign_, "btnDefault");

    lblColumns_ = named<QLabel>(grpDesign_, "lblColumns");
    lblColumns_->setWordWrap(true);
    lblTitle_ = new QLabel(grpDesign_);
    lblOrientation_ = new QLabel(grpDesign_);
    lblGrouping_ = new QLabel(grpDesign_);
    auto* moves = new QHBoxLayout;
    moves->addWidget(btnUp_);
    moves->addWidget(btnDown_);
    auto* form = new QFormLayout;
    form->addRow(lblTitle_, edTitle_);
    form->addRow(lblOrientation_, cboOrientation_);
    form->addRow(lblGrouping_, cboGrouping_);
    auto* actions = new QHBoxLayout;
    actions->addWidget(btnPreview_);
    actions->addWidget(btnSave_);
    auto* d = new QVBoxLayout(grpDesign_);
    d->addWidget(lblColumns_);
    d->addWidget(lstColumns_, 1);
    d->addLayout(moves);
    d->addLayout(form);
    d->addWidget(chkChart_);
    d->addLayout(actions);
    d->addWidget(btnDefault_);
    // The designer starts hidden. Its visibility follows btnDesign_ through the toggled connection
    // below, and showJob reads that visibility to keep it across jobs.
    grpDesign_->hide();

    auto* body = new QHBoxLayout;
    body->addWidget(tblJobs_);
    body->addWidget(viewerHost_, 1);
    body->addWidget(grpDesign_);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(body, 1);

    connect(btnRefresh_, &QToolButton::clicked, this, [this] { refreshJobs(); });
    connect(btnDesign_, &QToolButton::toggled, grpDesign_, &QWidget::setVisible);
    // A click and a change of current cell can both fire for one choice. showJob returns at once
    // when that job's result is already shown, so the second call loads nothing.
    connect(tblJobs_, &QTableWidget::cellClicked, this, [this](int row, int) { showJob(row); });
    // Moving the current cell within the same row passes no new row, so it is ignored.
    connect(tblJobs_, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (row != previous) showJob(row);
    });
    connect(btnUp_, &QPushButton::clicked, this, [this] { moveColumn(-1); });
    connect(btnDown_, &QPushButton::clicked, this, [this] { moveColumn(1); });
    connect(btnPreview_, &QPushButton::clicked, this, [this] { preview(); });
    connect(btnSave_, &QPushButton::clicked, this, [this] { saveDesign(); });
    // Only the widgets and the preview go back to the default design; nothing is stored until Save
    // design is pressed.
    connect(btnDefault_, &QPushButton::clicked, this, [this] {
        fillDesigner(ktr::ReportDesign::Default());
        preview();
    });
    resize(1280, 760);
}

// Signals are blocked while the table is rebuilt, so clearing the rows and reselecting one do not
// fire currentCellChanged and reload a report. Setting the row count to 0 first drops every old
// item. The row of the result on show, if any, is selected again.
void QueueKeeperWindow::refreshJobs() {
    jobs_ = FetchJobList(user_);
    const QSignalBlocker quiet(tblJobs_);
    tblJobs_->setRowCount(0);
    tblJobs_->setRowCount(static_cast<int>(jobs_.jobs.size()));
    for (int r = 0; r < tblJobs_->rowCount(); ++r) {
        const JobLine& j = jobs_.jobs[static_cast<size_t>(r)];
        const std::string cells[6] = {j.jobNo, j.program, j.status, j.plannedRun, j.lastRun, j.nextRun};
        for (int c = 0; c < 6; ++c) tblJobs_->setItem(r, c, new QTableWidgetItem(qs(cells[c])));
        if (result_ && j.jobNo == result_->header.jobNo) tblJobs_->selectRow(r);
    }
    if (!jobs_.error.empty())
        note(say(kServerFailed).arg(qs(jobs_.error)));
    else if (jobs_.jobs.empty())
        note(say(kNoJobs));
}

// The range check also covers the row of -1 that currentCellChanged passes when no cell is
// current. The store is asked with an empty run key, and the first listed result owned by user_ is
// shown. The designer keeps whatever visibility it has now.
void QueueKeeperWindow::showJob(int row) {
    if (row < 0 || row >= static_cast<int>(jobs_.jobs.size())) return;
    const std::string& jobNo = jobs_.jobs[static_cast<size_t>(row)].jobNo;
    if (result_ && result_->header.jobNo == jobNo) return;
    // The newest result of the job that is this user's.
    for (const ktr::ResultSummary& s : store_->listRun(jobNo, std::string()))
        if (s.userId == user_) {
            showResult(s.mainTable, !grpDesign_->isHidden());
            return;
        }
    note(say(kNoReport).arg(qs(jobNo)));
}

// A result owned by another user is refused just like a missing one, so the window only ever shows
// user_'s reports.
bool QueueKeeperWindow::showResult(const std::string& mainTable, bool designer) {
    std::optional<ktr::ReportResult> r = store_->load(mainTable);
    if (!r || r->header.userId != user_) {
        note(say(kNoResult).arg(qs(mainTable)));
        return false;
    }
    // lang_ is set before applyTexts and fillDesigner, because the fixed texts and the column
    // titles are both drawn in it.
    result_ = std::move(r);
    lang_ = result_->header.language();
    // Resetting to the default first means that a program with no saved design, or with one that
    // cannot be read, shows the default; a read error only goes to the note.
    design_ = ktr::ReportDesign::Default();
    // A job-list error stays in the note; otherwise the previous note is cleared.
    if (jobs_.error.empty()) note(QString());
    try {
        if (auto d = store_->loadDesign(user_, result_->header.program)) design_ = *d;
    } catch (const std::exception& e) {
        note(QString::fromUtf8(e.what()));
    }
    setWindowTitle(say(kTitle) + QStringLiteral(" - ") + qs(user_) + QStringLiteral(" - ") + qs(mainTable));
    applyTexts();
    fillDesigner(design_);
    rebuildViewer();
    {
        // The table selection follows the shown result, with signals blocked so the reselection
        // does not call showJob again.
        const QSignalBlocker quiet(tblJobs_);
        tblJobs_->clearSelection();
        for (int r = 0; r < static_cast<int>(jobs_.jobs.size()); ++r)
            if (jobs_.jobs[static_cast<size_t>(r)].jobNo == result_->header.jobNo) tblJobs_->selectRow(r);
    }
    btnDesign_->setChecked(designer);
    // setChecked emits toggled only when the state changes, so the visibility is also set directly
    // here.
    grpDesign_->setVisible(designer);
    return true;
}

// The fixed texts in the language of the report shown (the first one: simplified Chinese).
void QueueKeeperWindow::applyTexts() {
    btnRefresh_->setText(say(kRefresh));
    btnDesign_->setText(say(kDesign));
    tblJobs_->setHorizontalHeaderLabels(
        {say(kJobNo), say(kProgram), say(kStatus), say(kPlanned), say(kLastRun), say(kNextRun)});
    grpDesign_->setTitle(say(kDesign));
    lblColumns_->setText(say(kColumns));
    lblTitle_->setText(say(kReportTitle));
    lblOrientation_->setText(say(kOrientation));
    lblGrouping_->setText(say(kGrouping));
    btnUp_->setText(say(kUp));
    btnDown_->setText(say(kDown));
    chkChart_->setText(say(kChart));
    btnPreview_->setText(say(kPreview));
    btnSave_->setText(say(kSave));
    btnDefault_->setText(say(kDefault));
    // The combo boxes are refilled in the new language with their signals blocked, and their
    // indexes are saved first and put back. On the first call from the constructor the boxes are
    // empty and currentIndex is -1, so std::max turns that into 0.
    const QSignalBlocker a(cboOrientation_), b(cboGrouping_);
    const int orientation = cboOrientation_->currentIndex(), grouping = cboGrouping_->currentIndex();
    cboOrientation_->clear();
    cboOrientation_->addItems({say(kPortrait), say(kLandscape)});
    cboOrientation_->setCurrentIndex(std::max(0, orientation));
    cboGrouping_->clear();
    cboGrouping_->addItems({say(kByDay), say(kByWeek), say(kByMonth)});
    cboGrouping_->setCurrentIndex(std::max(0, grouping));
    // showResult sets its own title before calling this, so the plain user title only appears
    // while no result has been shown.
    if (windowTitle().isEmpty()) setWindowTitle(say(kTitle) + QStringLiteral(" - ") + qs(user_));
}

// Each item keeps its ktr::Column in Qt::UserRole, and designerChoice reads it back from there.
// The checked columns come first in the design's order, then the columns d.shows does not report,
// unchecked and in enum order.
void QueueKeeperWindow::fillDesigner(const ktr::ReportDesign& d) {
    lstColumns_->clear();
    auto add = [this](ktr::Column c, bool shown) {
        auto* item = new QListWidgetItem(qs(ktr::ColumnTitle(lang_, c)), lstColumns_);
        item->setData(Qt::UserRole, static_cast<int>(c));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
    };
    // The shown columns in their order, then the others.
    for (ktr::Column c : d.columns) add(c, true);
    for (int i = 0; i < ktr::kColumnCount; ++i)
        if (!d.shows(static_cast<ktr::Column>(i))) add(static_cast<ktr::Column>(i), false);
    edTitle_->setText(qs(d.title));
    cboOrientation_->setCurrentIndex(d.orientation == ktr::Orientation::Landscape ? 1 : 0);
    // The grouping combo index is taken as the Grouping value here and back in designerChoice, so
    // the items' order and the enum's order must agree.
    cboGrouping_->setCurrentIndex(static_cast<int>(d.grouping));
    chkChart_->setChecked(d.showChart);
}

// The order of the checked items in the list becomes the column order. With no item checked, a
// warning is shown and nullopt is returned, leaving design_ as it was.
std::optional<ktr::ReportDesign> QueueKeeperWindow::designerChoice() {
    ktr::ReportDesign d;
    for (int i = 0; i < lstColumns_->count(); ++i) {
        const QListWidgetItem* item = lstColumns_->item(i);
        if (item->checkState() == Qt::Checked)
            d.columns.push_back(static_cast<ktr::Column>(item->data(Qt::UserRole).toInt()));
    }
    if (d.columns.empty()) {
        kt::DialogRequest r;
        r.text = say(kNoColumn).toStdString();
        r.type = kt::DialogType::Warning;
        r.owner = this;
        kt::Dialogs().ShowMessage(r);
        return std::nullopt;
    }
    d.title = edTitle_->text().trimmed().toStdString();
    d.orientation = cboOrientation_->currentIndex() == 1 ? ktr::Orientation::Landscape : ktr::Orientation::Portrait;
    // std::max guards against the -1 that an empty combo box reports.
    d.grouping = static_cast<ktr::Grouping>(std::max(0, cboGrouping_->currentIndex()));
    d.showChart = chkChart_->isChecked();
    return d;
}

// Changes design_ and the viewer only; nothing is written to the store.
void QueueKeeperWindow::preview() {
    if (!result_) return;
    if (auto d = designerChoice()) {
        design_ = *d;
        rebuildViewer();
    }
}

// The new design is applied and shown before it is stored, so if the save fails the viewer still
// shows it, and the error goes to a dialog. The design is stored under user_ and the shown
// result's program.
void QueueKeeperWindow::saveDesign() {
    if (!result_) return;
    const auto d = designerChoice();
    if (!d) return;
    design_ = *d;
    rebuildViewer();
    try {
        store_->saveDesign(user_, result_->header.program, design_);
        note(say(kSaved).arg(qs(result_->header.program)));
    } catch (const std::exception& e) {
        kt::DialogRequest r;
        r.text = e.what();
        r.type = kt::DialogType::Error;
        r.owner = this;
        kt::Dialogs().ShowMessage(r);
    }
}

// Moves the current item one place for a step of -1 or 1. A move with no current row, or one that
// would leave the list (for example row 0 with step -1, giving -1), is ignored. takeItem and
// insertItem keep the item's check state and column data, and the current row follows the item.
void QueueKeeperWindow::moveColumn(int step) {
    const int from = lstColumns_->currentRow();
    const int to = from + step;
    if (from < 0 || to < 0 || to >= lstColumns_->count()) return;
    QListWidgetItem* item = lstColumns_->takeItem(from);
    lstColumns_->insertItem(to, item);
    lstColumns_->setCurrentRow(to);
}

// The old viewer is taken out of the layout and deleted before a new one is built from result_ and
// design_. With no result, the host stays empty and viewer_ stays null.
void QueueKeeperWindow::rebuildViewer() {
    if (viewer_) {
        viewerLayout_->removeWidget(viewer_);
        delete viewer_;
        viewer_ = nullptr;
    }
    if (!result_) return;
    viewer_ = new ktr::ReportViewer(*result_, design_, viewerHost_);
    viewerLayout_->addWidget(viewer_);
}

void QueueKeeperWindow::note(const QString& text) { lblNote_->setText(text); }

} // namespace qk
