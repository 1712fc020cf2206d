// CALL60.COM: calls the fixture's interrupt 60h routine, which waits 8 ticks,
// and prints the AX it returned.
#include "runtime/core/startup.h"
#include "tests/support/guest/dos_test.h"
#include "tests/runtime/resident/guest/popup_log.h"

const uint16_t MainModuleFrameSize = 0;

void MainModule()
{
    asm volatile("outb %0, $0xE0" : : "a"(kMarkRoutineCall));
    uint16_t ax = 0x1234;
    asm volatile("int $0x60" : "+a"(ax) : "c"(8) : "memory", "cc");
    dostest::Write("ax ");
    dostest::WriteHex(ax, 4);
    dostest::WriteLine("");
}
