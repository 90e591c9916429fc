// TfrmWclr31: the condition page of the work-centre load report, its lookups, the factory check
// and the five condition options.
#include "forms/Wclr31CF.h"

#include "controls/BtChkBox.h"
#include "controls/F2Button.h"
#include "controls/KtPages.h"
#include "controls/KtStdCtrls.h"
#include "controls/SelectPnl.h"

using namespace Qt::StringLiterals;
using kt::EventArgs;
using kt::Handler;
using kt::Variant;

namespace {

// UTF-8 conversion through toStdString.
std::string U(const QString& s) { return s.toStdString(); }

// The panel takes its child hints as a TStrings; each panel here is given nine.
void SetHints(TSelectPanel* panel, const QStringList& hints) {
    TStrings list;
    list.Assign(hints);
    panel->SetChildHints(&list);
}

// The check state as the "Y"/"N" text stored in the option values.
Variant YesNo(const TBitCheckBox* box) { return Variant(box->Checked() ? "Y" : "N"); }

} // namespace

TfrmWclr31::TfrmWclr31(QWidget* owner) : TfrmBaseRpt(owner) {
    SetCaption(u"frmWclr31CF"_s);
    // As designed; the report options widen it by 80 at start.
    resize(509, 460);

    lbl01 = Create<TLabel>(tsOption1, u"lbl01"_s);
    lbl01->SetCaption(u"选择工厂"_s);
    lbl01->SetLeft(8);
    lbl01->SetTop(12);
    ed01 = Create<TEdit>(tsOption1, u"ed01"_s);
    ed01->SetBounds(64, 8, 80, 21);
    ed01->SetHint(u"[F2]工厂信息查询"_s);
    // A factory code takes at most 6 characters.
    ed01->SetMaxLength(6);
    lbl01->SetFocusControl(ed01);
    F2Button1 = Create<TF2Button>(tsOption1, u"F2Button1"_s);
    F2Button1->SetHint(u"工厂信息查询"_s);
    // The button runs the F2 lookup of ed01.
    F2Button1->SetF2Control(ed01);

    sp02 = Create<TSelectPanel>(tsOption1, u"sp02"_s);
    sp02->SetCaption(u"选择工作中心"_s);
    sp02->SetBounds(8, 36, 300, 118);
    sp02->SetStyle(sp_UserChoice);
    sp02->SetUserChoice(true);
    sp02->SetValueType(vt_String);
    sp02->SetHintWord(u"区间选择"_s);
    SetHints(sp02, {u"用户自定输入方式"_s, u"[F2]工作中心信息查询"_s, u"工作中心信息查询"_s,
                    u"[F2]工作中心信息查询"_s, u"工作中心信息查询"_s, u"多选-己选择的信息"_s,
                    u"工作中心信息查询"_s, u"多选-删除一笔信息"_s, u"多选-删除己选信息"_s});

    sp03 = Create<TSelectPanel>(tsOption1, u"sp03"_s);
    sp03->SetCaption(u"选择日期"_s);
    sp03->SetStyle(sp_Range);
    sp03->SetValueType(vt_Date);
    sp03->SetUseVertical(true);
    sp03->SetBounds(8, 160, 300, 84);
    SetHints(sp03, {u"用户自定输入方式"_s, u"[F2]日期快手"_s, u"日期快手"_s, u"[F2]日期快手"_s, u"日期快手"_s,
                    u"多选-己选择的信息"_s, u"多选-信息开窗"_s, u"多选-删除一笔信息"_s, u"多选-删除己选信息"_s});

    gb04 = Create<TGroupBox>(tsOption1, u"gb04"_s);
    gb04->SetCaption(u"选择生产负荷来源"_s);
    gb04->SetBounds(8, 250, 300, 46);
    chk04 = Create<TBitCheckBox>(gb04, u"chk04"_s);
    chk04->SetCaption(u"工单"_s);
    chk04->SetBounds(12, 20, 80, 17);
    // Both sources start checked; InitEnvironment checks them again.
    chk04->SetChecked(true);
    chk05 = Create<TBitCheckBox>(gb04, u"chk05"_s);
    chk05->SetCaption(u"生产计划"_s);
    chk05->SetBounds(112, 20, 100, 17);
    chk05->SetChecked(true);

    // Leaving the factory field runs the factory check and the work-centre reset.
    ed01->SetOnExit(Handler::Method(this, &TfrmWclr31::ed01Exit));
}

TfrmWclr31::~TfrmWclr31() = default;

void TfrmWclr31::FormCreate() {
    TfrmBaseRpt::FormCreate();
    VersionText = u"890508-1.3.1.0"_s;
}

void TfrmWclr31::SetDefaults() {
    TfrmBaseRpt::SetDefaults();
    // sp03 is registered as the date panel.
    SetDateFields(u"sp03"_s);
    // The five options here fill slots 1 to 5 of the option info and values.
    OptionCount = 5 + BaseOptionCount;
}

bool TfrmWclr31::InitEnvironment(const Variant& params) {
    if (!TfrmBaseRpt::InitEnvironment(params)) return false;
    try {
        // Each end of the work-centre range takes at most 10 characters.
        sp02->BeginEdit->SetMaxLength(10);
        sp02->EndEdit->SetMaxLength(10);
        chk04->SetChecked(true);
        chk05->SetChecked(true);
        // Added only when absent, so running InitEnvironment again does not add it twice.
        if (!PageEndControls.contains(chk05)) PageEndControls.append(chk05);
        // Emptied, so the first factory exit compares with an empty code.
        LastFactory.clear();
    } catch (const std::exception& e) {
        RecordError(QString::fromStdString(e.what()));
        return false;
    }
    return true;
}

// ---- the job record ------------------------------------------------------------------------

bool TfrmWclr31::GetOptionInfo(Variant& info, int offset) {
    if (!TfrmBaseRpt::GetOptionInfo(info, offset)) return false;
    try {
        // Each option is stored as a pair of its caption and its control name.
        auto pair = [](const QString& caption, const char* name) {
            return Variant::ArrayOf({Variant(U(caption)), Variant(name)});
        };
        info.at(1) = pair(lbl01->Caption(), "ed01");
        info.at(2) = pair(sp02->Caption(), "sp02");
        info.at(3) = pair(sp03->Caption(), "sp03");
        info.at(4) = pair(chk04->Caption(), "chk04");
        info.at(5) = pair(chk05->Caption(), "chk05");
    } catch (const std::exception& e) {
        RecordError(QString::fromStdString(e.what()));
        return false;
    }
    return true;
}

bool TfrmWclr31::GetOptionValues(Variant& values, int offset) {
    if (!TfrmBaseRpt::GetOptionValues(values, offset)) return false;
    try {
        values.at(1) = Variant(U(ed01->Text()));
        // The work-centre panel goes to slot 2 and the date range, built from the two edit texts,
        // to slot 3.
        PutPanelValue(sp02, values, 2);
        PutDateRange(sp03->BeginEdit->Text(), sp03->EndEdit->Text(), values, 3);
        values.at(4) = YesNo(chk04);
        values.at(5) = YesNo(chk05);
    } catch (const std::exception& e) {
        RecordError(QString::fromStdString(e.what()));
        return false;
    }
    return true;
}

// ---- lookups -------------------------------------------------------------------------------

void TfrmWclr31::F2Lookup(int key, QWidget* control) {
    // The base lookup runs first for every control; this form then handles its own.
    TfrmBaseRpt::F2Lookup(key, control);
    if (!control) return;
    if (control == static_cast<QWidget*>(ed01)) {
        LookupInto(ed01, u"CMSMB"_s, u"01"_s, Variant::ArrayOf({Variant("")}));
    } else if (control == static_cast<QWidget*>(sp02->BeginEdit) || control == static_cast<QWidget*>(sp02->EndEdit) ||
               control == static_cast<QWidget*>(sp02->ListView)) {
        const QString factory = ed01->Text().trimmed();
        // With a factory, "02" is used and the factory code is passed; without one, "04" is used
        // with an empty code. Factory "F01" sends ["F01"], an empty field sends [""].
        LookupInto(control, u"CMSMD"_s, factory.isEmpty() ? u"04"_s : u"02"_s, Variant::ArrayOf({Variant(U(factory))}));
    } else if (control == static_cast<QWidget*>(sp03->BeginEdit) || control == static_cast<QWidget*>(sp03->EndEdit)) {
        auto* edit = static_cast<TMaskEdit*>(control);
        const QString picked = PickDate(edit->Text());
        // An empty pick leaves the date as it was.
        if (!picked.isEmpty()) edit->SetText(picked);
    }
}

// ---- the factory ---------------------------------------------------------------------------

void TfrmWclr31::ed01Exit(EventArgs&) { factoryExit(); }

void TfrmWclr31::factoryExit() {
    const QString code = ed01->Text().trimmed();
    if (!code.isEmpty()) {
        Variant value;
        // A failed check sets CheckFailed, then returns the focus to the field and selects its
        // text.
        if (ValidateValue(u"CMSMB"_s, u"01"_s, Variant::ArrayOf({Variant(U(code))}), u"E"_s, 0, value)) {
            CheckFailed = false;
        } else {
            CheckFailed = true;
            ed01->SetFocus();
            ed01->SelectAll();
        }
    } else {
        // An empty factory passes the check.
        CheckFailed = false;
    }
    // Work centres belong to a factory: a range chosen for another one means nothing now.
    if (code != LastFactory) {
        sp02->BeginEdit->Clear();
        sp02->EndEdit->Clear();
    }
    // Updated even after a failed check, so leaving the same wrong code again does not clear the
    // range again.
    LastFactory = code;
}

void TfrmWclr31::AfterLoadValue(QWidget* control, const QString& text) {
    TfrmBaseRpt::AfterLoadValue(control, text);
    // A factory loaded into ed01 runs the same check. A work-centre range loaded before a
    // different factory is cleared by it.
    if (control == static_cast<QWidget*>(ed01)) factoryExit();
}
