#pragma once
// TfrmKtDialog: the base of the small dialogs (the portal user picker). A dialog frame, keys
// previewed by the form: F2, F3 and F4 (and the messages WM_F2KEY ... for a control) run the
// hooks F2Key, F3Key and F4Key, which descendants replace to open lookups; Enter moves to the
// next control unless a memo or a grid has the focus. The title is the owner form's.
#include "controls/KtForm.h"

class TfrmKtDialog : public TKtForm {
    Q_OBJECT
public:
    explicit TfrmKtDialog(QWidget* owner = nullptr);
    void KeyDown(kt::EventArgs& a) override;

protected:
    void FormCreate() override;
    void WMF2Key(QWidget* control) override;
    void WMF3Key(QWidget* control) override;
    void WMF4Key(QWidget* control) override;
    // By default each gives the control the focus when it can take it.
    virtual void F2Key(QWidget* control);
    virtual void F3Key(QWidget* control);
    virtual void F4Key(QWidget* control);
};
