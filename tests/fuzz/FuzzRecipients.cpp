// Recipients texts (setting 12 of a job: "N" or <Root> with R1..Rn) as the recipients dialog and
// the server's runner read them, and portal replies; what is read is written and read again.
#include "FuzzSupport.h"

#include "lib/Recipients.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in = fuzz::View(data, size);
    const int offer = fuzz::TakeChoice(in, 3);
    const char* offered = offer == 0 ? "1.系统用户" : offer == 1 ? "5.Portal用户" : "";
    const auto rows = kt::ReadRecipients(in, offered);
    if (rows.empty()) __builtin_trap(); // at least one row, always
    const std::string written = kt::WriteRecipients(rows);
    // A written text reads back to the rows that have a recipient.
    const auto again = kt::ReadRecipients(written, offered);
    size_t named = 0;
    for (const auto& r : rows) named += r[0].empty() ? 0 : 1;
    if (named > 0 && again.size() != named) __builtin_trap();
    if (named == 0 && written != "N") __builtin_trap();
    const kt::PortalUserReply reply = kt::ReadPortalUserReply(in);
    (void)reply;
    (void)kt::PortalUserRequest(in, in, kt::PortalLocale(in));
    return 0;
}
