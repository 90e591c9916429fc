#pragma once
// TfrmNotify: the recipients dialog of a scheduled job. The grid lists the users told when the
// job has run, with their channels; recipients come from the ERP's users (the owner form's
// lookup window) or, in portal mode, from the portal web service.
#include "controls/KtForm.h"

#include <QString>

class TButton;
class TStringAlignGrid;
class TfrmBaseGene;

class TfrmNotify : public TKtForm {
    Q_OBJECT
public:
    // `owner` gives the user, the company and the lookup window. Portal mode is on when
    // portalStartup is "Y" and the service address is not empty.
    TfrmNotify(TfrmBaseGene* owner, const QString& portalStartup, const QString& portalServiceUrl);

    // The one recipient type the dialog offers ("1.系统用户", or "5.Portal用户" in portal mode),
    // as shown.
    QString OfferedType() const { return offeredType_; }
    bool PortalMode() const;
    // Loads a recipients text into the grid ("N" or text that is not XML: one empty row).
    void LoadRecipients(const QString& text);
    // The grid as a recipients text ("N" when no row names a recipient).
    QString RecipientsText() const;
    // Set by OK.
    QString ResultText;

    void KeyDown(kt::EventArgs& a) override;

    TStringAlignGrid* grReceive = nullptr;
    TButton* btnOk = nullptr;
    TButton* btnCancel = nullptr;

protected:
    void FormCreate() override;

private:
    void grReceiveEditButtonClick(kt::EventArgs& a);
    void grReceiveKeyDown(kt::EventArgs& a);
    void btnOkClick(kt::EventArgs& a);
    void lookupErpUser();
    void lookupPortalUser();

    TfrmBaseGene* ownerForm_;
    QString portalStartup_, portalServiceUrl_;
    QString offeredType_;
};

// Opens the recipients dialog on `currentText`; the new text when it ended with OK, otherwise
// `currentText` unchanged.
QString EditRecipients(TfrmBaseGene* owner, const QString& currentText, const QString& portalStartup,
                       const QString& portalServiceUrl);
