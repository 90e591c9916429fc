// A small class the test daemon serves beside the report desk, to exercise what the report desk's
// operations never do: writing into by-reference arguments, slow calls, large replies.
#include "platform/Automation.h"

#include <chrono>
#include <thread>

namespace {
class Echo : public kt::AutoObjectBase {
public:
    Echo() {
        addMethod("Echo", [](std::span<kt::Variant> a) { return arg(a, 0, "Echo").deref(); });
        // Swaps its two by-reference arguments and answers how many arguments it got.
        addMethod("Swap", [](std::span<kt::Variant> a) {
            arg(a, 1, "Swap");
            const kt::Variant first = a[0].deref();
            a[0].assign(a[1].deref());
            a[1].assign(first);
            return kt::Variant(static_cast<int>(a.size()));
        });
        addMethod("Sleep", [](std::span<kt::Variant> a) {
            std::this_thread::sleep_for(std::chrono::milliseconds(arg(a, 0, "Sleep").toInt()));
            return kt::Variant(true);
        });
        addMethod("Text", [](std::span<kt::Variant> a) {
            return kt::Variant(std::string(static_cast<size_t>(arg(a, 0, "Text").toInt()), 'x'));
        });
        addProperty("Name", [this] { return kt::Variant(name_); }, [this](const kt::Variant& v) { name_ = v.toString(); });
    }
    std::string className() const override { return "RdsTest.Echo"; }

private:
    std::string name_ = "echo";
};
} // namespace

extern "C" KT_EXPORT kt::AutoObject* CreateRdsEcho() { return new Echo; }
