#pragma once
// A small condition form for the field-check and condition-value tests: a factory edit, a
// work-centre panel in user-choice style (sp02), a vertical date-range panel (sp03), a date and
// a year-month field, a check box and a combo box; and recording stand-ins for the host's
// validator, counter and lookup window and for the server's scheme table, which keep every call
// so tests can see exactly what the form sent.
#include "FormTestEnv.h"

#include "controls/KtButtons.h"
#include "controls/KtStdCtrls.h"
#include "controls/SelectPnl.h"
#include "forms/BaseGene.h"
#include "platform/Automation.h"

#include <QPointer>

#include <string>
#include <vector>

namespace checkstest {

class TfrmChecksTest : public TfrmBaseGene {
public:
    // withPeriod: also a period button and a last page it shows (the scheduling form's pair).
    explicit TfrmChecksTest(bool withPeriod = false);

    TEdit* ed01 = nullptr;
    TSelectPanel* sp02 = nullptr;
    TSelectPanel* sp03 = nullptr;
    TMaskEdit* edDate = nullptr;
    TMaskEdit* edMonth = nullptr;
    TCheckBox* chk04 = nullptr;
    TComboBox* cbo05 = nullptr;
    TButton* btnQuery = nullptr;
    TSpeedButton* btnPeriod = nullptr;
    class TTabSheet* tsPeriod = nullptr;

    // The server class named when connecting (empty: no connection).
    QString serverName = QStringLiteral("ReportDeskS.dmReportDesk");
    QStringList loaded; // AfterLoadValue calls: name=text

    void SetServerName(TSocketConnection& c) override { c.ServerName = serverName; }
    void SetDefaults() override;
    void AfterLoadValue(QWidget* control, const QString& text) override;
};

// Creates the form as the plug-in does (library module of program WCLR31) and initialises it
// against the demo environment of `company` (SDTest60: type 1 "/", DEMO02: type 2 "-",
// DEMO03: type 5 "/"). The installation must be in place (formtest::Install).
TfrmChecksTest* NewForm(const std::string& company = "DEMO02", bool withPeriod = false);
// Shows the form and makes it the active window, so focus changes are real.
void ShowActive(QWidget* form);
// Runs posted events (queued closes, deferred deletes).
void Pump();

// One recorded call: its name and its arguments as passed (references kept as references).
struct Call {
    std::string name;
    std::vector<kt::Variant> args;   // dereferenced values at the time of the call
    std::vector<bool> byRef;         // which arguments came by reference
};

// A host or server object that answers from a table and records every call and property write.
class Recorder : public kt::AutoObjectBase {
public:
    std::vector<Call> calls;
    std::vector<std::pair<std::string, kt::Variant>> writes; // property writes in order
    kt::Variant reply;       // what methods answer
    kt::Variant outResult;   // written into a by-reference result argument (validator)
    bool fail = false;       // methods raise

    // Methods: names answered by `reply`; `resultArg` >= 0 names the by-reference argument the
    // call writes `outResult` into.
    void answer(const std::string& method, int resultArg = -1);
    void property(const std::string& name);
    const Call* last(const std::string& name) const;
    int count(const std::string& name) const;
};

// Holds a new Recorder in a variant (the variant owns the reference).
kt::Variant MakeRecorder(Recorder*& out);

// Messages shown through the dialog service, in order.
std::vector<std::string> DialogTexts();

} // namespace checkstest
