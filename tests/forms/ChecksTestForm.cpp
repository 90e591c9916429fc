/*
 * Builds the test condition form's controls on the inherited option page and button panel, and
 * sets up its date and month fields. Helpers create and initialise the form, make it the active
 * window and drain posted events. Recorder registers automation methods and properties on itself.
 * Each handler logs the call with dereferenced arguments and by-reference flags, can throw or
 * write a canned value into one argument, and returns a preset reply. last and count search that
 * log.
 */
#include "ChecksTestForm.h"

#include "TestSupport.h"

#include "controls/ExtPage.h"
#include "controls/KtPages.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace checkstest {

// Controls go onto tsOption1, Panel1 and pgOption, so the base form must already have made them
// when this body runs. The period button and its page exist only when withPeriod is true;
// otherwise btnPeriod and tsPeriod stay null.
TfrmChecksTest::TfrmChecksTest(bool withPeriod) {
    setObjectName(u"frmWclr31"_s);
    resize(720, 430);
    ed01 = Create<TEdit>(tsOption1, u"ed01"_s);
    ed01->SetBounds(70, 8, 80, 21);

    sp02 = Create<TSelectPanel>(tsOption1, u"sp02"_s);
    sp02->SetCaption(u"选择工作中心"_s);
    sp02->SetBounds(8, 36, 300, 130);
    sp02->SetStyle(sp_UserChoice);
    sp02->SetUserChoice(true);

    sp03 = Create<TSelectPanel>(tsOption1, u"sp03"_s);
    sp03->SetCaption(u"选择日期"_s);
    sp03->SetStyle(sp_Range);
    sp03->SetValueType(vt_Date);
    sp03->SetBounds(8, 172, 200, 90);
    sp03->SetUseVertical(true);
    sp03->SetBounds(8, 172, 200, 90);

    edDate = Create<TMaskEdit>(tsOption1, u"edDate"_s);
    edDate->SetBounds(320, 40, 100, 21);
    edMonth = Create<TMaskEdit>(tsOption1, u"edMonth"_s);
    edMonth->SetBounds(320, 70, 100, 21);
    chk04 = Create<TCheckBox>(tsOption1, u"chk04"_s);
    chk04->SetCaption(u"工单"_s);
    chk04->SetBounds(320, 100, 97, 17);
    cbo05 = Create<TComboBox>(tsOption1, u"cbo05"_s);
    cbo05->SetStyle(TComboBox::csDropDownList);
    cbo05->Items()->Add(u"日"_s);
    cbo05->Items()->Add(u"周"_s);
    cbo05->Items()->Add(u"月"_s);
    cbo05->SetBounds(320, 125, 100, 21);

    btnQuery = Create<TButton>(Panel1, u"btnQuery"_s);
    btnQuery->SetCaption(u"查询"_s);
    btnQuery->SetBounds(8, 9, 75, 25);
    if (withPeriod) {
        btnPeriod = Create<TSpeedButton>(Panel1, u"btnPeriod"_s);
        btnPeriod->SetCaption(u"周期"_s);
        // Group index 1 together with AllowAllUp makes this lone speed button a toggle that a
        // second click releases, which the period tests rely on.
        btnPeriod->SetGroupIndex(1);
        btnPeriod->SetAllowAllUp(true);
        btnPeriod->SetBounds(90, 9, 60, 25);
        tsPeriod = Create<TTabSheet>(pgOption, u"tsPeriod"_s);
        tsPeriod->SetCaption(u"周期"_s);
        // The page's tab is hidden, so the tab strip cannot reach it.
        tsPeriod->SetTabVisible(false);
    }
}

// The base defaults run first. Fields are then named in comma-separated lists: sp03 and edDate as
// date fields, edMonth as a month field.
void TfrmChecksTest::SetDefaults() {
    TfrmBaseGene::SetDefaults();
    SetDateFields(u"sp03,edDate"_s);
    SetMonthFields(u"edMonth"_s);
    OptionFlags |= 4; // the lookup window
}

// Keeps the order and text of every load callback, e.g. "ed01=01", so tests can compare whole
// sequences.
void TfrmChecksTest::AfterLoadValue(QWidget* control, const QString& text) {
    loaded.append(control->objectName() + u'=' + text);
}

// The environment object is new on each call. InitEnvironment gets user 796 and `company` as both
// company and database. Its failure is a non-fatal EXPECT that prints ErrorTexts, so the form is
// still returned. The dialog log is then cleared so start-up messages never count against a test.
TfrmChecksTest* NewForm(const std::string& company, bool withPeriod) {
    auto* f = kt::CreateForm<TfrmChecksTest>(withPeriod);
    f->Environment = formtest::Environment();
    f->SetModuleFileName(u"/opt/ktq/Wclr31C.so"_s);
    EXPECT_TRUE(f->InitEnvironment(formtest::HostParams("796", company, company))) << f->ErrorTexts.toStdString();
    kttest::Dialogs().clear();
    return f;
}

// A failed activation is a fatal gtest assertion, which returns from this helper only; the calling
// test keeps running.
void ShowActive(QWidget* form) {
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
}

// Three rounds let events posted while earlier ones are handled also run, such as a close that
// schedules a deleteLater. DeferredDelete is sent explicitly because processEvents outside a
// running event loop does not delete such objects.
void Pump() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The call is recorded before anything else, so a failing call is logged too. After that it throws
// when fail is set; otherwise it writes outResult into argument resultArg if that index exists,
// and returns reply. Example: answer("Check", 2) with three arguments assigns outResult to
// args[2]; with two arguments nothing is written.
void Recorder::answer(const std::string& method, int resultArg) {
    // `this` is captured, so the Recorder must outlive every call made through this handler.
    addMethod(method, [this, method, resultArg](std::span<kt::Variant> args) {
        Call c;
        c.name = method;
        for (kt::Variant& a : args) {
            // The value is stored, not the reference, so later writes by the caller do not change
            // what was recorded.
            c.args.push_back(a.deref());
            c.byRef.push_back(a.isByRef());
        }
        calls.push_back(c);
        if (fail) throw kt::AutoError(method + " failed");
        if (resultArg >= 0 && size_t(resultArg) < args.size()) args[size_t(resultArg)].assign(outResult);
        return reply;
    });
}

// The getter always yields an empty Variant. The setter appends the dereferenced value, so
// repeated writes to one name all stay in order.
void Recorder::property(const std::string& name) {
    addProperty(
        name, [] { return kt::Variant(); }, [this, name](const kt::Variant& v) { writes.emplace_back(name, v.deref()); });
}

// Searches from the newest call backwards. The pointer goes into `calls` and is valid only until
// that vector grows; it is null when no call has the name.
const Call* Recorder::last(const std::string& name) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

int Recorder::count(const std::string& name) const {
    int n = 0;
    // The bool comparison adds 1 for each matching name.
    for (const Call& c : calls) n += c.name == name;
    return n;
}

// `out` is a non-owning pointer, usable only while some Variant still holds the object.
kt::Variant MakeRecorder(Recorder*& out) {
    out = new Recorder;
    return kt::Variant(static_cast<kt::AutoObject*>(out));
}

std::vector<std::string> DialogTexts() { return kttest::Dialogs().texts(); }

} // namespace checkstest
