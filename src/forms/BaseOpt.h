#pragma once
// TfrmBaseOpt: the condition form with scheduling. It adds the run-time choice of the system
// page, the periodic page with its cycle kinds, cycle range and dynamic date fields, and the OK
// button that builds the job record, hands it to the server's queue and tells the host the job
// number.
//
// Units: BaseOpt.cpp (controls, run time, periodic page, required parts), BaseOptJob.cpp (job
// record, submission, rights, notification), BaseOptRules.cpp (dynamic date fields).
#include "forms/BaseGene.h"

#include <QStringList>

class TGroupBox;
class TComboBox;
class TKtRadioButton;
class TKtSpinEdit;
class TKtEdit;
class TBitCheckBox;
class QMenu;
class QAction;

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
    QStringList DateRules;    // one rule per dynamic field, in date-field-list order
    bool RuleEditing = false;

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
    TKtSpinEdit* sePeriodHour = nullptr;
    TKtSpinEdit* sePeriodMin = nullptr;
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

    // ---- operations ----
    virtual void BuildCycle();
    virtual void StoreDateRule();
    virtual void ListSchemeFields();
    virtual void ApplyRights();
    void InitPeriodPage();
    void BuildDateRules();

    void SetRequiredFields(const QString& list) override;
    bool BuildJob() override;
    bool GetEnvSettings(kt::Variant& env, int count) override;
    void SetServerName(TSocketConnection& connection) override;
    bool InitEnvironment(const kt::Variant& params) override;
    void RightsLoaded() override;
    void F2Lookup(int key, QWidget* control) override;
    void LayoutSystemPage() override;

protected:
    void FormCreate() override;
    void FormShow() override;
    void btnOkClick(kt::EventArgs& a) override;
    void btnCancelClick(kt::EventArgs& a) override;
    // Sends the job record with the given server call ("Request"); "ERROR" on failure.
    QString SubmitJob();
};
