/*
 * A picker dialog listing portal users in a two-column, read-only, row-select grid, with OK and
 * Cancel. PickPortalUser runs it from start to finish: create, fill with SetUsers, show modally,
 * read the current row, destroy, and pass the pair on only after OK.
 */
#include "forms/PortalUser.h"

#include "controls/Aligrid.h"
#include "controls/KtStdCtrls.h"

using namespace Qt::StringLiterals;

TfrmPortalUser::TfrmPortalUser(QWidget* owner) : TfrmKtDialog(owner) {
    setObjectName(u"frmPortalUser"_s);
    SetCaption(u"Portal 用户信息查询"_s);
    resize(359, 426);
    grUser = Create<TStringAlignGrid>(this, u"grUser"_s);
    grUser->SetBounds(8, 8, 345, 361);
    grUser->SetColCount(2);
    grUser->SetFixedRows(1);
    grUser->SetRowCount(2);
    grUser->SetDefaultRowHeight(18);
    grUser->SetRowSelect(true);
    grUser->SetEditing(false);
    grUser->SetCells(0, 0, u"用户编号"_s);
    grUser->SetCells(1, 0, u"用户名称"_s);
    grUser->Column(0)->SetWidth(154);
    grUser->Column(1)->SetWidth(143);
    grUser->SetTabOrder(0);
    btnOk = Create<TButton>(this, u"btnOk"_s);
    btnOk->SetCaption(u"确定"_s);
    btnOk->SetBounds(72, 384, 75, 25);
    btnOk->SetDefault(true);
    btnOk->SetModalResult(kt::mrOk);
    btnOk->SetTabOrder(1);
    btnCancel = Create<TButton>(this, u"btnCancel"_s);
    btnCancel->SetCaption(u"取消"_s);
    btnCancel->SetBounds(216, 384, 75, 25);
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(kt::mrCancel);
    btnCancel->SetTabOrder(2);
    SetActiveControl(grUser);
}

void TfrmPortalUser::SetUsers(const std::vector<std::pair<QString, QString>>& users) {
    // One header row plus one per user; an empty list leaves only the header.
    grUser->SetRowCount(int(users.size()) + 1);
    for (int i = 0; i < int(users.size()); ++i)
        grUser->SetRowTexts(i + 1, {users[size_t(i)].first, users[size_t(i)].second});
    // With no users nothing is selected.
    if (!users.empty()) grUser->SelectCell(0, 1);
}

std::pair<QString, QString> TfrmPortalUser::Selected() const {
    const int row = grUser->Row();
    return {grUser->Cells(0, row), grUser->Cells(1, row)};
}

bool PickPortalUser(QWidget* owner, const std::vector<std::pair<QString, QString>>& users,
                    std::pair<QString, QString>& chosen) {
    // Cleared first, so every false return leaves an empty pair.
    chosen = {};
    auto* dlg = kt::CreateForm<TfrmPortalUser>(owner);
    dlg->SetUsers(users);
    const int result = dlg->ShowModal();
    // The pair is read whichever button closed the picker; only OK hands it on.
    const auto pair = dlg->Selected();
    // Selected is read before Destroy because the grid belongs to the dialog.
    dlg->Destroy();
    if (result != kt::mrOk) return false;
    chosen = pair;
    return true;
}
