#pragma once
// TfrmBaseRpt: the base of every report condition form. On the system page it adds what the
// server is to produce (report file, web page, direct print), the date format of the printed
// report, a page footer and a sign-off block, each taken from the program's defaults (table
// CMSMT) or looked up by number (table CMSMS). They travel in environment settings 13 and 14
// and in the three option slots before the print date.
//
// The bottom panel gets the three ways to see the report at once (BaseRptRun.cpp): direct query
// (the report module runs on this machine and shows its preview), report design (the job is
// registered, run here and opened in the job-queue manager "QueueKeeperC.Class1") and web report
// (registered, run here and opened on the web report site of table CMSMA in a browser).
#include "forms/BaseOpt.h"

class TGroupBox;
class TLabel;
class TComboBox;
class TEdit;
class TKtEdit;
class TBitCheckBox;
class TF2Button;
class TBitBtn;
class TfrmRunningWinC;

class TfrmBaseRpt : public TfrmBaseOpt {
    Q_OBJECT
public:
    explicit TfrmBaseRpt(QWidget* owner = nullptr);
    ~TfrmBaseRpt() override;

    // ---- state ----
    int OutputFlags = 1;  // 1 report file, 2 web page, 4 direct print
    QString LastLookupId; // the footer or sign-off number as it was when its field was entered
    QString ExtName;      // the extension name; always empty in this system

    // ---- system page: outputs and date type ----
    TGroupBox* grpGenType = nullptr;
    TBitCheckBox* chkView = nullptr;
    TBitCheckBox* chkHTML = nullptr;
    TBitCheckBox* chkDirectPrint = nullptr;
    TLabel* lblDateType = nullptr;
    TComboBox* cboDateType = nullptr;

    // ---- footer ----
    TGroupBox* grpNote = nullptr;
    TKtEdit* edNoteID = nullptr;
    TF2Button* btnNote = nullptr;
    TKtEdit* edNote1 = nullptr;
    TKtEdit* edNote2 = nullptr;
    TKtEdit* edNote3 = nullptr;
    TBitCheckBox* chkNoteEPPrint = nullptr;

    // ---- sign-off ----
    TGroupBox* grpSignIn = nullptr;
    TKtEdit* edSignInID = nullptr;
    TF2Button* btnSignIn = nullptr;
    TKtEdit* edSignIn1 = nullptr;
    TKtEdit* edSignIn2 = nullptr;
    TKtEdit* edSignIn3 = nullptr;
    TBitCheckBox* chkSignInEPPrint = nullptr;

    // ---- bottom panel: immediate runs ----
    TBitBtn* btnQuery = nullptr;     // "直接查询"
    TBitBtn* btnDesign = nullptr;    // "设计报表"
    TBitBtn* btnWebDesign = nullptr; // "web报表"
    // Shown while a report is opened; created on first use, owned by the form.
    TfrmRunningWinC* RunningWin = nullptr;

    void SetDefaults() override;
    bool InitEnvironment(const kt::Variant& params) override;
    bool GetEnvSettings(kt::Variant& env, int count) override;
    bool GetOptionInfo(kt::Variant& info, int offset) override;
    bool GetOptionValues(kt::Variant& values, int offset) override;
    void F2Lookup(int key, QWidget* control) override;
    void ListSchemeFields() override;
    void LayoutSystemPage() override;
    // Run requests: mode 3 presses report design, mode 4 direct query; then the form closes.
    void RunAction(int mode) override;
    void btnPeriodClick(kt::EventArgs& a) override;

    // Enables direct query and report design as the server's place and the program allow
    // (LocalServer, ADMMB "11" field 3), the web report as the periodic switch allows.
    void UpdateRunButtons();
    // The run key of a job number: its first eight characters and "0001".
    static QString RunKeyOf(const QString& jobNo);
    // The web report's address on `site` for job `jobNo` at `now` ("YYYYMMDDHHMMSS").
    QString WebReportAddress(const QString& site, const QString& jobNo, const QString& now) const;
    // "en" (interface code page 437), "zh-CHS" (936), "zh-CHT" (any other).
    QString Culture() const;

    // Event handlers (public so that descendants and tests can run them as the user would).
    void chkViewClick(kt::EventArgs& a); // all three output boxes
    void edNoteIDEnter(kt::EventArgs& a); // also edSignInID
    void edNoteIDExit(kt::EventArgs& a);
    void edSignInIDExit(kt::EventArgs& a);
    void btnQueryClick(kt::EventArgs& a);
    void btnDesignClick(kt::EventArgs& a);
    void btnWebDesignClick(kt::EventArgs& a);

protected:
    void FormShow() override;

private:
    struct Block; // the number field, its button, its three lines and its kind
    Block footer() const;
    Block signOff() const;
    void buildOutputs();
    // One group: the number field with its lookup button, three lines and the per-page box.
    void buildBlock(TGroupBox* group, const QString& prefix, const QString& lineCaption, const QString& what,
                    const QString& perPageCaption, int left);
    void loadProgramDefaults();
    void typedNumberExit(const Block& b);
    void lookupBlock(const Block& b);
    kt::Variant blockValue(const Block& b, TBitCheckBox* perPage) const;

    // ---- immediate runs (BaseRptRun.cpp) ----
    class RunScope;
    void buildRunButtons();
    void placeRunButtons();
    bool queryDisabledByProgram();
    // Request1 with the computer name; the job number, or "" after showing why it failed.
    QString registerJob();
    // The report module on this machine with the job's option values; false after the error box.
    bool runModule(const QString& jobNo);
    // What report design and web report share: the record built, the job registered (the host
    // told its number), the module run with `jobKind` and no preview, the status reported, the
    // wait window shown. The job number, or "" when the run stopped (having said why).
    QString registeredRun(const QString& jobKind);
    void reportStatus(const QString& jobNo);
    void showWaitWindow();
    void closeWaitWindow();
    void showError(const QString& text);
    QString langText(const char* key, const QString& fallback);
    // Opens the address in the browser object, else the desktop's way.
    void openInBrowser(const QString& address);
    // The button whose run is under way (its handler processes events): no second run starts.
    QPointer<TBitBtn> runningButton_;
};
