#include "frame/DLLRPCtrller.h"

#include <stdexcept>

// Zero-initialised before any unit's initialisation runs, so the controller unit may set it
// from its own.
ControllerFactory DLLControllerClass = nullptr;

extern "C" __attribute__((visibility("default"))) TDLLBaseController* GetController()
{
    if (!DLLControllerClass)
        throw std::runtime_error("KTQ DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible");
    return DLLControllerClass();
}
