// A small automation class exported the way an in-process server library exports its factory.
#include "platform/Automation.h"

namespace {
class Counter : public kt::AutoObjectBase {
public:
    Counter() {
        addProperty("Count", [this] { return kt::Variant(count_); },
                    [this](const kt::Variant& v) { count_ = v.toInt(); });
        addMethod("Add", [this](std::span<kt::Variant> args) {
            count_ += arg(args, 0, "Add").toInt();
            return kt::Variant(count_);
        });
        // Writes the count into its by-reference argument.
        addMethod("Fetch", [this](std::span<kt::Variant> args) {
            arg(args, 0, "Fetch");
            args[0].assign(kt::Variant(count_));
            return kt::Variant(true);
        });
    }
    std::string className() const override { return "KtTest.Counter"; }

private:
    int count_ = 0;
};
} // namespace

extern "C" KT_EXPORT kt::AutoObject* CreateTestCounter() { return new Counter; }
extern "C" KT_EXPORT kt::AutoObject* CreateNothing() { return nullptr; }
