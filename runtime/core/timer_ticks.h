// The BIOS timer tick (about 54.9 ms, 18.2 per second) at 0040:006C.
#pragma once
#include <stdint.h>
#include "runtime/core/string_descriptor.h"

// Waits for |ticks| changes of the tick count: between |ticks| - 1 and
// |ticks| tick periods.  0 returns at once.  Busy-waits with interrupts
// enabled.
void Delay(int16_t ticks);

// Ticks since midnight, read in one indivisible access.  The BIOS sets it
// back to 0 at midnight.
int32_t TickCount();

// Temporary: the time of day that a tick count since midnight stands for,
// "hh:mm:ss" on a 24-hour clock, the seconds cut, not rounded.  A day has
// 1,573,040 ticks (1800B0h, the count at which the BIOS starts again); a
// count at or past it is taken modulo a day.  Uses the string space
// (strings.h).
StringDescriptor& TimeOfDay(int32_t ticks);
