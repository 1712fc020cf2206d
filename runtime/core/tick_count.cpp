// TickCount: the BIOS tick count at 0040:006C.
#include "runtime/core/timer_ticks.h"

#include "runtime/core/system_calls.h"

int32_t TickCount()
{
    return static_cast<int32_t>(BiosTickCount());
}
