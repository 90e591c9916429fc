// The plug-in seen from the host: Wclr31C.so loaded with dlopen, the controller driven through
// its table of virtual operations and its fields, the host events and the results.
#include "TestSupport.h"

#include "DemoDatabase.h"
#include "JobStore.h"
#include "MantleManager.h"
#include "frame/DLLBaseCtrller.h"
#include "platform/Automation.h"
#include "platform/Registry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ---- the installation ------------------------------------------------------------------------

const std::string& DemoDb()
{
    // The lambda runs on the first call only, so the demo database is built once per test process
    // from the scripts in the data folder. Every later call returns the same path, and all
    // fixtures share that one file.
    static const std::string path = [] {
        const std::string p = kttest::MakeTempDir("frame-db") + "/demo.db";
        kt::mantle::BuildDatabase(p, kt::mantle::ReadScripts(kttest::DataDir() + "/demo"));
        return p;
    }();
    return path;
}

// Returns the installation's folder (the server's store is reportdesk.db there).
std::string Install()
{
    // Each call makes a fresh temporary folder. Every test therefore gets its own ini files and
    // its own reportdesk.db, and StoredJobs starts at zero for each test.
    const std::string dir = kttest::MakeTempDir("frame-inst");
    kttest::WriteFile(dir + "/HelmswayC.ini",
                      "[CodePage]\nUICodePage=936\nDBCodePage=936\n[Server Information]\nComputerName=127.0.0.1\n");
    // The report form queues on the real in-process application server.
    kttest::WriteFile(dir + "/registry.ini",
                      "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway]\nClientPath=" + dir + "\n" +
                          "[HKEY_CLASSES_ROOT\\ReportDeskS.dmReportDesk]\nLibrary=" + kttest::OutDir() +
                          "/libReportDeskS.so\nFactory=CreateReportDesk\n" +
                          "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\ReportDeskS]\nDatabase=" + dir + "/reportdesk.db\n");
    // The registry file is named through the environment and then reloaded, so registry lookups
    // read this installation's entries. The overwrite flag 1 replaces the folder a previous test
    // set. Reloading before setenv would still read the old file.
    setenv("KT_REGISTRY_FILE", (dir + "/registry.ini").c_str(), 1);
    kt::registry::Reload();
    return dir;
}

// The Qt queue is drained three times, and each pass also delivers deferred deletions. Close
// requests, deleteLater on forms and events posted while handling earlier ones have then run
// before a test checks the host's record.
void Pump()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// ---- the library, as a host loads it ---------------------------------------------------------

void* Open(const char* path)
{
    // RTLD_NOW resolves every symbol at load time, so a missing symbol fails here instead of at a
    // later call. RTLD_LOCAL keeps the library's symbols reachable only through this handle. A
    // failure is recorded, but the null handle is still returned, and callers assert on it.
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(h, nullptr) << dlerror();
    return h;
}

// The lookup is by exported name and yields null when the library does not export it; callers
// assert against that.
GetControllerFn Entry(void* lib)
{
    return reinterpret_cast<GetControllerFn>(dlsym(lib, "GetController"));
}

void* Plugin()
{
    // The handle is a function-local static, so the plug-in is opened once per process and every
    // FrameTest shares it. A failed open is not retried, because the static keeps the null.
    static void* lib = Open(WCLR31C_PATH); // kept loaded: Qt keeps its classes registered
    return lib;
}

// ---- calls by slot index ---------------------------------------------------------------------

void* SlotAddress(TDLLBaseController* c, int slot)
{
    // The object's first word is read as the pointer to its table of virtual functions, and the
    // entry at the given index is returned. With 8-byte pointers, slot 4 is the entry 32 bytes
    // into that table.
    void** vtable = *reinterpret_cast<void***>(c);
    return vtable[slot];
}

// The slot is called as a plain function, with the object passed first as the hidden this and the
// arguments after it. Nothing checks R or A against the declared signature, so they must match
// exactly. A reference parameter is passed as a pointer, as Initialize is below.
template <class R, class... A> R CallSlot(TDLLBaseController* c, int slot, A... args)
{
    using Fn = R (*)(TDLLBaseController*, A...);
    return reinterpret_cast<Fn>(SlotAddress(c, slot))(c, args...);
}

// A class-type result comes back through a hidden pointer passed before the object.
template <class R> R CallSlotReturningClass(TDLLBaseController* c, int slot)
{
    using Fn = void (*)(R*, TDLLBaseController*);
    // This buffer is raw and uninitialised. The callee constructs R in it through the hidden
    // pointer, so R needs no default constructor.
    alignas(R) unsigned char storage[sizeof(R)];
    auto* r = reinterpret_cast<R*>(storage);
    reinterpret_cast<Fn>(SlotAddress(c, slot))(r, c);
    // The result is moved out and the constructed one is destroyed by hand. The raw buffer would
    // never run R's destructor on its own.
    R out = std::move(*r);
    r->~R();
    return out;
}

// A field is read or written by byte offset from the object's start, as a host that knows only the
// layout does. FieldOffsets checks the offsets used with it.
template <class T> T& FieldAt(TDLLBaseController* c, size_t offset)
{
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(c) + offset);
}

// The slot indices follow declaration order from 0, and SlotOrderOfTheDeclaration checks each one
// against the real layout. Adding or reordering a virtual in TDLLBaseController must be mirrored
// here.
enum Slot {
    sGetVersion, sGetVisible, sSetVisible, sGetWindowHandle, sInitialize, sApplyConditions, sHandleMessage,
    sShowModal, sReleaseForm, sGetProgramInfo, sIsReleased, sDoCreated, sDoShow, sDoHide, sDoDestroy,
    sDoExtraEvent, sFireEvent, sReserved,
};

// ---- the host --------------------------------------------------------------------------------

struct Host {
    // One recorded callback: its code, the sending controller, and that controller's ResultCode
    // and ResultData as they stood at the moment of the call.
    struct Event {
        int code;
        TDLLBaseController* sender;
        int resultCode;
        std::string resultData;
    };
    // Callbacks are kept in arrival order, and tests compare codes() against expected sequences.
    std::vector<Event> events;
    std::vector<int> codes() const
    {
        std::vector<int> out;
        for (const Event& e : events) out.push_back(e.code);
        return out;
    }
    // This function is registered as the controller's event function, with the Host as data. It
    // copies the result fields first and only then runs the test's hook. A hook that deletes the
    // sender therefore cannot make the record read a freed controller.
    static void OnEvent(void* data, int32_t code, TDLLBaseController* sender)
    {
        auto* h = static_cast<Host*>(data);
        h->events.push_back({code, sender, sender->ResultCode, sender->ResultData.toString()});
        if (h->onEvent) h->onEvent(code);
    }
    // This optional per-test hook runs after the event is recorded. Tests use it to release the
    // form, or delete the controller, from inside event 304.
    std::function<void(int)> onEvent;
};

// The host's parameter array is "796", "SDTest60" twice, 0 and an empty variant. A smaller count
// truncates from the end, so Params(4) drops the empty fifth element. A count above 5 pads with
// empty variants.
kt::Variant Params(int count = 5)
{
    std::vector<kt::Variant> p{kt::Variant("796"), kt::Variant("SDTest60"), kt::Variant("SDTest60"), kt::Variant(0),
                               kt::Variant()};
    p.resize(size_t(count));
    return kt::Variant::ArrayOf(p);
}

// Each test gets a fresh installation and a fresh controller from the shared library, with its
// event handler and environment already written by offset. TearDown deletes the controller; a test
// that deleted it itself sets ctrl to null, which makes that delete do nothing.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Install must run before the controller is made, because it points the registry at this
        // test's folder.
        dir = Install();
        ASSERT_NE(Plugin(), nullptr);
        NewController();
        ASSERT_NE(ctrl, nullptr);
    }
    void NewController()
    {
        // HostFreesTheControllerInsideEvent304 also calls this, to get a new controller after the
        // old one was deleted inside the handler.
        GetControllerFn get = Entry(Plugin());
        ASSERT_NE(get, nullptr);
        ctrl = get();
        ASSERT_NE(ctrl, nullptr);
        // What a host writes before Initialize: the event handler and the environment.
        FieldAt<TControllerEvent>(ctrl, 48) = TControllerEvent{&Host::OnEvent, &host};
        // The environment becomes a manager object over the shared demo database; FieldOffsets
        // expects it to hold an object.
        FieldAt<kt::Variant>(ctrl, 8) = kt::mantle::CreateManager(DemoDb());
    }
    // This opens the server's store in this test's folder and counts its jobs, showing whether a
    // run request reached the server.
    size_t StoredJobs() { return rds::JobStore::Open(dir + "/reportdesk.db")->ListJobs().size(); }
    void TearDown() override
    {
        // Deleting a controller whose form is open releases the form and sends 304 to the host,
        // which is still alive at this point. The pump that follows runs the deferred deletions
        // before the next test starts.
        delete ctrl;
        Pump();
    }
    // The parameters are passed by address, which is how a reference crosses the boundary. The
    // tests show 0 for success and -1 for a refusal.
    int32_t Initialize(const kt::Variant& params) { return CallSlot<int32_t, const kt::Variant*>(ctrl, sInitialize, &params); }
    QWidget* FormWidget()
    {
        // The slot gives the form's native window id, or 0 when there is no form. QWidget::find
        // maps that id back to the widget in this process.
        const uintptr_t h = CallSlot<uintptr_t>(ctrl, sGetWindowHandle);
        return h ? QWidget::find(WId(h)) : nullptr;
    }
    void ShowActive()
    {
        // Passing -1 means true with all bits set. The form must then become the active window,
        // because the keyboard and click tests act on the focused widget.
        CallSlot<void, int16_t>(ctrl, sSetVisible, int16_t(-1));
        QWidget* f = FormWidget();
        ASSERT_NE(f, nullptr);
        f->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    }
    // This is true before the first Initialize and after the form is released or closes itself,
    // and false while a form exists.
    bool Released() { return CallSlot<bool>(ctrl, sIsReleased); }

    // The fixture owns this controller. Tests that delete it themselves set the pointer to null.
    TDLLBaseController* ctrl = nullptr;
    Host host;
    std::string dir;
};

// ---- the boundary itself ---------------------------------------------------------------------

TEST(FrameLibrary, ExportsOnlyGetController)
{
    void* lib = Plugin();
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(dlsym(lib, "GetController"), nullptr);
    // The classes behind the controller and the form stay hidden: lookups of their variable names
    // return null, and only the entry point resolves.
    EXPECT_EQ(dlsym(lib, "DLLControllerClass"), nullptr);
    EXPECT_EQ(dlsym(lib, "frmBaseGeneClass"), nullptr);
}

TEST(FrameLibrary, SlotOrderOfTheDeclaration)
{
    // A pointer to a virtual member holds 1 + the byte offset of its slot (Itanium C++ ABI).
    auto slotOf = [](auto pm) {
        // On this ABI a member pointer is two words, the first holding the slot offset and the
        // second the this adjustment. The static_assert rejects any pointer of another size before
        // the copy.
        ptrdiff_t raw[2];
        static_assert(sizeof(pm) == sizeof(raw));
        std::memcpy(raw, &pm, sizeof raw);
        // Worked example: for Initialize, slot 4 with 8-byte pointers sits at offset 32, so raw[0]
        // is 33, and (33 - 1) / 8 gives 4.
        return int((raw[0] - 1) / ptrdiff_t(sizeof(void*)));
    };
    EXPECT_EQ(slotOf(&TDLLBaseController::GetVersion), 0);
    EXPECT_EQ(slotOf(&TDLLBaseController::GetVisible), 1);
    EXPECT_EQ(slotOf(&TDLLBaseController::SetVisible), 2);
    EXPECT_EQ(slotOf(&TDLLBaseController::GetWindowHandle), 3);
    EXPECT_EQ(slotOf(&TDLLBaseController::Initialize), 4);
    EXPECT_EQ(slotOf(&TDLLBaseController::ApplyConditions), 5);
    EXPECT_EQ(slotOf(&TDLLBaseController::HandleMessage), 6);
    EXPECT_EQ(slotOf(&TDLLBaseController::ShowModal), 7);
    EXPECT_EQ(slotOf(&TDLLBaseController::ReleaseForm), 8);
    EXPECT_EQ(slotOf(&TDLLBaseController::GetProgramInfo), 9);
    EXPECT_EQ(slotOf(&TDLLBaseController::IsReleased), 10);
    EXPECT_EQ(slotOf(&TDLLBaseController::DoCreated), 11);
    EXPECT_EQ(slotOf(&TDLLBaseController::DoShow), 12);
    EXPECT_EQ(slotOf(&TDLLBaseController::DoHide), 13);
    EXPECT_EQ(slotOf(&TDLLBaseController::DoDestroy), 14);
    EXPECT_EQ(slotOf(&TDLLBaseController::DoExtraEvent), 15);
    EXPECT_EQ(slotOf(&TDLLBaseController::FireEvent), 16);
    EXPECT_EQ(slotOf(&TDLLBaseController::Reserved), 17);
}

TEST_F(FrameTest, FieldOffsets)
{
    // These offsets, 8, 24, 32 and 48, are exactly the ones the fixture writes and reads through
    // FieldAt. A change in the class layout fails here first.
    EXPECT_EQ(reinterpret_cast<char*>(&ctrl->Environment) - reinterpret_cast<char*>(ctrl), 8);
    EXPECT_EQ(reinterpret_cast<char*>(&ctrl->ResultCode) - reinterpret_cast<char*>(ctrl), 24);
    EXPECT_EQ(reinterpret_cast<char*>(&ctrl->ResultData) - reinterpret_cast<char*>(ctrl), 32);
    EXPECT_EQ(reinterpret_cast<char*>(&ctrl->OnEvent) - reinterpret_cast<char*>(ctrl), 48);
    // What the host wrote by offset is what the controller holds.
    EXPECT_TRUE(ctrl->Environment.isObject());
    EXPECT_EQ(ctrl->OnEvent.Data, &host);
    // Before any form exists, ResultCode is 0 and ResultData is empty.
    EXPECT_EQ(FieldAt<int32_t>(ctrl, 24), 0);
    EXPECT_TRUE(FieldAt<kt::Variant>(ctrl, 32).isEmpty());
}

TEST_F(FrameTest, WithoutFormEveryOperationAnswersQuietly)
{
    // Without a form, the getters give 0 or an empty version, requests give -1, ShowModal gives 2
    // and the setters do nothing. None of these sends an event.
    EXPECT_EQ(CallSlot<AutoBool32>(ctrl, sGetVisible), 0);
    EXPECT_EQ(CallSlot<uintptr_t>(ctrl, sGetWindowHandle), 0u);
    EXPECT_TRUE(CallSlotReturningClass<std::u16string>(ctrl, sGetVersion).empty());
    kt::Variant info("untouched");
    // The call answers -1 and leaves info untouched, because GetProgramInfo writes nothing when
    // there is no form.
    EXPECT_EQ((CallSlot<int32_t, kt::Variant*>(ctrl, sGetProgramInfo, &info)), -1);
    EXPECT_EQ(info.toString(), "untouched");
    EXPECT_EQ(CallSlotReturningClass<kt::Variant>(ctrl, sShowModal).toInt(), 2);
    EXPECT_TRUE(Released());
    const kt::Variant req = kt::Variant::ArrayOf({kt::Variant(0), kt::Variant(0)});
    EXPECT_EQ((CallSlot<int32_t, const kt::Variant*>(ctrl, sApplyConditions, &req)), -1);
    EXPECT_EQ((CallSlot<int32_t, int32_t, int32_t, const kt::Variant*>(ctrl, sHandleMessage, 9, 0, &req)), -1);
    CallSlot<void, int16_t>(ctrl, sSetVisible, int16_t(-1));
    CallSlot<void>(ctrl, sReleaseForm);
    CallSlot<void>(ctrl, sReserved);
    EXPECT_TRUE(host.events.empty());
    // The base's own events.
    CallSlot<void>(ctrl, sDoExtraEvent);
    CallSlot<void, int32_t, void*>(ctrl, sFireEvent, 999, nullptr);
    CallSlot<void>(ctrl, sDoCreated);
    ASSERT_EQ(host.codes(), (std::vector<int>{320, 999, 256}));
    for (const auto& e : host.events) EXPECT_EQ(e.sender, ctrl);
}

TEST_F(FrameTest, InitializeCreatesTheFormAndReports256)
{
    // Initialize sends 256 once. The form starts hidden and not released, and no dialog is shown.
    ASSERT_EQ(Initialize(Params()), 0);
    EXPECT_EQ(host.codes(), std::vector<int>{256});
    EXPECT_FALSE(Released());
    // Once a form exists, the version is the form's own and is no longer empty.
    EXPECT_EQ(CallSlotReturningClass<std::u16string>(ctrl, sGetVersion), u"890508-1.3.1.0");
    kt::Variant info;
    ASSERT_EQ((CallSlot<int32_t, kt::Variant*>(ctrl, sGetProgramInfo, &info)), 0);
    // The program info is a four-element array indexed 0 to 3. Its first two texts come from
    // parameters 0 and 1 of Params.
    ASSERT_TRUE(info.isArray());
    EXPECT_EQ(info.lowBound(), 0);
    EXPECT_EQ(info.highBound(), 3);
    EXPECT_EQ(info[0].toString(), "796");
    EXPECT_EQ(info[1].toString(), "SDTest60");
    EXPECT_EQ(info[2].toString(), "WCLR31"); // from the library's file name
    EXPECT_EQ(info[3].toString(), "工作中心负荷表");
    QWidget* f = FormWidget();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->objectName(), QStringLiteral("frmWclr31"));
    // The form is a top-level window with no parent, so no widget of the host owns it.
    EXPECT_TRUE(f->isWindow());
    EXPECT_EQ(f->parentWidget(), nullptr);
    EXPECT_EQ(CallSlot<AutoBool32>(ctrl, sGetVisible), 0);
    EXPECT_TRUE(kttest::Dialogs().texts().empty());
}

TEST_F(FrameTest, ShowAndHideReport272And288)
{
    ASSERT_EQ(Initialize(Params()), 0);
    // Showing sends 272 and hiding sends 288, each once and after the 256; GetVisible answers -1
    // while the form is shown.
    CallSlot<void, int16_t>(ctrl, sSetVisible, int16_t(-1));
    EXPECT_EQ(CallSlot<AutoBool32>(ctrl, sGetVisible), AutoBool32(-1));
    CallSlot<void, int16_t>(ctrl, sSetVisible, int16_t(0));
    EXPECT_EQ(CallSlot<AutoBool32>(ctrl, sGetVisible), 0);
    EXPECT_EQ(host.codes(), (std::vector<int>{256, 272, 288}));
}

TEST_F(FrameTest, SetVisibleRestoresAMinimisedForm)
{
    ASSERT_EQ(Initialize(Params()), 0);
    QWidget* f = FormWidget();
    ASSERT_NE(f, nullptr);
    // The test minimises the form directly, not through the controller. SetVisible(-1) must clear
    // the minimised state as well as show the form.
    f->showMinimized();
    ASSERT_TRUE(f->windowState() & Qt::WindowMinimized);
    CallSlot<void, int16_t>(ctrl, sSetVisible, int16_t(-1));
    EXPECT_FALSE(f->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(f->isVisible());
}

TEST_F(FrameTest, CancelReports304WithResultCode2)
{
    ASSERT_EQ(Initialize(Params()), 0);
    // Cancel ends the form. 304 is the last event, ResultCode is 2 both when the host is told and
    // afterwards, and the controller reports released.
    ShowActive();
    auto* cancel = FormWidget()->findChild<QAbstractButton*>(QStringLiteral("btnCancel"));
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    // The close goes through the event queue, so the queue must be pumped before the events are
    // checked.
    Pump();
    ASSERT_FALSE(host.events.empty());
    EXPECT_EQ(host.events.back().code, 304);
    EXPECT_EQ(host.events.back().resultCode, 2);
    EXPECT_EQ(ctrl->ResultCode, 2);
    EXPECT_TRUE(Released());
}

TEST_F(FrameTest, EscReports304WithResultCode0)
{
    ASSERT_EQ(Initialize(Params()), 0);
    ShowActive();
    // Escape goes to whichever widget holds focus in the active form. It ends the form like Cancel
    // does, but leaves ResultCode 0 and ResultData empty, and the window handle becomes 0.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    Pump();
    ASSERT_FALSE(host.events.empty());
    EXPECT_EQ(host.events.back().code, 304);
    EXPECT_EQ(ctrl->ResultCode, 0);
    EXPECT_TRUE(ctrl->ResultData.isEmpty());
    EXPECT_TRUE(Released());
    EXPECT_EQ(CallSlot<uintptr_t>(ctrl, sGetWindowHandle), 0u);
}

TEST_F(FrameTest, ReleaseFormThenANewForm)
{
    ASSERT_EQ(Initialize(Params()), 0);
    // QPointer turns null when its widget is deleted. That shows the form was freed inside
    // ReleaseForm itself, with no pump in between.
    QPointer<QWidget> first = FormWidget();
    CallSlot<void>(ctrl, sReleaseForm);
    EXPECT_TRUE(first.isNull()); // freed at once
    EXPECT_TRUE(Released());
    // ReleaseForm sends 304 before it returns.
    EXPECT_EQ(host.codes(), (std::vector<int>{256, 304}));
    // A released controller can be initialised again: a new form.
    ASSERT_EQ(Initialize(Params()), 0);
    EXPECT_EQ(host.codes(), (std::vector<int>{256, 304, 256}));
    EXPECT_FALSE(Released());
}

TEST_F(FrameTest, ReleaseFormFromInsideEvent304IsHarmless)
{
    ASSERT_EQ(Initialize(Params()), 0);
    // Releasing again from inside the 304 handler must not send a second 304, so the codes stay
    // 256 then 304.
    host.onEvent = [this](int code) {
        if (code == 304) CallSlot<void>(ctrl, sReleaseForm);
    };
    CallSlot<void>(ctrl, sReleaseForm);
    EXPECT_EQ(host.codes(), (std::vector<int>{256, 304}));
    EXPECT_TRUE(Released());
}

// A host that frees the controller from its handler of event 304 (the host's step 6 done
// early): the controller touches nothing of itself after the event, whether the host released
// the form or the form closed itself.
TEST_F(FrameTest, HostFreesTheControllerInsideEvent304)
{
    // Both ways of ending the form run in one fixture. After the first pass ctrl is null, so a new
    // controller is made for the second pass.
    for (const bool formClosesItself : {false, true}) {
        SCOPED_TRACE(formClosesItself);
        if (!ctrl) NewController();
        ASSERT_EQ(Initialize(Params()), 0);
        ShowActive();
        // Events from Initialize and showing are cleared here, so back() is the 304 of this pass.
        host.events.clear();
        host.onEvent = [this](int code) {
            if (code != 304) return;
            // The controller is deleted inside its own callback. Host::OnEvent recorded the result
            // fields before running this hook, so the recorded resultCode stays valid.
            delete ctrl;
            ctrl = nullptr;
        };
        if (formClosesItself) {
            auto* cancel = FormWidget()->findChild<QAbstractButton*>(QStringLiteral("btnCancel"));
            ASSERT_NE(cancel, nullptr);
            QTest::mouseClick(cancel, Qt::LeftButton);
            Pump();
        } else {
            CallSlot<void>(ctrl, sReleaseForm);
        }
        // The hook is cleared before the checks, so no later call on the fixture deletes anything.
        host.onEvent = nullptr;
        EXPECT_EQ(ctrl, nullptr);
        ASSERT_FALSE(host.events.empty());
        EXPECT_EQ(host.events.back().code, 304);
        // The form closing itself through Cancel records 2; a release by the host records 0.
        EXPECT_EQ(host.events.back().resultCode, formClosesItself ? 2 : 0);
    }
}

// ---- run requests through the controller -----------------------------------------------------

kt::Variant RunRequestOf(const std::vector<kt::Variant>& entries)
{
    // The outer array's element 1 is {1, {true, {{entries}}}}. Element 0 is empty because
    // ApplyConditions reads only element 1, as HandleMessageKind9ReachesTheFormKind4DoesNot shows.
    const kt::Variant data = kt::Variant::ArrayOf({kt::Variant::ArrayOf(entries)});
    return kt::Variant::ArrayOf(
        {kt::Variant(), kt::Variant::ArrayOf({kt::Variant(1), kt::Variant::ArrayOf({kt::Variant(true), data})})});
}

// One entry holds a caption, a control name and a value; the control name decides which control is
// filled.
kt::Variant Field(const char* caption, const char* name, const kt::Variant& value)
{
    return kt::Variant::ArrayOf({kt::Variant(caption), kt::Variant(name), value});
}

// A range value is a marker string followed by the start and the end.
kt::Variant Range(const char* begin, const char* end)
{
    return kt::Variant::ArrayOf({kt::Variant("\x04"), kt::Variant(begin), kt::Variant(end)});
}

// The conditions of a good request; the cases add to them (later entries after these).
std::vector<kt::Variant> GoodConditions()
{
    // The good conditions are factory 01, a work-centre range and a January 2024 date range. The
    // end of the next test shows that they alone queue exactly one job.
    return {Field("选择工厂", "ed01", kt::Variant("01")), Field("选择工作中心", "sp02", Range("WC-ASSY", "WC-TEST")),
            Field("选择日期", "sp03", Range("2024/01/01", "2024/01/31"))};
}

// A run request fills the controls as a user would, checks included: a value its field refuses
// is not sent in any changed form; the field's message is shown, the request is answered as
// failed (-1), and no job reaches the server. Huge counts stop at the form.
TEST_F(FrameTest, RunRequestValuesAreCheckedAsTheUsersAre)
{
    // This true value ticks the check boxes and radio buttons named in the cases.
    const kt::Variant on(true);
    struct Case {
        const char* what;
        std::vector<kt::Variant> entries; // after the good conditions
        const char* message;              // the start of the message shown
        bool replaceConditions = false;   // the entries are the whole request
    };
    const Case cases[] = {
        {"date not on the calendar", {Field("选择日期", "sp03", Range("2024/02/30", "2024/03/31"))}, "日期输入错误"},
        {"factory not held", {Field("选择工厂", "ed01", kt::Variant("ZZ"))}, "输入的资料不存在或不符合条件"},
        {"start date 2031/02/29",
         {Field("周期性", "btnPeriod", on), Field("开始日期", "meStartDate", kt::Variant("2031/02/29"))},
         "日期输入错误"},
        {"run date 2031/02/29",
         {Field("在下列时间生成信息", "rdoExceptTime", on), Field("日期", "edDate", kt::Variant("2031/02/29"))},
         "日期输入错误"},
        {"end date before the start",
         {Field("周期性", "btnPeriod", on), Field("开始日期", "meStartDate", kt::Variant("2031/01/06")),
          Field("退出日期", "rbCycleRang_3", on), Field("退出日期", "meEndDate", kt::Variant("2031/01/01"))},
         "执行退出日期时发生错误：开始日期"},
        {"days beyond the spin edit",
         {Field("周期性", "btnPeriod", on), Field("每隔几天", "meDay", kt::Variant("1000"))},
         "栏位“每隔几天”只能输入 1 至 999 之间的整数"},
        {"huge week count",
         {Field("周期性", "btnPeriod", on), Field("每周", "rdoEveryWeek", on),
          Field("每隔几周", "meWeek", kt::Variant("99999999999"))},
         "栏位“每隔几周”只能输入 1 至 99 之间的整数"},
        {"huge count of a date rule",
         {Field("周期性", "btnPeriod", on), Field("条件", "cbocondition", kt::Variant(0)),
          Field("变动起始日期", "spChangeDate_B", on), Field("起始: 几个", "seDay_B1", kt::Variant("-2147483649"))},
         "栏位“起始: 几个”只能输入 -99 至 99 之间的整数"},
        {"hour interval of nothing",
         {Field("周期性", "btnPeriod", on), Field("每小时", "rbEveryHour", on),
          Field("每隔几小时", "edEveryHour", kt::Variant("0"))},
         "栏位“每隔几小时”只能输入大于 0 的小时数"},
        {"range emptied by a later factory",
         {Field("选择工作中心", "sp02", Range("WC-ASSY", "WC-TEST")), Field("选择工厂", "ed01", kt::Variant("02"))},
         "栏位“选择工作中心”无法保持批次执行给定的值“WC-ASSY..WC-TEST”",
         true},
    };
    // Each case opens a new form, clears the dialog log and sends the good conditions followed by
    // its own entries. The case's entry for a control therefore comes after the good one, as with
    // sp03 in the first case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Initialize(Params()), 0);
        ShowActive();
        kttest::Dialogs().clear();
        // With replaceConditions the case's entries are the whole request. The last case sends the
        // range first and the factory after it, so the factory change empties the range already
        // set.
        std::vector<kt::Variant> entries = c.replaceConditions ? std::vector<kt::Variant>() : GoodConditions();
        entries.insert(entries.end(), c.entries.begin(), c.entries.end());
        const kt::Variant request = RunRequestOf(entries);
        EXPECT_EQ((CallSlot<int32_t, const kt::Variant*>(ctrl, sApplyConditions, &request)), -1);
        Pump();
        bool shown = false;
        // rfind at position 0 is a prefix test: a dialog counts when its text starts with the
        // expected message.
        for (const std::string& t : kttest::Dialogs().texts()) shown |= t.rfind(c.message, 0) == 0;
        EXPECT_TRUE(shown) << (kttest::Dialogs().texts().empty() ? "no message" : kttest::Dialogs().texts()[0]);
        EXPECT_EQ(StoredJobs(), 0u);
        ASSERT_FALSE(Released()) << "the refused request pressed OK";
        // The refused form is released by the host, and ResultCode stays 0, so a refusal leaves no
        // success code behind.
        CallSlot<void>(ctrl, sReleaseForm);
        EXPECT_EQ(ctrl->ResultCode, 0);
    }
    // The good conditions alone go through and queue the job.
    ASSERT_EQ(Initialize(Params()), 0);
    ShowActive();
    const kt::Variant good = RunRequestOf(GoodConditions());
    // The good request answers 0, the form releases itself, ResultCode becomes 1 and exactly one
    // job is stored.
    EXPECT_EQ((CallSlot<int32_t, const kt::Variant*>(ctrl, sApplyConditions, &good)), 0);
    Pump();
    EXPECT_TRUE(Released());
    EXPECT_EQ(ctrl->ResultCode, 1);
    EXPECT_EQ(StoredJobs(), 1u);
}

TEST_F(FrameTest, DestroyingTheControllerReleasesTheOpenForm)
{
    ASSERT_EQ(Initialize(Params()), 0);
    ShowActive();
    QPointer<QWidget> form = FormWidget();
    bool released = false;
    // The hook checks the form while 304 is delivered. The expected false shows the form still
    // exists when the host is told, and it is gone once delete returns.
    host.onEvent = [&](int code) {
        if (code == 304) released = form.isNull(); // still there while the host is told
    };
    delete ctrl;
    ctrl = nullptr;
    // The shown form gives 272, and deleting the controller gives 304 with no 288 in between.
    EXPECT_EQ(host.codes(), (std::vector<int>{256, 272, 304}));
    EXPECT_FALSE(released);
    EXPECT_TRUE(form.isNull());
}

TEST_F(FrameTest, AFormThatClosesItselfReports304Later)
{
    // Four parameters: the form shows "E;000038" and posts itself a close request.
    EXPECT_EQ(Initialize(Params(4)), -1);
    // Initialize answers -1, yet a form exists: the controller is not released, 256 was sent and
    // the message is shown at once. The posted close runs only when the queue is pumped, and 304
    // follows then.
    EXPECT_FALSE(Released());
    EXPECT_EQ(host.codes(), std::vector<int>{256});
    ASSERT_GE(kttest::Dialogs().count(), 1u);
    EXPECT_EQ(kttest::Dialogs().texts()[0], "主程序传入的参数不足，报表条件程序无法启动！");
    Pump();
    EXPECT_EQ(host.codes(), (std::vector<int>{256, 304}));
    EXPECT_TRUE(Released());
}

TEST_F(FrameTest, HandleMessageKind9ReachesTheFormKind4DoesNot)
{
    ASSERT_EQ(Initialize(Params()), 0);
    // The dialog log is cleared so the counts below start from zero after Initialize.
    kttest::Dialogs().clear();
    // A run request naming a control the form does not have: the form warns "W;000014".
    const kt::Variant entry = kt::Variant::ArrayOf({kt::Variant("x"), kt::Variant("edNoSuch"), kt::Variant("v")});
    const kt::Variant data = kt::Variant::ArrayOf({kt::Variant::ArrayOf({entry})});
    const kt::Variant request =
        kt::Variant::ArrayOf({kt::Variant(1), kt::Variant::ArrayOf({kt::Variant(true), data})});
    // Kind 4 is answered -1 without reaching the form, so no dialog appears.
    EXPECT_EQ((CallSlot<int32_t, int32_t, int32_t, const kt::Variant*>(ctrl, sHandleMessage, 4, 0, &request)), -1);
    EXPECT_EQ(kttest::Dialogs().count(), 0u);
    // Kind 9 reaches the form, which refuses the name: the request is answered as failed.
    EXPECT_EQ((CallSlot<int32_t, int32_t, int32_t, const kt::Variant*>(ctrl, sHandleMessage, 9, 0, &request)), -1);
    ASSERT_EQ(kttest::Dialogs().count(), 1u);
    EXPECT_EQ(kttest::Dialogs().texts()[0], "批次执行的条件中有无法设定值的栏位，作业不会自动送出！");
    // ApplyConditions takes element 1 of its request.
    const kt::Variant wrapped = kt::Variant::ArrayOf({kt::Variant(), request});
    // Wrapping the same request as element 1 makes ApplyConditions refuse it in the same way,
    // adding a second dialog.
    EXPECT_EQ((CallSlot<int32_t, const kt::Variant*>(ctrl, sApplyConditions, &wrapped)), -1);
    EXPECT_EQ(kttest::Dialogs().count(), 2u);
    // A request the form can apply (mode 0: fill only) is answered 0 by both.
    const kt::Variant fill = kt::Variant::ArrayOf(
        {kt::Variant(0),
         kt::Variant::ArrayOf({kt::Variant(true), kt::Variant::ArrayOf({kt::Variant::ArrayOf({kt::Variant::ArrayOf(
                                                      {kt::Variant("厂"), kt::Variant("ed01"), kt::Variant("01")})})})})});
    // Mode 0 only fills the control. Both calls answer 0, and no new dialog appears.
    EXPECT_EQ((CallSlot<int32_t, int32_t, int32_t, const kt::Variant*>(ctrl, sHandleMessage, 9, 0, &fill)), 0);
    const kt::Variant wrappedFill = kt::Variant::ArrayOf({kt::Variant(), fill});
    EXPECT_EQ((CallSlot<int32_t, const kt::Variant*>(ctrl, sApplyConditions, &wrappedFill)), 0);
    EXPECT_EQ(kttest::Dialogs().count(), 2u);
    // A request that is no array, or one without element 1, is refused without raising.
    const kt::Variant text("no array"), single = kt::Variant::ArrayOf({kt::Variant(1)});
    // A string, a one-element array and Null are each answered -1 without an exception reaching
    // the caller.
    EXPECT_EQ((CallSlot<int32_t, const kt::Variant*>(ctrl, sApplyConditions, &text)), -1);
    EXPECT_EQ((CallSlot<int32_t, const kt::Variant*>(ctrl, sApplyConditions, &single)), -1);
    const kt::Variant null = kt::Variant::Null();
    EXPECT_EQ((CallSlot<int32_t, const kt::Variant*>(ctrl, sApplyConditions, &null)), -1);
}

TEST_F(FrameTest, SecondInitializeIsRefusedAndChainsOnce)
{
    ASSERT_EQ(Initialize(Params()), 0);
    // The second Initialize is refused and sends no second 256. Show and hide then send 272 and
    // 288 once each, so the event handler was chained only once.
    EXPECT_EQ(Initialize(Params()), -1); // the identity is already set
    EXPECT_EQ(host.codes(), std::vector<int>{256});
    CallSlot<void, int16_t>(ctrl, sSetVisible, int16_t(-1));
    CallSlot<void, int16_t>(ctrl, sSetVisible, int16_t(0));
    EXPECT_EQ(host.codes(), (std::vector<int>{256, 272, 288}));
}

TEST_F(FrameTest, ShowModalReturnsTheModalResult)
{
    ASSERT_EQ(Initialize(Params()), 0);
    QWidget* f = FormWidget();
    // A zero-delay timer fires inside the modal loop that ShowModal starts, and clicking Cancel
    // there lets the call return. With f as the context, the timer is dropped if the form is
    // deleted first.
    QTimer::singleShot(0, f, [f] {
        if (auto* cancel = f->findChild<QAbstractButton*>(QStringLiteral("btnCancel"))) cancel->click();
    });
    // The result is an Int32 variant holding 2, the value Cancel sets; the events show the form
    // was shown, hidden and released.
    const kt::Variant r = CallSlotReturningClass<kt::Variant>(ctrl, sShowModal);
    EXPECT_EQ(r.type(), kt::VarType::Int32);
    EXPECT_EQ(r.toInt(), 2);
    Pump();
    EXPECT_EQ(host.codes(), (std::vector<int>{256, 272, 288, 304}));
    EXPECT_TRUE(Released());
}

TEST(FrameLibrary, GetControllerWithoutAControllerClassRaises)
{
    // This library lacks the controller class, so GetController throws a std::exception with the
    // message below. It is closed at the end, unlike the shared plug-in.
    void* lib = Open(NOCLASS_PATH);
    ASSERT_NE(lib, nullptr);
    GetControllerFn get = Entry(lib);
    ASSERT_NE(get, nullptr);
    try {
        get();
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "KTQ DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible");
    }
    dlclose(lib);
}

TEST(FrameLibrary, InitializeWithoutAFormClassRaises)
{
    // Initialize reads the registry, so Install is called first. The controller itself is created
    // without error and throws only at Initialize, after which it reports released; the unique_ptr
    // deletes it at scope end.
    Install();
    void* lib = Open(NOFORM_PATH);
    ASSERT_NE(lib, nullptr);
    GetControllerFn get = Entry(lib);
    ASSERT_NE(get, nullptr);
    std::unique_ptr<TDLLBaseController> c(get());
    const kt::Variant params = Params();
    try {
        c->Initialize(params);
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "KTQ DLL Internal Error :\rNot Assign \"frmBaseGeneClass\" varible");
    }
    EXPECT_TRUE(c->IsReleased());
}

} // namespace
