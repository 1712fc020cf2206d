// The resident flag: 0 until the program stays resident, nonzero from then
// on.  The resident kernel sets it; the interrupt-hook services read it.
#pragma once
#include <stdint.h>

extern "C" uint16_t ResidentFlag;
