// TfrmBaseRpt: output options, date type, footer and sign-off of a report job.
#include "forms/BaseRpt.h"

#include "controls/BtChkBox.h"
#include "controls/ExtPage.h"
#include "controls/F2Button.h"
#include "controls/KtPages.h"
#include "controls/KtStdCtrls.h"
#include "controls/KtcEdit.h"
#include "lang/CodeConverter.h"

using namespace Qt::StringLiterals;
using kt::EventArgs;
using kt::Handler;
using kt::Variant;

namespace {

std::string U(const QString& s) { return s.toStdString(); }

// Maximum lengths of each footer or sign-off line and of its number field.
constexpr int kLineLength = 255;
constexpr int kNumberLength = 6;

} // namespace

// Bundles one block's controls so that footer and sign-off share the exit, lookup and value code;
// it only points at controls the form owns and is rebuilt on every footer() or signOff() call.
struct TfrmBaseRpt::Block {
    QString kind;     // first key part in CMSMS: "1" footer, "2" sign-off
    QString missing;  // the "R" message naming the block in the not-found warning
    TKtEdit* id = nullptr;
    TF2Button* button = nullptr;
    TKtEdit* lines[3] = {nullptr, nullptr, nullptr};
};

// The handler hookups must follow buildBlock, which is what fills edNoteID and edSignInID. Both
// number fields share one Enter handler that records the starting number; each has its own Exit
// handler so the right block is checked.
TfrmBaseRpt::TfrmBaseRpt(QWidget* owner) : TfrmBaseOpt(owner) {
    btnOk->SetCaption(u"后台处理"_s);
    btnOk->SetHint(u"后台处理"_s);
    buildOutputs();

    grpNote = Create<TGroupBox>(tsOption2, u"grpNote"_s);
    grpNote->SetCaption(u"页脚"_s);
    // The left edges given here are replaced by the final bounds set in LayoutSystemPage.
    buildBlock(grpNote, u"Note"_s, u"页脚"_s, u"页脚信息查询"_s, u"每页打印页脚"_s, 8);
    grpSignIn = Create<TGroupBox>(tsOption2, u"grpSignIn"_s);
    grpSignIn->SetCaption(u"签核"_s);
    buildBlock(grpSignIn, u"SignIn"_s, u"签核"_s, u"签核信息查询"_s, u"每页打印签核"_s, 214);

    edNoteID->SetOnEnter(Handler::Method(this, &TfrmBaseRpt::edNoteIDEnter));
    edSignInID->SetOnEnter(Handler::Method(this, &TfrmBaseRpt::edNoteIDEnter));
    edNoteID->SetOnExit(Handler::Method(this, &TfrmBaseRpt::edNoteIDExit));
    edSignInID->SetOnExit(Handler::Method(this, &TfrmBaseRpt::edSignInIDExit));
    buildRunButtons();
}

TfrmBaseRpt::~TfrmBaseRpt() = default;

// All three output boxes share chkViewClick. Report file starts checked, matching OutputFlags = 1,
// and direct print starts disabled so it cannot be chosen here.
void TfrmBaseRpt::buildOutputs() {
    grpGenType = Create<TGroupBox>(tsOption2, u"grpGenType"_s);
    grpGenType->SetCaption(u"报表生成选项"_s);
    grpGenType->SetHint(u"信息生成的类型"_s);
    auto box = [this](const QString& name, const QString& caption, const QString& hint, int left, int width) {
        auto* c = Create<TBitCheckBox>(grpGenType, name);
        c->SetCaption(caption);
        c->SetHint(hint);
        c->SetBounds(left, 18, width, 17);
        c->SetOnClick(Handler::Method(this, &TfrmBaseRpt::chkViewClick));
        return c;
    };
    chkView = box(u"chkView"_s, u"生成报表"_s, u"生成报表档"_s, 8, 80);
    chkHTML = box(u"chkHTML"_s, u"可供网页浏览"_s, u"直接生成HTML"_s, 92, 104);
    chkDirectPrint = box(u"chkDirectPrint"_s, u"直接打印"_s, QString(), 200, 76);
    chkView->SetChecked(true);
    chkDirectPrint->SetEnabled(false);

    lblDateType = Create<TLabel>(tsOption2, u"lblDateType"_s);
    lblDateType->SetCaption(u"日期类型"_s);
    cboDateType = Create<TComboBox>(tsOption2, u"cboDateType"_s);
    cboDateType->SetStyle(TComboBox::csDropDownList);
    // The item index plus one is the date type: SetDefaults reads it from DateType() and
    // GetOptionValues writes it back.
    cboDateType->Items()->SetText(u"公历 YYYYMMDD\r\n公历 MMDDYYYY\r\n公历 DDMMYYYY\r\n民国年 YYMMDD\r\n民国年 YYYMMDD"_s);
    cboDateType->SetItemIndex(0);
    lblDateType->SetFocusControl(cboDateType);
}

// Control names are built from the prefix, so "Note" gives edNoteID, btnNote, edNote1 to edNote3
// and chkNoteEPPrint; ListSchemeFields later saves these controls by name. The three lines stack
// 24 pixels apart from top 44.
void TfrmBaseRpt::buildBlock(TGroupBox* group, const QString& prefix, const QString& lineCaption,
                             const QString& what, const QString& perPageCaption, int left) {
    group->SetBounds(left, 238, 202, 142);
    auto edit = [&](const QString& name, const QString& caption, int l, int top, int width, int maxLength) {
        auto* e = Create<TKtEdit>(group, name);
        e->SetBounds(l, top, width, 21);
        e->SetCaption(caption);
        e->SetMaxLength(maxLength);
        return e;
    };
    TKtEdit* id = edit(u"ed"_s + prefix + u"ID"_s, u"编号"_s, 52, 18, 62, kNumberLength);
    id->SetHint(u"[F2]"_s + what);
    auto* button = Create<TF2Button>(group, u"btn"_s + prefix);
    button->SetHint(what);
    button->SetF2Control(id);
    const QString numbers[3] = {u"一"_s, u"二"_s, u"三"_s};
    TKtEdit* lines[3];
    for (int i = 0; i < 3; ++i)
        lines[i] = edit(u"ed"_s + prefix + QString::number(i + 1), lineCaption + numbers[i], 52, 44 + 24 * i, 142,
                        kLineLength);
    auto* perPage = Create<TBitCheckBox>(group, u"chk"_s + prefix + u"EPPrint"_s);
    perPage->SetCaption(perPageCaption);
    perPage->SetBounds(8, 118, 150, 17);

    // Any prefix other than "Note" fills the sign-off members.
    if (prefix == u"Note"_s) {
        edNoteID = id, btnNote = button, chkNoteEPPrint = perPage;
        edNote1 = lines[0], edNote2 = lines[1], edNote3 = lines[2];
    } else {
        edSignInID = id, btnSignIn = button, chkSignInEPPrint = perPage;
        edSignIn1 = lines[0], edSignIn2 = lines[1], edSignIn3 = lines[2];
    }
}

TfrmBaseRpt::Block TfrmBaseRpt::footer() const {
    return {u"1"_s, u"100235"_s, edNoteID, btnNote, {edNote1, edNote2, edNote3}};
}

TfrmBaseRpt::Block TfrmBaseRpt::signOff() const {
    return {u"2"_s, u"100236"_s, edSignInID, btnSignIn, {edSignIn1, edSignIn2, edSignIn3}};
}

// ---- start ---------------------------------------------------------------------------------

void TfrmBaseRpt::SetDefaults() {
    TfrmBaseOpt::SetDefaults();
    EnvCount = 14;
    BaseOptionCount = 4;
    // OptionCount equals BaseOptionCount, so at this level the report has no options of its own
    // and BuildDateRules finds none to match edits against.
    OptionCount = 0 + BaseOptionCount;
    JobKind = u"R"_s;
    // The footer and sign-off lookups go through the host's lookup window.
    OptionFlags |= 4;
    OutputFlags = 1;
    // DateType() counts from one; a value outside the list, say 0 or 6, falls back to the first
    // format, while 3 selects index 2.
    const int index = DateType() - 1;
    cboDateType->SetItemIndex(index >= 0 && index < cboDateType->Items()->Count() ? index : 0);
    for (TKtEdit* e : {edNote1, edNote2, edNote3, edSignIn1, edSignIn2, edSignIn3}) e->SetMaxLength(kLineLength);
    // The form grows by 80 pixels on each call.
    resize(width() + 80, height());
}

bool TfrmBaseRpt::InitEnvironment(const Variant& params) {
    // The base runs first and its failure stops everything here; any exception after that is
    // recorded and reported as false.
    if (!TfrmBaseOpt::InitEnvironment(params)) return false;
    try {
        loadProgramDefaults();
        if (GetSysInfo(u"SYS026"_s).trimmed() == u"2"_s) {
            // Gregorian dates only: the two ROC-year formats go.
            for (int i = 0; i < 2 && cboDateType->Items()->Count() > 3; ++i)
                cboDateType->Items()->Delete(cboDateType->Items()->Count() - 1);
            if (cboDateType->ItemIndex() < 0) cboDateType->SetItemIndex(0);
        }
        UpdateRunButtons();
    } catch (const std::exception& e) {
        RecordError(QString::fromStdString(e.what()));
        return false;
    }
    return true;
}

void TfrmBaseRpt::loadProgramDefaults() {
    // Both buttons start enabled so that without a CMSMT record both blocks stay editable.
    btnNote->SetEnabled(true);
    btnSignIn->SetEnabled(true);
    Variant record;
    if (QueryValidator(u"CMSMT"_s, u"01"_s, false, record, Variant::ArrayOf({Variant(U(ProgramCode))}))) {
        // QueryValidator has converted the record to the interface code page.
        const QStringList f = RowTexts(record);
        auto field = [&f](int i) { return i < f.size() ? f.at(i) : QString(); };
        // Record fields: 0 and 6 are the footer and sign-off numbers, 3 to 5 and 9 to 11 their
        // lines, and 1 and 7 enable each lookup only when exactly "Y"; a short record yields empty
        // text.
        edNoteID->SetText(field(0));
        edNote1->SetText(field(3));
        edNote2->SetText(field(4));
        edNote3->SetText(field(5));
        edSignInID->SetText(field(6));
        edSignIn1->SetText(field(9));
        edSignIn2->SetText(field(10));
        edSignIn3->SetText(field(11));
        btnNote->SetEnabled(field(1) == u"Y"_s);
        btnSignIn->SetEnabled(field(7) == u"Y"_s);
    }
    // A block whose lookup button ends up disabled also gets read-only fields, so the program's
    // values cannot be typed over.
    for (const Block& b : {footer(), signOff()}) {
        const bool readOnly = !b.button->Enabled();
        b.id->SetReadOnly(readOnly);
        for (TKtEdit* line : b.lines) line->SetReadOnly(readOnly);
    }
}

void TfrmBaseRpt::FormShow() {
    TfrmBaseOpt::FormShow();
    // The F2 bindings are set again each time the form shows.
    btnNote->SetF2Control(edNoteID);
    btnSignIn->SetF2Control(edSignInID);
#ifndef KT_STANDALONE
    // The web button is hidden only when SYS181 is "N" in any letter case; placeRunButtons runs
    // after this because its layout depends on that visibility.
    btnWebDesign->SetVisible(GetSysInfo(u"SYS181"_s).trimmed().compare(u"N"_s, Qt::CaseInsensitive) != 0);
#endif
    placeRunButtons();
}

void TfrmBaseRpt::LayoutSystemPage() {
    TfrmBaseOpt::LayoutSystemPage();
    // Enforces a minimum of 585 by 460 pixels before placing the system-page controls.
    if (width() < 585) resize(585, height());
    if (height() < 460) resize(width(), 460);
    grpGenType->SetBounds(140, 156, 284, 42);
    lblDateType->SetBounds(8, 214, 52, 13);
    cboDateType->SetBounds(64, 210, 150, 21);
    grpNote->SetBounds(8, 238, 202, 142);
    grpSignIn->SetBounds(216, 238, 202, 142);
}

// ---- outputs -------------------------------------------------------------------------------

void TfrmBaseRpt::chkViewClick(EventArgs&) {
    if (!chkView->Checked() && !chkHTML->Checked() && !chkDirectPrint->Checked()) {
        // Nothing to produce is no choice: the previous outputs stay.
        ShowFormattedMessage(u"I"_s, u"000005"_s, {});
        return;
    }
    // Each box is one bit: report file and web page checked give 1 | 2 = 3.
    OutputFlags = (chkView->Checked() ? 1 : 0) | (chkHTML->Checked() ? 2 : 0) | (chkDirectPrint->Checked() ? 4 : 0);
}

// ---- footer and sign-off -------------------------------------------------------------------

void TfrmBaseRpt::edNoteIDEnter(EventArgs& a) {
    // Recorded on entry so the exit handler can tell whether the number was changed.
    if (auto* e = qobject_cast<TKtEdit*>(a.sender)) LastLookupId = e->Text();
}

void TfrmBaseRpt::edNoteIDExit(EventArgs&) { typedNumberExit(footer()); }

void TfrmBaseRpt::edSignInIDExit(EventArgs&) { typedNumberExit(signOff()); }

// An unchanged number does nothing. Otherwise the block is emptied first, so a blank or unknown
// number leaves it empty; a known number is looked up in CMSMS by kind and number and fills the
// lines from record fields 1 to 3, skipping field 0. An unknown one raises the warning, sets
// CheckFailed and puts focus back on the number.
void TfrmBaseRpt::typedNumberExit(const Block& b) {
    const QString number = b.id->Text();
    if (number == LastLookupId) return;
    b.id->Clear();
    for (TKtEdit* line : b.lines) line->Clear();
    if (number.trimmed().isEmpty()) return;
    Variant record;
    if (QueryValidator(u"CMSMS"_s, u"01"_s, false, record, Variant::ArrayOf({Variant(U(b.kind)), Variant(U(number))}))) {
        const QStringList f = RowTexts(record);
        b.id->SetText(number);
        for (int i = 0; i < 3; ++i) b.lines[i]->SetText(i + 1 < f.size() ? f.at(i + 1) : QString());
        return;
    }
    ShowFormattedMessage(u"W"_s, u"000004"_s, {Variant(U(GetMessageText(u"R"_s, b.missing)))});
    CheckFailed = true;
    b.id->SetFocus();
}

// Takes only the first row the lookup returns, filtered by the typed text: column 0 is the number
// and columns 2 to 4 the lines. Setting LastLookupId makes the field's following exit see no
// change and skip a second query.
void TfrmBaseRpt::lookupBlock(const Block& b) {
    const QString filter = b.id->Text().trimmed();
    const QList<QStringList> rows =
        ReplyRows(LookupData(u"CMSMS"_s, u"01"_s, Variant::ArrayOf({Variant(U(b.kind))}), false, filter));
    if (rows.isEmpty() || rows.first().isEmpty()) return;
    const QStringList& row = rows.first();
    b.id->SetText(row.at(0));
    LastLookupId = row.at(0);
    for (int i = 0; i < 3; ++i) b.lines[i]->SetText(i + 2 < row.size() ? row.at(i + 2) : QString());
}

void TfrmBaseRpt::F2Lookup(int key, QWidget* control) {
    // Only the two number fields are handled here; F2 on any other control goes to the base form.
    if (control == static_cast<QWidget*>(edNoteID) || control == static_cast<QWidget*>(edSignInID)) {
        // Read-only blocks are the program's fixed defaults: no lookup replaces them.
        auto* id = static_cast<TKtEdit*>(control);
        if (id->ReadOnly()) return;
        if (id->CanFocus()) id->SetFocus();
        lookupBlock(control == static_cast<QWidget*>(edNoteID) ? footer() : signOff());
        return;
    }
    TfrmBaseOpt::F2Lookup(key, control);
}

// ---- the job record ------------------------------------------------------------------------

bool TfrmBaseRpt::GetEnvSettings(Variant& env, int count) {
    if (!TfrmBaseOpt::GetEnvSettings(env, count)) return false;
    try {
        // Slot 13 holds only the three output bits; slot 14 holds the extension name.
        env.at(13) = Variant(OutputFlags & 7);
        env.at(14) = Variant(U(ExtName));
    } catch (const std::exception& e) {
        RecordError(QString::fromStdString(e.what()));
        return false;
    }
    return true;
}

bool TfrmBaseRpt::GetOptionInfo(Variant& info, int offset) {
    if (!TfrmBaseOpt::GetOptionInfo(info, offset)) return false;
    try {
        // Three slots after the offset, each a {caption, control name} pair, the shape
        // BuildDateRules reads; the order sign-off, footer, date type is the one GetOptionValues
        // fills.
        info.at(offset + 1) = Variant::ArrayOf({Variant(U(grpSignIn->Caption())), Variant("grpSignIn")});
        info.at(offset + 2) = Variant::ArrayOf({Variant(U(grpNote->Caption())), Variant("grpNote")});
        info.at(offset + 3) = Variant::ArrayOf({Variant(U(lblDateType->Caption())), Variant("cboDateType")});
    } catch (const std::exception& e) {
        RecordError(QString::fromStdString(e.what()));
        return false;
    }
    return true;
}

Variant TfrmBaseRpt::blockValue(const Block& b, TBitCheckBox* perPage) const {
    // Six elements: the per-page caption, whether it is checked, the number and the three lines.
    return Variant::ArrayOf({Variant(U(perPage->Caption())), Variant(perPage->Checked()), Variant(U(b.id->Text())),
                             Variant(U(b.lines[0]->Text())), Variant(U(b.lines[1]->Text())),
                             Variant(U(b.lines[2]->Text()))});
}

bool TfrmBaseRpt::GetOptionValues(Variant& values, int offset) {
    if (!TfrmBaseOpt::GetOptionValues(values, offset)) return false;
    try {
        values.at(offset + 1) = blockValue(signOff(), chkSignInEPPrint);
        values.at(offset + 2) = blockValue(footer(), chkNoteEPPrint);
        values.at(offset + 3) =
            Variant::ArrayOf({Variant(cboDateType->ItemIndex() + 1), Variant(U(cboDateType->Text()))});
    } catch (const std::exception& e) {
        RecordError(QString::fromStdString(e.what()));
        return false;
    }
    return true;
}

// ---- schemes -------------------------------------------------------------------------------

void TfrmBaseRpt::ListSchemeFields() {
    // Adds every named child of the two groups: check boxes as "name.checked;" and edits other
    // than mask edits as "name.text;", for example "edNoteID.text;". Widgets of other kinds, such
    // as the lookup buttons, are not saved.
    TfrmBaseOpt::ListSchemeFields();
    for (TGroupBox* group : {grpNote, grpSignIn}) {
        for (QObject* child : group->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (!w || w->objectName().isEmpty()) continue;
            if (qobject_cast<TBitCheckBox*>(w))
                SchemeControls += w->objectName() + u".checked;"_s;
            else if (qobject_cast<TCustomEdit*>(w) && !qobject_cast<TMaskEdit*>(w))
                SchemeControls += w->objectName() + u".text;"_s;
        }
    }
}
