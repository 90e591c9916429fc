/*
 * Builds and runs the recipients dialog: an eight-column grid whose column 0 opens a user lookup
 * by F2 or by its edit button, plus OK and Cancel. The constructor lays out the grid and the
 * buttons. FormCreate sets the column kinds and applies the language files, and fixes
 * offeredType_, which LoadRecipients and both lookups write into the type column. EditRecipients
 * drives the order: create, load the text, show modally, take ResultText only after OK, destroy.
 * The lookup source depends on portalStartup_ alone, while the offered type uses PortalMode, which
 * also needs a service address.
 */
#include "forms/KtNotify.h"

#include "controls/Aligrid.h"
#include "controls/KtClasses.h"
#include "controls/KtStdCtrls.h"
#include "forms/BaseGene.h"
#include "forms/PortalUser.h"
#include "lib/Recipients.h"
#include "lib/XmlUtils.h"
#include "platform/Variant.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Q and U convert between std::string and QString through UTF-8, the encoding of fromStdString and
// toStdString.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string U(const QString& s) { return s.toStdString(); }

// Columns: recipient, name, mobile, mail, type, then three Y/N channel flags (message, SMS, mail)
// at 5 to 7.
constexpr int kCols = 8;

} // namespace

TfrmNotify::TfrmNotify(TfrmBaseGene* owner, const QString& portalStartup, const QString& portalServiceUrl)
    : TKtForm(owner), ownerForm_(owner), portalStartup_(portalStartup), portalServiceUrl_(portalServiceUrl) {
    setObjectName(u"frmNotify"_s);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetCaption(u"被通知人"_s);
    // The window of 539 x 234 less its frame.
    resize(531, 200);

    grReceive = Create<TStringAlignGrid>(this, u"grReceive"_s);
    grReceive->SetBounds(3, 5, 518, 151);
    grReceive->SetColCount(kCols);
    grReceive->SetFixedRows(1);
    grReceive->SetRowCount(2);
    grReceive->SetDefaultRowHeight(18);
    grReceive->SetEditing(true);
    grReceive->SetAlwaysShowEditor(true);
    grReceive->SetColSizing(true);
    grReceive->SetRangeSelect(true);
    grReceive->SetTabOrder(0);
    // These Chinese headers are only defaults; FormCreate replaces each from the language file key
    // "Cells<c>0".
    static const char16_t* const kHeaders[kCols] = {u"收件人", u"姓名", u"手机号码", u"邮箱地址",
                                                    u"类型",   u"消息", u"短信",     u"邮件"};
    static const int kWidths[kCols] = {47, 50, 80, 133, 68, 33, 32, 32};
    for (int c = 0; c < kCols; ++c) {
        grReceive->SetCells(c, 0, QString::fromUtf16(kHeaders[c]));
        grReceive->Column(c)->SetWidth(kWidths[c]);
    }
    grReceive->Column(0)->SetHint(u"[F2]系统用户开窗"_s);

    btnOk = Create<TButton>(this, u"btnOk"_s);
    btnOk->SetCaption(u"确定"_s);
    btnOk->SetBounds(168, 168, 75, 25);
    btnOk->SetDefault(true);
    btnOk->SetModalResult(kt::mrOk);
    btnOk->SetTabOrder(1);
    btnCancel = Create<TButton>(this, u"btnCancel"_s);
    btnCancel->SetCaption(u"取消"_s);
    btnCancel->SetBounds(296, 168, 75, 25);
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(kt::mrCancel);
    btnCancel->SetTabOrder(2);

    // The edit-button handler is a field assigned directly, unlike the other handlers, which are
    // set through setters.
    grReceive->FOnEditButtonClick = kt::Handler::Method(this, &TfrmNotify::grReceiveEditButtonClick);
    grReceive->SetOnKeyDown(kt::Handler::Method(this, &TfrmNotify::grReceiveKeyDown));
    btnOk->SetOnClick(kt::Handler::Method(this, &TfrmNotify::btnOkClick));
    SetActiveControl(grReceive);
}

// Both conditions are needed: "Y" with an empty address gives false, and so does "N" with an
// address.
bool TfrmNotify::PortalMode() const { return portalStartup_ == u"Y"_s && !portalServiceUrl_.isEmpty(); }

void TfrmNotify::FormCreate() {
    TKtForm::FormCreate();
    // The edit button of column 0 fires FOnEditButtonClick, that is grReceiveEditButtonClick.
    grReceive->Column(0)->SetKind(Aligrid::ckEditButton);
    TAlignGridColumn* type = grReceive->Column(4);
    type->SetKind(Aligrid::ckPickList);
    // The pick list holds exactly one entry, chosen by PortalMode.
    type->List()->Assign(QStringList{PortalMode() ? u"5.Portal用户"_s : u"1.系统用户"_s});
    for (int c = 5; c < kCols; ++c) {
        grReceive->Column(c)->SetKind(Aligrid::ckCheckBox);
        grReceive->Column(c)->SetCheckedValue(u"Y"_s);
        grReceive->Column(c)->SetUncheckedValue(u"N"_s);
    }
    ConvertTexts();
    // Language files now, not at show: the rows loaded before showing take the offered type as
    // the user will see it.
    ApplyLanguageFiles(this);
    // The language files were applied just above; turning off the pass at show keeps them from
    // being applied a second time.
    SetApplyLanguageOnShow(false);
    QString text;
    // The untranslated list entry is the default. The result replaces the entry and becomes
    // offeredType_, so every row filled later carries the translated text.
    GetLangText(u"TfrmNotify"_s, PortalMode() ? u"sPortalUserType"_s : u"sSysUserType"_s, text, false,
                type->List()->Strings(0));
    type->List()->SetStrings(0, text);
    offeredType_ = text;
    for (int c = 0; c < kCols; ++c) {
        // The key is the column number followed by the header row 0; for example, column 3 looks
        // up "Cells30".
        GetLangText(u"TfrmNotify"_s, u"Cells"_s + QString::number(c) + u"0"_s, text, false, grReceive->Cells(c, 0));
        grReceive->SetCells(c, 0, text);
    }
}

void TfrmNotify::LoadRecipients(const QString& text) {
    const auto rows = kt::ReadRecipients(U(text), U(offeredType_));
    // One header row plus one per row read; three rows from the reader give RowCount 4.
    grReceive->SetRowCount(int(rows.size()) + 1);
    for (int r = 0; r < int(rows.size()); ++r) {
        QStringList cells;
        for (const std::string& cell : rows[size_t(r)])
            cells.append(Q(cell));
        grReceive->SetRowTexts(r + 1, cells);
    }
    // The first data row in column 0, where F2 and the edit button work.
    grReceive->SelectCell(0, 1);
}

QString TfrmNotify::RecipientsText() const {
    std::vector<kt::RecipientCells> rows;
    // Every data row is passed on, empty ones included; WriteRecipients decides what they produce.
    for (int r = 1; r < grReceive->RowCount(); ++r) {
        kt::RecipientCells cells;
        for (int c = 0; c < kCols; ++c)
            cells[size_t(c)] = U(grReceive->CellValue(c, r));
        rows.push_back(cells);
    }
    return Q(kt::WriteRecipients(rows));
}

void TfrmNotify::btnOkClick(kt::EventArgs&) {
    // The open editor's text is committed first; otherwise the cell being typed in would keep its
    // old value.
    grReceive->CommitEditor();
    ResultText = RecipientsText();
}

void TfrmNotify::KeyDown(kt::EventArgs& a) {
    // F2 on the grid goes the same way as a click on the edit button, so its checks (editing, data
    // row, column 0) apply.
    if (a.key == kt::VK_F2 && ActiveControl() == grReceive) {
        a.key = 0;
        grReceive->EditButtonClick();
        return;
    }
    TKtForm::KeyDown(a);
}

void TfrmNotify::grReceiveKeyDown(kt::EventArgs& a) {
    // Only Shift, Alt and Ctrl count; any other bits in shift do not block the keys below.
    const unsigned mods = a.shift & (kt::ssShift | kt::ssAlt | kt::ssCtrl);
    // Down on the last row with no modifier appends a row and stays in the same column. With
    // RowCount 3 and Row 2, a row is inserted at 3 and selected.
    if (a.key == kt::VK_DOWN && mods == 0 && grReceive->Row() == grReceive->RowCount() - 1) {
        a.key = 0;
        const int col = grReceive->Col();
        grReceive->CommitEditor();
        grReceive->SelectCell(col, grReceive->InsertRow(grReceive->RowCount()));
        grReceive->ShowEditor();
    } else if (a.key == kt::VK_DELETE && mods == kt::ssCtrl) {
        a.key = 0;
        grReceive->DeleteRow(grReceive->Row());
        grReceive->ShowEditor();
    }
}

void TfrmNotify::grReceiveEditButtonClick(kt::EventArgs&) {
    // Only while editing, on a data row, in column 0.
    if (!grReceive->Editing() || grReceive->Row() < grReceive->FixedRows() || grReceive->Col() != 0) return;
    // Anything other than exactly "Y" uses the ERP lookup.
    if (portalStartup_ != u"Y"_s) lookupErpUser();
    else lookupPortalUser();
}

void TfrmNotify::lookupErpUser() {
    if (!ownerForm_) return;
    const kt::Variant reply = ownerForm_->LookupData(u"KTQMA"_s, u"04"_s, kt::Variant(), false, QString());
    // A reply that is not an array, or is empty, leaves the row untouched.
    if (!reply.isArray() || reply.elementCount() == 0) return;
    kt::Variant row;
    try {
        // Only the first row of the reply is used. A failing at or deref abandons the lookup
        // without a message.
        row = reply.at(reply.lowBound()).deref();
    } catch (const std::exception&) {
        return;
    }
    if (!row.isArray()) return;
    const int r = grReceive->Row();
    // The first four elements fill columns 0 to 3; a missing, empty or null element clears its
    // cell. A two-element row fills columns 0 and 1 and empties 2 and 3.
    for (int c = 0; c < 4; ++c) {
        QString value;
        const int i = row.lowBound() + c;
        if (i <= row.highBound()) {
            const kt::Variant v = row.at(i).deref();
            if (!v.isEmptyOrNull()) value = Q(v.toString());
        }
        grReceive->SetCells(c, r, value);
    }
    // The type becomes the offered one and the message flag is set; the SMS and mail flags keep
    // their values.
    grReceive->SetCells(4, r, offeredType_);
    grReceive->SetCells(5, r, u"Y"_s);
}

void TfrmNotify::lookupPortalUser() {
    if (portalServiceUrl_.isEmpty() || !ownerForm_) return;
    // The request carries the owner's user, its company and a locale derived from its code page.
    const std::string request = kt::PortalUserRequest(U(ownerForm_->UserID), U(ownerForm_->CompanyID),
                                                      kt::PortalLocale(U(ownerForm_->SystemCodePage())));
    std::string reply;
    try {
        // A service that is down or refuses the call answers nothing: the user is told, rather
        // than the lookup doing nothing without a word.
        if (kt::WebCallBridge(U(portalServiceUrl_), "PORTAL.getAllUser", request, reply) && reply.empty())
            throw std::runtime_error("The portal service " + U(portalServiceUrl_) + " did not answer.");
    } catch (const std::exception& e) {
        // The error text is built from the exception and whatever reply arrived, which may be
        // partial.
        ShowMessageDlg(Q(kt::PortalCallErrorText(e.what(), reply)), kt::DialogType::Error, kt::mbOK);
        return;
    }
    const kt::PortalUserReply users = kt::ReadPortalUserReply(reply);
    // A Failed outcome shows its description. Any other outcome that is not Users, or a Users
    // reply with no one in it, returns silently.
    if (users.outcome == kt::PortalUserReply::Failed) {
        ShowMessageDlg(Q(kt::PortalStatusErrorText(users.description)), kt::DialogType::Error, kt::mbOK);
        return;
    }
    if (users.outcome != kt::PortalUserReply::Users || users.users.empty()) return;
    std::vector<std::pair<QString, QString>> list;
    for (const auto& [id, name] : users.users)
        list.emplace_back(Q(id), Q(name));
    std::pair<QString, QString> chosen;
    // Cancelling the picker leaves the row as it was.
    if (!PickPortalUser(this, list, chosen)) return;
    const int r = grReceive->Row();
    // Mobile and mail belong to the person the row named before: another person starts without.
    if (grReceive->Cells(0, r) != chosen.first) {
        grReceive->SetCells(2, r, QString());
        grReceive->SetCells(3, r, QString());
    }
    // As in the ERP lookup, id and name are written, the type becomes the offered one and only the
    // message flag is set.
    grReceive->SetCells(0, r, chosen.first);
    grReceive->SetCells(1, r, chosen.second);
    grReceive->SetCells(4, r, offeredType_);
    grReceive->SetCells(5, r, u"Y"_s);
}

QString EditRecipients(TfrmBaseGene* owner, const QString& currentText, const QString& portalStartup,
                       const QString& portalServiceUrl) {
    auto* dlg = kt::CreateForm<TfrmNotify>(owner, portalStartup, portalServiceUrl);
    dlg->LoadRecipients(currentText);
    const int result = dlg->ShowModal();
    // ResultText is set only by btnOkClick, so any other close returns the text passed in.
    const QString text = result == kt::mrOk ? dlg->ResultText : currentText;
    // Destroy comes after ResultText has been copied, because that member belongs to the dialog.
    dlg->Destroy();
    return text;
}
