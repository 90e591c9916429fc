/*
 * Checks late-bound calls on automation objects and the class registry. Objects derived from
 * kt::AutoObjectBase register named properties and methods. kt::Invoke, kt::GetProp and
 * kt::SetProp find those members regardless of case and pass arguments as a span of Variant. Every
 * failure is expected as an AutoError with exact message text. The registry tests point
 * KT_REGISTRY_FILE at a generated INI store and reload it, then restore the variable and reload
 * again so later tests see the usual store.
 */
#include "TestSupport.h"

#include "platform/Automation.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

using kt::AutoError;
using kt::Variant;

namespace {

// Owner gets no setter, so writing it must fail as read-only. Methods read arguments through arg,
// which reports index 0 as argument 1 when it is missing.
class Account : public kt::AutoObjectBase {
public:
    Account() {
        addProperty("Balance", [this] { return Variant(balance_); },
                    [this](const Variant& v) { balance_ = v.toInt(); });
        addProperty("Owner", [] { return Variant("张三"); });
        addMethod("Deposit", [this](std::span<Variant> args) {
            // A string argument is converted, so "7" added to 5 gives 12, while "abc" must fail
            // conversion.
            balance_ += arg(args, 0, "Deposit").toInt();
            return Variant(balance_);
        });
        // Out parameters through by-reference arguments, as the server's calls use them.
        addMethod("Split", [](std::span<Variant> args) {
            const std::string s = arg(args, 0, "Split").toString();
            // With no ';' pos is npos, so head gets the whole string and tail is empty. For
            // example, "E;000038" gives pos 1, head "E" and tail "000038". Callers must pass three
            // arguments because indexes 1 and 2 are used unchecked.
            const auto pos = s.find(';');
            // assign writes through by-reference arguments into the caller's own variables.
            args[1].assign(s.substr(0, pos));
            args[2].assign(pos == std::string::npos ? std::string() : s.substr(pos + 1));
            return Variant(pos != std::string::npos);
        });
        // Throws a plain std::runtime_error; Invoke is expected to surface it as AutoError with
        // the same text.
        addMethod("Fail", [](std::span<Variant>) -> Variant { throw std::runtime_error("disk full"); });
        addMethod("Count", [](std::span<Variant> args) { return Variant(static_cast<int>(args.size())); });
    }
    std::string className() const override { return "Test.Account"; }

private:
    int balance_ = 0;
};

// The balance accumulates on one object: 5, then 12, then overwritten with 40.
TEST(Automation, CallsByCaseInsensitiveName) {
    Variant acc(new Account);
    EXPECT_EQ(kt::Invoke(acc, "deposit", {Variant(5)}).toInt(), 5);
    EXPECT_EQ(kt::Invoke(acc, "DEPOSIT", {Variant("7")}).toInt(), 12);
    EXPECT_EQ(kt::GetProp(acc, "balance").toInt(), 12);
    kt::SetProp(acc, "BALANCE", Variant(40));
    EXPECT_EQ(kt::GetProp(acc, "Balance").toInt(), 40);
    // A property read as a late-bound call without arguments.
    EXPECT_EQ(kt::Invoke(acc, "Owner").toString(), "张三");
    EXPECT_EQ(kt::Invoke(acc, "Count", {1, 2, 3}).toInt(), 3);
}

TEST(Automation, ByReferenceArguments) {
    Variant acc(new Account);
    Variant head, tail;
    EXPECT_TRUE(kt::Invoke(acc, "Split", {Variant("E;000038"), Variant::Ref(head), Variant::Ref(tail)}).toBool());
    EXPECT_EQ(head.toString(), "E");
    EXPECT_EQ(tail.toString(), "000038");

    std::vector<Variant> args{Variant("none"), Variant::Ref(head), Variant::Ref(tail)};
    // The call goes through an explicit span this time. "none" has no ';', so tail is emptied and
    // the result is false.
    EXPECT_FALSE(kt::Invoke(acc, "Split", std::span<Variant>(args)).toBool());
    EXPECT_EQ(head.toString(), "none");
    EXPECT_EQ(tail.toString(), "");
}

TEST(Automation, FailuresRaiseAutoError) {
    Variant acc(new Account);
    struct Case {
        std::function<void()> call;
        std::string message;
    };
    // Each case pairs a call with the exact AutoError message it must raise.
    const Case cases[] = {
        {[&] { kt::Invoke(acc, "Withdraw", {1}); }, "Unknown name Withdraw on Test.Account"},
        {[&] { kt::GetProp(acc, "Colour"); }, "Unknown name Colour on Test.Account"},
        {[&] { kt::Invoke(acc, "Fail"); }, "disk full"},
        {[&] { kt::Invoke(acc, "Deposit", {"abc"}); }, "Could not convert variant of type (WideString) \"abc\" into type (Int64)"},
        {[&] { kt::Invoke(acc, "Deposit"); }, "Missing argument 1 of Deposit"},
        {[&] { kt::SetProp(acc, "Owner", "李四"); }, "Property Owner is read-only on Test.Account"},
        {[&] { kt::Invoke(Variant(), "Deposit", {1}); }, "Call of Deposit on a variant that holds no object (Empty)"},
        {[&] { kt::GetProp(Variant(3), "Balance"); }, "Call of Balance on a variant that holds no object (3)"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no error, expected: " << c.message;
        } catch (const AutoError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

TEST(Automation, ObjectsLiveAsLongAsTheirReferences) {
    // It is static so the local struct's constructor and destructor can update it without a
    // capture.
    static int alive = 0;
    struct Tracked : Account {
        Tracked() { ++alive; }
        ~Tracked() override { --alive; }
    };
    {
        kt::AutoPtr<Tracked> p(new Tracked);
        Variant v(p.get());
        // One reference comes from p and one from v.
        EXPECT_EQ(p->refCount(), 2);
        kt::AutoPtr<Tracked> q = p;
        EXPECT_EQ(q->refCount(), 3);
    }
    // All references were released at scope end, so the object was destroyed.
    EXPECT_EQ(alive, 0);
}

TEST(ClassRegistry, InProcessFactories) {
    int made = 0;
    kt::RegisterClass("Test.Account", [&] {
        ++made;
        return new Account;
    });
    // The lookup ignores case. The returned Variant holds the only reference, hence a count of 1.
    Variant a = kt::CreateOleObject("test.ACCOUNT");
    EXPECT_TRUE(a.isObject());
    EXPECT_EQ(a.toObject()->refCount(), 1);
    EXPECT_EQ(kt::Invoke(a, "Deposit", {3}).toInt(), 3);
    EXPECT_EQ(made, 1);
    // A factory that returns null or throws must raise AutoError, with a thrown message appended
    // in parentheses.
    kt::RegisterClass("Test.Broken", [] { return static_cast<kt::AutoObject*>(nullptr); });
    EXPECT_THROW(kt::CreateOleObject("Test.Broken"), AutoError);
    kt::RegisterClass("Test.Throws", []() -> kt::AutoObject* { throw std::runtime_error("no licence"); });
    try {
        kt::CreateOleObject("Test.Throws");
        ADD_FAILURE();
    } catch (const AutoError& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid class string: Test.Throws (no licence)");
    }
    kt::UnregisterClass("Test.Account");
    kt::UnregisterClass("Test.Broken");
    kt::UnregisterClass("Test.Throws");
    // A name that has been unregistered can no longer be created.
    EXPECT_THROW(kt::CreateOleObject("Test.Account"), AutoError);
}

// Writes a store with one class per outcome against the test plugin, then reloads. TearDown
// restores or unsets KT_REGISTRY_FILE and reloads again.
class RegistryClasses : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("KT_REGISTRY_FILE");
        saved_ = old ? old : "";
        // Records whether the variable existed, since an empty saved_ cannot tell unset from
        // empty.
        hadOld_ = old != nullptr;
        const std::string dir = kttest::MakeTempDir("ktplat-reg");
        path_ = dir + "/registry.ini";
        kttest::WriteFile(path_, std::string("[HKEY_CLASSES_ROOT\\KtTest.Counter]\n"
                                             "Library=") + KT_TEST_PLUGIN + "\nFactory=CreateTestCounter\n"
                                  "[HKEY_CLASSES_ROOT\\KtTest.NoSymbol]\nLibrary=" + KT_TEST_PLUGIN +
                                  "\nFactory=NoSuchFactory\n"
                                  "[HKEY_CLASSES_ROOT\\KtTest.Null]\nLibrary=" + KT_TEST_PLUGIN +
                                  "\nFactory=CreateNothing\n"
                                  "[HKEY_CLASSES_ROOT\\KtTest.NoLibrary]\nLibrary=" + dir +
                                  "/missing.so\nFactory=CreateTestCounter\n"
                                  "[HKEY_CLASSES_ROOT\\KtTest.Half]\nLibrary=" + KT_TEST_PLUGIN + "\n");
        setenv("KT_REGISTRY_FILE", path_.c_str(), 1);
        kt::registry::Reload();
    }
    void TearDown() override {
        if (hadOld_) setenv("KT_REGISTRY_FILE", saved_.c_str(), 1);
        else unsetenv("KT_REGISTRY_FILE");
        kt::registry::Reload();
    }
    std::string path_, saved_;
    bool hadOld_ = false;
};

TEST_F(RegistryClasses, CreatesFromTheListedLibrary) {
    Variant c = kt::CreateOleObject("KtTest.Counter");
    ASSERT_TRUE(c.isObject());
    EXPECT_EQ(c.toObject()->className(), "KtTest.Counter");
    // Count set to 4 plus add(6) gives 10, which Fetch then writes through a by-reference
    // argument.
    kt::SetProp(c, "Count", 4);
    EXPECT_EQ(kt::Invoke(c, "add", {6}).toInt(), 10);
    Variant out;
    kt::Invoke(c, "Fetch", {Variant::Ref(out)});
    EXPECT_EQ(out.toInt(), 10);
    // A second object comes from the library already loaded, with its own state.
    Variant d = kt::CreateOleObject("ktTEST.counter");
    EXPECT_EQ(kt::GetProp(d, "Count").toInt(), 0);
    EXPECT_EQ(kt::GetProp(c, "Count").toInt(), 10);
}

// Only the first message.size() characters are compared, since the NoLibrary message continues
// with loader text. Half lacks a Factory line and counts as not registered.
TEST_F(RegistryClasses, FailuresNameTheReason) {
    const std::pair<const char*, std::string> cases[] = {
        {"KtTest.Unknown", "Invalid class string: KtTest.Unknown (not registered)"},
        {"KtTest.Half", "Invalid class string: KtTest.Half (not registered)"},
        {"KtTest.NoSymbol", "Invalid class string: KtTest.NoSymbol (" + std::string(KT_TEST_PLUGIN) +
                                " has no factory NoSuchFactory)"},
        {"KtTest.Null", "Invalid class string: KtTest.Null (the factory returned no object)"},
        {"KtTest.NoLibrary", "Invalid class string: KtTest.NoLibrary (cannot load "},
        {"", "Invalid class string: empty class name"},
    };
    for (const auto& [progId, message] : cases) {
        try {
            kt::CreateOleObject(progId);
            ADD_FAILURE() << progId;
        } catch (const AutoError& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, message.size()), message) << e.what();
        }
    }
}

} // namespace
