#pragma once
// The controller interface between the ERP host and a report-condition plug-in.
//
// The host and the plug-in are built against this one declaration: the host calls the
// operations through the table of virtual operations in the slot order below (slots 0..17, the
// virtual destructor after slot 17) and reads and writes the four fields directly. Neither the
// slot order nor the field order may change.
//
// Layout on x86-64 (Itanium C++ ABI): vtable pointer at 0, Environment at 8 (16 bytes),
// ResultCode at 24, ResultData at 32 (16 bytes), OnEvent at 48 (function pointer, then data).
#include "platform/Variant.h"

#include <cstdint>
#include <string>

class TDLLBaseController;

// Host events passed to OnEvent.
enum : int32_t {
    kEventCreated = 256,
    kEventShow = 272,
    kEventHide = 288,
    kEventDestroy = 304,
    kEventExtra = 320,
};

// Automation booleans.
using AutoBool16 = int16_t; // -1 = true, 0 = false
using AutoBool32 = int32_t; // all bits set = true, 0 = false

// An event handler bound to an object: a plain function pointer and its data pointer.
struct TControllerEvent {
    void (*Code)(void* data, int32_t code, TDLLBaseController* sender) = nullptr;
    void* Data = nullptr;
};

class TDLLBaseController {
public:
    // Slots 0..10: implemented by the concrete controller.
    virtual std::u16string GetVersion() = 0;                                          // 0
    virtual AutoBool32 GetVisible() = 0;                                              // 1
    virtual void SetVisible(AutoBool16 value) = 0;                                    // 2
    virtual uintptr_t GetWindowHandle() = 0;                                          // 3
    virtual int32_t Initialize(const kt::Variant& params) = 0;                        // 4
    virtual int32_t ApplyConditions(const kt::Variant& request) = 0;                  // 5
    virtual int32_t HandleMessage(int32_t kind, int32_t reserved, const kt::Variant& data) = 0; // 6
    virtual kt::Variant ShowModal() = 0;                                              // 7
    virtual void ReleaseForm() = 0;                                                   // 8
    virtual int32_t GetProgramInfo(kt::Variant& info) = 0;                            // 9
    virtual bool IsReleased() = 0;                                                    // 10
    // Slots 11..17: implemented here; a controller overrides 12, 13 and 14.
    virtual void DoCreated() { FireEvent(kEventCreated, nullptr); }                   // 11
    virtual void DoShow(void* sender) { FireEvent(kEventShow, sender); }              // 12
    virtual void DoHide(void* sender) { FireEvent(kEventHide, sender); }              // 13
    virtual void DoDestroy(void* sender) { FireEvent(kEventDestroy, sender); }        // 14
    virtual void DoExtraEvent() { FireEvent(kEventExtra, nullptr); }                  // 15
    // Calls OnEvent with the controller itself as sender; `sender` is not passed on.
    virtual void FireEvent(int32_t code, void* sender) {                              // 16
        if (OnEvent.Code) OnEvent.Code(OnEvent.Data, code, this);
    }
    virtual void Reserved() {}                                                        // 17
    virtual ~TDLLBaseController() = default;

    kt::Variant Environment; // written by the host before Initialize
    int32_t ResultCode = 0;  // 0 closed without a job, 1 job submitted, 2 cancelled
    kt::Variant ResultData;  // the job number after code 1
    TControllerEvent OnEvent;
};

// The plug-in's only export.
extern "C" TDLLBaseController* GetController();
using GetControllerFn = TDLLBaseController* (*)();
