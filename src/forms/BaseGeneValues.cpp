// Condition values of the base condition form: the condition text of a saved scheme (one value
// line per scheme item), loading it back into the controls, and the option values of select
// panels and date pairs in a report job. The texts themselves are built in lib/CondText.
#include "forms/BaseGene.h"

#include "controls/KtProps.h"
#include "controls/KtStdCtrls.h"
#include "controls/SelectPnl.h"
#include "lang/CodeConverter.h"
#include "lib/CondText.h"
#include "lib/DateFormat.h"
#include "lib/DateRules.h"
#include "lib/LibStrs.h"
#include "platform/Automation.h"

#include <QDate>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

std::string ss(const QString& s) { return s.toStdString(); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

// Ends each value line of a scheme's condition text. `SaveScheme` appends it after every item and
// `ApplyScheme` cuts at it.
const QString kCrLf = u"\r\n"_s;
// Separates the begin and end dates in what `SchemeDateValue` returns for a panel.
constexpr QChar kFieldChar(char16_t(kt::kFieldMark));

// The next field of `rest` up to `mark`; `rest` keeps what follows the mark.
QString cutField(QString& rest, const QString& mark) {
    // For example, rest "a;b" with mark ";" returns "a" and leaves "b". Without the mark, the
    // whole rest is returned and rest is emptied, which ends the callers' loops.
    const int at = rest.indexOf(mark);
    QString field;
    if (at < 0) {
        field = rest;
        rest.clear();
    } else {
        field = rest.left(at);
        rest.remove(0, at + mark.size());
    }
    return field;
}

// Items are read the same way for saving and loading, so lines and items stay aligned: cut at
// ";", each trimmed; blanks after the last ";" end the list.
QString nextItem(QString& rest) {
    const QString item = cutField(rest, u";"_s).trimmed();
    // For example, " x ; y ; " yields "x", then "y" with rest " ", which is cleared. The list has
    // two items, not a third blank one.
    if (rest.trimmed().isEmpty()) rest.clear();
    return item;
}

// The list's rows. The list pads every row with empty sub-items up to the widest row; a scheme
// keeps each entry as it was chosen (trimPadding), since loading pads it again, while a job
// carries the rows as the list holds them.
std::vector<kt::ListEntry> panelEntries(const TSelectPanel* panel, bool trimPadding) {
    std::vector<kt::ListEntry> out;
    const TSelListView* list = panel->ListView;
    for (int i = 0; i < list->RowCount(); ++i) {
        kt::ListEntry e;
        e.caption = ss(list->Caption(i));
        for (const QString& sub : list->SubItems(i)) e.subItems.push_back(ss(sub));
        // Only trailing empty sub-items are dropped: "a", "", "" becomes "a", while "", "b" stays
        // as it is.
        if (trimPadding)
            while (!e.subItems.empty() && e.subItems.back().empty()) e.subItems.pop_back();
        out.push_back(std::move(e));
    }
    return out;
}

// Clears the panel's list and adds one row per entry, caption first.
void fillPanelList(TSelectPanel* panel, const std::vector<kt::ListEntry>& entries) {
    panel->ListView->ClearRows();
    for (const kt::ListEntry& e : entries) {
        QStringList row{qs(e.caption)};
        for (const std::string& sub : e.subItems) row.append(qs(sub));
        // A refused row becomes an exception, which `ApplyScheme` turns into false.
        if (!panel->ListView->AddRow(row)) throw std::runtime_error("parse spSaveValue error");
    }
}

kt::PanelValue panelValue(const TSelectPanel* panel, bool trimPadding) {
    kt::PanelValue v;
    // The cast by number relies on the panel's style values and `kt::SelectStyle` having the same
    // numeric order.
    v.style = static_cast<kt::SelectStyle>(int(panel->Style()));
    v.userChoice = panel->UserChoice();
    v.begin = ss(panel->BeginEdit->Text());
    v.end = ss(panel->EndEdit->Text());
    v.entries = panelEntries(panel, trimPadding);
    return v;
}

// "YYYYMMDD" shown in the company format; a stored value that is no date is an error.
QString shownDate(TfrmBaseGene& form, const QString& date8) {
    const auto shown = kt::StoredDateToDisplay(ss(date8.trimmed()), form.DateType(), ss(form.DateSeparator()));
    // A stored value that cannot be converted throws with its raw text, and `ApplyScheme` catches
    // it and answers false.
    if (!shown) throw std::runtime_error("invalid date " + ss(date8));
    return qs(*shown);
}

QString shownYearMonth(TfrmBaseGene& form, const QString& yearMonth6) {
    const auto shown =
        kt::StoredYearMonthToDisplay(ss(yearMonth6.trimmed()), form.DateType(), ss(form.DateSeparator()));
    if (!shown) throw std::runtime_error("invalid year and month " + ss(yearMonth6));
    return qs(*shown);
}

void setMaskOf(QWidget* control, const QString& mask) {
    const kt::PropRef r = kt::FindProperty(control, u"EditMask"_s);
    // Only a text `EditMask` property is touched, and it is written only when it differs from the
    // mask already set.
    if (!r || r.kind != kt::PropKind::Text) return;
    if (r.prop.read(r.object).toString() != mask) kt::SetProp(control, u"EditMask"_s, mask);
}

int wholeNumber(const QString& text) {
    bool ok = false;
    // Trimmed before reading, so " 12 " gives 12, while "1.5" or an empty text throws.
    const int n = text.trimmed().toInt(&ok);
    if (!ok) throw std::runtime_error("not a whole number: " + ss(text));
    return n;
}

// The enumeration value of `name` on property `r`; names compare without case, as the
// property accessor writes them, but a number is no name.
void setEnumeration(QWidget* control, const kt::PropRef& r, const QString& name) {
    const QString t = name.trimmed();
    bool known = false;
    // A Boolean property accepts only the names True and False, in any case. Other enumerations
    // accept their key names only, so a number such as "1" is refused.
    if (r.prop.metaType().id() == QMetaType::Bool) {
        known = t.compare(u"True"_s, Qt::CaseInsensitive) == 0 || t.compare(u"False"_s, Qt::CaseInsensitive) == 0;
    } else {
        const QMetaEnum e = r.prop.enumerator();
        for (int i = 0; i < e.keyCount() && !known; ++i)
            known = t.compare(QLatin1StringView(e.key(i)), Qt::CaseInsensitive) == 0;
    }
    if (!known || !kt::SetProp(control, r.name(), t))
        throw std::runtime_error("no value " + ss(name) + " of " + ss(r.name()));
}

void setOrThrow(QWidget* control, const QString& prop, const QVariant& value) {
    if (!kt::SetProp(control, prop, value))
        throw std::runtime_error("cannot set " + ss(prop) + " of " + ss(control->objectName()));
}

// The value line of one scheme item.
QString schemeValueLine(TfrmBaseGene& form, const QString& item) {
    const auto parsed = kt::ParseSchemeItem(ss(item));
    // An unreadable item, or one naming no widget, gives an empty line. `SaveScheme` still writes
    // it, so lines stay aligned with items.
    if (!parsed) return {};
    QObject* o = form.FindComponent(qs(parsed->control));
    if (!o || !o->isWidgetType()) return {};
    auto* control = static_cast<QWidget*>(o);
    if (auto* panel = qobject_cast<TSelectPanel*>(control)) {
        kt::PanelValue v = panelValue(panel, true);
        // For a date range, begin and end are replaced by the stored dates moved by the panel's
        // rule. `section` returns the text before the first separator, then everything after it.
        if (v.style == kt::SelectStyle::Range && TfrmBaseGene::NamedIn(panel, form.DateFieldList)) {
            const QString dates = form.SchemeDateValue(panel);
            v.begin = ss(dates.section(kFieldChar, 0, 0));
            v.end = ss(dates.section(kFieldChar, 1));
        }
        return qs(kt::PanelValueLine(v));
    }
    const kt::PropRef r = kt::FindProperty(control, qs(parsed->property));
    if (!r) {
        // A combo box without the named property is saved as its `ItemIndex`, which `ApplyScheme`
        // sets back through the same fallback.
        if (auto* combo = qobject_cast<TComboBox*>(control)) return QString::number(combo->ItemIndex());
        return {};
    }
    const QVariant v = r.prop.read(r.object);
    switch (r.kind) {
    case kt::PropKind::Ordinal:
        // A character property is saved as its Unicode code number.
        if (v.typeId() == QMetaType::QChar) return QString::number(v.value<QChar>().unicode());
        return QString::number(v.toLongLong());
    case kt::PropKind::Set: return QString::number(v.toLongLong());
    case kt::PropKind::Enumeration: return kt::GetPropText(control, r.name());
    case kt::PropKind::Float: return qs(kt::FloatToText(v.toDouble()));
    case kt::PropKind::Text:
        if (TfrmBaseGene::NamedIn(control, form.DateFieldList)) return form.SchemeDateValue(control);
        // Month fields are saved through `ToStoredYearMonth`. Other text is saved exactly as
        // shown.
        if (TfrmBaseGene::NamedIn(control, form.MonthFieldList)) return form.ToStoredYearMonth(v.toString());
        return v.toString();
    // Any other property kind is saved as an empty line.
    default: return {};
    }
}

} // namespace

// ---- saving ----------------------------------------------------------------------------------

namespace {

// A date moved by one half of a scheme date rule (the half's fields start at `first`: active,
// N, unit, mode, D). Inactive halves and halves with N, mode and D all "0" keep the date.
QString movedDate(const QString& date8, const QString& rule, int first) {
    // A half's fields are read trimmed from the rule. For the begin half (first=3): field 3 is the
    // active flag, 4 is N, 5 the unit, 6 the mode and 7 D. `EvalDateRule` receives N, unit, then D
    // before mode.
    const auto field = [&](int n) { return qs(kt::RuleField(ss(rule), n)).trimmed(); };
    if (field(first) != u"Y"_s) return date8;
    // When N, mode and D are all "0", the date is kept without calling `EvalDateRule`.
    if (field(first + 1) == u"0"_s && field(first + 3) == u"0"_s && field(first + 4) == u"0"_s) return date8;
    const auto number = [&](int n) { return field(n).toInt(); };
    return qs(kt::EvalDateRule(ss(date8), number(first + 1), number(first + 2), number(first + 4), number(first + 3)));
}

} // namespace

QString TfrmBaseGene::SchemeDateValue(QWidget* control) {
    QString rule;
    // The first rule whose field 2 names this control, compared without case, applies. With no
    // such rule the dates are saved unmoved.
    for (const QString& r : SchemeDateRules)
        if (qs(kt::RuleField(ss(r), 2)).trimmed().compare(control->objectName(), Qt::CaseInsensitive) == 0) {
            rule = r;
            break;
        }
    if (auto* panel = qobject_cast<TSelectPanel*>(control)) {
        QString begin = ToStoredDate(panel->BeginEdit->Text());
        QString end = ToStoredDate(panel->EndEdit->Text());
        if (!rule.isEmpty()) {
            // The begin uses the fields from 3, the end those from 8. A blank end stays blank, so
            // an open range keeps its open side.
            if (!begin.trimmed().isEmpty()) begin = movedDate(begin, rule, 3);
            if (!end.trimmed().isEmpty()) end = movedDate(end, rule, 8);
        }
        return begin + kFieldChar + end;
    }
    const QString date = ToStoredDate(kt::GetStrPropByName(control, u"Text"_s));
    return rule.isEmpty() ? date : movedDate(date, rule, 3);
}

bool TfrmBaseGene::SaveScheme(const QString& items, const QString& name, bool flag) {
    try {
        QString text;
        QString rest = items.trimmed();
        while (!rest.isEmpty()) {
            const QString item = nextItem(rest);
            text += schemeValueLine(*this, item) + kCrLf;
        }
        const TCodeConverter* conv = KtConverter();
        // Seven elements, indexes 0 to 6. Name and condition text go to database text when a
        // converter exists; the item list is stored as given.
        kt::Variant record = kt::Variant::Array(0, 6);
        record[0] = conv ? conv->UIToDBText(kt::Variant(ss(name))) : kt::Variant(ss(name));
        record[1] = kt::Variant(ss(UserID));
        // The creation date is stored as yyyyMMdd, the form `ShortDate` reads back for the list.
        record[2] = kt::Variant(ss(QDate::currentDate().toString(u"yyyyMMdd"_s)));
        record[3] = kt::Variant(ss(ProgramCode));
        record[4] = kt::Variant(ss(items));
        record[5] = conv ? conv->UIToDBText(kt::Variant(ss(text))) : kt::Variant(ss(text));
        record[6] = kt::Variant(flag);
        const kt::Variant reply = kt::Invoke(AppServer, "InsertConTable", {kt::Variant::Ref(record)});
        const std::string error = reply.deref().toString();
        // Any failure, a non-empty server reply included, makes the save answer false without a
        // message.
        if (!error.empty()) throw std::runtime_error(error);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- loading ---------------------------------------------------------------------------------

bool TfrmBaseGene::ApplyScheme(const QString& items, const QString& values) {
    QString rest = items.trimmed();
    QString lines = values;
    try {
        while (!rest.isEmpty()) {
            const QString item = nextItem(rest);
            // The value line is cut before the item is checked. A skipped item therefore still
            // uses up its line, keeping items and lines in step.
            const QString value = cutField(lines, kCrLf);
            const auto parsed = kt::ParseSchemeItem(ss(item));
            if (!parsed) continue;
            QObject* o = FindComponent(qs(parsed->control));
            if (!o || !o->isWidgetType()) continue;
            auto* control = static_cast<QWidget*>(o);
            // Every applied control gets `BeforeLoadValue`. Panels do not get `AfterLoadValue`.
            BeforeLoadValue(control, value);

            if (auto* panel = qobject_cast<TSelectPanel*>(control)) {
                std::string error;
                const auto v = kt::ParsePanelValueLine(ss(value), &error);
                if (!v) {
                    if (!error.empty()) throw std::runtime_error(error);
                    continue; // a value line that names no style
                }
                switch (v->style) {
                case kt::SelectStyle::Range:
                    if (NamedIn(panel, DateFieldList)) {
                        // `CheckDateField` runs before the texts are set. The stored dates are
                        // then shown in the company format, and an invalid one throws.
                        CheckDateField(panel, true);
                        panel->BeginEdit->SetText(shownDate(*this, qs(v->begin)));
                        panel->EndEdit->SetText(shownDate(*this, qs(v->end)));
                    } else {
                        panel->BeginEdit->SetText(qs(v->begin));
                        panel->EndEdit->SetText(qs(v->end));
                    }
                    break;
                case kt::SelectStyle::Discrete: fillPanelList(panel, v->entries); break;
                // A user-choice panel gets its begin and end texts when the saved choice was range
                // input, and its list otherwise.
                case kt::SelectStyle::UserChoice:
                    panel->SetUserChoice(v->userChoice);
                    if (v->userChoice) {
                        panel->BeginEdit->SetText(qs(v->begin));
                        panel->EndEdit->SetText(qs(v->end));
                    } else {
                        fillPanelList(panel, v->entries);
                    }
                    break;
                }
                continue;
            }

            const kt::PropRef r = kt::FindProperty(control, qs(parsed->property));
            if (r) {
                switch (r.kind) {
                case kt::PropKind::Ordinal:
                // Ordinal and set properties are both restored from whole numbers.
                case kt::PropKind::Set: setOrThrow(control, r.name(), wholeNumber(value)); break;
                case kt::PropKind::Enumeration: setEnumeration(control, r, value); break;
                case kt::PropKind::Float: {
#ifdef KT_STANDALONE
                    bool number = false;
                    const double d = value.trimmed().toDouble(&number);
                    if (!number) throw std::runtime_error("not a number: " + ss(value));
#else
                    // NaN as the default marks a text that is no number, since no valid reading
                    // yields NaN.
                    const double d = kt::StrToFloatDefault(ss(value), std::numeric_limits<double>::quiet_NaN());
                    if (std::isnan(d)) throw std::runtime_error("not a number: " + ss(value));
#endif
                    setOrThrow(control, r.name(), d);
                    break;
                }
                case kt::PropKind::Text:
                    if (NamedIn(control, DateFieldList)) {
                        // The mask goes in before the text, so the text is taken under the date
                        // mask.
                        setMaskOf(control, GetDateMask());
                        setOrThrow(control, r.name(), shownDate(*this, value));
                    } else if (NamedIn(control, MonthFieldList)) {
                        setMaskOf(control, GetYearMonthMask());
                        setOrThrow(control, r.name(), shownYearMonth(*this, value));
                    } else {
                        setOrThrow(control, r.name(), value);
                    }
                    break;
                // The items after this one are not applied, `AfterLoadValue` is not called, and
                // the load still answers true.
                default: return true; // a kind no scheme writes: the load stops here
                }
                AfterLoadValue(control, value);
                continue;
            }
            // A control without the named property is restored only if it is a combo box. Any
            // other control just gets `AfterLoadValue`.
            if (auto* combo = qobject_cast<TComboBox*>(control)) combo->SetItemIndex(wholeNumber(value));
            AfterLoadValue(control, value);
        }
    } catch (const std::exception&) {
        // Items applied before the failure keep their values.
        return false;
    }
    return true;
}

void TfrmBaseGene::BeforeLoadValue(QWidget* control, const QString& text) {
    // Nothing is done here before a value is loaded.
    Q_UNUSED(control);
    Q_UNUSED(text);
}

void TfrmBaseGene::AfterLoadValue(QWidget* control, const QString& text) {
    // Nothing is done here after a value is loaded.
    Q_UNUSED(control);
    Q_UNUSED(text);
}

// ---- job option values -----------------------------------------------------------------------

namespace {
kt::Variant& target(kt::Variant& v) {
    // Follows a reference to the variant it points at, so the writes below reach the caller's
    // options.
    kt::Variant* t = v.refTarget();
    return t ? *t : v;
}
} // namespace

void TfrmBaseGene::PutPanelValue(TSelectPanel* panel, kt::Variant& options, int index) {
    if (!panel) throw std::invalid_argument("PutPanelValue: no panel");
    const kt::PanelValue v = panelValue(panel, false);
    // The panel's own input decides (its choice box), not only the stored UserChoice.
    const bool range = panel->IsRangeInput();
    const kt::Variant value =
        range ? kt::RangeOptionValue(v.begin, v.end) : kt::ListOptionValue(v.entries);
    kt::Variant& out = target(options);
    // A negative index replaces the whole options value; otherwise only the element at `index` is
    // set.
    if (index < 0)
        out = value;
    else
        out.at(index) = value;
}

void TfrmBaseGene::PutDateRange(const QString& fromText, const QString& toText, kt::Variant& options, int index) {
    // Both texts are converted to stored dates first. The pair is always written at `index`, with
    // no whole-value case.
    const kt::Variant value = kt::DatePairOptionValue(ss(ToStoredDate(fromText)), ss(ToStoredDate(toText)));
    target(options).at(index) = value;
}
