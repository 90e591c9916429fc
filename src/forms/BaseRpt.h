#pragma once
// TfrmBaseRpt: the base of every report condition form. On the system page it adds what the
// server is to produce (report file, web page, direct print), the date format of the printed
// report, a page footer and a sign-off block, each taken from the program's defaults (table
// CMSMT) or looked up by number (table CMSMS). They travel in environment settings 13 and 14
// and in the three option slots before the print date.
#include "forms/BaseOpt.h"

class TGroupBox;
class TLabel;
class TComboBox;
class TEdit;
class TKtEdit;
class TBitCheckBox;
class TF2Button;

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

    void SetDefaults() override;
    bool InitEnvironment(const kt::Variant& params) override;
    bool GetEnvSettings(kt::Variant& env, int count) override;
    bool GetOptionInfo(kt::Variant& info, int offset) override;
    bool GetOptionValues(kt::Variant& values, int offset) override;
    void F2Lookup(int key, QWidget* control) override;
    void ListSchemeFields() override;
    void LayoutSystemPage() override;

    // Event handlers (public so that descendants and tests can run them as the user would).
    void chkViewClick(kt::EventArgs& a); // all three output boxes
    void edNoteIDEnter(kt::EventArgs& a); // also edSignInID
    void edNoteIDExit(kt::EventArgs& a);
    void edSignInIDExit(kt::EventArgs& a);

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
};
