// The variant decoder: any input decodes or raises PackError; what decodes renders, and encodes
// to a form that decodes to the same encoding again.
#include "FuzzSupport.h"

#include "platform/VariantPack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kt::Variant v;
    try {
        v = kt::UnpackVariant(fuzz::View(data, size));
    } catch (const kt::PackError&) {
        return 0;
    }
    (void)v.debugString();
    const std::string once = kt::PackVariant(v);
    if (kt::PackVariant(kt::UnpackVariant(once)) != once) __builtin_trap();
    return 0;
}
