#pragma once
// A synchronous HTTP GET that only asks whether an address answers (the web report's check of
// its site before a browser is sent there).
#include <string>

namespace kt {

struct ProbeResult {
    long status = 0;   // the HTTP status of the last answer (after redirects); 0 when none came
    std::string error; // why there was no usable answer ("" when the status is below 400)
    bool ok() const { return status > 0 && status < 400; }
};

// GET `address` (http or https, up to five redirects) within `timeoutSeconds` in all. Spaces,
// control and non-ASCII characters are sent percent-encoded (what a browser does with the same
// address); everything else goes as written. A status of 400 or more is no usable answer.
ProbeResult ProbeAddress(const std::string& address, long timeoutSeconds = 30);

} // namespace kt
