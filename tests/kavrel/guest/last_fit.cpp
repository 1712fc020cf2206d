// LASTFIT.COM: sets DOS's allocation strategy to last fit (5801h, 2) and
// ends, so that every block the programs after it take comes from the top
// of the highest free block that fits.
#include "runtime/core/system_calls.h"
#include "runtime/core/startup.h"

const uint16_t MainModuleFrameSize = 0;

void MainModule() { DosSetAllocationStrategy(2); }
