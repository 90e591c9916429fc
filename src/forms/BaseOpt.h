#pragma once
// TfrmBaseOpt: the condition form with scheduling. It adds the run-time choice of the system
// page, the periodic page with its cycle kinds, cycle range and dynamic date fields, and the OK
// button that builds the job record, hands it to the server's queue and tells the host the job
// number.
//
// Units: BaseOptPages.cpp (the controls), BaseOpt.cpp (run time, periodic page, required
// parts), BaseOptJob.cpp (job record, submission, rights, notification, saving schemes),
// BaseOptRules.cpp (dynamic date fields).
//
// The computations (cycle and period records, first run date, exit rules, date rules, record
// checks) live in src/lib (Schedule.h, DateRules.h, JobRecord.h); this form reads its controls
// into them and writes the results back.
#include "forms/BaseGene.h"
#include "lib/Schedule.h"

#include <QStringList>

#include <memory>

class TGroupBox;
class TComboBox;
class TKtRadioButton;
class TKtSpinEdit;
class TKtEdit;
class TBitCheckBox;
class QMenu;
class QAction;

class DateRuleEditor;
class TNextRunsPanel;

class TfrmBaseOpt : public TfrmBaseGene {
    Q_OBJECT
public:
    explicit TfrmBaseOpt(QWidget* owner = nullptr);
    ~TfrmBaseOpt() override;

    // ---- state ----
    bool ExitAfterOk = true;
    QString NotifyXml;
    QString PortalStartup, PortalServiceUrl;
    kt::Variant CycleValue;   // the last built cycle record
    QString FirstRunText;     // first run date of the last periodic job, "YYYYMMDD" or empty
    bool PeriodFirstShow = true;
    QString BaseRequired, CycleRequired, RangeRequired, TimeRequired;
    bool RequiredUpdating = false;
    // One rule per dynamic field, in date-field-list order, always without option index: each
    // OK attaches the indexes to a copy (so repeated OKs never pile them up).
    QStringList DateRules;
    bool RuleEditing = false;
    // Why the last BuildJob of a periodic job failed, as shown ("" after a success).
    QString LastJobError;

    // ---- system page: run time, notification ----
    TGroupBox* grpGenTime = nullptr;
    TKtRadioButton* rdoRealTime = nullptr;
    TKtRadioButton* rdoQueue = nullptr;
    TKtRadioButton* rdoExceptTime = nullptr;
    TPanel* pnlTime = nullptr;
    TMaskEdit* edDate = nullptr;
    TF2Button* btnDate = nullptr;
    TKtSpinEdit* edHour = nullptr;
    TKtSpinEdit* edMin = nullptr;
    TKtSpinEdit* edSec = nullptr;
    TLabel* lblHour = nullptr;
    TLabel* lblMin = nullptr;
    TLabel* lblSec = nullptr;
    TBitCheckBox* chkNotify = nullptr;
    TF2Button* btnNotify = nullptr;
    TGroupBox* grpAlarm = nullptr;
    TBitCheckBox* chkAlarm = nullptr;
    TBitCheckBox* chkKtPager = nullptr;

    // ---- bottom panel ----
    TSpeedButton* btnPeriod = nullptr;
    TSpeedButton* btnSpd = nullptr;
    TBitBtn* btnOK01 = nullptr; // hidden: the "stay" picture
    TBitBtn* btnOK02 = nullptr; // hidden: the "exit" picture
    QMenu* pmOKExit = nullptr;
    QAction* miOKExit = nullptr;
    QAction* miOKNoExit = nullptr;

    // ---- periodic page ----
    TTabSheet* tsPeriodOption = nullptr;
    TLabel* lblPeriod1 = nullptr; // "运行时间"
    TKtSpinEdit* sePeriodHour = nullptr;
    TLabel* lblPeriod2 = nullptr; // "时"
    TKtSpinEdit* sePeriodMin = nullptr;
    TLabel* lblPeriod3 = nullptr; // "分"
    TGroupBox* gbCycleStyle = nullptr;
    TKtRadioButton* rdoEveryday = nullptr;
    TKtRadioButton* rdoEveryWeek = nullptr;
    TKtRadioButton* rdoEveryMonth = nullptr;
    TKtRadioButton* rbEveryHour = nullptr;
    TPanel* pnDay = nullptr;
    TKtSpinEdit* meDay = nullptr;
    TPanel* pnWeek = nullptr;
    TKtSpinEdit* meWeek = nullptr;
    TComboBox* cboDayofWeek = nullptr;
    TPanel* pnMonth = nullptr;
    TKtRadioButton* rdomonth_1 = nullptr;
    TKtSpinEdit* meMonth_M1 = nullptr;
    TKtSpinEdit* meMonth_D = nullptr;
    TKtRadioButton* rdomonth_2 = nullptr;
    TKtSpinEdit* meMonth_M2 = nullptr;
    TComboBox* cbo1Month_M2 = nullptr;
    TComboBox* cbo2Month_M2 = nullptr;
    TPanel* pnEveryHour = nullptr;
    TKtEdit* edEveryHour = nullptr;
    TGroupBox* gbCycleRang = nullptr;
    TLabel* lblPeriod11 = nullptr;
    TMaskEdit* meStartDate = nullptr;
    TF2Button* btnStartDate = nullptr;
    TKtRadioButton* rbCycleRang_1 = nullptr;
    TKtRadioButton* rbCycleRang_2 = nullptr;
    TKtSpinEdit* meCycleRang_2 = nullptr;
    TKtRadioButton* rbCycleRang_3 = nullptr;
    TMaskEdit* meEndDate = nullptr;
    TF2Button* btnEndDate = nullptr;

    // ---- dynamic date fields ----
    TGroupBox* gbDynamicFields = nullptr;
    TLabel* lblCondition2 = nullptr; // "条件:"
    TComboBox* cbocondition = nullptr;
    TPanel* pnEdit = nullptr;
    TBitCheckBox* edChangeDate = nullptr;
    TKtSpinEdit* seDay1 = nullptr;
    TComboBox* cboDay1 = nullptr;
    TComboBox* cboDay2 = nullptr;
    TKtSpinEdit* seDay2 = nullptr;
    TPanel* pnSp = nullptr;
    TBitCheckBox* spChangeDate_B = nullptr;
    TKtSpinEdit* seDay_B1 = nullptr;
    TComboBox* cboDay_B1 = nullptr;
    TComboBox* cboDay_B2 = nullptr;
    TKtSpinEdit* seDay_B2 = nullptr;
    TBitCheckBox* spChangeDate_E = nullptr;
    TKtSpinEdit* seDay_E1 = nullptr;
    TComboBox* cboDay_E1 = nullptr;
    TComboBox* cboDay_E2 = nullptr;
    TKtSpinEdit* seDay_E2 = nullptr;
    // The next runs of the job being set up (NextRunsPanel.cpp).
    TNextRunsPanel* NextRunsPanel = nullptr;

    // ---- operations ----
    virtual void BuildCycle();
    virtual void StoreDateRule();
    virtual void ListSchemeFields();
    virtual void ApplyRights();
    void InitPeriodPage();
    void BuildDateRules();
    // The first run date "YYYYMMDD" from a start date "YYYYMMDD" and a cycle record; "" for the
    // hourly kind or when it cannot be computed.
    QString FirstRunDate(const QString& start8, const kt::Variant& cycle) const;
    // The periodic page as plain data (dates through ToStoredDate).
    kt::PeriodInput PeriodInputFromPage();
    kt::CycleKind SelectedCycleKind() const;
    bool Periodic() const; // btnPeriod is down
    // While periodic: the start date (and the end date of an end-date range) are calendar
    // dates and the end does not lie before the start; otherwise the field's message is shown
    // and the field focused.
    bool CheckPeriodDates();
    // The reason a periodic job cannot be built (kt::PeriodicJobFailure), in the interface
    // language.
    QString PeriodicJobReason(int failure);

    void SetDefaults() override;
    void SetRequiredFields(const QString& list) override;
    bool BuildJob() override;
    bool GetEnvSettings(kt::Variant& env, int count) override;
    void SetServerName(TSocketConnection& connection) override;
    bool InitEnvironment(const kt::Variant& params) override;
    void RightsLoaded() override;
    void F2Lookup(int key, QWidget* control) override;
    void LayoutSystemPage() override;
    // The hour interval takes what its key filter lets through, and no value its exit rule
    // would change (0 becomes 1).
    bool CheckRunValue(QObject* control, const QString& text, QString& message) override;

    // Sends JobRecord with the server call `call` ("Request"; Request1 adds the computer name
    // as `extra`): the reply text (the job number), or "ERROR" when the server answered so,
    // answered nothing or raised. `error` then gets ErrorDescript (or, when that is empty, what
    // the call raised).
    QString SubmitJob(QString* error = nullptr, const QString& call = QStringLiteral("Request"),
                      const QList<kt::Variant>& extra = {});

    // Event handlers (public so that descendants and tests can run them as the user would).
    void rdoQueueClick(kt::EventArgs& a);
    void rdoExceptTimeClick(kt::EventArgs& a);
    virtual void btnPeriodClick(kt::EventArgs& a);
    // The page change after the base behaviour: while periodic, edDate and the time edits show
    // the first run.
    virtual void PeriodPageChange(kt::EventArgs& a);
    void tsPeriodOptionShow(kt::EventArgs& a);
    void rdoEverydayClick(kt::EventArgs& a);
    void rdoEveryWeekClick(kt::EventArgs& a);
    void rdoEveryMonthClick(kt::EventArgs& a);
    void rbEveryHourClick(kt::EventArgs& a);
    void rdomonth_1Click(kt::EventArgs& a);
    void rdomonth_2Click(kt::EventArgs& a);
    void rbCycleRang_1Click(kt::EventArgs& a);
    void rbCycleRang_2Click(kt::EventArgs& a);
    void rbCycleRang_3Click(kt::EventArgs& a);
    void meCycleRang_2Change(kt::EventArgs& a);
    void meEndDateChange(kt::EventArgs& a);
    void meEndDateExit(kt::EventArgs& a);
    void meDayExit(kt::EventArgs& a);     // also meWeek, meMonth_M1, meMonth_M2, meCycleRang_2
    void meMonth_DExit(kt::EventArgs& a);
    void sePeriodHourExit(kt::EventArgs& a); // also sePeriodMin
    void edEveryHourExit(kt::EventArgs& a);
    void edEveryHourKeyPress(kt::EventArgs& a);
    void btnSpdClick(kt::EventArgs& a);
    void miOKExitClick();
    void miOKNoExitClick();
    void chkNotifyClick(kt::EventArgs& a);
    void btnNotifyClick(kt::EventArgs& a);
    void cboconditionChange(kt::EventArgs& a);
    // Saves the values as a scheme through the save dialog, then reloads the list.
    void btnInsertClick(kt::EventArgs& a);

protected:
    void FormCreate() override;
    void FormShow() override;
    void btnOkClick(kt::EventArgs& a) override;
    void btnCancelClick(kt::EventArgs& a) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void placeSplitOk();
    void buildRunTime();
    void buildBottomButtons();
    void buildPeriodPage();
    void buildCyclePanels();
    void buildCycleRange();
    void buildDynamicFields();

    void showKindPanel(TPanel* panel);
    void placeKindPanels();
    // Sets the required list from the given parts (non-empty ones joined by ",").
    void updateRequired(const QStringList& parts);
    void updateCycleRequired(kt::CycleKind kind, bool byWeekday);
    bool onSystemOrPeriodPage(const QString& name) const;
    QString todayText();

    // The rule editor of the dynamic date fields (shared with the save-scheme dialog).
    std::unique_ptr<DateRuleEditor> ruleEditor_;
    kt::Handler baseOptionChange_;
};
