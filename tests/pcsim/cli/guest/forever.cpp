// A program that never ends: it says so, marks the probe port, and loops
// with interrupts enabled.  The command line's limits must stop it.
#include "runtime/core/startup.h"

const uint16_t MainModuleFrameSize = 0;

void MainModule()
{
    static const char text[] = "looping\r\n$";
    uint16_t ax = 0x0900;
    asm volatile("int $0x21" : "+a"(ax) : "d"(text) : "memory", "cc");
    asm volatile("movb $7, %%al\n\toutb %%al, $0xe0\n\tmovb $8, %%al\n\toutb %%al, $0xe0" ::: "al");
    for (;;) asm volatile("sti\n\tnop" ::: "memory");
}
