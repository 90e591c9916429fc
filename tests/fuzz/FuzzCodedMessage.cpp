// Coded messages ("T;NNNNNN;args") and the message formats their texts use: the input is a
// coded message, then (after a NUL byte) a format, then its arguments separated by NUL bytes.
#include "FuzzSupport.h"

#include "lib/CodedMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parts = fuzz::Split(fuzz::View(data, size), '\0', 12);
    const kt::CodedMessage m = kt::ParseCodedMessage(parts[0]);
    const auto args = kt::MessageArguments(m);
    (void)kt::CodedMessageDialog(m.type);
    if (parts.size() < 2) return 0;
    (void)kt::CodedMessageText(parts[1], true, args);
    std::vector<std::string> fmtArgs(parts.begin() + 2, parts.end());
    std::string out;
    (void)kt::FormatMessageText(parts[1], fmtArgs, out);
    return 0;
}
