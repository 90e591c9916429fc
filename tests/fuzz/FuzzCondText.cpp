// Condition and scheme texts: value lines, list texts, condition lines and item lists.
#include "FuzzSupport.h"

#include "lib/CondText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in = fuzz::View(data, size);
    // Lines that parse as panel value lines are also written back to text and parsed again, so
    // both directions of the value-line code see the input.
    for (const std::string& line : kt::SplitConditionLines(in)) {
        std::string error;
        if (const auto v = kt::ParsePanelValueLine(line, &error)) {
            (void)kt::PanelOptionValue(*v);
            (void)kt::ParsePanelValueLine(kt::PanelValueLine(*v));
        }
    }
    (void)kt::JoinListText(kt::SplitListText(in));
    // Results are thrown away; only crashes and sanitizer reports matter here.
    for (const std::string& item : kt::SplitSchemeItems(in)) (void)kt::ParseSchemeItem(item);
    (void)kt::IsNamedInList(in, "sp02");
    return 0;
}
