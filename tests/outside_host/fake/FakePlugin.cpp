// A stand-in report plug-in for the host tests: a controller without a form that talks to the
// host environment the way a condition form does and closes itself after a run request.
//   entry "ed01" = a factory code: CheckValue CMSMB 01; found -> ResultCode 1 with a job number
//                  from the counter WORKORDER, not found -> ResultCode 0
//   entry "hang": never closes;  entry "fail": ApplyConditions returns -1
#include "frame/DLLBaseCtrller.h"
#include "platform/Automation.h"

#include <QCoreApplication>
#include <QTimer>

#include <string>

namespace {
// Every controller in the process appends to this one log. FakePluginLog exposes it and
// FakePluginClearLog empties it between tests.
std::string g_log;

void note(const std::string& line) { g_log += line + "\n"; }

// The lifecycle runs in order: Initialize sets open_, ApplyConditions stores the result and
// schedules ReleaseForm, and ReleaseForm publishes the result and calls DoDestroy.
class FakeController : public TDLLBaseController {
public:
    // Releasing here means DoDestroy still happens for a controller that never closed itself, such
    // as one sent "hang".
    ~FakeController() override {
        if (open_) ReleaseForm();
        note("destroyed");
    }
    std::u16string GetVersion() override { return u"fake-1.0"; }
    // Visible is reported as -1, otherwise 0.
    AutoBool32 GetVisible() override { return visible_ ? AutoBool32(-1) : 0; }
    void SetVisible(AutoBool16 value) override {
        if (!open_) return;
        visible_ = value != 0;
        if (visible_)
            DoShow(this);
        else
            DoHide(this);
    }
    uintptr_t GetWindowHandle() override { return 0; }

    int32_t Initialize(const kt::Variant& params) override {
        // The array needs at least five elements (high bound 4): user, company, database, window
        // handle and an extra value.
        if (!params.isArray() || params.highBound() < 4) return -1;
        user_ = params[0].toString();
        company_ = params[1].toString();
        db_ = params[2].toString();
        note("initialize " + user_ + " " + company_ + " " + db_ + " window=" + std::to_string(params[3].toInt64()) +
             " extra=" + params[4].toString());
        open_ = true;
        DoCreated();
        try {
            // A failing automation call throws AutoError, which the catch logs before returning
            // -1, so the tests can see environment failures.
            note("message " + kt::Invoke(Environment, "GetMessage", {kt::Variant("I"), kt::Variant("000004")}).toString());
            const kt::Variant counter = kt::GetProp(Environment, "Com_Counter");
            kt::Variant company(company_);
            std::vector<kt::Variant> args{kt::Variant::Ref(company)};
            const kt::Variant info = kt::Invoke(counter, "GetSysInfo", args);
            // info is two-dimensional: row 0 holds names and row 1 holds values, and columns run
            // along dimension 2.
            for (int i = 0; i <= info.highBound(2); ++i)
                if (info.at(0, i).toString() == "KTQ002") note("company " + info.at(1, i).toString());
        } catch (const kt::AutoError& e) {
            note(std::string("environment failed: ") + e.what());
            return -1;
        }
        return 0;
    }

    int32_t ApplyConditions(const kt::Variant& request) override {
        if (!open_ || !request.isArray()) return -1;
        const kt::Variant r = request[1];
        note("request " + r.debugString());
        // The entries sit at request[1][1][1][0], and each holds a name at [1] and a value at [2].
        // A "fail" or "hang" entry returns at once, before any entries that follow it.
        const kt::Variant entries = r[1][1][0];
        std::string factory;
        for (const kt::Variant& e : entries.elements()) {
            const std::string name = e[1].toString();
            if (name == "fail") return -1;
            if (name == "hang") return 0;
            if (name == "ed01") factory = e[2].toString();
        }
        const kt::Variant validator = kt::GetProp(Environment, "Com_Validator");
        // CheckValue takes five by-reference arguments: table, key, database, parameter array and
        // result.
        kt::Variant t("CMSMB"), k("01"), d(db_), p = kt::Variant::ArrayOf({kt::Variant(factory)}), result;
        std::vector<kt::Variant> args{kt::Variant::Ref(t), kt::Variant::Ref(k), kt::Variant::Ref(d), kt::Variant::Ref(p),
                                      kt::Variant::Ref(result)};
        if (kt::Invoke(validator, "CheckValue", args).toBool()) {
            kt::Variant none;
            std::vector<kt::Variant> cargs{kt::Variant("WORKORDER"), kt::Variant::Ref(none),
                                           kt::Variant::ArrayOf({kt::Variant(company_), kt::Variant(db_)})};
            jobResult_ = 1;
            jobNo_ = kt::Invoke(kt::GetProp(Environment, "Com_Counter"), "GetCounter", cargs);
        } else {
            jobResult_ = 0;
        }
        // The form closes itself through the message loop, as a real one does after OK.
        QTimer::singleShot(0, QCoreApplication::instance(), [this] {
            if (open_) ReleaseForm();
        });
        return 0;
    }

    int32_t HandleMessage(int32_t, int32_t, const kt::Variant&) override { return -1; }
    kt::Variant ShowModal() override { return kt::Variant(2); }
    // open_ is cleared first so the release runs once. ResultCode and ResultData are set before
    // DoDestroy tells the host the form is gone.
    void ReleaseForm() override {
        if (!open_) return;
        open_ = false;
        ResultCode = jobResult_;
        ResultData = jobNo_;
        DoDestroy(this);
    }
    int32_t GetProgramInfo(kt::Variant& info) override {
        if (!open_) return -1;
        info = kt::Variant::ArrayOf({kt::Variant(user_), kt::Variant(company_), kt::Variant("FAKR01"), kt::Variant("fake")});
        return 0;
    }
    bool IsReleased() override { return !open_; }

private:
    bool open_ = false, visible_ = false;
    int jobResult_ = 0;
    kt::Variant jobNo_;
    std::string user_, company_, db_;
};
} // namespace

// Each call returns a new controller allocated with new.
extern "C" KT_EXPORT TDLLBaseController* GetController() { return new FakeController; }
// What the fake saw, for the tests.
extern "C" KT_EXPORT const char* FakePluginLog() { return g_log.c_str(); }
extern "C" KT_EXPORT void FakePluginClearLog() { g_log.clear(); }
