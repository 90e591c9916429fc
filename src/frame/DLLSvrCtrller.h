#pragma once
// The interface between a report's server module and whoever runs it: a report form running the
// report on the user's machine, or the application server's runner.
//
// A server module is a shared library named after the program code with the suffix "S"
// ("Wclr31S.so") exporting `GetSvrController`. The module owns the controller it returns (the
// caller never deletes it) and leaves nothing running once the library is unloaded: no threads,
// timers or objects that outlive it.
//
// Callers use the slots in this order: slot 3 (Execute) with the argument array, then slot 2
// (GetRunResult), whether or not Execute raised. Neither the slot order nor the signatures may
// change; a module is built against this one declaration.
//
// Argument array of Execute (automation variant array, bounds from 0):
//   job kind other than "B": 12 elements
//     0 job number, 1 extension name, 2 company, 3 user, 4 database name, 5 option values
//     (element 2 of the job record), 6 count, 7 job kind (upper case), 8 run key, 9 product code,
//     10 run flag (0 or 1: 1 = show the result when the session is interactive), 11 data code page
//   job kind "B": 7 elements
//     0 job number, 1 company, 2 user, 3 option values, 4 database name, 5 run key, 6 product code
//
// Execute raises a std::exception (what(): UTF-8 text the user can act on) when the report
// cannot be made.
#include "platform/Variant.h"

#include <cstdint>
#include <string>

class TSvrController {
public:
    virtual std::u16string GetVersion() = 0;                 // 0
    virtual std::u16string GetProgramCode() = 0;             // 1: the program whose report this is
    // The outcome of the last Execute: one line per output written, "KIND=path" (KIND is PDF,
    // HTML, CSV or RESULT), then "ROWS=n"; empty before the first run or after a failure.
    virtual void GetRunResult(std::u16string& text) = 0;     // 2
    virtual void Execute(const kt::Variant& args) = 0;       // 3
    virtual ~TSvrController() = default;
};

extern "C" TSvrController* GetSvrController();
using GetSvrControllerFn = TSvrController* (*)();
