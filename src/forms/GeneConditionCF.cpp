/*
 * Builds and runs the modal dialog that names a saved scheme and edits one date rule per report
 * date field. The constructor lays out the name edit, the date-field list and, through
 * buildEditor, three rule halves on two overlapping panels that a DateRuleEditor drives. Setup
 * must come next: it records the condition form and the field list, then SetDateEnv fills
 * Form->SchemeDateRules and the list in matching order and shows the first rule. Edits flow from
 * the editor through StoreSchemeDateRule back into that rule list; OK checks the name and a
 * possible replacement, and RunSaveSchemeDialog collects the answer.
 */
#include "forms/GeneConditionCF.h"
#include "forms/DateRuleEditor.h"

#include "controls/BtChkBox.h"
#include "controls/DBLabel.h"
#include "controls/KtProps.h"
#include "controls/KtSpin.h"
#include "controls/KtStdCtrls.h"
#include "controls/SelectPnl.h"
#include "forms/BaseGene.h"
#include "lib/Schedule.h"

#include <QFont>

using namespace Qt::StringLiterals;
using kt::EventArgs;
using kt::Handler;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string U(const QString& s) { return s.toStdString(); }

constexpr int kRequiredColour = 11534335;

} // namespace

TfrmGeneCondition::TfrmGeneCondition(TfrmBaseGene* owner) : TKtForm(owner) {
    setObjectName(u"frmGeneCondition"_s);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(420, 211);
    QFont f(u"MS Sans Serif"_s);
    f.setPointSize(8);
    setFont(f);
    // Key preview lets KeyDown see Enter before the focused control does.
    SetKeyPreview(true);

    lblCondition = Create<TLabel>(this, u"lblCondition"_s);
    lblCondition->SetCaption(u"         方案名"_s);
    lblCondition->SetLeft(8);
    lblCondition->SetTop(14);
    edConName = Create<TEdit>(this, u"edConName"_s);
    edConName->SetBounds(96, 10, 180, 21);
    edConName->SetMaxLength(20);
    edConName->SetColor(kRequiredColour);

    gbDateFields = Create<TGroupBox>(this, u"gbDateFields"_s);
    gbDateFields->SetCaption(u"日期字段"_s);
    gbDateFields->SetBounds(8, 40, 404, 126);
    lblDateCondition = Create<TLabel>(gbDateFields, u"lblDateCondition"_s);
    lblDateCondition->SetCaption(u"      条件"_s);
    lblDateCondition->SetLeft(8);
    lblDateCondition->SetTop(22);
    cbodatecondition = Create<TComboBox>(gbDateFields, u"cbodatecondition"_s);
    cbodatecondition->SetStyle(TComboBox::csDropDownList);
    cbodatecondition->SetBounds(88, 18, 200, 21);
    // Choosing another field in the list shows its rule through the editor.
    cbodatecondition->SetOnChange(Handler::Method(this, &TfrmGeneCondition::cbodateconditionChange));
    buildEditor();

    btnOk = Create<TButton>(this, u"btnOk"_s);
    btnOk->SetCaption(u"确定"_s);
    btnOk->SetBounds(252, 176, 75, 25);
    btnOk->SetOnClick(Handler::Method(this, &TfrmGeneCondition::btnOkClick));
    btnCancel = Create<TButton>(this, u"btnCancel"_s);
    btnCancel->SetCaption(u"取消"_s);
    btnCancel->SetBounds(336, 176, 75, 25);
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(kt::mrCancel);
    SetActiveControl(edConName);
}

TfrmGeneCondition::~TfrmGeneCondition() = default;

void TfrmGeneCondition::buildEditor() {
    // Both panels get the same bounds inside the group box, so only one may be visible at a time;
    // the editor toggles them.
    auto panel = [&](const QString& name) {
        auto* p = Create<TPanel>(gbDateFields, name);
        p->SetBevelOuter(TPanel::bvNone);
        p->SetCaption(QString());
        p->SetBounds(4, 46, 396, 74);
        return p;
    };
    auto label = [&](QWidget* parent, const QString& name, const QString& caption, int left, int top) {
        auto* l = Create<TLabel>(parent, name);
        l->SetCaption(caption);
        l->SetLeft(left);
        l->SetTop(top);
    };
    auto half = [&](QWidget* parent, const DateRuleHalfLayout& layout) { return CreateDateRuleHalf(this, parent, layout); };

    pnEdit = panel(u"pnEdit"_s);
    // The layout order is the five names, caption, checkTop, checkWidth, rowTop, countLeft,
    // countWidth, unitLeft, modeLeft, daysLeft, daysTop: here the row sits at top 2 and the days
    // go under the mode at left 254, top 28.
    const DateRuleHalfControls single = half(pnEdit, {u"edSetDate"_s, u"seSetDay1"_s, u"cboSetDay1"_s, u"cboSetDay2"_s,
                                                      u"seSetDay2"_s, u"变动日期"_s, 4, 84, 2, 164, 45, 212, 254, 254, 28});
    edSetDate = single.check, seSetDay1 = single.count, cboSetDay1 = single.unit, cboSetDay2 = single.mode;
    seSetDay2 = single.days;
    label(pnEdit, u"lblSetDate"_s, u"=预定运行日"_s, 90, 6);
    label(pnEdit, u"lblSetDays"_s, u"天"_s, 308, 32);

    pnSp = panel(u"pnSp"_s);
    // The begin half keeps everything on the row at top 2 with the days at left 262; the end half
    // below repeats that row at top 30.
    const DateRuleHalfControls begin = half(pnSp, {u"spDate_B"_s, u"seSetDay_B1"_s, u"cboSetDay_B1"_s, u"cboSetDay_B2"_s,
                                                   u"seSetDay_B2"_s, u"起始日期"_s, 4, 84, 2, 92, 45, 140, 182, 262, 2});
    spDate_B = begin.check, seSetDay_B1 = begin.count, cboSetDay_B1 = begin.unit, cboSetDay_B2 = begin.mode;
    seSetDay_B2 = begin.days;
    label(pnSp, u"lblSetDays_B"_s, u"天"_s, 316, 6);
    const DateRuleHalfControls end = half(pnSp, {u"spDate_E"_s, u"seSetDay_E1"_s, u"cboSetDay_E1"_s, u"cboSetDay_E2"_s,
                                                 u"seSetDay_E2"_s, u"截止日期"_s, 32, 84, 30, 92, 45, 140, 182, 262, 30});
    spDate_E = end.check, seSetDay_E1 = end.count, cboSetDay_E1 = end.unit, cboSetDay_E2 = end.mode;
    seSetDay_E2 = end.days;
    label(pnSp, u"lblSetDays_E"_s, u"天"_s, 316, 34);
    // The range panel starts hidden; ShowSelected shows it when the selected rule is a range.
    pnSp->SetVisible(false);

    // The rules callback yields nullptr once Form is gone, which the editor treats as having no
    // list; storing goes through StoreSchemeDateRule.
    editor_ = std::make_unique<DateRuleEditor>(
        std::array<DateRuleHalfControls, 3>{single, begin, end},
        pnEdit, pnSp, cbodatecondition, [this] { return Form ? &Form->SchemeDateRules : nullptr; }, RuleEditing,
        [this] { StoreSchemeDateRule(); });
    // Hook runs first, because the named handlers set next replace the click and mode-change
    // handlers it installs; they forward to the same editor methods.
    editor_->Hook();
    // The handlers by their designed names; the editor does the work.
    edSetDate->SetOnClick(Handler::Method(this, &TfrmGeneCondition::edSetDateClick));
    spDate_B->SetOnClick(Handler::Method(this, &TfrmGeneCondition::spDate_BClick));
    spDate_E->SetOnClick(Handler::Method(this, &TfrmGeneCondition::spDate_EClick));
    cboSetDay2->SetOnChange(Handler::Method(this, &TfrmGeneCondition::cboSetDay2Change));
    cboSetDay_B2->SetOnChange(Handler::Method(this, &TfrmGeneCondition::cboSetDay_B2Change));
    cboSetDay_E2->SetOnChange(Handler::Method(this, &TfrmGeneCondition::cboSetDay_E2Change));
}

void TfrmGeneCondition::Setup(const QString& dateFields, TfrmBaseGene* form, int systemFields) {
    // Form, the field list and the system count must be set before SetDateEnv, which does nothing
    // without Form and reads both values.
    Form = form;
    if (form) SetCaption(form->Caption());
    ConvertTexts();
    DateFieldList = dateFields;
    SystemFieldCount = systemFields;
    SetDateEnv();
    // A dialog reused for another save starts without a replacement answer.
    ReplaceScheme = false;
}

// ---- the rules ---------------------------------------------------------------------------------

QString TfrmGeneCondition::fieldCaption(QWidget* control, const kt::Variant& info, int own) const {
    const QString name = control->objectName();
    // Option info entries 1..own are arrays whose second element is a component name and whose
    // first is its caption; a case-insensitive name match returns that caption.
    for (int j = 1; j <= own; ++j) {
        const kt::Variant entry = info.at(j).deref();
        if (!entry.isArray() || entry.elementCount() < 2) continue;
        if (Q(entry.at(entry.lowBound() + 1).toString()).compare(name, Qt::CaseInsensitive) == 0)
            return Q(entry.at(entry.lowBound()).toString());
    }
    // Failing that, the control's own Caption property, then the caption of a data label on the
    // condition form that focuses it, and last its object name.
    if (kt::HasProperty(control, u"Caption"_s)) return kt::GetStrPropByName(control, u"Caption"_s);
    for (TDBLabel* l : Form->findChildren<TDBLabel*>())
        if (l->FocusControl() == control) return l->Caption();
    return name;
}

void TfrmGeneCondition::SetDateEnv() {
    if (!Form) return;
    // The lists go back to their first items first, because the initial rules are built from the
    // editor's current values.
    editor_->ResetLists();
    QStringList& rules = Form->SchemeDateRules;
    rules.clear();
    cbodatecondition->Items()->Clear();
    try {
        // own counts the options beyond the base ones and bounds the search in fieldCaption.
        const int own = Form->OptionCount - Form->BaseOptionCount;
        // The array keeps at least one element, bounds 1..1, when the form has no options, and is
        // filled only when it has some.
        kt::Variant info = kt::Variant::Array(1, qMax(Form->OptionCount, 1));
        if (Form->OptionCount > 0) Form->GetOptionInfo(info, own);

        const QStringList fields = DateFieldList.split(u',');
        // The last SystemFieldCount names get no rule: "A,B,C" with a count of 1 yields rules for
        // A and B only.
        for (int i = 0; i < fields.size() - SystemFieldCount; ++i) {
            const QString name = fields[i].trimmed();
            if (name.isEmpty()) continue;
            QObject* c = Form->FindComponent(name);
            // A select panel gets a range rule and an edit a single one; any other component adds
            // neither a list item nor a rule, which keeps each list index equal to its rule index.
            if (auto* panel = qobject_cast<TSelectPanel*>(c)) {
                cbodatecondition->Items()->Add(panel->Caption());
                rules << Q(kt::RangeRuleText(U(name), editor_->HalfValue(DateRuleEditor::Begin),
                                              editor_->HalfValue(DateRuleEditor::End)));
            } else if (auto* edit = qobject_cast<TCustomEdit*>(c)) {
                cbodatecondition->Items()->Add(fieldCaption(edit, info, own));
                rules << Q(kt::SingleRuleText(U(name), editor_->HalfValue(DateRuleEditor::Single)));
            }
        }
    } catch (const std::exception& e) {
        // A failure is recorded and whatever was built so far stays; the list count below still
        // decides the group's state.
        Form->RecordError(Q(e.what()));
    }
    // With no rule the whole group is disabled; otherwise the first field is selected and its rule
    // shown by calling the change handler directly.
    if (cbodatecondition->Items()->Count() == 0) {
        gbDateFields->SetEnabled(false);
    } else {
        cbodatecondition->SetItemIndex(0);
        EventArgs none;
        cbodateconditionChange(none);
        gbDateFields->SetEnabled(true);
    }
}

void TfrmGeneCondition::cbodateconditionChange(EventArgs&) { editor_->ShowSelected(); }

void TfrmGeneCondition::StoreSchemeDateRule() { editor_->StoreSelected(); }

// Each named handler forwards to the editor, which finds the half from the event's sender.
void TfrmGeneCondition::edSetDateClick(EventArgs& a) { editor_->CheckClick(a); }
void TfrmGeneCondition::spDate_BClick(EventArgs& a) { editor_->CheckClick(a); }
void TfrmGeneCondition::spDate_EClick(EventArgs& a) { editor_->CheckClick(a); }
void TfrmGeneCondition::cboSetDay2Change(EventArgs& a) { editor_->ModeChange(a); }
void TfrmGeneCondition::cboSetDay_B2Change(EventArgs& a) { editor_->ModeChange(a); }
void TfrmGeneCondition::cboSetDay_E2Change(EventArgs& a) { editor_->ModeChange(a); }

// ---- closing -----------------------------------------------------------------------------------

void TfrmGeneCondition::btnOkClick(EventArgs&) {
    const QString name = edConName->Text();
    // A name made only of blanks is rejected and focus returns to the edit.
    if (name.trimmed().isEmpty()) {
        QString text;
        GetLangText(u"TfrmGeneCondition"_s, u"sEmptyProjName"_s, text, true, u"方案名不可空白!"_s);
        ShowMessageDlg(text, kt::DialogType::Error, kt::mbOK);
        SetActiveControl(edConName);
        return;
    }
    // An existing name needs confirmation; declining keeps the dialog open, accepting records
    // ReplaceScheme for the caller.
    if (Form && Form->SchemeExists(name)) {
        QString text;
        GetLangText(u"TfrmGeneCondition"_s, u"sReplaceProj"_s, text, true,
                    u"此方案名已存在！是否将原来的方案替换为此方案?"_s);
        if (ShowMessageDlg(text, kt::DialogType::Confirmation, kt::mbOK | kt::mbCancel) != kt::mrOk) {
            SetActiveControl(edConName);
            return;
        }
        ReplaceScheme = true;
    }
    SetModalResult(kt::mrOk);
}

// Enter is taken as a key, as the condition form takes it: its character does not reach every
// control. A focused button keeps Enter (it clicks).
void TfrmGeneCondition::KeyDown(EventArgs& a) {
    QWidget* control = ActiveControl();
    // Enter on any focused control except a button is consumed (key set to 0) and focus moves
    // forward to the next control; other keys go to the base form.
    if (a.key == kt::VK_RETURN && control && !qobject_cast<TButton*>(control)) {
        a.key = 0;
        SelectNext(control, true, true);
        return;
    }
    TKtForm::KeyDown(a);
}

// ---- running -----------------------------------------------------------------------------------

SaveSchemeChoice RunSaveSchemeDialog(const QString& dateFields, TfrmBaseGene* form, int systemFields) {
    SaveSchemeChoice out;
    // A guarded pointer, so a dialog destroyed while shown modally is noticed after ShowModal and
    // the default answer is returned.
    QPointer<TfrmGeneCondition> dialog = kt::CreateForm<TfrmGeneCondition>(form);
    dialog->Setup(dateFields, form, systemFields);
    const int result = dialog->ShowModal();
    if (!dialog) return out;
    // Only OK fills the answer; on cancel the name stays empty and replace stays false.
    if (result == kt::mrOk) {
        out.name = dialog->edConName->Text();
        out.dateFields = dialog->DateFieldList;
        out.replace = dialog->ReplaceScheme;
    }
    // The dialog is destroyed only after its values have been read.
    dialog->Destroy();
    return out;
}
