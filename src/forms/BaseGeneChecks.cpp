// Field checks of the base condition form: date and year-month fields in the company's date
// format, required fields, the hooks that put these checks in front of the controls' own
// handlers, and the value lookups through the host's validator, counter and lookup window.
#include "forms/BaseGene.h"

#include "controls/KtButtons.h"
#include "controls/KtPages.h"
#include "controls/KtProps.h"
#include "controls/KtStdCtrls.h"
#include "controls/SelectPnl.h"
#include "lang/CodeConverter.h"
#include "lib/CondText.h"
#include "lib/DateFormat.h"
#include "lib/FormLogic.h"
#include "lib/LibStrs.h"
#include "platform/Automation.h"

#include <QDate>
#include <QSet>
#include <QScopedPointer>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr kt::TColor kRequiredColour = 0xAFFFFF; // BGR: a light yellow

// ss and qs convert between QString and std::string for the kt library calls, which take and
// return std::string.
std::string ss(const QString& s) { return s.toStdString(); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

// Key under which a saved handler is kept: the object name, the event and ".Code", e.g.
// "edDate.OnEnter.Code"; two controls with the same object name map to the same key.
QString hookKey(const QObject* control, const char* event) {
    return control->objectName() + u'.' + QLatin1StringView(event) + u".Code"_s;
}

// Matching ignores case, as removeHooks does. The returned pointer points into the list and is
// only valid until the list changes.
const HookEntry* findHook(const HookList& list, const QString& key) {
    for (const HookEntry& e : list)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) return &e;
    return nullptr;
}

void removeHooks(HookList& list, const QString& key) {
    list.removeIf([&](const HookEntry& e) { return e.key.compare(key, Qt::CaseInsensitive) == 0; });
}

// True only when the control exposes `event` as a writable event property; hooking is skipped for
// anything else.
bool hasEvent(const QObject* control, const char* event) {
    const kt::PropRef r = kt::FindProperty(control, QLatin1StringView(event));
    return r && r.kind == kt::PropKind::Event && r.prop.isWritable();
}

// Saves the control's handler of `event` (once) and installs `ours` in its place. A control
// already carrying `ours`, or with a saved entry, is hooked: saving again would make the form's
// own handler its own predecessor and run every check twice.
void hookEvent(HookList& list, QObject* control, const char* event, const kt::Handler& ours) {
    if (!hasEvent(control, event)) return;
    const QString key = hookKey(control, event);
    const QString name = QLatin1StringView(event);
    const kt::Handler current = kt::GetMethodPropByName(control, name);
    // An entry is added only when none exists for the key and the current handler is not already
    // ours. A null `ours` never counts as a match, so a null current handler is still saved.
    if (!findHook(list, key) && !(current == ours && ours)) list.append(HookEntry{key, current});
    // Ours is installed even when nothing new was saved, so hooking twice just sets the same
    // handler again.
    kt::SetMethodPropByName(control, name, ours);
}

// Puts the saved handler back (unless someone replaced ours meanwhile) and forgets it, so a
// later hook saves what the control has then.
void unhookEvent(HookList& list, QObject* control, const char* event, const kt::Handler& ours) {
    const QString key = hookKey(control, event);
    const HookEntry* saved = findHook(list, key);
    if (!saved) return;
    const QString name = QLatin1StringView(event);
    // The saved handler goes back only while the control still carries ours; either way the entry
    // is dropped.
    if (kt::GetMethodPropByName(control, name) == ours) kt::SetMethodPropByName(control, name, saved->handler);
    removeHooks(list, key);
}

// Runs the handler saved for the control's event; a null control, a missing entry or a null saved
// handler make this do nothing.
void callSaved(const HookList& list, QObject* control, const char* event, kt::EventArgs& a) {
    if (!control) return;
    if (const HookEntry* e = findHook(list, hookKey(control, event))) {
        const kt::Handler h = e->handler; // the call may change the list
        if (h) h(a);
    }
}

// What a masked edit shows when it holds nothing under `mask` (the empty text without a mask).
QString emptyMaskText(const QString& mask) {
    if (mask.isEmpty()) return {};
    // A throwaway TMaskEdit is given the mask and empty text so the blank layout comes from the
    // control itself; the scoped pointer deletes it on return.
    QScopedPointer<TMaskEdit> probe(new TMaskEdit);
    probe->SetEditMask(mask);
    probe->SetText(QString());
    return probe->Text();
}

// Gives the EditMask when the control has one as a text property, otherwise empty, which makes
// textIsEmpty compare against the empty text.
QString editMaskOf(const QObject* control) {
    const kt::PropRef r = kt::FindProperty(control, u"EditMask"_s);
    return r && r.kind == kt::PropKind::Text ? r.prop.read(r.object).toString() : QString();
}

// A text control is empty when its trimmed text is what its mask shows for no value.
bool textIsEmpty(const QObject* control) {
    const QString text = kt::GetStrPropByName(control, u"Text"_s).trimmed();
    // Both sides are trimmed. With no mask, whitespace-only text counts as empty; with a mask, any
    // text that differs from the blank layout, such as one typed digit, counts as filled.
    return text == emptyMaskText(editMaskOf(control)).trimmed();
}

bool hasTextProperty(const QObject* control) {
    const kt::PropRef r = kt::FindProperty(control, u"Text"_s);
    return r && r.kind == kt::PropKind::Text;
}

bool hasColour(const QObject* control) {
    const kt::PropRef r = kt::FindProperty(control, u"Color"_s);
    return r && r.kind == kt::PropKind::Ordinal && r.prop.isWritable();
}

void setColour(QWidget* w, kt::TColor c) {
    // Widgets that kt::AsControl does not accept keep their colour.
    if (kt::ControlBase* b = kt::AsControl(w)) b->SetColor(c);
}

// Direct child controls of a container, in creation order.
QList<QWidget*> childControls(QWidget* container) {
    // Only widgets accepted by kt::AsControl are kept, so the callers' AsControl results for these
    // are never null.
    QList<QWidget*> out;
    for (QObject* o : container->children())
        if (o->isWidgetType() && kt::AsControl(o)) out.append(static_cast<QWidget*>(o));
    return out;
}

// Spin edits are matched by class name and treated as single controls by the colour walk, even
// when they have child controls.
bool isSpinEdit(const QWidget* w) { return w->inherits("TKtSpinEdit") || w->inherits("TSpinEdit"); }

// ColourList lines read "name=value"; the first line whose name matches ignoring case wins, e.g.
// "edCode=16777215" asked for as "EDCODE" gives "16777215".
QString colourValue(const QStringList& list, const QString& name) {
    const QString prefix = name + u'=';
    for (const QString& line : list)
        if (line.startsWith(prefix, Qt::CaseInsensitive)) return line.mid(prefix.size());
    return {};
}

void restoreColour(const QStringList& list, const QString& name, QWidget* w) {
    // An empty name, a missing entry or a value that is not an integer leaves the colour as it is.
    if (!w || name.isEmpty()) return;
    const QString v = colourValue(list, name).trimmed();
    if (v.isEmpty()) return;
    bool ok = false;
    const int c = v.toInt(&ok);
    if (ok) setColour(w, c);
}

// A row may be an array of cells or one value; each becomes a string, and an empty or null row
// gives no strings.
QStringList rowTexts(const kt::Variant& row) {
    QStringList out;
    const kt::Variant r = row.deref();
    if (r.isArray()) {
        for (const kt::Variant& e : r.elements()) out.append(qs(e.deref().toString()));
    } else if (!r.isEmptyOrNull()) {
        out.append(qs(r.toString()));
    }
    return out;
}

QList<QStringList> replyRows(const kt::Variant& reply) {
    QList<QStringList> rows;
    const kt::Variant r = reply.deref();
    // Only a one-dimensional array is read as rows; any other reply yields an empty list.
    if (!r.isArray() || r.dimCount() != 1) return rows;
    for (const kt::Variant& row : r.elements()) rows.append(rowTexts(row));
    return rows;
}

// Starts at w itself, so a panel passed in is returned as is; otherwise it finds the panel around
// an inner edit or list.
TSelectPanel* panelOf(QWidget* w) {
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* panel = qobject_cast<TSelectPanel*>(p)) return panel;
    return nullptr;
}

} // namespace

// Public wrappers around the namespace helpers, so other code reads lookup replies the same way.
QStringList TfrmBaseGene::RowTexts(const kt::Variant& row) { return rowTexts(row); }

QList<QStringList> TfrmBaseGene::ReplyRows(const kt::Variant& reply) { return replyRows(reply); }

// ---- company date format ---------------------------------------------------------------------

int TfrmBaseGene::DateType() {
    bool ok = false;
    // A missing or non-numeric setting falls back to date type 1.
    const int t = GetSysInfo(u"Sys001"_s).trimmed().toInt(&ok);
    return ok ? t : 1;
}

QString TfrmBaseGene::DateSeparator() {
    const QString s = GetSysInfo(u"Sys002"_s);
    // An empty separator setting falls back to "/".
    return s.isEmpty() ? u"/"_s : s;
}

// Masks and blank texts are rebuilt from the current settings on every call; nothing is cached.
QString TfrmBaseGene::GetDateMask() { return qs(kt::GetDateMask(DateType(), ss(DateSeparator()))); }
QString TfrmBaseGene::GetYearMonthMask() { return qs(kt::GetYearMonthMask(DateType(), ss(DateSeparator()))); }
QString TfrmBaseGene::GetBlankDate() { return qs(kt::GetBlankDate(DateType(), ss(DateSeparator()))); }
QString TfrmBaseGene::GetBlankYearMonth() { return qs(kt::GetBlankYearMonth(DateType(), ss(DateSeparator()))); }

QString TfrmBaseGene::ToStoredDate(const QString& text) {
    // The date checks treat an empty result as nothing entered and any non-empty result as a date
    // to validate.
    return qs(kt::ToStoredDate(ss(text), DateType(), ss(DateSeparator())));
}

QString TfrmBaseGene::ToStoredYearMonth(const QString& text) {
    return qs(kt::ToStoredYearMonth(ss(text), DateType(), ss(DateSeparator())));
}

bool TfrmBaseGene::NamedIn(const QWidget* control, const QString& list) {
    // Unnamed controls never match; what counts as a match is left to kt::IsNamedInList.
    if (!control || control->objectName().isEmpty()) return false;
    return kt::IsNamedInList(ss(list), ss(control->objectName()));
}

// ---- date and year-month checks --------------------------------------------------------------

static bool checkDateLike(TfrmBaseGene& form, QWidget* control, bool setMask, bool yearMonth) {
    // One of the three casts must succeed; otherwise a message, with the default text given here,
    // lists the three accepted classes and the check fails.
    auto* panel = qobject_cast<TSelectPanel*>(control);
    auto* masked = qobject_cast<TMaskEdit*>(control);
    auto* plain = qobject_cast<TEdit*>(control);
    if (!panel && !masked && !plain) {
        QString text;
        if (yearMonth)
            form.GetLangText(u"TfrmBaseGene"_s, u"sYMPramError"_s, text, true,
                             u"判断年月的函数第一个参数错误, 只能传下列三种物件:"_s);
        else
            form.GetLangText(u"TfrmBaseGene"_s, u"sDatePramError"_s, text, true,
                             u"判断日期的函数第一个参数错误, 只能传下列三种物件:"_s);
        form.ShowMessageDialog(text + u'\r' + u"TSelectPanel, TMaskedit, TEdit"_s, kt::DialogType::Custom, kt::mbOK);
        return false;
    }
    const QString mask = yearMonth ? form.GetYearMonthMask() : form.GetDateMask();
    // A panel with setMask only gets the mask on itself; its inner edits are not touched here.
    if (panel && setMask) {
        if (panel->EditMask() != mask) panel->SetEditMask(mask);
        return true;
    }
    QList<TCustomEdit*> fields;
    // A panel contributes both range edits; a single edit contributes itself.
    if (panel)
        fields = {panel->BeginEdit, panel->EndEdit};
    else
        fields = {static_cast<TCustomEdit*>(masked ? static_cast<TCustomEdit*>(masked) : plain)};
    // The setMask pass is the entering step: it prepares the fields and never validates.
    if (setMask) {
        const QString blank = yearMonth ? form.GetBlankYearMonth() : form.GetBlankDate();
        for (TCustomEdit* f : fields) {
            if (auto* m = qobject_cast<TMaskEdit*>(f)) {
                if (m->EditMask() != mask) m->SetEditMask(mask);
            } else if (f->Text().trimmed().isEmpty()) {
                // A plain edit only gets the blank layout while it holds nothing: entering the
                // field must never wipe a date already typed.
                f->SetText(blank);
            }
        }
        return true;
    }
    // Year-month fields still showing the blank layout are skipped before any conversion.
    const QString blankYm = form.GetBlankYearMonth().trimmed();
    TCustomEdit* firstBad = nullptr;
    for (TCustomEdit* f : fields) {
        if (!f) continue;
        bool bad = false;
        if (yearMonth) {
            if (f->Text().trimmed() == blankYm) continue;
            const QString ym = form.ToStoredYearMonth(f->Text());
            // The stored value must have six characters and be a valid date with day 01 appended;
            // "202402", for instance, is tested as "20240201".
            bad = !ym.isEmpty() && !(ym.size() == 6 && kt::IsValidDate8(ss(ym + u"01"_s)));
        } else {
            const QString d = form.ToStoredDate(f->Text());
            // A non-empty stored date is bad unless it has eight characters that kt::IsValidDate8
            // accepts.
            bad = !d.isEmpty() && !(d.size() == 8 && kt::IsValidDate8(ss(d)));
        }
        // Every field is tested but only the first bad one is kept, so a panel with both edits
        // wrong focuses its begin edit.
        if (bad && !firstBad) firstBad = f;
    }
    if (!firstBad) return true;
    // One message for the whole control, then the focus goes back to the first bad field, which
    // keeps the user on it.
    form.ShowCodedMessage(u"E;000005"_s);
    firstBad->SetFocus();
    return false;
}

bool TfrmBaseGene::CheckDateField(QWidget* control, bool setMask) {
    return checkDateLike(*this, control, setMask, false);
}

bool TfrmBaseGene::CheckYearMonthField(QWidget* control, bool setMask) {
    return checkDateLike(*this, control, setMask, true);
}

// ---- date-field hooks ------------------------------------------------------------------------

namespace {

// The components named in a comma-separated list (an entry may carry ";flag;part"), each once.
QList<QWidget*> namedControls(const TfrmBaseGene& form, const QString& list) {
    QList<QWidget*> out;
    // Entries are split on commas, and only the part before the first ';' names the component,
    // e.g. "pnlDate;1;2" looks up pnlDate. Unknown names and non-widgets are dropped, and each
    // widget appears once.
    for (const QString& entry : list.split(u',', Qt::SkipEmptyParts)) {
        const QString name = entry.section(u';', 0, 0).trimmed();
        if (name.isEmpty()) continue;
        QObject* o = form.FindComponent(name);
        if (!o || !o->isWidgetType()) continue;
        auto* w = static_cast<QWidget*>(o);
        if (!out.contains(w)) out.append(w);
    }
    return out;
}

// `list` with every entry of `current` appended that it does not already name.
QString mergeLists(const QString& list, const QString& current) {
    QString out = list;
    for (const QString& entry : current.split(u',', Qt::SkipEmptyParts)) {
        const QString name = entry.trimmed();
        // Entries of `current` that kt::IsNamedInList already finds in the result are skipped, so
        // merging a list with itself changes nothing.
        if (name.isEmpty() || kt::IsNamedInList(ss(out), ss(name))) continue;
        if (!out.isEmpty()) out += u',';
        out += name;
    }
    return out;
}

} // namespace

void TfrmBaseGene::hookDateFields(const QString& list) {
    for (QWidget* w : namedControls(*this, list)) {
        // Both events must exist; a control with only one is neither hooked nor given the panel
        // settings.
        if (!hasEvent(w, "OnEnter") || !hasEvent(w, "OnExit")) continue;
        hookEvent(DateHookList, w, "OnEnter", OnDateFieldEnter);
        hookEvent(DateHookList, w, "OnExit", OnDateFieldExit);
        if (auto* panel = qobject_cast<TSelectPanel*>(w)) {
            const int type = DateType();
            // Date types outside 1 to 5 reach the panel as 0.
            panel->SetDateType(TDateType(type >= 1 && type <= 5 ? type : 0));
            panel->SetDateSign(DateSeparator());
        }
    }
}

void TfrmBaseGene::unhookDateFields(const QString& list) {
    // A control in both the date and the month list stays hooked while the other list names it.
    const QString other = list == DateFieldList ? MonthFieldList : DateFieldList;
    for (QWidget* w : namedControls(*this, list)) {
        if (NamedIn(w, other)) continue;
        unhookEvent(DateHookList, w, "OnEnter", OnDateFieldEnter);
        unhookEvent(DateHookList, w, "OnExit", OnDateFieldExit);
    }
}

void TfrmBaseGene::SetDateFields(const QString& list) {
    QString given = list.trimmed();
    // The same list as now: nothing to unhook or hook.
    if (given == DateFieldList) return;
    // Unless the new list names edPrintDate, the names already in DateFieldList are appended, so a
    // call adds names rather than replacing them. A list containing edPrintDate replaces the old
    // one.
    if (!given.contains(u"edPrintDate"_s) && !DateFieldList.isEmpty()) given = mergeLists(given, DateFieldList);
    // Merging can give back the current list, e.g. when the new list is a subset of it; then
    // nothing changes.
    if (given == DateFieldList) return;
    // The old hooks come off before the list is replaced, because unhookDateFields reads both
    // stored lists to decide what stays hooked.
    if (!DateFieldList.isEmpty()) unhookDateFields(DateFieldList);
    DateFieldList = given;
    hookDateFields(given);
}

void TfrmBaseGene::SetMonthFields(const QString& list) {
    const QString given = list.trimmed();
    if (given == MonthFieldList) return;
    // The month list is replaced outright, with no merging; controls that are still in the date
    // list keep their hooks.
    if (!MonthFieldList.isEmpty()) unhookDateFields(MonthFieldList);
    MonthFieldList = given;
    hookDateFields(given);
}

void TfrmBaseGene::DateFieldEnter(kt::EventArgs& a) {
    auto* control = qobject_cast<QWidget*>(a.sender);
    if (!control) return;
    // The preparing call's result is ignored; the control's own OnEnter runs unless CheckFailed
    // was set during it.
    CheckFailed = false;
    if (NamedIn(control, DateFieldList))
        CheckDateField(control, true);
    else if (NamedIn(control, MonthFieldList))
        CheckYearMonthField(control, true);
    if (!CheckFailed) callSaved(DateHookList, control, "OnEnter", a);
}

void TfrmBaseGene::DateFieldExit(kt::EventArgs& a) {
    auto* control = qobject_cast<QWidget*>(a.sender);
    // While CancelFocused() is true, neither the check nor the control's own OnExit runs.
    if (!control || CancelFocused()) return;
    CheckFailed = false;
    // The date list wins when a control is named in both lists.
    if (NamedIn(control, DateFieldList))
        CheckFailed = !CheckDateField(control, false);
    else if (NamedIn(control, MonthFieldList))
        CheckFailed = !CheckYearMonthField(control, false);
    // A failed check keeps the control's own OnExit from running, and CheckFailed stays set for
    // code that reads it afterwards.
    if (!CheckFailed) callSaved(DateHookList, control, "OnExit", a);
}

// ---- required fields -------------------------------------------------------------------------

namespace {
// Buttons looked up by name on the form; btnOk is reached through its member instead.
const char* const kHookedButtons[] = {"btnQuery", "btnDesign", "btnPeriod"};
}

void TfrmBaseGene::SetRequiredFields(const QString& list) {
    const QString given = list.trimmed();
    // One lambda builds the set for both the unhook and the hook pass: btnOk when present, then
    // the named buttons that exist as widgets.
    auto buttons = [this] {
        QList<QWidget*> out;
        if (btnOk) out.append(btnOk);
        for (const char* n : kHookedButtons)
            if (QObject* o = FindComponent(QLatin1StringView(n)); o && o->isWidgetType())
                out.append(static_cast<QWidget*>(o));
        return out;
    };
    // A previous list is undone first: colours across the whole form come back from ColourList,
    // and the button hooks are removed.
    if (!RequiredList.isEmpty()) {
        RestoreColours(this);
        for (QWidget* b : buttons()) unhookEvent(RequiredHookList, b, "OnClick", OnRequiredExit);
    }
    RequiredList = given;
    bool found = false;
    for (const kt::RequiredItem& item : kt::ParseRequiredList(ss(given))) {
        QObject* o = FindComponent(qs(item.name));
        if (!o || !o->isWidgetType()) continue;
        auto* w = static_cast<QWidget*>(o);
        found = true;
        if (auto* panel = qobject_cast<TSelectPanel*>(w)) {
            // colourPart picks the panel parts to colour: 0 all three, 1 the begin edit, 2 the end
            // edit, 3 the list; any other value colours none.
            const int part = item.colourPart();
            if (part == 0 || part == 1) setColour(panel->BeginEdit, kRequiredColour);
            if (part == 0 || part == 2) setColour(panel->EndEdit, kRequiredColour);
            if (part == 0 || part == 3) setColour(panel->ListView, kRequiredColour);
        } else if (hasColour(w)) {
            setColour(w, kRequiredColour);
        }
    }
    // Buttons are hooked only when at least one listed name exists as a widget, so a list of
    // unknown names leaves them untouched.
    if (found)
        for (QWidget* b : buttons()) hookEvent(RequiredHookList, b, "OnClick", OnRequiredExit);
}

void TfrmBaseGene::RequiredExit(kt::EventArgs& a) {
    auto* button = qobject_cast<QWidget*>(a.sender);
    if (!button) return;
    const QString name = button->objectName();
    auto* period = qobject_cast<QWidget*>(FindComponent(u"btnPeriod"_s));
    const bool isOk = button == static_cast<QWidget*>(btnOk);
    // btnOk always checks; another hooked button checks only while btnPeriod is down; btnQuery and
    // btnDesign always check, matched by name ignoring case.
    bool run = isOk;
    if (period && !run && findHook(RequiredHookList, hookKey(button, "OnClick")))
        run = kt::GetOrdPropByName(period, u"Down"_s) != 0;
    if (name.compare(u"btnQuery"_s, Qt::CaseInsensitive) == 0 || name.compare(u"btnDesign"_s, Qt::CaseInsensitive) == 0)
        run = true;
    // CheckRequiredFields returns true when it finds an empty field, so CheckFailed here means a
    // required field was empty.
    CheckFailed = run && CheckRequiredFields(RequiredList);
    // Without btnPeriod, a failed check simply drops the click.
    if (!period) {
        if (!CheckFailed) callSaved(RequiredHookList, button, "OnClick", a);
        return;
    }
    if (!CheckFailed) {
        callSaved(RequiredHookList, button, "OnClick", a);
        return;
    }
    // With btnPeriod present and the check failed: if the last option page is not the active one,
    // btnPeriod is raised and the last page's tab hidden.
    auto* pages = qobject_cast<TPageControl*>(static_cast<QObject*>(FindComponent(u"pgOption"_s)));
    if (!pages || pages->PageCount() == 0) return;
    TTabSheet* last = pages->Pages(pages->PageCount() - 1);
    if (pages->ActivePage() != last) {
        kt::SetOrdPropByName(period, u"Down"_s, 0);
        if (last) last->SetTabVisible(false);
    }
}

// ---- acting buttons --------------------------------------------------------------------------

bool TfrmBaseGene::ClickAllowed(QWidget* button) {
    // A null button, or one not named in ActingButtons, gets the base form's rule.
    if (!button || !NamedIn(button, ActingButtons)) return TKtForm::ClickAllowed(button);
    // The focus reached the button: leaving the field ran its check, and it passed (a failed
    // check keeps the focus on its field, and the press that asked for the move is dropped).
    if (ActiveControl() == button) return true;
    // A button that takes no focus (a speed button), a menu or a run request: the field being
    // left is checked now.
    return RunExitCheck();
}

// Returns true at the first empty required field, after the message and after bringing that field
// into view; false when every tested item is filled.
bool TfrmBaseGene::CheckRequiredFields(const QString& list) {
    for (const kt::RequiredItem& item : kt::ParseRequiredList(ss(list))) {
        // Items rejected by kt::RequiredItemIsTested are only coloured by SetRequiredFields, never
        // checked.
        if (!kt::RequiredItemIsTested(item)) continue;
        QObject* o = FindComponent(qs(item.name));
        if (!o || !o->isWidgetType()) continue;
        auto* w = static_cast<QWidget*>(o);
        bool empty = false;
        QWidget* focus = w;
        if (auto* panel = qobject_cast<TSelectPanel*>(w)) {
            // A range panel counts as empty when either edit shows only its mask; a list panel
            // counts as empty when its list has no rows.
            if (panel->IsRangeInput()) {
                empty = textIsEmpty(panel->BeginEdit) || textIsEmpty(panel->EndEdit);
                focus = panel->BeginEdit;
            } else {
                empty = panel->ListView->RowCount() == 0;
                focus = panel->ListView;
            }
        } else if (hasTextProperty(w)) {
            empty = textIsEmpty(w);
        }
        if (!empty) continue;
        ShowCodedMessage(u"E;000037"_s);
        ShowField(focus ? focus : w);
        return true;
    }
    return false;
}

void TfrmBaseGene::ShowField(QWidget* field) {
    if (!field) return;
    // Every page on the way out, so the field is on screen however deep it sits.
    QList<TTabSheet*> sheets;
    for (QWidget* p = field->parentWidget(); p; p = p->parentWidget())
        if (auto* sheet = qobject_cast<TTabSheet*>(p)) sheets.prepend(sheet);
    // Pages are activated from the outermost inward, so each inner page control is already visible
    // when its own page is chosen.
    for (TTabSheet* sheet : sheets)
        if (TPageControl* pc = sheet->PageControl()) pc->SetActivePage(sheet);
    // The focus is set only when the control can take it; the pages are switched regardless.
    if (kt::ControlBase* c = kt::AsControl(field); c && c->CanFocus()) c->SetFocus();
}

// ---- colours ---------------------------------------------------------------------------------

void TfrmBaseGene::SaveColours(QWidget* container) {
    if (!container) return;
    // The names already listed, in lower case: the design colour of a name stays the first one.
    QSet<QString> listed;
    // Names already in ColourList are collected first, so saving again never replaces a colour
    // recorded earlier.
    for (const QString& line : ColourList) listed.insert(line.section(u'=', 0, 0).toLower());
    saveColoursOf(container, listed);
}

void TfrmBaseGene::saveColoursOf(QWidget* container, QSet<QString>& listed) {
    const auto add = [&](const QString& name, kt::TColor c) {
        // Names are compared ignoring case; the first colour recorded under a name is the one
        // kept.
        if (name.isEmpty() || listed.contains(name.toLower())) return;
        listed.insert(name.toLower());
        ColourList.append(name + u'=' + QString::number(c));
    };
    for (QWidget* w : childControls(container)) {
        const QString name = w->objectName();
        kt::ControlBase* c = kt::AsControl(w);
        if (auto* panel = qobject_cast<TSelectPanel*>(w)) {
            if (name.isEmpty()) continue;
            // A named panel is stored as three entries, its name plus ".edBegin", ".edFinal" and
            // ".ListBox"; its children are not walked, and an unnamed panel is skipped.
            add(name + u".edBegin"_s, panel->BeginEdit->Color());
            add(name + u".edFinal"_s, panel->EndEdit->Color());
            add(name + u".ListBox"_s, panel->ListView->Color());
        } else if (c->isWindowed() && !childControls(w).isEmpty() && !isSpinEdit(w)) {
            saveColoursOf(w, listed);
        } else if (c->isWindowed() && hasColour(w)) {
            add(name, c->Color());
        }
    }
}

// Walks the tree the same way saveColoursOf does, so each saved name maps back to the same
// control; a control with no entry keeps its colour.
void TfrmBaseGene::RestoreColours(QWidget* container) {
    if (!container) return;
    for (QWidget* w : childControls(container)) {
        const QString name = w->objectName();
        kt::ControlBase* c = kt::AsControl(w);
        if (auto* panel = qobject_cast<TSelectPanel*>(w)) {
            if (name.isEmpty()) continue;
            restoreColour(ColourList, name + u".edBegin"_s, panel->BeginEdit);
            restoreColour(ColourList, name + u".edFinal"_s, panel->EndEdit);
            restoreColour(ColourList, name + u".ListBox"_s, panel->ListView);
        } else if (c->isWindowed() && !childControls(w).isEmpty() && !isSpinEdit(w)) {
            RestoreColours(w);
        } else if (c->isWindowed() && hasColour(w)) {
            restoreColour(ColourList, name, w);
        }
    }
}

// ---- validator, counter, lookup window -------------------------------------------------------

bool TfrmBaseGene::QueryValidator(const QString& table, const QString& key, bool isQuery, kt::Variant& result,
                                  const kt::Variant& params) {
    try {
        // Returns false when there is no validator object; any std::exception raised inside is
        // caught and reported as false.
        if (!ValidatorObject.isObject()) return false;
        // Parameters are turned from UI text into database text only when a converter exists.
        kt::Variant p = KtConverter() ? KtConverter()->UIToDBText(params) : params;
        // The two properties are set in separate tries and a failure of either is ignored, so a
        // validator lacking them is still called.
        try {
            kt::SetProp(ValidatorObject, "ProductID", kt::Variant(ProductCode));
        } catch (const std::exception&) {
        }
        try {
            kt::SetProp(ValidatorObject, "BaseLimited", kt::Variant(ss(RightsLimits)));
        } catch (const std::exception&) {
        }
        kt::Variant t(ss(table)), k(ss(key)), d(ss(DbName));
        kt::Variant reply;
        // All five arguments go by reference; the validator writes its answer into result.
        std::vector<kt::Variant> args{kt::Variant::Ref(t), kt::Variant::Ref(k), kt::Variant::Ref(d), kt::Variant::Ref(p),
                                      kt::Variant::Ref(result)};
        reply = kt::Invoke(ValidatorObject, isQuery ? "QueryData" : "CheckValue", args);
        // The reply read as bool is the success flag; result goes back to UI text only while
        // TextsConverted() is true.
        const bool ok = reply.toBool();
        if (TextsConverted()) result = DBToUITextSafe(result.deref());
        return ok;
    } catch (const std::exception&) {
        return false;
    }
}

bool TfrmBaseGene::ValidateValue(const QString& table, const QString& key, const kt::Variant& params,
                                 const QString& kind, int index, kt::Variant& value) {
    // While CancelFocused() is true, the value is accepted without asking and `value` is left
    // unchanged.
    if (CancelFocused()) return true;
    kt::Variant result;
    // Empty params skip the validator, so `value` ends up cleared and true is returned.
    if (!params.isEmptyOrNull()) {
        // An index of -2 asks the validator's QueryData; any other index asks CheckValue.
        if (!QueryValidator(table, key, index == -2, result, params)) {
            const QString head =
                kind.trimmed().compare(u"W"_s, Qt::CaseInsensitive) == 0 ? u"W;000004;"_s : u"E;000001;"_s;
            ShowCodedMessage(head + GetMessageText(u"I"_s, u"000008"_s));
            return false;
        }
    }
    value = kt::Variant();
    const kt::Variant r = result.deref();
    if (r.isArray() && r.dimCount() == 1) {
        // For a one-dimensional result, an index inside its bounds picks that element, e.g. index
        // 2 of bounds 0..4 gives element 2; an index out of range, such as -2, returns the whole
        // array.
        value = index >= r.lowBound() && index <= r.highBound() ? r.at(index).deref() : r;
    } else if (r.isArray()) {
        value = r;
    }
    return true;
}

void TfrmBaseGene::GetCounterValue(const QString& name, const kt::Variant& params, kt::Variant& value) {
    // `value` is cleared first, so a missing counter object or an exception leaves it empty.
    value = kt::Variant();
    if (!CounterObject.isObject()) return;
    try {
        // The counter name is sent upper-cased, with the company and database as a two-element
        // array.
        kt::Variant reply = kt::Invoke(
            CounterObject, "GetCounter",
            {kt::Variant(ss(name.toUpper())), params, kt::Variant::ArrayOf({kt::Variant(ss(CompanyID)), kt::Variant(ss(DbName))})});
        if (TextsConverted()) reply = DBToUITextSafe(reply);
        value = reply;
    } catch (const std::exception&) {
        value = kt::Variant();
    }
}

void TfrmBaseGene::LoadPhrase(QWidget* control) {
    if (!control || !LookupWindowObject.isObject()) return;
    try {
        kt::Variant user(ss(UserID)), db(ss(DbName));
        kt::Variant phrase = kt::Invoke(LookupWindowObject, "GetPhrase",
                                        {kt::Variant::Ref(user), kt::Variant::Ref(db),
                                         kt::Variant(static_cast<long long>(winId()))});
        if (TextsConverted()) phrase = DBToUITextSafe(phrase);
        const QString text = qs(phrase.toString());
        // An empty phrase leaves the control's text as it was.
        if (!text.isEmpty()) kt::SetStrPropByName(control, u"Text"_s, text);
    } catch (const std::exception&) {
    }
}

QString TfrmBaseGene::PickDate(const QString& text) {
    if (!LookupWindowObject.isObject()) return {};
    // The picker starts on the field's date: a date as the field shows it is converted first,
    // so an era date of eight characters is never taken for "YYYYMMDD".
    QString start;
    const QString stored = ToStoredDate(text);
    // Three tries in order: the shown text converted, then the raw text if it is already eight
    // valid characters, then today's date, e.g. "20240131".
    if (stored.size() == 8 && kt::IsValidDate8(ss(stored)))
        start = stored;
    else if (text.size() == 8 && kt::IsValidDate8(ss(text)))
        start = text;
    else
        start = QDate::currentDate().toString(u"yyyyMMdd"_s);
    try {
        const kt::Variant reply = kt::Invoke(
            LookupWindowObject, "ShowInputDay",
            {kt::Variant::ArrayOf({kt::Variant(DateType() > 3), kt::Variant(ss(start)), kt::Variant(ss(DbName))})});
        const std::string day = reply.deref().toString();
        // An empty reply, a day that cannot be displayed, or an exception all give back the text
        // unchanged.
        if (day.empty()) return text;
        const auto shown = kt::StoredDateToDisplay(day, DateType(), ss(DateSeparator()));
        return shown ? qs(*shown) : text;
    } catch (const std::exception&) {
        return text;
    }
}

void TfrmBaseGene::F2Lookup(int key, QWidget* control) {
    Q_UNUSED(key);
    if (!control) return;
    // Every control is focused when it can take focus; key is not used, and only edPrintDate opens
    // the date picker.
    if (kt::ControlBase* c = kt::AsControl(control); c && c->CanFocus()) c->SetFocus();
    if (control == static_cast<QWidget*>(edPrintDate)) {
        const QString picked = PickDate(edPrintDate->Text());
        // An empty result, from empty input or a missing lookup window, leaves the field as it
        // was.
        if (!picked.isEmpty()) edPrintDate->SetText(picked);
    }
}

// The request's order is fixed (docs/LOOKUP.md): the host's lookup window reads it by position.
kt::Variant TfrmBaseGene::LookupData(const QString& name, const QString& key, const kt::Variant& params,
                                     bool multiSelect, const QString& filter) {
    if (!LookupWindowObject.isObject()) return {};
    try {
        const kt::Variant p = KtConverter() ? KtConverter()->UIToDBText(params) : params;
        kt::Variant request = kt::Variant::Array(0, 17);
        // Slot 0 pairs the lookup name with its key; slot 1 holds the parameters in database text.
        request[0] = kt::Variant::ArrayOf({kt::Variant(ss(name)), kt::Variant(ss(key))});
        request[1] = p;
        request[2] = kt::Variant(multiSelect);
        request[3] = kt::Variant(ss(filter));
        request[4] = kt::Variant(ss(CompanyID));
        request[5] = kt::Variant(ss(DbName));
        request[6] = kt::Variant(static_cast<long long>(winId()));
        request[7] = kt::Variant(1);
        request[8] = kt::Variant(false);
        request[9] = kt::Variant(ProductCode);
        request[10] = kt::Variant("");
        request[11] = kt::Variant("");
        request[12] = kt::Variant("");
        request[13] = kt::Variant(ss(RightsLimits));
        request[14] = kt::Variant(RightFlag8);
        request[15] = kt::Variant(RightFlag7);
        request[16] = Environment;
        request[17] = kt::Variant(ss(UserID));
        kt::Variant reply = kt::Invoke(LookupWindowObject, "F2GetData", {request});
        reply = reply.deref();
        // A reply that is not an array, like any std::exception, gives an empty Variant.
        if (!reply.isArray()) return {};
        if (TextsConverted()) reply = DBToUITextSafe(reply);
        return reply;
    } catch (const std::exception&) {
        return {};
    }
}

void TfrmBaseGene::LookupInto(QWidget* control, const QString& name, const QString& key, const kt::Variant& params) {
    if (!control) return;
    TSelectPanel* panel = panelOf(control);
    // Rows go into the panel's list when the control is that list, or a panel that does not take
    // range input.
    const bool toList = panel && (control == static_cast<QWidget*>(panel->ListView) ||
                                  (control == static_cast<QWidget*>(panel) && !panel->IsRangeInput()));
    if (toList) {
        const QList<QStringList> rows = replyRows(LookupData(name, key, params, true, QString()));
        // Each non-empty row is appended after the rows already there.
        for (const QStringList& row : rows)
            if (!row.isEmpty()) panel->ListView->AddRow(row);
        return;
    }
    QWidget* target = control;
    // A range panel passed in directly gets its begin edit filled.
    if (panel && control == static_cast<QWidget*>(panel)) target = panel->BeginEdit;
    if (!hasTextProperty(target)) return;
    // The window starts from what the field holds (nothing while it shows only its mask).
    const QString filter = textIsEmpty(target) ? QString() : kt::GetStrPropByName(target, u"Text"_s).trimmed();
    const QList<QStringList> rows = replyRows(LookupData(name, key, params, false, filter));
    // Only the first cell of the first row is written; no rows, or an empty first row, leave the
    // text as it was.
    if (rows.isEmpty() || rows.first().isEmpty()) return;
    kt::SetStrPropByName(target, u"Text"_s, rows.first().first());
}
