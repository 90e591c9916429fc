/*
 * Builds the five controls of a date-rule half and drives three such halves (single date, range
 * begin, range end) against a list of rule strings. ShowSelected parses the rule chosen in the
 * rule list, fills the matching half or halves under the loading_ guard and switches which panel
 * is visible; StoreSelected reads the halves back through HalfValue and rewrites that rule in
 * place. The enter handler sets the form's shared editing flag, and change stores only while that
 * flag is set and no rule is being loaded, so values written by ShowSelected raise no stores of
 * their own. Hook must run once after construction for the controls to react to the user.
 */
#include "forms/DateRuleEditor.h"

#include "controls/BtChkBox.h"
#include "controls/KtForm.h"
#include "controls/KtSpin.h"
#include "controls/KtStdCtrls.h"
#include "lib/Schedule.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string U(const QString& s) { return s.toStdString(); }

// Turns a field's text into a number and treats anything unreadable as 0: " 12 " gives 12, while
// "", "-" or "1a" give 0.
int ReadInt(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

} // namespace

DateRuleHalfControls CreateDateRuleHalf(TKtForm* form, QWidget* panel, const DateRuleHalfLayout& l) {
    // Makes one spin edit of fixed height 21 whose range is symmetric around zero, so limit 99
    // allows -99..99; it starts at 0 and stays disabled until a shown rule enables it.
    auto spin = [&](const QString& name, int left, int top, int width, int limit, int length) {
        auto* e = form->Create<TKtSpinEdit>(panel, name);
        e->SetBounds(left, top, width, 21);
        e->SetMinValue(-limit);
        e->SetMaxValue(limit);
        e->SetMaxLength(length);
        e->SetValue(0);
        e->SetEnabled(false);
        return e;
    };
    auto list = [&](const QString& name, const QStringList& items, int left, int width) {
        auto* c = form->Create<TComboBox>(panel, name);
        c->SetStyle(TComboBox::csDropDownList);
        c->SetBounds(left, l.rowTop, width, 21);
        // The items are set as one text with a line per item, so each QStringList entry becomes
        // one item in order; the first item is then selected.
        c->Items()->SetText(items.join(QStringLiteral("\r\n")));
        c->SetItemIndex(0);
        c->SetEnabled(false);
        return c;
    };
    DateRuleHalfControls h;
    h.check = form->Create<TBitCheckBox>(panel, l.check);
    h.check->SetCaption(l.caption);
    h.check->SetBounds(4, l.checkTop, l.checkWidth, 17);
    // The count, unit and mode share the row at rowTop, while the days field has its own top, so a
    // layout can put it beside that row or under it.
    h.count = spin(l.count, l.countLeft, l.rowTop, l.countWidth, 99, 3);
    h.unit = list(l.unit, {QStringLiteral("周"), QStringLiteral("月")}, l.unitLeft, 40);
    h.mode = list(l.mode, {QStringLiteral("加/减"), QStringLiteral("第一天"), QStringLiteral("最后一天")}, l.modeLeft, 76);
    h.days = spin(l.days, l.daysLeft, l.daysTop, 50, 999, 4);
    return h;
}

// editing_ binds to the form's flag by reference, so the form must outlive the editor; rules_ is
// called on every use because the list may be absent (nullptr).
DateRuleEditor::DateRuleEditor(std::array<DateRuleHalfControls, 3> halves, TPanel* singlePanel, TPanel* rangePanel,
                               TComboBox* ruleList, std::function<QStringList*()> rules, bool& editing,
                               std::function<void()> store)
    : halves_(halves), singlePanel_(singlePanel), rangePanel_(rangePanel), ruleList_(ruleList),
      rules_(std::move(rules)), editing_(editing), store_(std::move(store)) {}

void DateRuleEditor::Hook() {
    using kt::Handler;
    // Every control of each half gets the enter handler, so focus anywhere in the editor marks
    // editing; counts and days also normalise their text on exit.
    for (const DateRuleHalfControls& h : halves_) {
        h.check->SetOnClick(Handler::Method(this, &DateRuleEditor::CheckClick));
        h.check->SetOnEnter(Handler::Method(this, &DateRuleEditor::enter));
        for (TKtSpinEdit* e : {h.count, h.days}) {
            e->SetOnEnter(Handler::Method(this, &DateRuleEditor::enter));
            e->SetOnChange(Handler::Method(this, &DateRuleEditor::change));
            e->SetOnExit(Handler::Method(this, &DateRuleEditor::numberExit));
        }
        h.unit->SetOnEnter(Handler::Method(this, &DateRuleEditor::enter));
        h.unit->SetOnChange(Handler::Method(this, &DateRuleEditor::change));
        h.mode->SetOnEnter(Handler::Method(this, &DateRuleEditor::enter));
        h.mode->SetOnChange(Handler::Method(this, &DateRuleEditor::ModeChange));
    }
}

// Maps an event's sender to the index of the half that owns it, 0 to 2, or -1 for a control
// outside every half, in which case callers skip re-enabling.
int DateRuleEditor::halfOf(const QObject* control) const {
    for (int which = 0; which < 3; ++which) {
        const DateRuleHalfControls& h = halves_[which];
        if (control == h.check || control == h.count || control == h.unit || control == h.mode || control == h.days)
            return which;
    }
    return -1;
}

kt::DateRuleHalf DateRuleEditor::HalfValue(Half which) const {
    const DateRuleHalfControls& h = controls(which);
    kt::DateRuleHalf half;
    half.active = h.check->Checked();
    // A rule never carries a number beyond what its spin edit allows (typed or pasted text is
    // only brought into the limits when the field is left).
    half.count = h.count->CheckValue(ReadInt(h.count->Text()));
    // An empty selection (index -1) is read as the first item.
    half.unit = qMax(0, h.unit->ItemIndex());
    half.mode = qMax(0, h.mode->ItemIndex());
    half.days = h.days->CheckValue(ReadInt(h.days->Text()));
    return half;
}

void DateRuleEditor::ResetLists() {
    for (const DateRuleHalfControls& h : halves_) {
        h.unit->SetItemIndex(0);
        h.mode->SetItemIndex(0);
    }
}

// Writes one half of a parsed rule into its controls and re-applies its enabling explicitly,
// because CheckClick ignores check changes made while loading_ is set.
void DateRuleEditor::showHalf(Half which, const kt::DateRuleHalf& half) {
    const DateRuleHalfControls& h = controls(which);
    h.check->SetChecked(half.active);
    h.count->SetText(QString::number(half.count));
    h.unit->SetItemIndex(half.unit);
    h.mode->SetItemIndex(half.mode);
    h.days->SetText(QString::number(half.days));
    applyEnabling(which);
}

// A half's controls follow its check box; the days only while the mode is plus/minus.
void DateRuleEditor::applyEnabling(int which) {
    const DateRuleHalfControls& h = halves_[which];
    const bool on = h.check->Checked();
    h.count->SetEnabled(on);
    h.unit->SetEnabled(on);
    h.mode->SetEnabled(on);
    // Index -1 (no mode selected) counts as plus/minus here; with mode 1 or 2 the days field is
    // disabled even when the half is checked.
    h.days->SetEnabled(on && h.mode->ItemIndex() <= 0);
}

void DateRuleEditor::ShowSelected() {
    // Selecting a rule clears the editing flag, so change events store nothing until a control is
    // entered again.
    editing_ = false;
    QStringList* rules = rules_();
    const int i = ruleList_->ItemIndex();
    if (!rules || i < 0 || i >= rules->size()) return;
    const auto rule = kt::ParseDateRule(U(rules->at(i)));
    if (!rule) return; // an unreadable rule is left as it is
    // loading_ makes change and CheckClick ignore the events the controls raise while showHalf
    // fills them.
    loading_ = true;
    // A single-date rule fills only the Single half; a range rule fills Begin and End, and the
    // range panel's visibility then sets the single panel's.
    if (!rule->range) {
        rangePanel_->SetVisible(false);
        showHalf(Single, rule->begin);
    } else {
        rangePanel_->SetVisible(true);
        showHalf(Begin, rule->begin);
        showHalf(End, rule->end);
    }
    loading_ = false;
    singlePanel_->SetVisible(!rangePanel_->Visible());
    // Stores straight after showing, so the selected rule is rewritten from the values just shown.
    store_();
}

void DateRuleEditor::StoreSelected() {
    QStringList* rules = rules_();
    const int i = ruleList_->ItemIndex();
    if (rules && i >= 0 && i < rules->size()) {
        // Field 1 equal to "0" marks a range rule here; such a rule takes Begin and End, any other
        // takes Single with a default-constructed end.
        const bool range = kt::RuleField(U(rules->at(i)), 1) == "0";
        const kt::DateRuleHalf begin = HalfValue(range ? Begin : Single);
        const kt::DateRuleHalf end = range ? HalfValue(End) : kt::DateRuleHalf{};
        (*rules)[i] = Q(kt::StoreEditedRule(U(rules->at(i)), begin, end));
    }
    singlePanel_->SetVisible(!rangePanel_->Visible());
}

void DateRuleEditor::enter(kt::EventArgs&) { editing_ = true; }

void DateRuleEditor::change(kt::EventArgs&) {
    // A change stores the rule only outside loading and only after a control was entered since the
    // last selection.
    if (loading_ || !editing_) return;
    store_();
}

// The mode decides whether the days field is enabled, so enabling is applied before the change is
// stored.
void DateRuleEditor::ModeChange(kt::EventArgs& a) {
    const int which = halfOf(a.sender);
    if (which >= 0) applyEnabling(which);
    change(a);
}

void DateRuleEditor::CheckClick(kt::EventArgs& a) {
    if (loading_) return; // the box was set while a rule was shown, not clicked
    const int which = halfOf(a.sender);
    if (which >= 0) applyEnabling(which);
    // Unlike change, a click stores even when no control was entered since the last selection.
    store_();
}

void DateRuleEditor::numberExit(kt::EventArgs& a) {
    auto* e = qobject_cast<TKtSpinEdit*>(a.sender);
    if (!e) return;
    // Not a non-zero whole number: "0", the same rule as the run hour and minute.
    const QString now = Q(kt::HourMinuteFieldExit(U(e->Text())));
    // The field is rewritten only when normalising altered its text.
    if (now != e->Text()) e->SetText(now);
}
