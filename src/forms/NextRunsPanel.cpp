/*
 * A group box on the periodic page that lists the coming runs. A 200 ms timer calls poll. poll
 * builds a signature from the page's period input, the date rules and the current minute, and
 * calls Refresh only when the signature changed. Refresh goes through RunPlan: cycle record,
 * period record, plan, first run from now, then up to kRuns runs, each followed by one line per
 * date rule that yields dates. Texts come from the language file of TfrmBaseOpt.
 */
#include "forms/NextRunsPanel.h"

#include "forms/BaseOpt.h"
#include "lib/LibStrs.h"
#include "lib/RunPlan.h"

#include "controls/KtPages.h"
#include "controls/KtStdCtrls.h"

#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

} // namespace

// In the interface language (the language file of TfrmBaseOpt; converted under Big5).
QString TNextRunsPanel::text(const char16_t* key, const char16_t* chinese) const {
    QString t;
    form_->GetLangText(u"TfrmBaseOpt"_s, QString::fromUtf16(key), t, true, QString::fromUtf16(chinese));
    return t;
}

// The parent is the periodic tab page, so the panel shows and hides with it.
TNextRunsPanel::TNextRunsPanel(TfrmBaseOpt* form) : QGroupBox(form->tsPeriodOption), form_(form) {
    setObjectName(u"gbNextRuns"_s);
    setTitle(u"下次运行"_s);
    setGeometry(376, 4, 150, 344);
    list_ = new QListWidget(this);
    list_->setObjectName(u"lstNextRuns"_s);
    // Only shows: the keyboard walk of the page's fields stays as designed.
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(list_);
    // The page's controls have no common change signal; a cheap look at their state follows every
    // edit, whichever handler made it.
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &TNextRunsPanel::poll);
    // Polls five times a second.
    timer_->start(200);
}

QString TNextRunsPanel::signature() const {
    const kt::PeriodInput in = form_->PeriodInputFromPage();
    QStringList parts{QString::number(int(in.kind)), Q(in.dayText), Q(in.weekText), QString::number(in.weekday),
                      QString::number(in.monthlyByWeekday), Q(in.monthM1Text), Q(in.monthDayText), Q(in.monthM2Text),
                      QString::number(in.occurrence), QString::number(in.monthWeekday), Q(in.everyHourText),
                      QString::number(in.runHour), QString::number(in.runMinute), QString::number(int(in.range)),
                      Q(in.runCountText), Q(in.startDate8), Q(in.endDate8)};
    // Each date rule is a separate part, so a rule change alters the signature.
    parts << form_->DateRules;
    // The runs move on as time passes.
    parts << QString::number(kt::NowSeconds() / 60);
    // The parts are joined with U+0001, so neighbouring fields cannot run together: for texts
    // without that character, "1"+"23" and "12"+"3" give different signatures.
    return parts.join(QChar(1));
}

void TNextRunsPanel::showEvent(QShowEvent* e) {
    QGroupBox::showEvent(e);
    setTitle(text(u"sNextRuns", u"下次运行"));
    // right() is x + width - 1, here 376 + 150 - 1 = 525. With a 4-pixel margin and a page 500
    // wide, the form grows by 29.
    const int missing = geometry().right() + 4 - parentWidget()->width();
    if (missing > 0) form_->resize(form_->width() + missing, form_->height());
    // If the signature has not changed since the last poll, the list keeps what it showed before.
    poll();
}

void TNextRunsPanel::poll() {
    // While hidden, the timer keeps firing but nothing is computed.
    if (!isVisible()) return;
    const QString now = signature();
    if (now == last_) return;
    last_ = now;
    Refresh();
}

void TNextRunsPanel::Refresh() {
    list_->clear();
    const kt::PeriodInput in = form_->PeriodInputFromPage();
    bool complete = true;
    // BuildCycleRecord clears complete when the cycle lacks data. An incomplete cycle skips the
    // plan, and a failed ReadPeriodPlan also gives no plan; its error text is not shown.
    const kt::Variant cycle = kt::BuildCycleRecord(in, &complete);
    std::string error;
    const auto plan = complete ? kt::ReadPeriodPlan(kt::BuildPeriodRecord(in, cycle), &error) : std::nullopt;
    if (!plan) {
        list_->addItem(text(u"sCycleIncomplete", u"（周期设置不完整）"));
        return;
    }
    const auto first = kt::FirstRunFrom(*plan, kt::NowSeconds());
    if (!first) {
        list_->addItem(text(u"sNoMoreRuns", u"（没有以后的运行）"));
        return;
    }
    // Dates follow the form's date type and separator.
    const std::string sep = form_->DateSeparator().toStdString();
    const int kind = form_->DateType();
    auto date = [&](const std::string& d8) { return Q(kt::FormatDateByKind(kind, sep, kt::Date8ToDateTime(d8))); };
    const QString asEntered = text(u"sAsEntered", u"原值");
    for (int k = 0; k < kRuns; ++k) {
        // Runs are numbered from the first one due now. A plan that ends early stops the list
        // before kRuns.
        const auto run = kt::PlannedRunAt(*plan, first->number + k);
        if (!run) break;
        const std::string at = kt::SecondsText(run->at);
        // Takes five characters from offset 11; with a text like "YYYY-MM-DD hh:mm:ss" that is
        // hh:mm.
        list_->addItem(date(run->date8) + u" "_s + Q(at.substr(11, 5)));
        for (int i = 0; i < form_->DateRules.size(); ++i) {
            // The caption is the combo item at the rule's index; a rule with no such item gets an
            // empty caption.
            const QString caption = i < form_->cbocondition->count() ? form_->cbocondition->itemText(i) : QString();
            const auto dates = kt::RuleDatesForRun(form_->DateRules[i].toStdString(), run->date8);
            if (!dates || (!dates->begin && !dates->end)) continue;
            // A missing end shows the "as entered" text in its place.
            auto half = [&](const std::optional<std::string>& d) { return d ? date(*d) : asEntered; };
            // A range shows "begin~end"; otherwise only the begin date is shown.
            const QString value = dates->range ? half(dates->begin) + u"~"_s + half(dates->end) : half(dates->begin);
            auto* item = new QListWidgetItem(u"  "_s + caption + u": "_s + value, list_);
            item->setToolTip(caption + u": "_s + value);
        }
    }
}

QStringList TNextRunsPanel::Lines() const {
    QStringList out;
    for (int i = 0; i < list_->count(); ++i) out << list_->item(i)->text();
    return out;
}
