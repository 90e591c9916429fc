#pragma once
// TfrmPortalUser: the portal user picker, a list of [Id, Name] pairs to choose one from.
#include "forms/KtDialogCF.h"

#include <QString>

#include <utility>
#include <vector>

class TButton;
class TStringAlignGrid;

class TfrmPortalUser : public TfrmKtDialog {
    Q_OBJECT
public:
    explicit TfrmPortalUser(QWidget* owner = nullptr);

    // One row per user under the header row, in the order given.
    void SetUsers(const std::vector<std::pair<QString, QString>>& users);
    // The pair of the current row.
    std::pair<QString, QString> Selected() const;

    TStringAlignGrid* grUser = nullptr;
    TButton* btnOk = nullptr;
    TButton* btnCancel = nullptr;
};

// Shows the picker owned by `owner` with the users; true and the pair of the current row when
// it closed with OK, false and an empty pair otherwise.
bool PickPortalUser(QWidget* owner, const std::vector<std::pair<QString, QString>>& users,
                    std::pair<QString, QString>& chosen);
