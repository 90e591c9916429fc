// Code-page conversions: bytes decoded and texts encoded in the code pages the system uses, and
// the conversion of values (texts and arrays of texts) between them.
#include "FuzzSupport.h"

#include "lib/LibStrs.h"
#include "platform/CodePage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in = fuzz::View(data, size);
    static const int pages[] = {936, 950, 437, 65001};
    const int cp = pages[fuzz::TakeChoice(in, 4)];
    const std::string text = kt::DecodeCP(in, cp);
    if (!kt::IsValidUtf8(text)) __builtin_trap();
    bool lossy = false;
    (void)kt::EncodeCP(text, cp, &lossy);
    if (kt::IsValidUtf8(in)) {
        (void)kt::EncodeCP(in, cp, &lossy);
        (void)kt::ByteLengthCP(in, cp);
    }
    const kt::Variant v = kt::Variant::ArrayOf({kt::Variant::FromBytes(in), text, 1});
    (void)kt::VariantToWideCP(kt::VariantToAnsiCP(v, cp), cp);
    return 0;
}
