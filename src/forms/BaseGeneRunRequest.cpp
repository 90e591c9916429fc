// TfrmBaseGene: run requests. Each entry is applied as a user would: the control is entered,
// given its value with the click or change the action raises, and left.
#include "forms/BaseGene.h"

#include "controls/KtButtons.h"
#include "controls/KtProps.h"
#include "controls/KtRadioButton.h"
#include "controls/KtSpin.h"
#include "controls/KtStdCtrls.h"
#include "controls/SelectPnl.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A run-request value read as a check box state.
// A speed button that stays down (the periodic switch): a run request presses it by a Boolean.
bool IsToggleButton(const QObject* c)
{
    auto* b = qobject_cast<const TSpeedButton*>(c);
    return b && b->GroupIndex() > 0;
}

// Runs the control's event handler `name` (OnClick, OnChange) as its own event would.
void raiseEvent(QObject* c, const QString& name)
{
    if (!kt::HasProperty(c, name)) return;
    kt::EventArgs a;
    a.sender = c;
    kt::GetMethodPropByName(c, name)(a);
}

bool CheckedValue(const kt::Variant& v)
{
    if (v.type() == kt::VarType::Bool) return v.toBool();
    const QString t = Q(v.toString()).trimmed();
    if (t.compare(u"Y"_s, Qt::CaseInsensitive) == 0) return true;
    if (t.compare(u"N"_s, Qt::CaseInsensitive) == 0 || t.isEmpty()) return false;
    return v.toBool(); // "True"/"False" or a number; anything else raises
}

} // namespace

bool TfrmBaseGene::checkRunNames(const kt::Variant& data)
{
    try {
        const kt::Variant entries = data.at(data.lowBound()).deref();
        if (!entries.isArray()) throw std::runtime_error("no entries");
        for (int i = entries.lowBound(); i <= entries.highBound(); ++i) {
            const kt::Variant entry = entries[i].deref();
            const QString name = Q(entry.at(entry.lowBound() + 1).toString()).trimmed();
            QObject* c = name.isEmpty() ? nullptr : FindComponent(name);
            const bool carries =
                c && (qobject_cast<TSelectPanel*>(c) || qobject_cast<TComboBox*>(c) || IsToggleButton(c) ||
                      kt::HasProperty(c, u"ItemIndex"_s) || kt::HasProperty(c, u"Checked"_s) ||
                      kt::HasProperty(c, u"Text"_s) || kt::HasProperty(c, u"Lines"_s));
            if (!carries) {
                ShowCodedMessage(u"W;000014"_s);
                return false;
            }
        }
    } catch (const std::exception& e) {
        RecordError(Q(e.what()));
        ShowCodedMessage(u"W;000014"_s);
        return false;
    }
    return true;
}

bool TfrmBaseGene::CheckRunValue(QObject* control, const QString& text, QString& message)
{
    // What a user could not type is refused rather than corrected: a spin edit takes whole
    // numbers within its limits, an edit no more bytes than its MaxLength.
    if (auto* spin = qobject_cast<TSpinEdit*>(control)) {
        bool ok = false;
        const qlonglong v = text.trimmed().toLongLong(&ok);
        const bool limited = spin->MinValue() != spin->MaxValue();
        if (!ok || (limited && (v < spin->MinValue() || v > spin->MaxValue()))) {
            GetLangText(u"TfrmBaseGene"_s, u"sRunValueRange"_s, message, true,
                        u"栏位“%1”只能输入 %2 至 %3 之间的整数，不能设定为“%4”。"_s);
            message = message.arg(u"%1"_s, QString::number(spin->MinValue()), QString::number(spin->MaxValue()), text);
            return false;
        }
    }
    if (auto* edit = qobject_cast<TCustomEdit*>(control); edit && edit->MaxLength() > 0 &&
                                                          kt::AnsiLength(text) > edit->MaxLength()) {
        GetLangText(u"TfrmBaseGene"_s, u"sRunValueLength"_s, message, true,
                    u"栏位“%1”最多只能输入 %2 个字节，不能设定为“%3”。"_s);
        message = message.arg(u"%1"_s, QString::number(edit->MaxLength()), text);
        return false;
    }
    return true;
}

void TfrmBaseGene::refuseRunValue(const QString& field, const QString& message)
{
    const QString text = QString(message).replace(u"%1"_s, field);
    RecordError(text);
    ShowMessageDialog(text, kt::DialogType::Error, kt::mbOK);
}

namespace {

// The text a run-request entry left in a control that shows one (edits, select panel ranges),
// compared as the user sees it: trimmed, a mask's blanks counting as nothing, a range either
// way round (leaving a panel orders its bounds).
QString heldText(QObject* c)
{
    auto shown = [](TCustomEdit* e) {
        auto* m = qobject_cast<TMaskEdit*>(e);
        return m && m->HoldsNothing() ? QString() : e->Text().trimmed();
    };
    if (auto* panel = qobject_cast<TSelectPanel*>(c)) {
        QStringList b{shown(panel->BeginEdit), shown(panel->EndEdit)};
        std::sort(b.begin(), b.end());
        return b.join(u'\x04');
    }
    if (auto* e = qobject_cast<TCustomEdit*>(c)) return shown(e);
    return QString();
}

bool showsText(QObject* c)
{
    return qobject_cast<TCustomEdit*>(c) || qobject_cast<TSelectPanel*>(c);
}

} // namespace

bool TfrmBaseGene::fillRunValues(const kt::Variant& data)
{
    // What each entry asked a control to show, checked again once every entry is in (a later
    // entry's handler may have emptied or changed an earlier one, as a new factory empties
    // the work-centre range).
    struct Asked {
        QPointer<QObject> control;
        QString field, text;
    };
    QList<Asked> asked;
    try {
        const kt::Variant entries = data.at(data.lowBound()).deref();
        for (int i = entries.lowBound(); i <= entries.highBound(); ++i) {
            const kt::Variant entry = entries[i].deref();
            const int low = entry.lowBound();
            const QString name = Q(entry.at(low + 1).toString()).trimmed();
            QString field = Q(entry.at(low).deref().toString()).trimmed();
            if (field.isEmpty()) field = name;
            QObject* c = FindComponent(name);
            const kt::Variant value = entry.highBound() >= low + 2 ? entry.at(low + 2).deref() : kt::Variant();
            if (!c || !c->isWidgetType()) throw std::runtime_error("no control for a run request entry");
            auto* w = static_cast<QWidget*>(c);
            // Entered first, as the user would: the field gets its mask (a date panel too).
            kt::EventArgs enter;
            enter.sender = c;
            if (kt::HasProperty(c, u"OnEnter"_s)) kt::GetMethodPropByName(c, u"OnEnter"_s)(enter);
            if (auto* panel = qobject_cast<TSelectPanel*>(c)) {
                if (!value.isArray()) throw std::runtime_error("a select panel takes [#4, begin, end] or [#5, entries]");
                const int vl = value.lowBound();
                const std::string mark = value.at(vl).toString();
                if (mark == "\x04") {
                    if (panel->Style() == sp_Discrete) panel->SetStyle(sp_Range);
                    if (panel->Style() == sp_UserChoice && !panel->IsRangeInput()) panel->SetUserChoice(true);
                    const QString b = Q(value.highBound() >= vl + 1 ? value.at(vl + 1).toString() : "");
                    const QString e = Q(value.highBound() >= vl + 2 ? value.at(vl + 2).toString() : "");
                    QString message;
                    for (const QString& t : {b, e})
                        if (!CheckRunValue(panel->BeginEdit, t, message)) {
                            refuseRunValue(field, message);
                            return false;
                        }
                    panel->BeginEdit->SetText(b);
                    panel->EndEdit->SetText(e);
                    QStringList both{b.trimmed(), e.trimmed()};
                    std::sort(both.begin(), both.end());
                    asked.append({c, field, both.join(u'\x04')});
                } else if (mark == "\x05") {
                    if (panel->Style() == sp_Range) panel->SetStyle(sp_Discrete);
                    if (panel->Style() == sp_UserChoice && panel->IsRangeInput()) panel->SetUserChoice(false);
                    panel->ListView->ClearRows();
                    for (int k = vl + 1; k <= value.highBound(); ++k) {
                        const kt::Variant row = value.at(k).deref();
                        QStringList texts;
                        if (row.isArray())
                            for (const kt::Variant& t : row.elements()) texts.append(Q(t.deref().toString()));
                        else
                            texts.append(Q(row.toString()));
                        panel->ListView->AddRow(texts);
                    }
                } else {
                    throw std::runtime_error("a select panel takes [#4, begin, end] or [#5, entries]");
                }
            } else if (IsToggleButton(c)) {
                // Every other control is given its value with the click or change that the
                // user's action raises (so that forms following a choice, such as the periodic
                // page or the date-rule editor, follow it here too).
                auto* button = static_cast<QAbstractButton*>(w);
                const bool down = CheckedValue(value);
                if (down != (kt::GetOrdPropByName(c, u"Down"_s) != 0)) button->click();
                // The click may be refused (a field check failed): the request stops there.
                if (down != (kt::GetOrdPropByName(c, u"Down"_s) != 0)) return false;
            } else if (kt::HasProperty(c, u"ItemIndex"_s)) {
                const int before = kt::GetOrdPropByName(c, u"ItemIndex"_s);
                kt::SetOrdPropByName(c, u"ItemIndex"_s, value.toInt());
                if (kt::GetOrdPropByName(c, u"ItemIndex"_s) != before) raiseEvent(c, u"OnChange"_s);
            } else if (kt::HasProperty(c, u"Checked"_s)) {
                const bool before = kt::GetOrdPropByName(c, u"Checked"_s) != 0;
                kt::SetProp(c, u"Checked"_s, CheckedValue(value));
                // Radio buttons raise their click themselves when they become checked.
                const bool now = kt::GetOrdPropByName(c, u"Checked"_s) != 0;
                if (now != before && !qobject_cast<TKtRadioButton*>(c)) raiseEvent(c, u"OnClick"_s);
            } else if (auto* lines = qobject_cast<TStrings*>(kt::GetObjectPropByName(c, u"Lines"_s))) {
                lines->SetText(Q(value.toString()));
            } else {
                const QString text = Q(value.toString());
                QString message;
                if (!CheckRunValue(c, text, message)) {
                    refuseRunValue(field, message);
                    return false;
                }
                kt::SetStrPropByName(c, u"Text"_s, text);
                if (showsText(c)) asked.append({c, field, text.trimmed()});
            }
            // Left as the user would leave it: its check runs, and a failed one has said why.
            if (!RunExitCheckOf(w)) return false;
        }
        for (const Asked& a : asked) {
            if (!a.control || heldText(a.control) == a.text) continue;
            QString message;
            GetLangText(u"TfrmBaseGene"_s, u"sRunValueChanged"_s, message, true,
                        u"栏位“%1”无法保持批次执行给定的值“%2”，作业不会自动送出！"_s);
            refuseRunValue(a.field, message.arg(u"%1"_s, QString(a.text).replace(u'\x04', u".."_s)));
            return false;
        }
    } catch (const std::exception& e) {
        RecordError(Q(e.what()));
        return false;
    }
    return true;
}

bool TfrmBaseGene::ApplyRunRequest(const kt::Variant& pairIn)
{
    const kt::Variant pair = pairIn.deref();
    kt::Variant r;
    if (pair.isArray() && pair.highBound() >= pair.lowBound() + 1) r = pair.at(pair.lowBound() + 1).deref();
    RunRequest = r;
    if (!r.isArray() || r.elementCount() == 0) return true;
    const int low = r.lowBound();
    const int mode = r.at(low).toIntDef(-1);
    InteractiveRun = mode == 0 || mode == 1;
    AutoRun = false;
    bool ok = false;
    kt::Variant data;
    if (r.highBound() >= low + 1 && r.at(low + 1).deref().isArray()) {
        const kt::Variant body = r.at(low + 1).deref();
        const int bl = body.lowBound();
        UseNames = body.at(bl).deref().toBool();
        if (body.highBound() >= bl + 1) data = body.at(bl + 1).deref();
        if (data.isArray()) ok = UseNames ? checkRunNames(data) : ApplyConditionData(data);
    }
    if (!TextsConverted()) {
        ConvertTexts();
        if (UICodePage() == u"950"_s) {
            TitleBase = ToUITextSafe(TitleBase);
            SetCaption(TitleBase + u"["_s + CompanyName + u"]"_s);
        }
    }
    // The values go in after the conversion, so the host's texts stay as given.
    if (ok && UseNames) ok = fillRunValues(data);
    AutoRun = ok && mode != 0;
    // What the request pressed failed when it showed or recorded an error or a warning.
    const int failuresBefore = failuresRecorded_;
    if (mode > 2 && ok)
        RunAction(mode);
    else if (AutoRun)
        btnOk->Click();
    return ok && failuresRecorded_ == failuresBefore;
}
