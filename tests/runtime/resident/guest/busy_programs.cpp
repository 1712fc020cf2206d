// Programs that keep DOS or the BIOS busy, with a port E0h mark before and
// after: BUSYDOS.COM makes one disk call (function 36h, slow with pcsim's
// --disk-busy-ticks), BUSYBIOS.COM one disk reset through the BIOS (int 13h).
#include "runtime/core/startup.h"
#include "tests/support/guest/marks.h"
#include "tests/runtime/resident/guest/popup_log.h"

const uint16_t MainModuleFrameSize = 0;

void MainModule()
{
#if defined(BUSY_BIOS)
    Mark(kMarkBiosBusyStart);
    asm volatile("int $0x13" : : "a"(0x0000), "d"(0x0080) : "memory", "cc");
    Mark(kMarkBiosBusyEnd);
#else
    Mark(kMarkDosBusyStart);
    asm volatile("int $0x21" : : "a"(0x3600), "d"(0x0000) : "bx", "cx", "memory", "cc");
    Mark(kMarkDosBusyEnd);
#endif
}
