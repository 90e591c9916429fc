// Date rules and schedules: the input is a start date, a cycle record (encoded variant) and rule
// texts, separated by NUL bytes. Rules are parsed, evaluated and applied; the first run date of
// the cycle is computed.
#include "FuzzSupport.h"

#include "lib/DateRules.h"
#include "lib/Schedule.h"
#include "platform/VariantPack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parts = fuzz::Split(fuzz::View(data, size), '\0', 8);
    const std::string start8 = parts[0].substr(0, 16);
    if (parts.size() > 1) {
        try {
            (void)kt::FirstRunDate(start8, kt::UnpackVariant(parts[1]));
        } catch (const kt::PackError&) {
        }
    }
    std::vector<std::string> rules;
    kt::Variant values = kt::Variant::Array(1, 3);
    for (int j = 1; j <= 3; ++j) values.at(j) = kt::Variant::ArrayOf({"\x04", "20240101", "20240131"});
    for (size_t i = 2; i < parts.size(); ++i) {
        std::string error;
        if (const auto r = kt::ParseDateRule(parts[i], &error)) {
            (void)kt::EvalDateRule(start8, r->begin.count, r->begin.unit, r->begin.days, r->begin.mode);
            (void)kt::WeekEdgeDate(start8, r->begin.count, r->begin.mode);
        }
        (void)kt::RuleWithoutIndex(parts[i]);
        rules.push_back(parts[i]);
    }
    const kt::Variant list = kt::BuildDateRuleList(rules);
    (void)kt::ApplyDateRules(values, list, start8);
    (void)kt::JobDateValues(values, list, true, start8);
    return 0;
}
