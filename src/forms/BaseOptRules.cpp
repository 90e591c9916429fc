// TfrmBaseOpt: the dynamic date fields of the periodic page (rule list and rule editor).
// The rule text, its evaluation and its application to a job are DateRules.h.
#include "forms/BaseOpt.h"

#include "controls/BtChkBox.h"
#include "controls/KtPages.h"
#include "controls/KtSpin.h"
#include "controls/KtStdCtrls.h"
#include "controls/SelectPnl.h"
#include "forms/DateRuleEditor.h"
#include "lib/DateRules.h"
#include "lib/LibStrs.h"

using namespace Qt::StringLiterals;
using kt::EventArgs;
using kt::Handler;

namespace {

// Both helpers convert through UTF-8, the encoding Qt's std::string conversions use.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string U(const QString& s) { return s.toStdString(); }

} // namespace

// Builds the periodic page's date group: a condition list above two panels laid on the same spot,
// pnEdit with one date half for a single field and pnSp with a begin and an end half for a range.
// The fifteen controls are copied into the form's members and then handed to DateRuleEditor, which
// from then on shows and stores the rules.
void TfrmBaseOpt::buildDynamicFields() {
    gbDynamicFields = Create<TGroupBox>(tsPeriodOption, u"gbDynamicFields"_s);
    gbDynamicFields->SetCaption(u"变动字段"_s);
    gbDynamicFields->SetBounds(4, 248, 368, 100);

    lblCondition2 = Create<TLabel>(gbDynamicFields, u"lblCondition2"_s);
    lblCondition2->SetCaption(u"条件:"_s);
    lblCondition2->SetLeft(8);
    lblCondition2->SetTop(20);
    cbocondition = Create<TComboBox>(gbDynamicFields, u"cbocondition"_s);
    cbocondition->SetStyle(TComboBox::csDropDownList);
    cbocondition->SetBounds(44, 16, 200, 21);
    cbocondition->SetOnChange(Handler::Method(this, &TfrmBaseOpt::cboconditionChange));

    auto panel = [&](const QString& name) {
        auto* p = Create<TPanel>(gbDynamicFields, name);
        p->SetBevelOuter(TPanel::bvNone);
        p->SetCaption(QString());
        // Every panel gets the same bounds, so pnEdit and pnSp cover each other; pnSp is hidden at
        // the end of the build so that pnEdit is the one seen first.
        p->SetBounds(4, 42, 360, 54);
        return p;
    };
    auto label = [&](QWidget* parent, const QString& name, const QString& caption, int left, int top) {
        auto* l = Create<TLabel>(parent, name);
        l->SetCaption(caption);
        l->SetLeft(left);
        l->SetTop(top);
        return l;
    };
    auto half = [&](QWidget* parent, const DateRuleHalfLayout& layout) { return CreateDateRuleHalf(this, parent, layout); };

    pnEdit = panel(u"pnEdit"_s);
    const DateRuleHalfControls single = half(
        pnEdit, {u"edChangeDate"_s, u"seDay1"_s, u"cboDay1"_s, u"cboDay2"_s, u"seDay2"_s, u"变动日期"_s, 4, 80, 2, 160, 45, 208,
                 250, 250, 28});
    edChangeDate = single.check, seDay1 = single.count, cboDay1 = single.unit, cboDay2 = single.mode, seDay2 = single.days;
    label(pnEdit, u"lblChangeDate"_s, u"=预定运行日"_s, 86, 6);
    label(pnEdit, u"lblChangeDays"_s, u"天"_s, 304, 32);

    pnSp = panel(u"pnSp"_s);
    const DateRuleHalfControls begin = half(pnSp, {u"spChangeDate_B"_s, u"seDay_B1"_s, u"cboDay_B1"_s, u"cboDay_B2"_s,
                                                   u"seDay_B2"_s, u"变动起始日期"_s, 4, 100, 2, 106, 40, 148, 190, 268, 2});
    spChangeDate_B = begin.check, seDay_B1 = begin.count, cboDay_B1 = begin.unit, cboDay_B2 = begin.mode;
    seDay_B2 = begin.days;
    label(pnSp, u"lblChangeDays_B"_s, u"天"_s, 322, 6);
    const DateRuleHalfControls end = half(pnSp, {u"spChangeDate_E"_s, u"seDay_E1"_s, u"cboDay_E1"_s, u"cboDay_E2"_s,
                                                 u"seDay_E2"_s, u"变动截止日期"_s, 30, 100, 28, 106, 40, 148, 190, 268, 28});
    spChangeDate_E = end.check, seDay_E1 = end.count, cboDay_E1 = end.unit, cboDay_E2 = end.mode, seDay_E2 = end.days;
    label(pnSp, u"lblChangeDays_E"_s, u"天"_s, 322, 32);
    pnSp->SetVisible(false);

    // The halves go in the order single, begin, end. The editor reaches DateRules through a
    // callback returning its address, so it works on the list that BuildDateRules later clears and
    // refills rather than on a copy.
    ruleEditor_ = std::make_unique<DateRuleEditor>(
        std::array<DateRuleHalfControls, 3>{single, begin, end},
        pnEdit, pnSp, cbocondition, [this] { return &DateRules; }, RuleEditing, [this] { StoreDateRule(); });
    ruleEditor_->Hook();
}

// ---- building the rules ------------------------------------------------------------------

void TfrmBaseOpt::BuildDateRules() {
    // Rebuilds the conditions from DateFieldList: each accepted entry adds one combo item and, in
    // the same step, one rule text, so combo index i and DateRules[i] stay paired.
    try {
        ruleEditor_->ResetLists();
        DateRules.clear();
        cbocondition->Items()->Clear();

        // Captions of the report's own options.
        const int own = OptionCount - BaseOptionCount;
        // Sized from OptionCount, with 1 in place of 0, so the array exists even when there are no
        // options to describe.
        kt::Variant info = kt::Variant::Array(1, qMax(OptionCount, 1));
        if (OptionCount > 0) GetOptionInfo(info, own);

        const QStringList fields = DateFieldList.split(u',');
        // The last four entries of the list are never read: with "a,b,c,d,e,f" only a and b are
        // tried, and a list of four or fewer entries adds no condition.
        for (int i = 0; i < fields.size() - 4; ++i) {
            const QString name = fields[i].trimmed();
            if (name.isEmpty()) continue;
            // Only two kinds of component give a rule: a select panel gives a range rule, an edit
            // a single rule; any other name, or one not found, is passed over.
            QObject* c = FindComponent(name);
            if (auto* panel = qobject_cast<TSelectPanel*>(c)) {
                cbocondition->Items()->Add(panel->Caption());
                DateRules << Q(kt::RangeRuleText(U(name), ruleEditor_->HalfValue(DateRuleEditor::Begin),
                                                  ruleEditor_->HalfValue(DateRuleEditor::End)));
            } else if (qobject_cast<TCustomEdit*>(c)) {
                // An edit needs its caption from the report's own options: each entry is a
                // {caption, control name} pair, the name is matched without regard to case, and
                // every matching entry adds its own item.
                for (int j = 1; j <= own; ++j) {
                    const kt::Variant& entry = info.at(j);
                    if (!entry.isArray() || entry.elementCount() < 2) continue;
                    if (QString::fromStdString(entry.at(entry.lowBound() + 1).toString()).compare(
                            name, Qt::CaseInsensitive) != 0)
                        continue;
                    cbocondition->Items()->Add(Q(entry.at(entry.lowBound()).toString()));
                    DateRules << Q(kt::SingleRuleText(U(name), ruleEditor_->HalfValue(DateRuleEditor::Single)));
                }
            }
        }
        // With no conditions the group is disabled; otherwise the first is selected and the change
        // handler is run directly so its rule's controls show at once.
        if (cbocondition->Items()->Count() == 0) {
            gbDynamicFields->SetEnabled(false);
        } else {
            cbocondition->SetItemIndex(0);
            EventArgs none;
            cboconditionChange(none);
            gbDynamicFields->SetEnabled(true);
        }
    } catch (const std::exception& e) {
        // After a failure the items added so far stay, the first is selected and the group's
        // enabled state is left as it was.
        RecordError(Q(e.what()));
        if (cbocondition->Items()->Count() > 0) cbocondition->SetItemIndex(0);
    }
}

// ---- showing and storing a rule ----------------------------------------------------------

void TfrmBaseOpt::cboconditionChange(EventArgs&) { ruleEditor_->ShowSelected(); }

// Reached through the store callback given to the editor in buildDynamicFields.
void TfrmBaseOpt::StoreDateRule() { ruleEditor_->StoreSelected(); }
