// DOS's current PSP, read and set.
#include "runtime/resident/kernel_services.h"
#include "runtime/core/system_calls.h"
#include "runtime/core/runtime_state.h"

namespace {

// DOS 2.x's critical-error flag goes up by one around each call.  The
// start-up looks for it under DOS 2.x only, so an offset is there only
// then.  Each change is one read-modify-write instruction, which no
// interrupt can split; FS keeps the flag's segment from the raise to the
// lowering, as the DOS call between leaves it.
inline void RaiseFlag(uint16_t offset)
{
    asm volatile("mov %0, %%fs\n\tincb %%fs:(%1)" : : "r"(Runtime.critical_error_segment), "b"(offset) : "memory", "cc");
}

inline void LowerFlag(uint16_t offset)
{
    asm volatile("decb %%fs:(%0)" : : "b"(offset) : "memory", "cc");
}

}  // namespace

uint16_t GetCurrentPsp()
{
    uint16_t flag = Runtime.critical_error_offset;
    if (flag != 0) RaiseFlag(flag);
    uint16_t segment = DosGetPsp();
    if (flag != 0) LowerFlag(flag);
    return segment;
}

void SetCurrentPsp(uint16_t psp_segment)
{
    uint16_t flag = Runtime.critical_error_offset;
    if (flag != 0) RaiseFlag(flag);
    DosSetPsp(psp_segment);
    if (flag != 0) LowerFlag(flag);
}
