// The BIOS timer tick (about 54.9 ms, 18.2 per second) at 0040:006C.
#pragma once
#include <stdint.h>

// Waits for |ticks| changes of the tick count: between |ticks| - 1 and
// |ticks| tick periods.  0 returns at once.  Busy-waits with interrupts
// enabled.
void Delay(int16_t ticks);

// Ticks since midnight, read in one indivisible access.  The BIOS sets it
// back to 0 at midnight.
int32_t TickCount();
