#pragma once
// The editor of date rules that the periodic page and the save-scheme dialog share: a list of
// rules (one per date field), the five controls of each half (single date; range begin; range
// end) on two panels, and the rules of showing, enabling, editing and storing a rule. Each form
// owns its controls; the editor only drives them.
#include "lib/DateRules.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class QObject;
class QWidget;
class TBitCheckBox;
class TComboBox;
class TKtSpinEdit;
class TPanel;
namespace kt {
struct EventArgs;
}

struct DateRuleHalfControls {
    TBitCheckBox* check;
    TKtSpinEdit* count;
    TComboBox* unit;
    TComboBox* mode;
    TKtSpinEdit* days;
};

class DateRuleEditor {
public:
    enum Half { Single = 0, Begin = 1, End = 2 };

    // `rules`: the rule list the editor shows and writes (nullptr while there is none);
    // `editing`: the form's flag "an editor control was entered since the last selection";
    // `store`: what stores the selected rule (the form's own, possibly overridden, operation).
    DateRuleEditor(std::array<DateRuleHalfControls, 3> halves, TPanel* singlePanel, TPanel* rangePanel,
                   TComboBox* ruleList, std::function<QStringList*()> rules, bool& editing,
                   std::function<void()> store);

    // Installs the enter, change, exit and click handlers on the controls of the three halves.
    void Hook();

    kt::DateRuleHalf HalfValue(Half which) const;
    // Every unit and mode list back to its first item.
    void ResetLists();
    // Shows the selected rule of the list in the editor, then stores it.
    void ShowSelected();
    // Writes the editor back into the selected rule (dropping an option index appended earlier).
    void StoreSelected();

    // Handlers (public so that forms can run them from their own named handlers).
    void CheckClick(kt::EventArgs& a);
    void ModeChange(kt::EventArgs& a);

private:
    const DateRuleHalfControls& controls(Half which) const { return halves_[which]; }
    int halfOf(const QObject* control) const;
    void showHalf(Half which, const kt::DateRuleHalf& half);
    void applyEnabling(int which);
    void enter(kt::EventArgs& a);
    void change(kt::EventArgs& a);
    void numberExit(kt::EventArgs& a);

    std::array<DateRuleHalfControls, 3> halves_;
    TPanel* singlePanel_;
    TPanel* rangePanel_;
    TComboBox* ruleList_;
    std::function<QStringList*()> rules_;
    bool& editing_;
    std::function<void()> store_;
    bool loading_ = false;
};
