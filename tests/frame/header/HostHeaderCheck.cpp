// Compiled against the host-facing headers exactly as they are installed (and nothing else of the
// source tree): a host builds against these three files and the runtime library alone.
#include "frame/DLLBaseCtrller.h"

#include <cstddef>

static_assert(sizeof(kt::Variant) == 16, "the environment field is a 16-byte variant");

// A host's own call through the slots and fields it uses.
int32_t HostHeaderCheckInitialize(TDLLBaseController* c, const kt::Variant& params)
{
    c->ResultCode = 0;
    return c->Initialize(params);
}
