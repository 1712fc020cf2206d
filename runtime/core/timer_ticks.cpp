// Delay: a wait on the BIOS tick count at 0040:006C.
#include "runtime/core/timer_ticks.h"

#include "runtime/core/system_calls.h"

void Delay(int16_t ticks)
{
    uint16_t count = static_cast<uint16_t>(ticks < 0 ? -ticks : ticks);
    if (count == 0) return;
    // Only the timer interrupt moves the count on.
    asm volatile("sti");
    uint32_t seen = BiosTickCount();
    while (count != 0) {
        uint32_t now = BiosTickCount();
        if (now != seen) {
            seen = now;
            --count;
        }
    }
}
