// The DOS 2.x critical-error flag, found through the instruction that tests
// it in DOS's idle loop (critical_error_flag.h shows the bytes).
#include "runtime/core/critical_error_flag.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/startup_only.h"

START_UP_ONLY(FindCriticalErrorFlag) uint16_t FindCriticalErrorFlag(uint16_t segment)
{
    // Every offset but the last may hold the CDh; its 28h may be the last
    // byte of the segment.  A candidate closer than 7 bytes to offset 0 has
    // no room for the compare in front of it and fails.
    for (uint16_t at = 0; at != 0xFFFF; ++at) {
        if (FarRead8(segment, at) != 0xCD) continue;
        if (FarRead8(segment, static_cast<uint16_t>(at + 1)) != 0x28) continue;
        if (at < 7) continue;
        if (FarRead8(segment, static_cast<uint16_t>(at - 7)) != 0x80) continue;
        if (FarRead8(segment, static_cast<uint16_t>(at - 6)) != 0x3E) continue;
        return FarRead16(segment, static_cast<uint16_t>(at - 5));
    }
    return 0;
}
