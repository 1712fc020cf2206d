// Delay and TickCount: the BIOS tick count at 0040:006C.
#include "runtime/core/timer_ticks.h"

#include "runtime/core/far_memory.h"

void Delay(int16_t ticks)
{
    uint16_t count = static_cast<uint16_t>(ticks < 0 ? -ticks : ticks);
    if (count == 0) return;
    // Only the timer interrupt moves the count on.
    asm volatile("sti");
    uint8_t seen = FarRead8(0x0040, 0x006C);
    while (count != 0) {
        uint8_t now = FarRead8(0x0040, 0x006C);
        if (now != seen) {
            seen = now;
            --count;
        }
    }
}

int32_t TickCount()
{
    // One 32-bit load: the timer interrupt cannot fall between its bytes.
    int32_t ticks;
    asm volatile("movw $0x40, %%ax\n\t"
                 "movw %%ax, %%fs\n\t"
                 "movl %%fs:0x6C, %%eax"
                 : "=a"(ticks) : : "memory");
    return ticks;
}
