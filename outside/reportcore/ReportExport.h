#pragma once
// Symbols of libKtReport that its neighbours (the report module, the viewer, the web site, the
// server's runner) call.
#define KTR_API __attribute__((visibility("default")))
