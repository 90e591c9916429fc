// Field and replacement utilities on texts the user can edit: fields, replacement (which must
// end), numbers. Input: text, old and new texts separated by NUL bytes.
#include "FuzzSupport.h"

#include "lib/LibStrs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parts = fuzz::Split(fuzz::View(data, size), '\0', 3);
    const std::string& text = parts[0];
    const std::string oldText = parts.size() > 1 ? parts[1] : std::string(";");
    const std::string newText = parts.size() > 2 ? parts[2] : std::string();
    (void)kt::ReplaceAllText(text, oldText, newText, true);
    const int n = kt::CountFields(text, oldText);
    for (int i = 0; i <= n + 1 && i < 64; ++i) (void)kt::ExtractField(text, oldText, i);
    std::string rest = text;
    for (int i = 0; i < 64 && !rest.empty(); ++i) (void)kt::CutFirstField(rest, oldText.empty() ? ";" : oldText);
    (void)kt::StrToFloatDefault(text, 0);
    return 0;
}
