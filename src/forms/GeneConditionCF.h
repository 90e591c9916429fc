#pragma once
// TfrmGeneCondition: the modal dialog that saves the condition form's values as a scheme. The
// user names the scheme and may give each report date field a rule (the periodic page's rule
// format) that moves the saved date; the rules go to the condition form's SchemeDateRules,
// which SchemeDateValue reads while saving.
#include "controls/KtForm.h"
#include "lib/DateRules.h"

#include <QPointer>
#include <QString>

#include <memory>

class TfrmBaseGene;
class TLabel;
class TEdit;
class TGroupBox;
class TComboBox;
class TPanel;
class TBitCheckBox;
class TKtSpinEdit;
class TButton;
class DateRuleEditor;

class TfrmGeneCondition : public TKtForm {
    Q_OBJECT
public:
    explicit TfrmGeneCondition(TfrmBaseGene* owner);
    ~TfrmGeneCondition() override;

    // Creation with the caller's values: caption, converted texts, date-field list, number of
    // system date fields at its end, the rules.
    void Setup(const QString& dateFields, TfrmBaseGene* form, int systemFields);

    TLabel* lblCondition = nullptr;
    TEdit* edConName = nullptr;
    TGroupBox* gbDateFields = nullptr;
    TLabel* lblDateCondition = nullptr;
    TComboBox* cbodatecondition = nullptr;
    TPanel* pnEdit = nullptr;
    TBitCheckBox* edSetDate = nullptr;
    TKtSpinEdit* seSetDay1 = nullptr;
    TComboBox* cboSetDay1 = nullptr;
    TComboBox* cboSetDay2 = nullptr;
    TKtSpinEdit* seSetDay2 = nullptr;
    TPanel* pnSp = nullptr;
    TBitCheckBox* spDate_B = nullptr;
    TKtSpinEdit* seSetDay_B1 = nullptr;
    TComboBox* cboSetDay_B1 = nullptr;
    TComboBox* cboSetDay_B2 = nullptr;
    TKtSpinEdit* seSetDay_B2 = nullptr;
    TBitCheckBox* spDate_E = nullptr;
    TKtSpinEdit* seSetDay_E1 = nullptr;
    TComboBox* cboSetDay_E1 = nullptr;
    TComboBox* cboSetDay_E2 = nullptr;
    TKtSpinEdit* seSetDay_E2 = nullptr;
    TButton* btnOk = nullptr;
    TButton* btnCancel = nullptr;

    QPointer<TfrmBaseGene> Form;
    QString DateFieldList;
    int SystemFieldCount = 0;
    bool RuleEditing = false;
    bool ReplaceScheme = false;

    // Builds the rules of the report date fields into Form->SchemeDateRules and the list.
    void SetDateEnv();
    // Writes the editor back into the selected rule.
    void StoreSchemeDateRule();

    void cbodateconditionChange(kt::EventArgs& a);
    void edSetDateClick(kt::EventArgs& a);
    void spDate_BClick(kt::EventArgs& a);
    void spDate_EClick(kt::EventArgs& a);
    void cboSetDay2Change(kt::EventArgs& a);
    void cboSetDay_B2Change(kt::EventArgs& a);
    void cboSetDay_E2Change(kt::EventArgs& a);
    void btnOkClick(kt::EventArgs& a);

protected:
    // Enter moves to the next control.
    void KeyDown(kt::EventArgs& a) override;

private:
    void buildEditor();
    // The caption of a report date field in the list.
    QString fieldCaption(QWidget* control, const kt::Variant& optionInfo, int ownOptions) const;
    std::unique_ptr<DateRuleEditor> editor_;
};

// What the save dialog answers: the name (empty when cancelled), the date-field list and
// whether an existing scheme of that name is to be replaced.
struct SaveSchemeChoice {
    QString name;
    QString dateFields;
    bool replace = false;
};

// Shows the save dialog modally over `form`; systemFields date fields at the end of the list
// get no rule.
SaveSchemeChoice RunSaveSchemeDialog(const QString& dateFields, TfrmBaseGene* form, int systemFields);
