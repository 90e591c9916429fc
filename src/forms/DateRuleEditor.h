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
class TKtForm;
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

// Where one half's controls go on its panel (each form lays the editor out its own way).
struct DateRuleHalfLayout {
    QString check, count, unit, mode, days; // component names
    QString caption;                        // of the check box
    int checkTop, checkWidth;
    int rowTop; // of the count, unit and mode
    int countLeft, countWidth, unitLeft, modeLeft;
    int daysLeft, daysTop;
};

// Creates one half's five controls on `panel`, owned by `form`, as designed: counts -99..99 (3
// characters), days -999..999 (4), units "周"/"月", modes "加/减"/"第一天"/"最后一天"; everything
// but the check box disabled until a rule is shown.
DateRuleHalfControls CreateDateRuleHalf(TKtForm* form, QWidget* panel, const DateRuleHalfLayout& layout);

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
