#pragma once
// The next five runs of the periodic job being set up, on the periodic page of TfrmBaseOpt: each
// run's date and time and the dates its date rules give it, following the user's edits of the
// cycle, the range and the rules. The computation is the server runner's (src/lib RunPlan).
#include <QGroupBox>
#include <QStringList>

class QListWidget;
class QTimer;
class TfrmBaseOpt;

class TNextRunsPanel : public QGroupBox {
    Q_OBJECT
public:
    static constexpr int kRuns = 5;
    // Placed on the form's periodic page, right of the cycle groups. Object names "gbNextRuns",
    // "lstNextRuns".
    explicit TNextRunsPanel(TfrmBaseOpt* form);

    // The lines shown: per run "YYYY/MM/DD hh:mm", then one indented line per date rule.
    QStringList Lines() const;
    // Computes again from the page (also done by itself after every change it sees).
    void Refresh();

protected:
    // Shown with the periodic page: the form grows when the page is too narrow for the list (the
    // scheme panel takes its left side), and the list is filled at once.
    void showEvent(QShowEvent* e) override;

private:
    void poll();
    QString signature() const;
    QString text(const char16_t* key, const char16_t* chinese) const;

    TfrmBaseOpt* form_;
    QListWidget* list_;
    QTimer* timer_;
    QString last_;
};
