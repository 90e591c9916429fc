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

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string U(const QString& s) { return s.toStdString(); }

} // namespace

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
    auto check = [&](QWidget* parent, const QString& name, const QString& caption, int left, int top, int width) {
        auto* c = Create<TBitCheckBox>(parent, name);
        c->SetCaption(caption);
        c->SetBounds(left, top, width, 17);
        return c;
    };
    auto spin = [&](QWidget* parent, const QString& name, int left, int top, int width, int limit, int len) {
        auto* e = Create<TKtSpinEdit>(parent, name);
        e->SetBounds(left, top, width, 21);
        e->SetMinValue(-limit);
        e->SetMaxValue(limit);
        e->SetMaxLength(len);
        e->SetValue(0);
        e->SetEnabled(false);
        return e;
    };
    auto list = [&](QWidget* parent, const QString& name, const QStringList& items, int left, int top, int width) {
        auto* c = Create<TComboBox>(parent, name);
        c->SetStyle(TComboBox::csDropDownList);
        c->SetBounds(left, top, width, 21);
        c->Items()->SetText(items.join(u"\r\n"_s));
        c->SetItemIndex(0);
        c->SetEnabled(false);
        return c;
    };
    const QStringList units = {u"周"_s, u"月"_s};
    const QStringList modes = {u"加/减"_s, u"第一天"_s, u"最后一天"_s};

    pnEdit = panel(u"pnEdit"_s);
    edChangeDate = check(pnEdit, u"edChangeDate"_s, u"变动日期"_s, 4, 4, 80);
    label(pnEdit, u"lblChangeDate"_s, u"=预定运行日"_s, 86, 6);
    seDay1 = spin(pnEdit, u"seDay1"_s, 160, 2, 45, 99, 3);
    cboDay1 = list(pnEdit, u"cboDay1"_s, units, 208, 2, 40);
    cboDay2 = list(pnEdit, u"cboDay2"_s, modes, 250, 2, 76);
    seDay2 = spin(pnEdit, u"seDay2"_s, 250, 28, 50, 999, 4);
    label(pnEdit, u"lblChangeDays"_s, u"天"_s, 304, 32);

    pnSp = panel(u"pnSp"_s);
    spChangeDate_B = check(pnSp, u"spChangeDate_B"_s, u"变动起始日期"_s, 4, 4, 100);
    seDay_B1 = spin(pnSp, u"seDay_B1"_s, 106, 2, 40, 99, 3);
    cboDay_B1 = list(pnSp, u"cboDay_B1"_s, units, 148, 2, 40);
    cboDay_B2 = list(pnSp, u"cboDay_B2"_s, modes, 190, 2, 76);
    seDay_B2 = spin(pnSp, u"seDay_B2"_s, 268, 2, 50, 999, 4);
    label(pnSp, u"lblChangeDays_B"_s, u"天"_s, 322, 6);
    spChangeDate_E = check(pnSp, u"spChangeDate_E"_s, u"变动截止日期"_s, 4, 30, 100);
    seDay_E1 = spin(pnSp, u"seDay_E1"_s, 106, 28, 40, 99, 3);
    cboDay_E1 = list(pnSp, u"cboDay_E1"_s, units, 148, 28, 40);
    cboDay_E2 = list(pnSp, u"cboDay_E2"_s, modes, 190, 28, 76);
    seDay_E2 = spin(pnSp, u"seDay_E2"_s, 268, 28, 50, 999, 4);
    label(pnSp, u"lblChangeDays_E"_s, u"天"_s, 322, 32);
    pnSp->SetVisible(false);

    ruleEditor_ = std::make_unique<DateRuleEditor>(
        std::array<DateRuleHalfControls, 3>{{{edChangeDate, seDay1, cboDay1, cboDay2, seDay2},
                                             {spChangeDate_B, seDay_B1, cboDay_B1, cboDay_B2, seDay_B2},
                                             {spChangeDate_E, seDay_E1, cboDay_E1, cboDay_E2, seDay_E2}}},
        pnEdit, pnSp, cbocondition, [this] { return &DateRules; }, RuleEditing, [this] { StoreDateRule(); });
    ruleEditor_->Hook();
}

// ---- building the rules ------------------------------------------------------------------

void TfrmBaseOpt::BuildDateRules() {
    try {
        ruleEditor_->ResetLists();
        DateRules.clear();
        cbocondition->Items()->Clear();

        // Captions of the report's own options.
        const int own = OptionCount - BaseOptionCount;
        kt::Variant info = kt::Variant::Array(1, qMax(OptionCount, 1));
        if (OptionCount > 0) GetOptionInfo(info, own);

        const QStringList fields = DateFieldList.split(u',');
        for (int i = 0; i < fields.size() - 4; ++i) {
            const QString name = fields[i].trimmed();
            if (name.isEmpty()) continue;
            QObject* c = FindComponent(name);
            if (auto* panel = qobject_cast<TSelectPanel*>(c)) {
                cbocondition->Items()->Add(panel->Caption());
                DateRules << Q(kt::RangeRuleText(U(name), ruleEditor_->HalfValue(DateRuleEditor::Begin),
                                                  ruleEditor_->HalfValue(DateRuleEditor::End)));
            } else if (qobject_cast<TCustomEdit*>(c)) {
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
        if (cbocondition->Items()->Count() == 0) {
            gbDynamicFields->SetEnabled(false);
        } else {
            cbocondition->SetItemIndex(0);
            EventArgs none;
            cboconditionChange(none);
            gbDynamicFields->SetEnabled(true);
        }
    } catch (const std::exception& e) {
        RecordError(Q(e.what()));
        if (cbocondition->Items()->Count() > 0) cbocondition->SetItemIndex(0);
    }
}

// ---- showing and storing a rule ----------------------------------------------------------

void TfrmBaseOpt::cboconditionChange(EventArgs&) { ruleEditor_->ShowSelected(); }

void TfrmBaseOpt::StoreDateRule() { ruleEditor_->StoreSelected(); }
