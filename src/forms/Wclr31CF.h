#pragma once
// TfrmWclr31: the condition form of the work-centre load report. For one factory, a choice of
// work centres (a range or a list) and a date range it reports the production load coming from
// work orders and from production plans. It adds the condition page, the lookups and checks of
// its fields and its five condition options (slots 1..5) to the report form.
#include "forms/BaseRpt.h"

class TLabel;
class TEdit;
class TF2Button;
class TSelectPanel;
class TGroupBox;
class TBitCheckBox;

class TfrmWclr31 : public TfrmBaseRpt {
    Q_OBJECT
public:
    explicit TfrmWclr31(QWidget* owner = nullptr);
    ~TfrmWclr31() override;

    TLabel* lbl01 = nullptr;
    TEdit* ed01 = nullptr;
    TF2Button* F2Button1 = nullptr;
    TSelectPanel* sp02 = nullptr;
    TSelectPanel* sp03 = nullptr;
    TGroupBox* gb04 = nullptr;
    TBitCheckBox* chk04 = nullptr;
    TBitCheckBox* chk05 = nullptr;

    // The factory code as it was at the previous exit of ed01 (empty when the form starts).
    QString LastFactory;

    void SetDefaults() override;
    bool InitEnvironment(const kt::Variant& params) override;
    bool GetOptionInfo(kt::Variant& info, int offset) override;
    bool GetOptionValues(kt::Variant& values, int offset) override;
    void F2Lookup(int key, QWidget* control) override;
    void AfterLoadValue(QWidget* control, const QString& text) override;

    void ed01Exit(kt::EventArgs& a);

protected:
    void FormCreate() override;

private:
    void factoryExit();
};
