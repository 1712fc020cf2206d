// DOS's current PSP, read and set.
#include "runtime/resident/kernel_services.h"
#include "runtime/core/system_calls.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/runtime_state.h"

namespace {

// DOS 2.x with the flag found: raise it by one for a call, lower it after.
bool CriticalFlagInUse()
{
    return (Runtime.dos_version & 0xFF) == 2 && Runtime.critical_error_offset != 0;
}

void AdjustCriticalFlag(bool raise)
{
    // One read-modify-write instruction: an interrupt cannot fall inside it.
    if (raise) {
        asm volatile("mov %0, %%fs\n\tincb %%fs:(%1)"
                     : : "r"(Runtime.critical_error_segment), "b"(Runtime.critical_error_offset)
                     : "memory", "cc");
    } else {
        asm volatile("mov %0, %%fs\n\tdecb %%fs:(%1)"
                     : : "r"(Runtime.critical_error_segment), "b"(Runtime.critical_error_offset)
                     : "memory", "cc");
    }
}

}  // namespace

uint16_t GetCurrentPsp()
{
    bool flag = CriticalFlagInUse();
    if (flag) AdjustCriticalFlag(true);
    uint16_t segment = DosGetPsp();
    if (flag) AdjustCriticalFlag(false);
    return segment;
}

void SetCurrentPsp(uint16_t psp_segment)
{
    bool flag = CriticalFlagInUse();
    if (flag) AdjustCriticalFlag(true);
    DosSetPsp(psp_segment);
    if (flag) AdjustCriticalFlag(false);
}
