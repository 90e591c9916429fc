// The recipients dialog: its grid, keys and texts, the ERP user lookup through the demo host's
// lookup window, the portal users from the real portal service over the real web-service bridge,
// and the scheduling form's notification button up to the job the server stores.
#include "ChecksTestForm.h"
#include "FormTestEnv.h"
#include "TestSupport.h"

#include "DemoDatabase.h"
#include "JobStore.h"
#include "controls/Aligrid.h"
#include "controls/BtChkBox.h"
#include "controls/ExtPage.h"
#include "controls/F2Button.h"
#include "controls/KtPages.h"
#include "controls/KtStdCtrls.h"
#include "forms/KtNotify.h"
#include "forms/PortalUser.h"
#include "forms/Wclr31CF.h"
#include "lib/FormLogic.h"
#include "platform/Automation.h"
#include "platform/CodePage.h"
#include "platform/VariantPack.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using kt::Variant;

namespace {

std::string U(const QString& s) { return s.toStdString(); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

const QString kDecl = u"<?xml version=\"1.0\" encoding=\"GB2312\"?>"_s;
const QString kErp = u"1.系统用户"_s;
const QString kPortal = u"5.Portal用户"_s;

void Pump() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void Key(Qt::Key k, Qt::KeyboardModifiers m = {}) {
    QWidget* w = QApplication::focusWidget();
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w, k, m);
}

// Types a text into the focused widget; characters without a key of their own come as the
// text of a key event, as an input method delivers them.
void TypeText(const QString& text) {
    for (QChar ch : text) {
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        if (ch.unicode() < 0x80) QTest::keyClick(w, char(ch.unicode()));
        else QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

void ClickCell(TStringAlignGrid* g, int col, int row) {
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(col, row).center());
}

void Activate(QWidget* w) {
    w->show();
    w->activateWindow();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// Runs `script` on the modal dialog of class D once it is shown and active. A dialog still open
// 10 s later is cancelled and the test fails, so nothing waits for a person.
template <class D> void OnModal(QObject* context, std::function<void(D*)> script) {
    const auto find = [] {
        D* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<D*>(w); d && d->InModal()) found = d;
        return found;
    };
    QTimer::singleShot(0, context, [find, script] {
        D* d = find();
        if (!d) {
            ADD_FAILURE() << "no modal " << D::staticMetaObject.className();
            return;
        }
        d->activateWindow();
        QApplication::setActiveWindow(d);
        if (!QTest::qWaitForWindowActive(d)) ADD_FAILURE() << "the dialog is not active";
        script(d);
    });
    QTimer::singleShot(10000, context, [find] {
        if (D* d = find()) {
            ADD_FAILURE() << D::staticMetaObject.className() << " stayed open";
            d->SetModalResult(kt::mrCancel);
        }
    });
}

// Message texts without the padding the converted dialogs add.
std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (std::string t : kttest::Dialogs().texts()) {
        while (!t.empty() && t.back() == ' ') t.pop_back();
        out.push_back(t);
    }
    return out;
}

// The portal service program on loopback, on a demo database of its own; stopped at the end.
class PortalService {
public:
    explicit PortalService(const std::string& encoding = "UTF-8") {
        const std::string dir = kttest::MakeTempDir("portal");
        db_ = dir + "/demo.db";
        kt::mantle::BuildDatabase(db_, kt::mantle::ReadScripts(kttest::DataDir() + "/demo"));
        process_.setProgram(Q(kttest::OutDir() + "/ktportald"));
        process_.setArguments({u"--database"_s, Q(db_), u"--port"_s, u"0"_s, u"--encoding"_s, Q(encoding)});
        process_.start();
        if (!process_.waitForStarted(10000)) {
            ADD_FAILURE() << "ktportald did not start: " << U(process_.errorString());
            return;
        }
        while (process_.state() == QProcess::Running && !process_.canReadLine()) process_.waitForReadyRead(10000);
        const QString line = QString::fromUtf8(process_.readLine()).trimmed();
        if (!line.startsWith(u"listening on "_s)) {
            ADD_FAILURE() << "ktportald: " << U(line) << process_.readAllStandardError().toStdString();
            return;
        }
        url_ = line.mid(13);
    }
    ~PortalService() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    QString url() const { return url_; }

private:
    std::string db_;
    QProcess process_;
    QString url_;
};

// An address where nothing listens (a port that was just free).
QString ClosedAddress() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    ::close(fd);
    return u"http://127.0.0.1:"_s + QString::number(port) + u"/Portal/Service.asmx"_s;
}

class NotifyTest : public ::testing::Test {
protected:
    void SetUp() override { dir = formtest::Install(); }
    void TearDown() override {
        for (auto& d : dialogs)
            if (d) d->Destroy();
        for (auto& f : forms)
            if (f) f->Destroy();
        Pump();
        kt::UnregisterClass("ReportDeskS.dmReportDesk");
    }
    // The report form as the plug-in starts it: the owner of the dialog.
    TfrmWclr31* Owner() {
        auto* f = new TfrmWclr31();
        forms.append(f);
        formtest::StartAsPlugin(f, formtest::HostParams("796", "SDTest60", "SDTest60"));
        return f;
    }
    TfrmNotify* Dialog(TfrmWclr31* owner, const QString& startup = u"N"_s, const QString& url = QString()) {
        auto* d = kt::CreateForm<TfrmNotify>(owner, startup, url);
        dialogs.append(d);
        return d;
    }
    // A dialog shown and active with `text` loaded, the grid focused.
    TfrmNotify* Shown(TfrmWclr31* owner, const QString& text, const QString& startup = u"N"_s,
                      const QString& url = QString()) {
        TfrmNotify* d = Dialog(owner, startup, url);
        d->LoadRecipients(text);
        Activate(d);
        kttest::Dialogs().clear();
        return d;
    }
    // The lookup window's recorded calls so far.
    static int LookupCalls(TfrmWclr31* owner) {
        const Variant h = kt::GetProp(owner->LookupWindowObject, "History");
        return h.isArray() ? h.elementCount() : 0;
    }
    std::string dir;
    QList<QPointer<TfrmWclr31>> forms;
    QList<QPointer<TfrmNotify>> dialogs;
};

// ---- the dialog as designed --------------------------------------------------------------------

TEST_F(NotifyTest, LayoutColumnsAndOfferedType) {
    TfrmWclr31* owner = Owner();
    TfrmNotify* d = Dialog(owner);
    EXPECT_EQ(d->Caption(), u"被通知人"_s);
    TStringAlignGrid* g = d->grReceive;
    EXPECT_EQ(g->geometry(), QRect(3, 5, 518, 151));
    EXPECT_EQ(g->FixedRows(), 1);
    EXPECT_EQ(g->FixedCols(), 0);
    EXPECT_EQ(g->DefaultRowHeight(), 18);
    EXPECT_TRUE(g->Editing());
    EXPECT_TRUE(g->AlwaysShowEditor());
    EXPECT_TRUE(g->ColSizing());
    EXPECT_TRUE(g->RangeSelect());
    const QStringList headers{u"收件人"_s, u"姓名"_s, u"手机号码"_s, u"邮箱地址"_s,
                              u"类型"_s,   u"消息"_s, u"短信"_s,     u"邮件"_s};
    const int widths[] = {47, 50, 80, 133, 68, 33, 32, 32};
    const Aligrid::TCellKind kinds[] = {Aligrid::ckEditButton, Aligrid::ckText,     Aligrid::ckText,
                                        Aligrid::ckText,       Aligrid::ckPickList, Aligrid::ckCheckBox,
                                        Aligrid::ckCheckBox,   Aligrid::ckCheckBox};
    ASSERT_EQ(g->ColCount(), 8);
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(g->Cells(c, 0), headers[c]);
        EXPECT_EQ(g->Column(c)->Width(), widths[c]);
        EXPECT_EQ(g->KindOf(c), kinds[c]);
    }
    EXPECT_EQ(g->Column(0)->Hint(), u"[F2]系统用户开窗"_s);
    EXPECT_EQ(d->btnOk->geometry(), QRect(168, 168, 75, 25));
    EXPECT_EQ(d->btnCancel->geometry(), QRect(296, 168, 75, 25));
    EXPECT_TRUE(d->btnOk->Default());
    EXPECT_EQ(d->btnOk->Caption(), u"确定"_s);
    EXPECT_EQ(d->btnCancel->Caption(), u"取消"_s);

    // The offered type: portal only with the switch and an address.
    struct Case {
        QString startup, url, type;
    };
    for (const Case& c : {Case{u"N"_s, u"http://127.0.0.1:1/x"_s, kErp}, Case{u"Y"_s, QString(), kErp},
                          Case{u"Y"_s, u"http://127.0.0.1:1/x"_s, kPortal}}) {
        TfrmNotify* m = Dialog(owner, c.startup, c.url);
        EXPECT_EQ(m->OfferedType(), c.type);
        EXPECT_EQ(m->grReceive->ListOf(4, 1)->ToList(), QStringList{c.type});
    }
}

TEST_F(NotifyTest, LoadingAndSavingThroughTheGrid) {
    TfrmWclr31* owner = Owner();
    // The scheduling form's default: the user, no name, only the message box; type 5 is not
    // offered outside portal mode.
    TfrmNotify* d = Dialog(owner);
    d->LoadRecipients(Q(kt::DefaultRecipientsXml("796")));
    ASSERT_EQ(d->grReceive->RowCount(), 2);
    EXPECT_EQ(d->grReceive->RowTexts(1),
              (QStringList{u"796"_s, u""_s, u""_s, u""_s, u""_s, u"Y"_s, u""_s, u""_s}));
    EXPECT_EQ(d->grReceive->CellValue(6, 1), u"N"_s);
    EXPECT_EQ(d->RecipientsText(), kDecl + u"<Root><R1 ID=\"796\" Name=\"\" Msg=\"YNN\"/></Root>"_s);
    TfrmNotify* p = Dialog(owner, u"Y"_s, u"http://127.0.0.1:1/x"_s);
    p->LoadRecipients(Q(kt::DefaultRecipientsXml("796")));
    EXPECT_EQ(p->grReceive->Cells(4, 1), kPortal);
    EXPECT_EQ(p->RecipientsText(), Q(kt::DefaultRecipientsXml("796")));

    // Rows 1 and 3 filled, row 2 empty: R1 and R2, loading that gives two rows.
    d->LoadRecipients(u"N"_s);
    EXPECT_EQ(d->grReceive->RowCount(), 2);
    d->grReceive->SetRowCount(4);
    d->grReceive->SetRowTexts(1, {u"A"_s, u"甲"_s, u""_s, u""_s, kErp, u"Y"_s});
    d->grReceive->SetRowTexts(3, {u"C"_s, u"丙"_s, u"139"_s, u""_s, u""_s, u""_s, u"Y"_s, u"N"_s});
    const QString text = d->RecipientsText();
    EXPECT_EQ(text, kDecl + u"<Root><R1 ID=\"A\" Name=\"甲\" Type=\"1\" Msg=\"YNN\"/><R2 ID=\"C\" Name=\"丙\" "
                            "Mob=\"139\" Msg=\"NYN\"/></Root>"_s);
    d->LoadRecipients(text);
    EXPECT_EQ(d->grReceive->RowCount(), 3);
    EXPECT_EQ(d->RecipientsText(), text);
    // No row with a code: "N".
    d->LoadRecipients(u"not xml"_s);
    d->grReceive->SetCells(1, 1, u"只有名字"_s);
    EXPECT_EQ(d->RecipientsText(), u"N"_s);
}

TEST_F(NotifyTest, OkGivesTheNewTextCancelAndEscapeKeepTheOld) {
    TfrmWclr31* owner = Owner();
    const QString current = Q(kt::DefaultRecipientsXml("796"));
    OnModal<TfrmNotify>(owner, [](TfrmNotify* d) {
        ClickCell(d->grReceive, 1, 1);
        TypeText(u"测试用户"_s);
        ClickCell(d->grReceive, 7, 1);
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    EXPECT_EQ(EditRecipients(owner, current, u"N"_s, QString()),
              kDecl + u"<Root><R1 ID=\"796\" Name=\"测试用户\" Msg=\"YNY\"/></Root>"_s);
    Pump();
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TfrmNotify*>(w), nullptr); // freed

    OnModal<TfrmNotify>(owner, [](TfrmNotify* d) {
        ClickCell(d->grReceive, 1, 1);
        TypeText(u"x"_s);
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(EditRecipients(owner, current, u"N"_s, QString()), current);
    OnModal<TfrmNotify>(owner, [](TfrmNotify* d) {
        ClickCell(d->grReceive, 1, 1);
        TypeText(u"x"_s);
        Key(Qt::Key_Escape);
    });
    EXPECT_EQ(EditRecipients(owner, current, u"N"_s, QString()), current);
}

TEST_F(NotifyTest, DownAddsARowOnlyAtTheEndCtrlDeleteDeletes) {
    TfrmWclr31* owner = Owner();
    TfrmNotify* d = Shown(owner, kDecl + u"<Root><R1 ID=\"A\" Msg=\"YNN\"/><R2 ID=\"B\" Msg=\"YNN\"/></Root>"_s);
    TStringAlignGrid* g = d->grReceive;
    ClickCell(g, 1, 1);
    Key(Qt::Key_Down);
    EXPECT_EQ(g->Row(), 2);
    EXPECT_EQ(g->RowCount(), 3); // not the last row: the cursor only moved
    Key(Qt::Key_Down);
    EXPECT_EQ(g->RowCount(), 4);
    EXPECT_EQ(g->Row(), 3);
    EXPECT_EQ(g->Col(), 1);
    EXPECT_EQ(g->RowTexts(3), QStringList(8, QString()));
    // Ctrl+Delete deletes the current row; rows below move up.
    ClickCell(g, 0, 1);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(g->RowCount(), 3);
    EXPECT_EQ(g->Cells(0, 1), u"B"_s);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    // The only data row is emptied, the grid keeps two rows.
    EXPECT_EQ(g->RowCount(), 2);
    EXPECT_EQ(g->RowTexts(1), QStringList(8, QString()));
    EXPECT_EQ(d->RecipientsText(), u"N"_s);
}

// ---- the ERP users -------------------------------------------------------------------------------

TEST_F(NotifyTest, ErpUserLookupThroughTheHostsLookupWindow) {
    TfrmWclr31* owner = Owner();
    ASSERT_TRUE(owner->LookupWindowObject.isObject());
    kt::Invoke(owner->LookupWindowObject, "ClearHistory");
    TfrmNotify* d =
        Shown(owner, kDecl + u"<Root><R1 ID=\"796\" Name=\"\" Mob=\"1\" Mail=\"old@x\" Msg=\"YYY\"/></Root>"_s);
    TStringAlignGrid* g = d->grReceive;

    // F2 outside the recipient column does nothing.
    ClickCell(g, 3, 1);
    Key(Qt::Key_F2);
    EXPECT_EQ(LookupCalls(owner), 0);

    kt::SetProp(owner->LookupWindowObject, "Answers", Variant("key:LIWEI;cancel;key:ZHANGMIN"));
    ClickCell(g, 0, 1);
    Key(Qt::Key_F2);
    ASSERT_EQ(LookupCalls(owner), 1);
    const Variant call = kt::GetProp(owner->LookupWindowObject, "History").at(0);
    EXPECT_EQ(call.at(1).toString(), "KTQMA");
    EXPECT_EQ(call.at(2).toString(), "04");
    EXPECT_FALSE(call.at(4).toBool()); // single selection
    EXPECT_EQ(g->RowTexts(1), (QStringList{u"LIWEI"_s, u"李伟"_s, u"13900001001"_s, u"liwei@demo.example"_s, kErp,
                                           u"Y"_s, u"Y"_s, u"Y"_s}));
    // Cancelled: nothing changes.
    Key(Qt::Key_F2);
    EXPECT_EQ(g->Cells(0, 1), u"LIWEI"_s);
    // The button in the cell does the same; a new row takes the next user.
    Key(Qt::Key_Down);
    ASSERT_EQ(g->Row(), 2);
    QWidget* editor = g->indexWidget(g->currentIndex());
    ASSERT_NE(editor, nullptr);
    QTest::mouseClick(editor->findChild<QWidget*>(u"EditButton"_s), Qt::LeftButton);
    EXPECT_EQ(g->RowTexts(2), (QStringList{u"ZHANGMIN"_s, u"张敏"_s, u"13900001002"_s, u"zhangmin@demo.example"_s,
                                           kErp, u"Y"_s, u""_s, u""_s}));
    EXPECT_EQ(LookupCalls(owner), 3);
    EXPECT_EQ(d->RecipientsText(),
              kDecl + u"<Root><R1 ID=\"LIWEI\" Name=\"李伟\" Mob=\"13900001001\" Mail=\"liwei@demo.example\" "
                      "Type=\"1\" Msg=\"YYY\"/><R2 ID=\"ZHANGMIN\" Name=\"张敏\" Mob=\"13900001002\" "
                      "Mail=\"zhangmin@demo.example\" Type=\"1\" Msg=\"YNN\"/></Root>"_s);
}

// ---- the portal users ----------------------------------------------------------------------------

TEST_F(NotifyTest, PortalUsersFromTheService) {
    PortalService service;
    ASSERT_FALSE(service.url().isEmpty());
    TfrmWclr31* owner = Owner();
    TfrmNotify* d = Shown(owner, kDecl + u"<Root><R1 ID=\"796\" Name=\"\" Mob=\"138\" Mail=\"me@x\" Msg=\"NYY\"/></Root>"_s,
                          u"Y"_s, service.url());
    TStringAlignGrid* g = d->grReceive;
    ClickCell(g, 0, 1);

    // Cancel in the picker changes nothing.
    QStringList shown;
    QString title;
    OnModal<TfrmPortalUser>(d, [&](TfrmPortalUser* p) {
        title = p->Caption();
        for (int r = 1; r < p->grUser->RowCount(); ++r) shown << p->grUser->Cells(0, r) + u" "_s + p->grUser->Cells(1, r);
        QTest::mouseClick(p->btnCancel, Qt::LeftButton);
    });
    Key(Qt::Key_F2);
    EXPECT_EQ(shown, (QStringList{u"796 测试用户"_s, u"DS 系统管理员"_s, u"LIWEI 李伟"_s, u"ZHANGMIN 张敏"_s}));
    EXPECT_EQ(title, d->Caption());
    EXPECT_EQ(g->RowTexts(1), (QStringList{u"796"_s, u""_s, u"138"_s, u"me@x"_s, u""_s, u""_s, u"Y"_s, u"Y"_s}));
    EXPECT_TRUE(Texts().empty());

    // OK takes the current row; another person does not keep the mobile and mail of the last.
    Activate(d);
    OnModal<TfrmPortalUser>(d, [&](TfrmPortalUser* p) {
        ClickCell(p->grUser, 1, 3);
        QTest::mouseClick(p->btnOk, Qt::LeftButton);
    });
    Key(Qt::Key_F2);
    EXPECT_EQ(g->RowTexts(1), (QStringList{u"LIWEI"_s, u"李伟"_s, u""_s, u""_s, kPortal, u"Y"_s, u"Y"_s, u"Y"_s}));
    // Enter in the picker is its OK.
    g->SetCells(2, 1, u"139"_s);
    Activate(d);
    OnModal<TfrmPortalUser>(d, [&](TfrmPortalUser* p) { Key(Qt::Key_Return); });
    Key(Qt::Key_F2);
    EXPECT_EQ(g->Cells(0, 1), u"796"_s);
    EXPECT_EQ(g->Cells(2, 1), QString());
    EXPECT_TRUE(Texts().empty());
}

TEST_F(NotifyTest, PortalServiceAnsweringInGb2312) {
    PortalService service("GB2312");
    ASSERT_FALSE(service.url().isEmpty());
    TfrmWclr31* owner = Owner();
    TfrmNotify* d = Shown(owner, u"N"_s, u"Y"_s, service.url());
    ClickCell(d->grReceive, 0, 1);
    OnModal<TfrmPortalUser>(d, [&](TfrmPortalUser* p) {
        ClickCell(p->grUser, 0, 4);
        QTest::mouseClick(p->btnOk, Qt::LeftButton);
    });
    Key(Qt::Key_F2);
    EXPECT_EQ(d->grReceive->Cells(1, 1), u"张敏"_s);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(NotifyTest, PortalFailuresShowTheErrorBox) {
    PortalService service;
    ASSERT_FALSE(service.url().isEmpty());
    // A Chinese system: the request asks for zh_CN, the service describes in Chinese.
    kt::SetSystemCodePage(936);
    TfrmWclr31* owner = Owner();
    kt::SetSystemCodePage(0);
    EXPECT_EQ(owner->SystemCodePage(), u"936"_s);
    const QString before = kDecl + u"<Root><R1 ID=\"796\" Name=\"\" Msg=\"YNN\"/></Root>"_s;

    // An unknown company: the status box with the service's description.
    owner->CompanyID = u"NOSUCH"_s;
    TfrmNotify* d = Shown(owner, before, u"Y"_s, service.url());
    ClickCell(d->grReceive, 0, 1);
    Key(Qt::Key_F2);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], "Call portal webservice error! \n\r公司不存在: NOSUCH");
    EXPECT_EQ(d->RecipientsText(), before);
    d->Destroy();

    // The service is down: the call's box.
    owner->CompanyID = u"SDTest60"_s;
    const QString closed = ClosedAddress();
    d = Shown(owner, before, u"Y"_s, closed);
    ClickCell(d->grReceive, 0, 1);
    Key(Qt::Key_F2);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], "Call portal webservice error! The portal service " + U(closed) + " did not answer.\n\rResult:");
    EXPECT_EQ(d->RecipientsText(), before);
}

// ---- from the scheduling form to the stored job ----------------------------------------------------

TEST_F(NotifyTest, NotifyButtonPutsTheRecipientsIntoTheJob) {
    TfrmWclr31* f = Owner();
    f->ExitAfterOk = false;
    kt::SetProp(f->LookupWindowObject, "Answers", Variant("key:LIWEI"));
    Activate(f);
    // To the system page, where the notification box is.
    Key(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(f->pgOption->ActivePage(), f->tsOption2);
    QTest::mouseClick(f->chkNotify, Qt::LeftButton, {}, QPoint(5, f->chkNotify->height() / 2));
    ASSERT_TRUE(f->chkNotify->Checked());
    ASSERT_TRUE(f->btnNotify->Enabled());
    OnModal<TfrmNotify>(f, [f](TfrmNotify* d) {
        EXPECT_EQ(d->grReceive->Cells(0, 1), u"796"_s);
        // A second recipient from the ERP users, the first loses its message channel.
        ClickCell(d->grReceive, 0, 1);
        Key(Qt::Key_Down);
        EXPECT_EQ(d->grReceive->Row(), 2);
        Key(Qt::Key_F2);
        EXPECT_EQ(d->grReceive->Cells(0, 2), u"LIWEI"_s) << "lookups: " << LookupCalls(f) << " active: "
                                                           << (d->ActiveControl() ? U(d->ActiveControl()->objectName()) : "none");
        ClickCell(d->grReceive, 5, 1);
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    QTest::mouseClick(f->btnNotify, Qt::LeftButton);
    const QString expected = kDecl + u"<Root><R1 ID=\"796\" Name=\"\" Msg=\"NNN\"/><R2 ID=\"LIWEI\" Name=\"李伟\" "
                                     "Mob=\"13900001001\" Mail=\"liwei@demo.example\" Type=\"1\" Msg=\"YNN\"/></Root>"_s;
    ASSERT_EQ(U(f->NotifyXml), U(expected));

    // Submit.
    QTest::mouseClick(f->btnOk, Qt::LeftButton);
    Pump();
    ASSERT_EQ(f->HostResult, 1) << U(f->ErrorTexts);
    const std::string number = f->HostJobNo.toString();
    const auto row = rds::JobStore::Open(dir + "/reportdesk.db")->FindJob(number);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(kt::UnpackVariant(row->record).at(0).at(12).toString(), U(expected));

    // The server's job listing shows them.
    QProcess jobs;
    jobs.start(Q(kttest::OutDir() + "/reportdesk-jobs"), {u"--database"_s, Q(dir + "/reportdesk.db"), Q(number)});
    ASSERT_TRUE(jobs.waitForFinished(30000));
    const std::string listing = jobs.readAllStandardOutput().toStdString();
    EXPECT_EQ(jobs.exitCode(), 0) << listing;
    EXPECT_NE(listing.find("Recipients"), std::string::npos) << listing;
    EXPECT_NE(listing.find("R2 ID=\\\"LIWEI\\\""), std::string::npos) << listing;
}

} // namespace

namespace {

// The dialog with two recipients, for the README (scripts/screenshot-notify.sh).
TEST_F(NotifyTest, Screenshot) {
    TfrmWclr31* owner = Owner();
    TfrmNotify* d = Shown(owner, kDecl + u"<Root><R1 ID=\"796\" Name=\"测试用户\" Mob=\"13800000796\" "
                                         "Mail=\"test796@demo.example\" Type=\"1\" Msg=\"YNY\"/><R2 ID=\"LIWEI\" "
                                         "Name=\"李伟\" Mob=\"13900001001\" Type=\"1\" Msg=\"YYN\"/></Root>"_s);
    ClickCell(d->grReceive, 0, 2);
    Pump();
    const QImage shot = d->grab().toImage();
    EXPECT_EQ(shot.size(), d->size());
    const char* env = std::getenv("KT_SCREENSHOT_DIR");
    const QString out = env && *env ? QString::fromLocal8Bit(env) : QString::fromStdString(kttest::MakeTempDir("shot"));
    EXPECT_TRUE(shot.save(out + u"/notify-recipients.png"_s));
}

} // namespace

namespace {

// Enter in a grid of a condition form walks its cells (also in a grid that is not editing) and
// adds a row at the end, instead of leaving for the next control.
TEST_F(NotifyTest, EnterInAGridOfAConditionForm) {
    TfrmWclr31* f = Owner();
    auto* g = f->Create<TStringAlignGrid>(f->tsOption1, u"grTest"_s);
    g->SetBounds(8, 200, 200, 80);
    g->SetColCount(2);
    g->SetRowCount(2);
    g->SetEditing(false);
    Activate(f);
    g->SetFocus();
    ASSERT_TRUE(g->hasFocus());
    g->SelectCell(0, 1);
    Key(Qt::Key_Return);
    EXPECT_EQ(g->Col(), 1);
    EXPECT_EQ(g->Row(), 1);
    Key(Qt::Key_Return);
    EXPECT_EQ(g->RowCount(), 3);
    EXPECT_EQ(g->Col(), 0);
    EXPECT_EQ(g->Row(), 2);
    EXPECT_TRUE(g->hasFocus());
}

} // namespace
