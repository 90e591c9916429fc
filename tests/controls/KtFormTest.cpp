// The base form: two-phase creation, focus arbitration, key preview, messages, closing, modal
// showing, creation rules and language files.
#include "TestSupport.h"

#include "controls/GSpdBtn.h"
#include "controls/KtButtons.h"
#include "controls/KtForm.h"
#include "controls/KtGlyph.h"
#include "controls/KtProps.h"
#include "controls/KtStdCtrls.h"
#include "lang/CodeConverter.h"
#include "controls/LanguageController.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Tests the base form class through a two-level chain: TfrmChainBase adds two panels and three
// edits, and TfrmChainLeaf adds an OK button. Their enter, exit, creation and destroy hooks append
// strings to a shared log. g_log points at the live LogScope's vector, and note drops messages
// while no scope exists, so handlers firing outside a scope leave no trace. Installation points
// the registry at a temporary file for one test and restores the previous setting afterwards. This
// lets tests that read the code page or language files change that configuration only for their
// own run. Forms come from kt::CreateForm and end with Destroy or a close with caFree.
std::vector<std::string>* g_log = nullptr;
void note(const std::string& s) {
    if (g_log) g_log->push_back(s);
}

class TfrmChainBase : public TKtForm {
    Q_OBJECT
public:
    explicit TfrmChainBase(QWidget* owner = nullptr) : TKtForm(owner) {
        pnl1 = Create<TPanel>(this, u"pnl1"_s);
        pnl1->SetBounds(0, 0, 200, 60);
        ed1 = Create<TEdit>(pnl1, u"ed1"_s);
        ed1->SetBounds(10, 10, 80, 21);
        pnl2 = Create<TPanel>(this, u"pnl2"_s);
        pnl2->SetBounds(0, 70, 200, 60);
        ed2 = Create<TEdit>(pnl2, u"ed2"_s);
        ed2->SetBounds(10, 10, 80, 21);
        ed3 = Create<TEdit>(pnl2, u"ed3"_s);
        ed3->SetBounds(100, 10, 80, 21);
        // Each panel and edit logs under its own Name on enter and exit, so the focus tests can
        // read the exact order of container and control transitions.
        for (kt::ControlBase* c : {static_cast<kt::ControlBase*>(pnl1), static_cast<kt::ControlBase*>(pnl2),
                                   static_cast<kt::ControlBase*>(ed1), static_cast<kt::ControlBase*>(ed2),
                                   static_cast<kt::ControlBase*>(ed3)}) {
            const std::string name = c->Name().toStdString();
            c->SetOnEnter(kt::Handler([name](kt::EventArgs&) { note("enter " + name); }));
            c->SetOnExit(kt::Handler([name](kt::EventArgs&) { note("exit " + name); }));
        }
    }
    TPanel *pnl1, *pnl2;
    TEdit *ed1, *ed2, *ed3;
    // f2, f3 and changes record what the overridden hooks receive, for the tests to inspect.
    QList<QWidget*> f2, f3;
    QList<QPair<QWidget*, QWidget*>> changes;

protected:
    void FormCreate() override {
        // The base implementation runs before the log line. The leaf calls this before its own
        // line, which yields the base-first order checked by the creation test.
        TKtForm::FormCreate();
        note("create base");
    }
    void WMF2Key(QWidget* c) override { f2.append(c); }
    void WMF3Key(QWidget* c) override { f3.append(c); }
    void ActiveControlChanging(QWidget* o, QWidget* n) override { changes.append(qMakePair(o, n)); }
};

class TfrmChainLeaf : public TfrmChainBase {
    Q_OBJECT
public:
    explicit TfrmChainLeaf(QWidget* owner = nullptr) : TfrmChainBase(owner) {
        btnOk = Create<TButton>(this, u"btnOk"_s);
        btnOk->SetBounds(10, 140, 75, 25);
        note("construct leaf");
    }
    TButton* btnOk;
    int closeAction = kt::caHide;

protected:
    void FormCreate() override {
        TfrmChainBase::FormCreate();
        // Logging whether btnOk is set shows FormCreate runs only after the leaf constructor has
        // finished.
        note(std::string("create leaf, button exists: ") + (btnOk ? "yes" : "no"));
    }
    // closeAction lets each test choose what Close does; it starts as caHide.
    void FormClose(int& action) override { action = closeAction; }
    // Reading btnOk's name here shows the owned components still exist when FormDestroy runs.
    void FormDestroy() override { note("destroy leaf " + btnOk->Name().toStdString()); }
};

void activate(QWidget* w) {
    w->show();
    QApplication::setActiveWindow(w);
    // A fatal assertion in a void helper only returns from the helper, so the calling test carries
    // on after a failure here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

struct LogScope {
    std::vector<std::string> log;
    // The destructor sets g_log to null instead of restoring an earlier pointer, so with nested
    // scopes logging would stop when the inner one ends.
    LogScope() { g_log = &log; }
    ~LogScope() { g_log = nullptr; }
};

// An installation with its own registry store and client configuration.
struct Installation {
    std::string dir;
    std::string oldRegistry;
    explicit Installation(const std::string& uiCodePage) {
        dir = kttest::MakeTempDir("ktform");
        // The previous KT_REGISTRY_FILE is kept so the destructor can restore it; when the
        // variable was unset, oldRegistry stays empty and the destructor unsets it again.
        if (const char* r = std::getenv("KT_REGISTRY_FILE")) oldRegistry = r;
        kttest::WriteFile(dir + "/registry.ini",
                          "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway]\nClientPath=" + dir + "/\n");
        kttest::WriteFile(dir + "/HelmswayC.ini", "[CodePage]\nUICodePage=" + uiCodePage +
                                                      "\n[Server Information]\nComputerName=127.0.0.1\n");
        setenv("KT_REGISTRY_FILE", (dir + "/registry.ini").c_str(), 1);
        // Reload runs after setenv so the registry reads the new file from here on.
        kt::registry::Reload();
    }
    ~Installation() {
        if (oldRegistry.empty())
            unsetenv("KT_REGISTRY_FILE");
        else
            setenv("KT_REGISTRY_FILE", oldRegistry.c_str(), 1);
        kt::registry::Reload();
    }
    void lang(const std::string& folder, const std::string& name, const std::string& xml) {
        // For example, lang("CHS", "Broken", ...) writes dir/MultiLanguage/CHS/Broken.Lng.
        kttest::WriteFile(dir + "/MultiLanguage/" + folder + "/" + name + ".Lng", xml);
    }
};

} // namespace

TEST(KtForm, CreationRunsAfterConstructionBaseFirst) {
    LogScope s;
    auto* f = kt::CreateForm<TfrmChainLeaf>();
    // Construction logs first, then FormCreate runs from base to leaf, so the leaf's FormCreate
    // already sees btnOk.
    EXPECT_EQ(s.log, (std::vector<std::string>{"construct leaf", "create base", "create leaf, button exists: yes"}));
    // The ownership order is the creation order, the two base components first.
    QStringList names;
    for (QObject* c : f->Components()) names << c->objectName();
    // The converter and language controller come before any component the constructors create.
    EXPECT_EQ(names, (QStringList{u"KtConverter"_s, u"LangController"_s, u"pnl1"_s, u"ed1"_s, u"pnl2"_s,
                                  u"ed2"_s, u"ed3"_s, u"btnOk"_s}));
    // Looking up "ED2" finds ed2, so FindComponent matches names regardless of case.
    EXPECT_EQ(f->FindComponent(u"ED2"_s), f->ed2);
    EXPECT_EQ(kt::Owner(f->ed2), f);
    // Size and font here are form defaults; the chain classes set none of them.
    EXPECT_EQ(f->size(), QSize(400, 191));
    EXPECT_EQ(f->Font()->Name(), u"宋体"_s);
    EXPECT_EQ(f->Font()->Height(), -13);
    EXPECT_EQ(f->Font()->Charset(), kt::DEFAULT_CHARSET);
    EXPECT_TRUE(f->KeyPreview());
    f->Destroy();
}

TEST(KtForm, FocusExitsInnermostFirstThenEntersOutermostFirst) {
    LogScope s;
    auto* f = kt::CreateForm<TfrmChainLeaf>();
    activate(f);
    f->ed1->setFocus();
    ASSERT_TRUE(f->ed1->hasFocus());
    // Log and change list are cleared after the first focus so only the ed1 to ed2 move is
    // checked.
    s.log.clear();
    f->changes.clear();
    f->ed2->setFocus();
    // Going from ed1 in pnl1 to ed2 in pnl2 exits the control before its container and enters the
    // container before the control.
    EXPECT_EQ(s.log, (std::vector<std::string>{"exit ed1", "exit pnl1", "enter pnl2", "enter ed2"}));
    EXPECT_EQ(f->ActiveControl(), f->ed2);
    // ActiveControlChanging fires once per move and is given the edits, not the panels.
    ASSERT_EQ(f->changes.size(), 1);
    EXPECT_EQ(f->changes[0].first, f->ed1);
    EXPECT_EQ(f->changes[0].second, f->ed2);
    // Within the same container only the controls change.
    s.log.clear();
    f->ed3->setFocus();
    // ed2 and ed3 share pnl2, so pnl2 gets neither an exit nor an enter.
    EXPECT_EQ(s.log, (std::vector<std::string>{"exit ed2", "enter ed3"}));
    f->Destroy();
}

TEST(KtForm, ExitHandlerMovingTheFocusBackWins) {
    LogScope s;
    auto* f = kt::CreateForm<TfrmChainLeaf>();
    activate(f);
    f->ed1->setFocus();
    s.log.clear();
    // An exit check that refuses to let go: it puts the focus back on its field.
    f->ed1->SetOnExit(kt::Handler([f](kt::EventArgs&) {
        note("exit ed1 refuses");
        f->ed1->setFocus();
    }));
    f->ed2->setFocus();
    EXPECT_TRUE(f->ed1->hasFocus());
    EXPECT_EQ(f->ActiveControl(), f->ed1);
    // The move stops after ed1's exit handler, so pnl1's exit and the enters for pnl2 and ed2
    // never run.
    EXPECT_EQ(s.log, (std::vector<std::string>{"exit ed1 refuses"}));
    // Once the check lets go, the change goes through and ed1 is left once.
    f->ed1->SetOnExit(kt::Handler([](kt::EventArgs&) { note("exit ed1"); }));
    s.log.clear();
    f->ed3->setFocus();
    // The earlier refused attempt does not count as leaving, so ed1's exit is logged exactly once
    // on this move.
    EXPECT_EQ(s.log, (std::vector<std::string>{"exit ed1", "exit pnl1", "enter pnl2", "enter ed3"}));
    f->Destroy();
}

TEST(KtForm, AnotherWindowTakingTheFocusIsNoExit) {
    LogScope s;
    auto* f = kt::CreateForm<TfrmChainLeaf>();
    activate(f);
    f->ed2->setFocus();
    s.log.clear();
    {
        // A message box: its own window takes the focus and gives it back.
        QWidget box;
        auto* button = new QLineEdit(&box);
        // The second top-level window becomes active and its edit takes the keyboard focus from
        // the form.
        activate(&box);
        button->setFocus();
        ASSERT_TRUE(button->hasFocus());
        box.hide();
        activate(f);
    }
    EXPECT_TRUE(f->ed2->hasFocus());
    // The streamed log entry is evaluated only when the check fails, and then the log holds at
    // least one entry.
    EXPECT_TRUE(s.log.empty()) << s.log.front();
    EXPECT_EQ(f->ActiveControl(), f->ed2);
    f->Destroy();
}

TEST(KtForm, KeysReachTheFormFirst) {
    LogScope s;
    auto* f = kt::CreateForm<TfrmChainLeaf>();
    activate(f);
    f->ed1->setFocus();
    s.log.clear();
    f->SetOnKeyDown(kt::Handler([](kt::EventArgs& a) {
        note("form down " + std::to_string(a.key));
        // Zeroing the key swallows F2, so the edit's own key-down handler never sees it.
        if (a.key == kt::VK_F2) a.key = 0; // the form takes F2 itself
    }));
    f->ed1->SetOnKeyDown(kt::Handler([](kt::EventArgs& a) { note("edit down " + std::to_string(a.key)); }));
    f->SetOnKeyPress(kt::Handler([](kt::EventArgs& a) {
        if (a.ch == u'a') a.ch = u'b';
        if (a.ch == u'x') a.ch = QChar();
    }));
    QTest::keyClick(f->ed1, Qt::Key_F2);
    EXPECT_EQ(s.log, (std::vector<std::string>{"form down 113"}));
    s.log.clear();
    QTest::keyClick(f->ed1, Qt::Key_A);
    QTest::keyClick(f->ed1, Qt::Key_X);
    QTest::keyClick(f->ed1, Qt::Key_C);
    // The form's KeyPress turns 'a' into 'b' and swallows 'x' with a null character, so typing a,
    // x, c leaves "bc".
    EXPECT_EQ(f->ed1->Text(), u"bc"_s);
    // Key-down reaches the form then the edit for all three keys; only the KeyPress stage changed
    // or dropped characters.
    EXPECT_EQ(s.log, (std::vector<std::string>{"form down 65", "edit down 65", "form down 88", "edit down 88",
                                               "form down 67", "edit down 67"}));
    // Without preview the control alone sees its keys.
    f->SetKeyPreview(false);
    s.log.clear();
    QTest::keyClick(f->ed1, Qt::Key_F2);
    // With preview off, F2 is no longer zeroed by the form, so the edit sees it.
    EXPECT_EQ(s.log, (std::vector<std::string>{"edit down 113"}));
    f->Destroy();
}

TEST(KtForm, PrivateMessagesReachTheFormWithTheControl) {
    auto* f = kt::CreateForm<TfrmChainLeaf>();
    // The lookup request reaches the owning form's WMF2Key with the edit, and true means a handler
    // took it.
    EXPECT_TRUE(kt::SendLookupRequest(f->ed2));
    EXPECT_EQ(f->f2, QList<QWidget*>{f->ed2});
    EXPECT_TRUE(kt::SendFormMessage(f, kt::WM_F3KEY, f->ed3));
    EXPECT_EQ(f->f3, QList<QWidget*>{f->ed3});
    // A message id the form does not handle returns false and records nothing.
    EXPECT_FALSE(kt::SendFormMessage(f, kt::WM_USER + 99, f->ed3)); // not handled
    EXPECT_EQ(kt::WM_F2KEY, 1034);
    EXPECT_EQ(kt::WM_F4KEY, 1036);
    QLineEdit stray;
    // An edit with no owning form gets false.
    EXPECT_FALSE(kt::SendLookupRequest(&stray));
    f->Destroy();
}

TEST(KtForm, CloseFreesWithTheDestroyChainWhileIntact) {
    LogScope s;
    // The QPointer turns null once the form is deleted, which both the loop and the final check
    // rely on.
    QPointer<TfrmChainLeaf> f = kt::CreateForm<TfrmChainLeaf>();
    f->closeAction = kt::caFree;
    f->FOnDestroy = kt::Handler([&](kt::EventArgs&) { note("OnDestroy " + f->btnOk->Name().toStdString()); });
    f->show();
    s.log.clear();
    // A close request is queued: nothing happens until the events run.
    f->PostClose();
    EXPECT_TRUE(f->isVisible());
    // Up to three rounds of posted events and deferred deletes run, stopping early once the form
    // is gone.
    for (int i = 0; i < 3 && f; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(f.isNull());
    // FormDestroy runs before OnDestroy, and both can still read btnOk.
    EXPECT_EQ(s.log, (std::vector<std::string>{"destroy leaf btnOk", "OnDestroy btnOk"}));
}

TEST(KtForm, CloseQueryAndActionsAreHonoured) {
    auto* f = kt::CreateForm<TfrmChainLeaf>();
    f->show();
    f->FOnCloseQuery = kt::Handler([](kt::EventArgs& a) { a.accept = false; });
    // A refusing OnCloseQuery makes Close return false and keeps the form shown.
    EXPECT_FALSE(f->Close());
    EXPECT_TRUE(f->isVisible());
    f->FOnCloseQuery = {};
    f->closeAction = kt::caNone;
    // caNone from FormClose also makes Close return false.
    EXPECT_FALSE(f->Close());
    f->closeAction = kt::caHide;
    // An outside controller replaces OnClose and still chains the form's choice.
    int seen = -1;
    // The replacement handler receives the action FormClose chose, here caHide, and Close then
    // hides the form.
    f->FOnClose = kt::Handler([&](kt::EventArgs& a) { seen = a.action; });
    EXPECT_TRUE(f->Close());
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(seen, kt::caHide);
    f->Destroy();
}

TEST(KtForm, ModalShowingReturnsTheModalResult) {
    auto* f = kt::CreateForm<TfrmChainLeaf>();
    f->btnOk->SetModalResult(kt::mrOk);
    int clicks = 0;
    f->btnOk->SetOnClick(kt::Handler([&](kt::EventArgs&) { ++clicks; }));
    // The zero-delay timer fires inside ShowModal's event loop and clicks the button there.
    QTimer::singleShot(0, f, [f] { kt::ClickControl(f->btnOk); });
    EXPECT_EQ(f->ShowModal(), kt::mrOk);
    EXPECT_EQ(clicks, 1);
    // Ending the modal loop hides the form again.
    EXPECT_FALSE(f->isVisible());
    // Closing a modal form answers Cancel.
    QTimer::singleShot(0, f, [f] { f->Close(); });
    EXPECT_EQ(f->ShowModal(), kt::mrCancel);
    // A click handler may keep the form open by taking the result back.
    f->btnOk->SetOnClick(kt::Handler([f](kt::EventArgs&) { f->SetModalResult(0); }));
    QTimer::singleShot(0, f, [f] { kt::ClickControl(f->btnOk); });
    // The click handler resets the result to 0, so the loop keeps running until the 20 ms timer
    // sets 7, which ShowModal returns.
    QTimer::singleShot(20, f, [f] { f->SetModalResult(7); });
    EXPECT_EQ(f->ShowModal(), 7);
    f->show();
    // ShowModal on a form that is already visible throws std::logic_error.
    EXPECT_THROW(f->ShowModal(), std::logic_error);
    f->Destroy();
}

namespace {
class GlyphForm : public TKtForm {
public:
    GlyphForm() {
        one = Create<TSpeedButton>(this, u"one"_s);
        two = Create<TSpeedButton>(this, u"two"_s);
        bit = Create<TBitBtn>(this, u"bit"_s);
        QImage g(3, 3, QImage::Format_RGB32);
        g.fill(QColor(0, 128, 128)); // transparent colour: the bottom-left pixel
        g.setPixel(1, 1, qRgb(0, 0, 0));
        one->SetGlyph(g);
        bit->SetGlyph(g);
        QImage g2(6, 3, QImage::Format_RGB32);
        g2.fill(Qt::white);
        two->SetGlyph(g2);
        // A 6×3 image with two glyphs holds two 3-wide cells side by side.
        two->SetNumGlyphs(2);
    }
    TSpeedButton *one, *two;
    TBitBtn* bit;
};
} // namespace

TEST(KtForm, CreationAddsDisabledGlyphsToOneCellButtons) {
    auto* f = kt::CreateForm<GlyphForm>();
    // A one-cell glyph gets a disabled cell appended at creation, so NumGlyphs goes from 1 to 2
    // and the width from 3 to 6.
    EXPECT_EQ(f->one->NumGlyphs(), 2);
    EXPECT_EQ(f->bit->NumGlyphs(), 2);
    const QImage g = f->one->Glyph();
    ASSERT_EQ(g.size(), QSize(6, 3));
    const QRgb t = qRgb(0, 128, 128);
    const QRgb face = kt::ColorToQColor(kt::clBtnFace).rgb(), hi = kt::ColorToQColor(kt::clBtnHighlight).rgb(),
               sh = kt::ColorToQColor(kt::clBtnShadow).rgb();
    // Normal cell unchanged.
    EXPECT_EQ(g.pixel(0, 0), t);
    EXPECT_EQ(g.pixel(1, 1), qRgb(0, 0, 0));
    // Disabled cell: the dark pixel in shadow, its highlight one right and one down.
    EXPECT_EQ(g.pixel(3 + 0, 0), face);
    EXPECT_EQ(g.pixel(3 + 1, 1), sh);
    EXPECT_EQ(g.pixel(3 + 2, 2), hi);
    // (2,1) is neither dark nor the lit neighbour of a dark pixel, so it stays button face.
    EXPECT_EQ(g.pixel(3 + 2, 1), face);
    // A two-cell glyph stays as it was.
    EXPECT_EQ(f->two->NumGlyphs(), 2);
    EXPECT_EQ(f->two->Glyph().width(), 6);
    // An empty glyph gets an empty disabled cell.
    kt::GlyphButton* empty = new TSpeedButton(f);
    // AddDisabledGlyph reports true even for a null glyph: NumGlyphs becomes 2 while the image
    // stays null.
    EXPECT_TRUE(kt::AddDisabledGlyph(empty));
    EXPECT_EQ(empty->NumGlyphs(), 2);
    EXPECT_TRUE(empty->Glyph().isNull());
    f->Destroy();
}

TEST(KtForm, DisabledGlyphMarksEdgesAndDarkPixels) {
    // A light square on the transparent colour: only its border pixels are marked.
    QImage g(5, 5, QImage::Format_RGB32);
    g.fill(QColor(255, 0, 255));
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 3; ++x) g.setPixel(x, y, qRgb(250, 250, 250));
    const QImage d = kt::CreateDisabledGlyph(g);
    // The result is twice as wide: the original cell at x 0–4 and the disabled cell at x 5–9.
    ASSERT_EQ(d.size(), QSize(10, 5));
    const QRgb sh = kt::ColorToQColor(kt::clBtnShadow).rgb(), hi = kt::ColorToQColor(kt::clBtnHighlight).rgb();
    // The light square's corners (1,1) and (3,3) are border pixels, so they are drawn in shadow.
    EXPECT_EQ(d.pixel(5 + 1, 1), sh);
    EXPECT_EQ(d.pixel(5 + 3, 3), sh);
    EXPECT_EQ(d.pixel(5 + 2, 2), hi); // centre not marked, but lit by (1,1)
    EXPECT_EQ(d.pixel(5 + 4, 4), hi);
    // The original cell keeps its pixels, including the transparent magenta.
    EXPECT_EQ(d.pixel(0, 4), qRgb(255, 0, 255));
}

TEST(KtForm, EnglishInterfaceSetsTahomaWithGB2312) {
    // Code page 437 selects the English interface for forms created while this installation is
    // live.
    Installation inst("437");
    auto* f = kt::CreateForm<TfrmChainLeaf>();
    EXPECT_EQ(f->UICodePage(), u"437"_s);
    for (TEdit* e : {f->ed1, f->ed2, f->ed3}) {
        EXPECT_EQ(e->Font()->Name(), u"Tahoma"_s);
        // The font name switches to Tahoma while the charset stays GB2312.
        EXPECT_EQ(e->Font()->Charset(), kt::GB2312_CHARSET);
    }
    EXPECT_EQ(f->btnOk->Font()->Name(), u"Tahoma"_s);
    f->Destroy();
}

namespace {
class TfrmLangLeaf : public TfrmChainLeaf {
    Q_OBJECT
public:
    using TfrmChainLeaf::TfrmChainLeaf;
};
} // namespace

TEST(KtForm, LanguageFilesApplyThroughTheClassChainBaseFirst) {
    Installation inst("936");
    inst.lang("CHS", "TfrmChainBase",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><TfrmChainBase Caption=\"基础\">"
              "<ed1 Hint=\"来自基础\"/><ed2 Font.Color=\"clRed\" Hint=\"基础二\"/></TfrmChainBase>");
    inst.lang("CHS", "TfrmLangLeaf",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><TfrmLangLeaf Caption=\"叶子\">"
              "<x><ed2 Hint=\"叶子二\"/></x><btnOk Caption=\"确定(&amp;O)\"/></TfrmLangLeaf>");
    // The broken file is only parsed once it is selected, so it does not disturb the form's own
    // language loading.
    inst.lang("CHS", "Broken", "<not closed");
    auto* f = kt::CreateForm<TfrmLangLeaf>();
    QStringList opened;
    // The handler is installed after creation, yet it sees both files open, because the files are
    // applied when the form is shown.
    f->LangController()->FAfterOpen = kt::Handler([&](kt::EventArgs&) { opened << f->LangController()->LangPackageName(); });
    f->show();
    // The base class file opens before the leaf's, so the leaf wins wherever both set a value.
    EXPECT_EQ(opened, (QStringList{u"TfrmChainBase"_s, u"TfrmLangLeaf"_s}));
    EXPECT_EQ(f->Caption(), u"叶子"_s);
    EXPECT_EQ(f->ed1->Hint(), u"来自基础"_s);
    EXPECT_EQ(f->ed2->Hint(), u"叶子二"_s);
    // The leaf overrides ed2's hint, but the base's font colour survives because the leaf file
    // does not set it.
    EXPECT_EQ(f->ed2->Font()->Color(), kt::clRed);
    EXPECT_EQ(f->btnOk->Caption(), u"确定(&O)"_s);
    // Applied again on every show.
    f->hide();
    f->SetCaption(u"x"_s);
    opened.clear();
    f->show();
    // Showing again reopens both files and restores the caption overwritten above.
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(f->Caption(), u"叶子"_s);
    // Messages by class and key.
    QString text;
    inst.lang("CHS", "TfrmBaseGene", "<r><sExeVer Msg=\"[EXE]\"/><sNoMsg Other=\"1\"/></r>");
    f->GetLangText(u"TfrmBaseGene"_s, u"sExeVer"_s, text, true, u"默认"_s);
    EXPECT_EQ(text, u"[EXE]"_s);
    f->GetLangText(u"TfrmBaseGene"_s, u"sNoMsg"_s, text, false, u"默认"_s);
    // sNoMsg has no Msg attribute, so the supplied default comes back; a class with no file gives
    // the default too.
    EXPECT_EQ(text, u"默认"_s);
    f->GetLangText(u"TfrmMissing"_s, u"sExeVer"_s, text, false, u"默认"_s);
    EXPECT_EQ(text, u"默认"_s);
    // A file that does not parse raises on activation.
    f->LangController()->SetLangPackageName(u"Broken"_s);
    // Selecting the unparsable package makes both activation and component loading throw
    // LanguageControllerError.
    EXPECT_THROW(f->LangController()->SetActive(true), LanguageControllerError);
    EXPECT_THROW(f->LangController()->LoadComponent(f), LanguageControllerError);
    f->Destroy();
}

TEST(KtForm, MessageDialogsGoThroughTheConverter) {
    Installation inst("936");
    auto* f = kt::CreateForm<TfrmChainLeaf>();
    f->SetCaption(u"工作中心负荷"_s);
    // The test dialog support records each request and answers with the queued result.
    kttest::Dialogs().queueAnswer(kt::mrYes);
    EXPECT_EQ(f->ShowMessageDlg(u"确定吗?"_s, kt::DialogType::Confirmation, kt::mbYes | kt::mbNo), kt::mrYes);
    ASSERT_EQ(kttest::Dialogs().count(), 1u);
    const auto req = kttest::Dialogs().requests()[0];
    // The text reaches the dialog with six trailing spaces added, and the caption comes from the
    // form.
    EXPECT_EQ(req.text, "确定吗?      ");
    EXPECT_EQ(req.caption, "工作中心负荷");
    EXPECT_EQ(req.owner, f);
    // Code page 936 gives the dialog a GB2312 charset.
    EXPECT_EQ(req.charset, kt::GB2312_CHARSET);
    // An empty text shows no dialog and returns 0, so the request count stays at 1.
    EXPECT_EQ(f->ShowMessageDlg(QString(), kt::DialogType::Information, kt::mbOK), 0);
    EXPECT_EQ(kttest::Dialogs().count(), 1u);
    // Texts are converted once per form.
    EXPECT_FALSE(f->TextsConverted());
    f->ConvertTexts();
    EXPECT_TRUE(f->TextsConverted());
    f->Destroy();
}

TEST(KtForm, DefaultAndCancelButtonsAnswerEnterAndEscape) {
    auto* f = kt::CreateForm<TfrmChainLeaf>();
    auto* cancel = f->Create<TButton>(f, u"btnCancel"_s);
    cancel->SetCancel(true);
    f->btnOk->SetDefault(true);
    std::vector<std::string> log;
    f->btnOk->SetOnClick(kt::Handler([&](kt::EventArgs&) { log.push_back("ok"); }));
    cancel->SetOnClick(kt::Handler([&](kt::EventArgs&) { log.push_back("cancel"); }));
    activate(f);
    f->ed1->setFocus();
    QTest::keyClick(f->ed1, Qt::Key_Return);
    // Enter and Escape pressed in an edit click the default and the cancel button, in that order.
    QTest::keyClick(f->ed1, Qt::Key_Escape);
    EXPECT_EQ(log, (std::vector<std::string>{"ok", "cancel"}));
    // A form handler that takes Enter leaves the default button alone.
    f->SetOnKeyDown(kt::Handler([](kt::EventArgs& a) {
        if (a.key == kt::VK_RETURN) a.key = 0;
    }));
    QTest::keyClick(f->ed1, Qt::Key_Return);
    // The form's key-down zeroes VK_RETURN, so the default button is not clicked and the log stays
    // at two entries.
    EXPECT_EQ(log.size(), 2u);
    f->Destroy();
}

#include "KtFormTest.moc"
