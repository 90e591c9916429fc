// The work-centre load report form: report output options, footer and sign-off, the condition
// page, its lookups and factory check, and jobs queued on the in-process application server.
#include "FormTestEnv.h"
#include "TestSupport.h"

#include "controls/BtChkBox.h"
#include "controls/F2Button.h"
#include "controls/KtStdCtrls.h"
#include "controls/KtcEdit.h"
#include "controls/SelectPnl.h"
#include "forms/Wclr31CF.h"
#include "platform/Automation.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using kt::Variant;

namespace {

void Pump() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class Wclr31Test : public ::testing::Test {
protected:
    void SetUp() override { dir = formtest::Install(); }
    void TearDown() override {
        for (auto& f : forms)
            if (f) f->Destroy();
        Pump();
        kt::UnregisterClass("ReportDeskS.dmReportDesk");
    }
    TfrmWclr31* Ready(const std::string& user = "796") {
        auto* f = new TfrmWclr31();
        f->setObjectName(u"frmWclr31"_s);
        f->RunCreate();
        f->Environment = formtest::Environment();
        f->SetModuleFileName(u"/opt/ktq/Wclr31C.so"_s);
        forms.append(f);
        EXPECT_TRUE(f->InitEnvironment(formtest::HostParams(user))) << f->ErrorTexts.toStdString();
        kttest::Dialogs().clear();
        f->ShowCodedMessage(QString());
        return f;
    }
    std::string dir;
    QList<QPointer<TfrmWclr31>> forms;
};

TEST_F(Wclr31Test, StartsWithItsDefaults) {
    TfrmWclr31* f = Ready();
    EXPECT_EQ(f->EnvCount, 14);
    EXPECT_EQ(f->OptionCount, 9);
}

} // namespace
